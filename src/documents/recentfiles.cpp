#include "documents/recentfiles.h"

#include "common/prompter.h"
#include "documents/documentmanager.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"

RecentFiles::RecentFiles(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{}

void RecentFiles::MRUClick(const QString &entry)
{
    static const QString local = QStringLiteral("local@");
    if (entry.startsWith(local)) {
        const QString path = entry.mid(local.size());
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        m_parts.documents.OpenDocument(path.left(slash + 1), path.mid(slash + 1), false);
        return;
    }
    QString remote;
    if (const std::optional<Endpoint> origin = Endpoint::FromUrl(entry, &remote)) {
        openFrom(*origin, remote);
        return;
    }
    // An entry of an older version names only the host.
    const qsizetype at = entry.indexOf(QLatin1Char('@'));
    if (at < 0)
        return;
    const QString host = entry.left(at);
    const QString path = entry.mid(at + 1);
    if (host == m_parts.hostText()) {
        m_parts.followUps.remoteBrowsing().OpenRemotePath(path, true);
        return;
    }
    if (!m_parts.prompter.question(
            m_parts.prompter.applicationTitle(),
            tr("File was opened from server: %1\nWould you like to connect to that "
               "server now and open the file?")
                .arg(host)))
        return;
    // Without a site of that host the current site would be another server: say so instead
    // of opening the path there.
    if (!m_parts.followUps.sites().SelectSiteByHost(host)) {
        m_parts.prompter.error(m_parts.prompter.applicationTitle(),
                               tr("No site of the Site Manager has the host %1.").arg(host));
        return;
    }
    m_parts.state.ReturnDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_parts.state.PendingOpenFile = path;
    m_parts.connectToSite();
}

// A server file comes back from the account it was opened from: through the connection when
// that is the one, else through the site that logs in there (never another site of the host).
void RecentFiles::openFrom(const Endpoint &origin, const QString &path)
{
    if (m_parts.connectedAccount && m_parts.connectedAccount() == origin) {
        m_parts.followUps.remoteBrowsing().OpenRemotePath(path, true);
        return;
    }
    if (!m_parts.prompter.question(
            m_parts.prompter.applicationTitle(),
            tr("File was opened from server: %1\nWould you like to connect to that "
               "server now and open the file?")
                .arg(origin.Url())))
        return;
    if (!m_parts.selectSite || !m_parts.selectSite(origin)) {
        m_parts.prompter.error(m_parts.prompter.applicationTitle(),
                               tr("No site of the Site Manager connects to %1.").arg(origin.Url()));
        return;
    }
    m_parts.state.ReturnDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_parts.state.PendingOpenFile = path;
    m_parts.connectToSite();
}
