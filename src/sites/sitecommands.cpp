/*
 * Carries out the main window's Site Manager commands on a TSiteManager it does not own. Opening
 * the dialog reports the chosen site through connectChosen. The endpoint lookups rebuild an
 * Endpoint from each site's protocol, host, port and user, and compare it with the one given.
 */
#include "sites/sitecommands.h"

#include "common/dialogrunner.h"
#include "sites/sitemanager.h"

#include <QFont>

TSiteCommands::TSiteCommands(TSiteManager &manager, SiteLogFunction log, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_log(std::move(log))
{}

bool TSiteCommands::OpenSiteManager(const QFont &font)
{
    m_manager.setFont(font);
    m_manager.setExportImportVisible(true);
    // A DialogRunner, when one is set, runs the dialog in place of exec. Any result but Accepted,
    // cancel included, returns false without emitting.
    const int result = m_dialogs ? m_dialogs->exec(m_manager) : m_manager.exec();
    if (result != QDialog::Accepted)
        return false;
    const TSite site = m_manager.currentSite();
    emit connectChosen(site.Host, site.User, site.Password);
    return true;
}

bool TSiteCommands::AddToSiteManager(const QString &host, const QString &user,
                                     const QString &password, const QString &localDir,
                                     const QString &remoteDir, const QFont &font)
{
    m_manager.fillFromConnection(host, user, password, localDir, remoteDir);
    return OpenSiteManager(font);
}

void TSiteCommands::BookmarkDirectory(const QString &remoteDir)
{
    if (!m_manager.hasSelectedSite())
        return;
    // bookmarkListHolds ignores case, so "/Pub" toggles off an existing "/pub".
    if (!m_manager.bookmarkListHolds(remoteDir)) {
        m_manager.AddBookmark(remoteDir);
        if (m_log)
            m_log(tr("Added %1 to the directory bookmarks").arg(remoteDir), 0);
    } else {
        m_manager.RemoveBookmark(remoteDir);
        if (m_log)
            m_log(tr("Removed %1 from the directory bookmarks").arg(remoteDir), 0);
    }
}

bool TSiteCommands::SelectSiteByHost(const QString &host)
{
    m_manager.SelectSiteByHost(host);
    const SitePtr selected = m_manager.selectedSite();
    // False when no site has this host. When several do, the last one in list order ends up
    // selected.
    return selected && selected->Host == host;
}

SitePtr TSiteCommands::siteFor(const Endpoint &endpoint) const
{
    // When no provider was set, 0 is passed on as the options port.
    const quint16 optionsPort = m_optionsFtpPort ? m_optionsFtpPort() : 0;
    for (const SitePtr &site : m_manager.sites())
        if (Endpoint::OfSite(site->FTPType, site->Host, site->Port, site->User, optionsPort) ==
            endpoint)
            return site;
    return nullptr;
}

QString TSiteCommands::SiteFor(const Endpoint &endpoint) const
{
    const SitePtr site = siteFor(endpoint);
    return site ? site->Name : QString();
}

bool TSiteCommands::SelectSiteByEndpoint(const Endpoint &endpoint)
{
    const SitePtr site = siteFor(endpoint);
    if (!site)
        return false;
    m_manager.SelectSite(site);
    // True only when the manager actually switched to the site that was found.
    return m_manager.selectedSite() == site;
}

void TSiteCommands::StoreBookmarks()
{
    m_manager.StoreBookmarks();
}
