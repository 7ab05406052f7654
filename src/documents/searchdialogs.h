#pragma once
// The search dialogs: TTextSearchDialog ("Search Text"), TTextReplaceDialog ("Replace text",
// the search dialog with a replacement box) and TConfirmReplaceDialog ("Confirm replace",
// the question asked before each replacement). Their controls carry the names below as
// objectNames, so tests and the search code find them by name.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

class TTextSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget *parent = nullptr);

    bool SearchBackwards() const;
    void setSearchBackwards(bool on);
    bool SearchCaseSensitive() const;
    void setSearchCaseSensitive(bool on);
    bool SearchFromCursor() const;
    void setSearchFromCursor(bool on);
    bool SearchInSelectionOnly() const;
    void setSearchInSelectionOnly(bool on);
    bool SearchWholeWords() const;
    void setSearchWholeWords(bool on);
    bool SearchRegularExpression() const;
    void setSearchRegularExpression(bool on);
    QString SearchText() const;
    void setSearchText(const QString &text);
    QStringList SearchTextHistory() const;
    void setSearchTextHistory(const QStringList &entries);

    QComboBox *cbSearchText;
    QCheckBox *cbSearchCaseSensitive;
    QCheckBox *cbSearchWholeWords;
    QCheckBox *cbSearchFromCursor;
    QCheckBox *cbSearchSelectedOnly;
    QCheckBox *cbRegularExpression;
    QRadioButton *rbForward;
    QRadioButton *rbBackward;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // Files the text of `box` at the top of its list (case-insensitively moving an entry
    // that is there already); an empty text is not filed.
    static void FileText(QComboBox *box);

public slots:
    // Files the texts, then closes with the OK result.
    void accept() override;

protected:
    // Files the texts of the boxes on OK; the replace dialog adds its own.
    virtual void fileTexts();
    // The grid the labelled boxes sit in (row 0: the search text).
    QGridLayout *textGrid() const { return m_textGrid; }

private:
    QGridLayout *m_textGrid;
};

class TTextReplaceDialog : public TTextSearchDialog
{
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget *parent = nullptr);

    QString ReplaceText() const;
    void setReplaceText(const QString &text);
    QStringList ReplaceTextHistory() const;
    void setReplaceTextHistory(const QStringList &entries);

    QComboBox *cbReplaceText;

protected:
    void fileTexts() override;
};

class TConfirmReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    // The dialog's results: Cancel is QDialog::Rejected.
    enum Answer { Cancel = QDialog::Rejected, Yes = QDialog::Accepted, No = 2, YesToAll = 3 };

    explicit TConfirmReplaceDialog(QWidget *parent = nullptr);

    // The question for one hit: "Replace this occurence of "<found>"?".
    void PrepareShow(const QString &found);

    QLabel *lblConfirmation;
    QPushButton *btnReplace;
    QPushButton *btnSkip;
    QPushButton *btnCancel;
    QPushButton *btnReplaceAll;
};
