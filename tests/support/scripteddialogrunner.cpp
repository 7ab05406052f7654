/*
 * Plays a queue of expected dialogs against the dialogs the code under test runs. expect() appends
 * a name and handler. exec() takes the head of the queue, checks the shown dialog against it,
 * shows the dialog and lets the handler act on it. When nothing is queued or the name differs,
 * exec() records a failure instead. verifyDone() and failures() report what went wrong and what
 * was never shown.
 */
#include "scripteddialogrunner.h"

#include <QCoreApplication>

namespace {

QString nameOf(const QDialog &dialog)
{
    return dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                         : dialog.objectName();
}

} // namespace

void ScriptedDialogRunner::expect(const QString &name, Handler handler)
{
    m_expected.append({name, std::move(handler)});
}

int ScriptedDialogRunner::exec(QDialog &dialog)
{
    const QString name = nameOf(dialog);
    // Recorded before any check, so shown() also lists unexpected and mismatched dialogs.
    m_shown << name;
    if (m_expected.isEmpty()) {
        m_failures << QStringLiteral("unexpected dialog %1").arg(name);
        return QDialog::Rejected;
    }
    const Expected next = m_expected.takeFirst();
    // A dialog that has an objectName still matches an expectation naming its class.
    if (next.name != name && QString::fromLatin1(dialog.metaObject()->className()) != next.name) {
        m_failures << QStringLiteral("expected dialog %1, shown %2").arg(next.name, name);
        return QDialog::Rejected;
    }
    // Shown as exec() would show it, so its widgets are visible and take input.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QCoreApplication::processEvents();
    if (next.handler)
        next.handler(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

bool ScriptedDialogRunner::verifyDone() const
{
    return m_failures.isEmpty() && m_expected.isEmpty();
}

const char *ScriptedDialogRunner::failures() const
{
    QStringList all = m_failures;
    for (const Expected &left : m_expected)
        all << QStringLiteral("dialog %1 never shown").arg(left.name);
    // Rebuilt on each call; the returned pointer stays valid until the next call, and the queue
    // itself is left as it is.
    m_failureText = all.join(QStringLiteral("; ")).toUtf8();
    return m_failureText.constData();
}
