/*
 * Records which file and server documents are open and opens them again at the next start. Local
 * files open at once; server paths of a single account are collected in m_waiting, and once the
 * user agrees and the site connection starts, a 100 ms timer calls openNext repeatedly. openNext
 * opens one waiting path each time the connection to that account is idle, and gives up on timeout
 * or on a connection to another account.
 */
#include "documents/sessiondocuments.h"

#include "common/hg.h"
#include "common/prompter.h"
#include "documents/documentmanager.h"
#include "ftp/connectionstate.h"

#include <QFileInfo>

namespace {

const QString LocalPrefix = QStringLiteral("local@");
constexpr int WaitForConnectionMs = 120000;

// Splits at the last slash, keeping the slash on the folder: "/a/b.txt" gives "/a/" and "b.txt";
// with no slash lastIndexOf gives -1, so the folder is empty and the name is the whole path.
std::pair<QString, QString> split(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return {path.left(slash + 1), path.mid(slash + 1)};
}

} // namespace

SessionDocuments::SessionDocuments(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &SessionDocuments::openNext);
}

QStringList SessionDocuments::Keys() const
{
    QStringList keys;
    for (const TMyTab *tab : m_parts.documents.Documents())
        if (tab->FromServer || tab->HasFile)
            keys << tab->DocumentKey();
    return keys;
}

void SessionDocuments::Reopen(const QStringList &keys)
{
    DocumentManager &documents = m_parts.documents;
    for (const QString &key : keys) {
        if (key.startsWith(LocalPrefix)) {
            const QString path = key.mid(LocalPrefix.size());
            const auto [folder, name] = split(path);
            if (QFileInfo(path).isFile() && !documents.FindDocument(folder, name, false))
                documents.OpenDocument(folder, name, false);
            continue;
        }
        QString remote;
        const std::optional<Endpoint> origin = Endpoint::FromUrl(key, &remote);
        if (!origin || remote.isEmpty())
            continue;
        // The first valid server key fixes m_account; keys of any other account are passed over by
        // the comparison below.
        if (!m_account.isValid())
            m_account = *origin;
        const auto [folder, name] = split(remote);
        if (*origin == m_account && !documents.FindDocument(folder, name, true, *origin))
            m_waiting << remote;
    }
    const QString site = m_parts.siteFor ? m_parts.siteFor(m_account) : QString();
    // With nothing waiting, or no site that logs in to the account, the server keys are dropped so
    // Waiting reports none.
    if (m_waiting.isEmpty() || site.isEmpty()) {
        m_waiting.clear();
        return;
    }
    if (!m_parts.prompter.question(
            m_parts.prompter.applicationTitle(),
            tr("The last session had these files of %1 open:\n%2\n\nConnect to %3 and open them "
               "again?")
                .arg(m_account.Url(), m_waiting.join(u'\n'), site)) ||
        !m_parts.selectSite(m_account)) {
        m_waiting.clear();
        return;
    }
    m_parts.connectToSite();
    m_deadline.setRemainingTime(WaitForConnectionMs);
    m_poll.start();
}

// One file at a time, each once the connection is idle again; a connection that never comes
// or goes to another account ends the waiting.
void SessionDocuments::openNext()
{
    const ConnectionState &state = m_parts.state;
    const bool connected = state.Connected && m_parts.documents.ConnectedAccount() == m_account;
    // Connected and idle but on another account means the wrong site came up, so the wait ends
    // instead of opening these paths there.
    if (m_waiting.isEmpty() || m_deadline.hasExpired() ||
        (state.Connected && !connected && !state.Busy())) {
        m_poll.stop();
        m_waiting.clear();
        return;
    }
    if (!connected || state.Busy() || state.Activity != actIdle)
        return;
    const auto [folder, name] = split(m_waiting.takeFirst());
    m_parts.documents.OpenDocument(folder, name, true);
    // The deadline restarts after each opened file, so the 120 seconds bound each single wait, not
    // the whole reopening.
    m_deadline.setRemainingTime(WaitForConnectionMs);
    if (m_waiting.isEmpty())
        m_poll.stop();
}
