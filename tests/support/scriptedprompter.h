#pragma once
// ScriptedPrompter: a Prompter for tests that checks each question against a queue of
// expected ones and hands back their queued answers.

#include "common/prompter.h"

#include <QByteArray>
#include <QList>

// Usage:
//     ScriptedPrompter prompter;
//     prompter.expectMessage(Prompter::Icon::Error, title, "Please enter a site name !",
//                            Prompter::Ok, Prompter::Ok);
//     ... run the code under test ...
//     QVERIFY2(prompter.verifyDone(), prompter.failures());
//
// A question that differs from the head of the queue, or comes when the queue is empty, is
// recorded as a failure showing expected and actual side by side, and is answered as if the
// user cancelled (Cancel, else No, else the default button; no text; no file; Refuse). A
// question of the expected kind uses up the expectation even when it does not match.
class ScriptedPrompter : public Prompter
{
public:
    enum class Kind { Message, Input, OpenFiles, SaveFile, Folder, TrustPeer, Choice };

    // One question as it was asked (and, for expectations, as it should be asked). Fields a
    // kind does not use stay empty.
    struct Question
    {
        Kind kind = Kind::Message;
        Icon icon = Icon::None;
        QString title;   // message title, input caption, dialog caption, trust title
        QString text;    // message text, input prompt, trust text
        QString details; // input's initial text, trust details, folder's start directory
        Buttons buttons;
        Button defaultButton = NoButton;
        bool password = false;
        bool allowAlways = false;
        FileRequest request;
        QStringList choices; // the buttons of a choice, in order

        QString describe() const;
    };

    // The title the short forms below expect (the application title); empty: any title.
    // An empty `title` given to expectMessage also accepts any title.
    void setTitle(const QString &title)
    {
        m_title = title;
        setApplicationTitle(title);
    }

    void expectMessage(Icon icon, const QString &title, const QString &text, Buttons buttons,
                       Button answer);
    void expectError(const QString &text) { expectMessage(Icon::Error, m_title, text, Ok, Ok); }
    void expectInformation(const QString &text)
    {
        expectMessage(Icon::Information, m_title, text, Ok, Ok);
    }
    void expectQuestion(const QString &text, Button answer, Buttons buttons = Buttons(Yes) | No)
    {
        expectMessage(Icon::Question, m_title, text, buttons, answer);
    }
    // A question with buttons of its own; `answer` is the index of the button pressed. A choice
    // met by an expectMessage instead is asked as a message (first three buttons as Yes, No,
    // Cancel), as the Prompter's own choice() does.
    void expectChoice(Icon icon, const QString &text, const QStringList &choices, int answer);
    // `answer` empty: the user cancels.
    void expectInput(const QString &caption, const QString &prompt,
                     const std::optional<QString> &answer, bool password = false);
    // Empty `caption`: any caption. An empty answer cancels the dialog.
    void expectOpenFiles(const QStringList &answer, const QString &caption = QString());
    void expectSaveFile(const QString &answer, const QString &caption = QString());
    void expectFolder(const QString &answer, const QString &caption = QString());
    // Empty `text`: any text (fingerprints are seldom known in advance).
    void expectTrustPeer(Trust answer, const QString &text = QString());

    // Prompter
    Button message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                   Button defaultButton = NoButton) override;
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &initial = QString(),
                                 bool password = false) override;
    QStringList openFiles(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    QString folder(const QString &caption, const QString &directory) override;
    Trust trustPeer(const QString &title, const QString &text, const QString &details,
                    bool allowAlways) override;
    int choice(Icon icon, const QString &title, const QString &text, const QStringList &buttons,
               int escapeIndex) override;

    // True while every question matched and came when expected.
    bool ok() const { return m_failures.isEmpty(); }
    // Like ok(), and also records a failure for each expectation not yet used up.
    bool verifyDone();
    // All failures, one per paragraph; stays valid until the next question or check.
    const char *failures() const { return m_failureText.constData(); }
    // Everything asked so far, in order.
    const QList<Question> &asked() const { return m_asked; }
    int pending() const { return int(m_queue.size()); }
    void reset();

private:
    struct Expectation
    {
        Question question;
        bool anyTitle = false;
        bool anyText = false;
        Button button = NoButton;
        std::optional<QString> text;
        QStringList files;
        Trust trust = Trust::Refuse;
        int index = -1;
    };

    // Checks `asked` against the head of the queue; the matched expectation, or nothing.
    std::optional<Expectation> take(const Question &asked);
    void fail(const QString &failure);

    QList<Expectation> m_queue;
    QList<Question> m_asked;
    QStringList m_failures;
    QByteArray m_failureText;
    QString m_title;
};
