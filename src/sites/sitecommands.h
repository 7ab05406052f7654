#pragma once
// TSiteCommands: the main window's commands that work through the Site Manager: opening
// it (F6, the toolbar button, at start-up), "Add to SiteManager" and "&Bookmark Directory".
// The main window forwards its menu and toolbar handlers here and reacts to connectChosen.

#include "ftp/endpoint.h"
#include "ftp/followups.h"
#include "sites/sitestore.h"

#include <QObject>

#include <functional>

class DialogRunner;
class QFont;
class TSiteManager;

class TSiteCommands : public QObject, public ISiteFollowUps
{
    Q_OBJECT
public:
    // `log` is the FTP log writer (text, code).
    TSiteCommands(TSiteManager &manager, SiteLogFunction log, QObject *parent = nullptr);

    // Whether the Site Manager opens at start-up: the "Show SiteManager at startup" option
    // is on and the program was started without file parameters.
    static bool ShowAtStartup(bool optionOn, bool hasParameters)
    {
        return optionOn && !hasParameters;
    }

    // Shows the Site Manager modally in the main window's font with Export and Import
    // offered. Returns true when it closed with Connect, after emitting connectChosen.
    bool OpenSiteManager(const QFont &font);
    // Shows the Site Manager through `runner` (a real modal run when none is set).
    void setDialogRunner(DialogRunner *runner) { m_dialogs = runner; }

    // The present connection into the dialog as a new site, then OpenSiteManager.
    bool AddToSiteManager(const QString &host, const QString &user, const QString &password,
                          const QString &localDir, const QString &remoteDir, const QFont &font);

    // Adds the directory to the selected site's bookmarks, or removes it when the list holds
    // it already, and logs which. Nothing without a selected site. The main window repaints
    // its remote path box afterwards.
    void BookmarkDirectory(const QString &remoteDir);

    // Follow-ups of the connection: selects and loads the site of `host` (true when there
    // was one); stores the current site's bookmarks.
    bool SelectSiteByHost(const QString &host) override;
    // The name of the first site that logs in as `endpoint` (empty: none does), and selecting
    // and loading it (true when there was one). A site matches whatever else of it changed.
    QString SiteFor(const Endpoint &endpoint) const;
    bool SelectSiteByEndpoint(const Endpoint &endpoint);
    void StoreBookmarks() override;
    // The Options "Port:", which a site without a port of its own connects to.
    void setOptionsFtpPort(std::function<quint16()> port) { m_optionsFtpPort = std::move(port); }

signals:
    // The user chose Connect: the main window puts host and user into its connection bar
    // and the password into the one it holds, and connects when host and user are both
    // non-empty.
    void connectChosen(const QString &host, const QString &user, const QString &password);

private:
    TSiteManager &m_manager;
    SiteLogFunction m_log;
    DialogRunner *m_dialogs = nullptr;
    std::function<quint16()> m_optionsFtpPort;

    SitePtr siteFor(const Endpoint &endpoint) const;
};
