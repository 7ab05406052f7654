/*
 * Implements the scripted Prompter. Each expect...() call queues an Expectation. Each Prompter
 * method builds a Question from its arguments and hands it to take(), which logs it, compares it
 * with the head of the queue and returns the matched expectation, whose answer the method passes
 * back. On a mismatch take() records a failure through fail(), which keeps a joined UTF-8 copy for
 * failures(), and the method falls back to a cancelling answer. The helpers in the anonymous
 * namespace only format questions and differences for those failure texts.
 */
#include "scriptedprompter.h"

namespace {

// Control characters made visible, so "\r" against "\n" shows in a failure.
QString visible(const QString &text)
{
    // Quotes the text and escapes control characters; for example a tab becomes \t and U+0007
    // becomes \x07, padded to two hex digits.
    QString out(QLatin1Char('"'));
    for (const QChar c : text) {
        if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

QString iconName(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::None:
        return QStringLiteral("no icon");
    case Prompter::Icon::Information:
        return QStringLiteral("Information");
    case Prompter::Icon::Warning:
        return QStringLiteral("Warning");
    case Prompter::Icon::Error:
        return QStringLiteral("Error");
    case Prompter::Icon::Question:
        return QStringLiteral("Question");
    }
    // Reached only for a value outside the enumerators, which then describes as an empty string.
    return QString();
}

QString buttonNames(Prompter::Buttons buttons)
{
    // The order of this table fixes the order of the names, so Yes|No gives "[Yes|No]" however the
    // flags were combined; flags missing from the table are left out and no flags give "[]".
    static const std::pair<Prompter::Button, const char *> names[] = {
        {Prompter::Ok, "Ok"},
        {Prompter::Cancel, "Cancel"},
        {Prompter::Yes, "Yes"},
        {Prompter::No, "No"},
        {Prompter::YesToAll, "YesToAll"},
        {Prompter::NoToAll, "NoToAll"},
        {Prompter::Abort, "Abort"},
        {Prompter::Retry, "Retry"},
        {Prompter::Ignore, "Ignore"},
    };
    QStringList list;
    for (const auto &[button, name] : names) {
        if (buttons.testFlag(button))
            list.append(QLatin1String(name));
    }
    return u'[' + list.join(u'|') + u']';
}

// Where two texts part, for a failure that is easy to read.
QString firstDifference(const QString &expected, const QString &actual)
{
    // i stops at the first unequal character or at the end of the shorter text; "ab\r\n" against
    // "ab\n" stops at 2 and shows "\r\n" against "\n", at most 20 characters of each.
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    return QStringLiteral("\n    first difference at character %1: expected %2, got %3")
        .arg(i)
        .arg(visible(expected.mid(i, 20)), visible(actual.mid(i, 20)));
}

} // namespace

QString ScriptedPrompter::Question::describe() const
{
    // Each kind shows the fields take() compares for it plus the title; details, defaultButton,
    // allowAlways and the file request never appear.
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("message %1 titled %2: %3 %4")
            .arg(iconName(icon), visible(title), visible(text), buttonNames(buttons));
    case Kind::Input:
        return QStringLiteral("input %1: %2%3")
            .arg(visible(title), visible(text),
                 password ? QStringLiteral(" (password)") : QString());
    case Kind::OpenFiles:
        return QStringLiteral("open-files dialog %1").arg(visible(title));
    case Kind::SaveFile:
        return QStringLiteral("save-file dialog %1").arg(visible(title));
    case Kind::Folder:
        return QStringLiteral("folder dialog %1").arg(visible(title));
    case Kind::TrustPeer:
        return QStringLiteral("trust question %1: %2").arg(visible(title), visible(text));
    case Kind::Choice:
        return QStringLiteral("choice %1 titled %2: %3 [%4]")
            .arg(iconName(icon), visible(title), visible(text), choices.join(u'|'));
    }
    return QString();
}

void ScriptedPrompter::expectMessage(Icon icon, const QString &title, const QString &text,
                                     Buttons buttons, Button answer)
{
    Expectation e;
    e.question.kind = Kind::Message;
    e.question.icon = icon;
    e.question.title = title;
    e.question.text = text;
    e.question.buttons = buttons;
    // An empty title turns the title check off, so expectError() and the other short forms accept
    // any title until setTitle() gives one.
    e.anyTitle = title.isEmpty();
    e.button = answer;
    m_queue.append(e);
}

void ScriptedPrompter::expectChoice(Icon icon, const QString &text, const QStringList &choices,
                                    int answer)
{
    Expectation e;
    e.question.kind = Kind::Choice;
    e.question.icon = icon;
    // The title comes from setTitle(), not from the caller.
    e.question.title = m_title;
    e.question.text = text;
    e.question.choices = choices;
    e.anyTitle = m_title.isEmpty();
    e.index = answer;
    m_queue.append(e);
}

void ScriptedPrompter::expectInput(const QString &caption, const QString &prompt,
                                   const std::optional<QString> &answer, bool password)
{
    // anyTitle stays false here, so the caption must match exactly, an empty caption included.
    Expectation e;
    e.question.kind = Kind::Input;
    e.question.title = caption;
    e.question.text = prompt;
    e.question.password = password;
    e.text = answer;
    m_queue.append(e);
}

void ScriptedPrompter::expectOpenFiles(const QStringList &answer, const QString &caption)
{
    Expectation e;
    e.question.kind = Kind::OpenFiles;
    e.question.title = caption;
    e.anyTitle = caption.isEmpty();
    e.files = answer;
    m_queue.append(e);
}

void ScriptedPrompter::expectSaveFile(const QString &answer, const QString &caption)
{
    // Queued as an open-files expectation holding at most one file and then relabelled, so
    // saveFile() reads the answer with files.value(0); an empty answer queues an empty list and
    // yields an empty string.
    expectOpenFiles(answer.isEmpty() ? QStringList() : QStringList{answer}, caption);
    m_queue.last().question.kind = Kind::SaveFile;
}

void ScriptedPrompter::expectFolder(const QString &answer, const QString &caption)
{
    // Chains through expectSaveFile and relabels the kind once more.
    expectSaveFile(answer, caption);
    m_queue.last().question.kind = Kind::Folder;
}

void ScriptedPrompter::expectTrustPeer(Trust answer, const QString &text)
{
    Expectation e;
    e.question.kind = Kind::TrustPeer;
    e.question.text = text;
    // The title of a trust question is never compared.
    e.anyTitle = true;
    e.anyText = text.isEmpty();
    e.trust = answer;
    m_queue.append(e);
}

void ScriptedPrompter::fail(const QString &failure)
{
    m_failures.append(failure);
    // Rebuilt after every failure so the pointer from failures() covers all of them; a pointer
    // taken earlier may no longer be valid.
    m_failureText = m_failures.join(QLatin1String("\n\n")).toUtf8();
}

std::optional<ScriptedPrompter::Expectation> ScriptedPrompter::take(const Question &asked)
{
    // Logged before any check, so number is this question's 1-based position among all asked; the
    // third question reports as "question 3", matched or not.
    m_asked.append(asked);
    const QString number = QString::number(m_asked.size());
    if (m_queue.isEmpty()) {
        fail(QStringLiteral("question %1 was not expected:\n  got      %2")
                 .arg(number, asked.describe()));
        return std::nullopt;
    }
    // A kind mismatch returns before takeFirst(), so the expectation stays queued for a later
    // question of its kind.
    if (m_queue.first().question.kind != asked.kind) {
        fail(QStringLiteral("question %1 is of another kind:\n  expected %2\n  got      %3")
                 .arg(number, m_queue.first().question.describe(), asked.describe()));
        return std::nullopt;
    }
    const Expectation head = m_queue.takeFirst();
    const Question &want = head.question;
    // Only title and text can be waived per expectation; fields a kind leaves unset stay at their
    // defaults on both sides and so compare equal.
    const bool titleOk = head.anyTitle || want.title == asked.title;
    const bool textOk = head.anyText || want.text == asked.text;
    // details, defaultButton, allowAlways and the file request are kept in asked() but never
    // checked.
    if (titleOk && textOk && want.icon == asked.icon && want.buttons == asked.buttons &&
        want.password == asked.password && want.choices == asked.choices)
        return head;
    QString failure = QStringLiteral("question %1 differs:\n  expected %2\n  got      %3")
                          .arg(number, want.describe(), asked.describe());
    // Only one difference is spelled out, the text's in preference to the title's; other differing
    // fields show in the two descriptions.
    if (!textOk)
        failure += firstDifference(want.text, asked.text);
    else if (!titleOk)
        failure += firstDifference(want.title, asked.title);
    fail(failure);
    return std::nullopt;
}

Prompter::Button ScriptedPrompter::message(Icon icon, const QString &title, const QString &text,
                                           Buttons buttons, Button defaultButton)
{
    Question q;
    q.kind = Kind::Message;
    q.icon = icon;
    q.title = title;
    q.text = text;
    q.buttons = buttons;
    q.defaultButton = defaultButton;
    if (const std::optional<Expectation> e = take(q))
        return e->button;
    // Answer after a failed check: Cancel when offered, else No, else the caller's default, which
    // may be NoButton.
    if (buttons.testFlag(Cancel))
        return Cancel;
    if (buttons.testFlag(No))
        return No;
    return defaultButton;
}

std::optional<QString> ScriptedPrompter::input(const QString &caption, const QString &prompt,
                                               const QString &initial, bool password)
{
    Question q;
    q.kind = Kind::Input;
    q.title = caption;
    q.text = prompt;
    q.details = initial;
    q.password = password;
    const std::optional<Expectation> e = take(q);
    // The queued answer may itself be empty, so a matched question can still read as a cancelled
    // input.
    return e ? e->text : std::nullopt;
}

QStringList ScriptedPrompter::openFiles(const FileRequest &request)
{
    Question q;
    q.kind = Kind::OpenFiles;
    q.title = request.caption;
    q.request = request;
    const std::optional<Expectation> e = take(q);
    return e ? e->files : QStringList();
}

QString ScriptedPrompter::saveFile(const FileRequest &request)
{
    Question q;
    q.kind = Kind::SaveFile;
    q.title = request.caption;
    q.request = request;
    const std::optional<Expectation> e = take(q);
    // value(0) gives the single queued file, or an empty string when the expectation queued none.
    return e ? e->files.value(0) : QString();
}

QString ScriptedPrompter::folder(const QString &caption, const QString &directory)
{
    Question q;
    q.kind = Kind::Folder;
    q.title = caption;
    q.details = directory;
    const std::optional<Expectation> e = take(q);
    // The start directory is kept in details but never checked.
    return e ? e->files.value(0) : QString();
}

Prompter::Trust ScriptedPrompter::trustPeer(const QString &title, const QString &text,
                                            const QString &details, bool allowAlways)
{
    Question q;
    q.kind = Kind::TrustPeer;
    q.title = title;
    q.text = text;
    q.details = details;
    q.allowAlways = allowAlways;
    const std::optional<Expectation> e = take(q);
    // A failed check refuses the peer.
    return e ? e->trust : Trust::Refuse;
}

int ScriptedPrompter::choice(Icon icon, const QString &title, const QString &text,
                             const QStringList &buttons, int escapeIndex)
{
    // When a message is expected next, the base Prompter::choice() handles this question so it
    // reaches that message expectation; with an empty queue or any other head it is checked as a
    // Choice.
    if (!m_queue.isEmpty() && m_queue.first().question.kind == Kind::Message)
        return Prompter::choice(icon, title, text, buttons, escapeIndex);
    Question q;
    q.kind = Kind::Choice;
    q.icon = icon;
    q.title = title;
    q.text = text;
    q.choices = buttons;
    const std::optional<Expectation> e = take(q);
    // A failed check answers with escapeIndex, as pressing Escape would.
    return e ? e->index : escapeIndex;
}

bool ScriptedPrompter::verifyDone()
{
    // Each leftover expectation becomes one failure; the queue is then cleared, so a second call
    // adds none.
    for (const Expectation &e : std::as_const(m_queue))
        fail(QStringLiteral("expected question never asked:\n  expected %1")
                 .arg(e.question.describe()));
    m_queue.clear();
    return ok();
}

void ScriptedPrompter::reset()
{
    // The title given to setTitle() survives a reset.
    m_queue.clear();
    m_asked.clear();
    m_failures.clear();
    m_failureText.clear();
}
