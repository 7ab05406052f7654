#pragma once
// TmyDialog: the one-line input dialog every single-text question uses.
//
// Callers create it, call Prepare, run it modally and take text() on Accepted.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TmyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TmyDialog(QWidget *parent = nullptr);

    // Sets the caption and the prompt and empties the edit field.
    void Prepare(const QString &caption, const QString &prompt);

    // Masks every typed character, for passwords.
    void setPasswordMode(bool on);

    QString text() const;
    void setText(const QString &text);

    QLabel *promptLabel() const { return m_prompt; }
    QLineEdit *edit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_prompt;
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
