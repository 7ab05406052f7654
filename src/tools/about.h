#pragma once
// TAboutDlg: the About box with the logo, the version line, the vendor's links and a
// text box that shows the credits on Shift + double click.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TAboutLink;
class TrsFileVersion;

class TAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget *parent = nullptr);

    // Fills the box for opening: the plain logo part, the version line, an empty text box.
    void Prepare(const TrsFileVersion &version);

    // Creates, prepares and shows the box modally; frees it when it closes.
    static void Execute(const TrsFileVersion &version, QWidget *parent);

    static QString productName();
    static QString vendorMail();
    static QString vendorWeb();
    static QString creditsLine();

    // Whether the last key press that reached the text box or the box held Shift.
    bool shiftRecorded() const { return m_shift; }

    QLabel *versionLabel() const { return m_version; }
    QPlainTextEdit *textBox() const { return m_textBox; }
    QPushButton *okButton() const { return m_ok; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createLogoRow();
    void recordShift(const QKeyEvent *event);

    QLabel *m_logoBold;
    QLabel *m_logoPlain;
    QLabel *m_version;
    TAboutLink *m_mail;
    TAboutLink *m_web;
    QPlainTextEdit *m_textBox;
    QPushButton *m_ok;
    bool m_shift = false;
};
