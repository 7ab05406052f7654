#pragma once
// Prompter: the one seam through which the program asks the user anything modal.
// The real implementation shows Qt dialogs; tests install a scripted one that checks
// the exact texts and hands back queued answers. Nothing else opens a modal question.

#include <optional>
#include <QFlags>
#include <QString>
#include <QStringList>

class Prompter
{
public:
    enum class Icon { None, Information, Warning, Error, Question };

    enum Button {
        NoButton = 0x0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        YesToAll = 0x10,
        NoToAll = 0x20,
        Abort = 0x40,
        Retry = 0x80,
        Ignore = 0x100,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    // What a file or folder dialog is asked for; `filter` uses Qt's "Text (*.txt);;All (*)" form.
    struct FileRequest
    {
        QString caption;
        QString directory;
        QString fileName;
        QString filter;
        bool multiple = false;
    };

    // Host-key and certificate questions answer with one of these.
    enum class Trust { Refuse, Once, Always };

    virtual ~Prompter() = default;

    // The caption of the program's message boxes ("Quarnetix" + the short version), set once
    // at start-up; the askers pass it as the title.
    void setApplicationTitle(const QString &title) { m_applicationTitle = title; }
    QString applicationTitle() const { return m_applicationTitle; }

    // A message box titled `title`. Returns the button pressed; Escape or closing the
    // box returns Cancel when offered, otherwise No, otherwise the default button.
    virtual Button message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                           Button defaultButton = NoButton) = 0;

    // The one-line input dialog. Returns nothing when cancelled. `password` masks the field.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt,
                                         const QString &initial = QString(),
                                         bool password = false) = 0;

    // A question whose buttons carry captions of their own ("Overwrite", "Compare", ...).
    // Returns the index of the button pressed; Escape gives `escapeIndex`. By default the
    // first three buttons stand in for Yes, No and Cancel of message().
    virtual int choice(Icon icon, const QString &title, const QString &text,
                       const QStringList &buttons, int escapeIndex);

    // Open, save and folder dialogs; an empty list or text when cancelled.
    virtual QStringList openFiles(const FileRequest &request) = 0;
    virtual QString saveFile(const FileRequest &request) = 0;
    virtual QString folder(const QString &caption, const QString &directory) = 0;

    // A question about an unverified peer (host key or certificate); `details` holds the
    // fingerprint and what else the user needs to decide.
    virtual Trust trustPeer(const QString &title, const QString &text, const QString &details,
                            bool allowAlways) = 0;

    // Convenience forms used all over the program.
    void error(const QString &title, const QString &text)
    {
        message(Icon::Error, title, text, Ok, Ok);
    }
    void information(const QString &title, const QString &text)
    {
        message(Icon::Information, title, text, Ok, Ok);
    }
    bool question(const QString &title, const QString &text)
    {
        return message(Icon::Question, title, text, Buttons(Yes) | No, Yes) == Yes;
    }

private:
    QString m_applicationTitle = QStringLiteral("Quarnetix");
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prompter::Buttons)
