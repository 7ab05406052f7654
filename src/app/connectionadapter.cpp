#include "app/connectionadapter.h"

#include "app/appsettings.h"
#include "app/browserpanel.h"
#include "app/connectingpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/optiondlg.h"
#include "remote/remotebrowser.h"
#include "sites/sitemanager.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>

namespace {

// The port FTP and explicit FTPS use when nothing else is said.
constexpr quint16 StandardFtpPort = 21;

bool isInside(const QWidget *w, const QWidget *container)
{
    return w && container && (w == container || container->isAncestorOf(w));
}

} // namespace

ConnectionAdapter::ConnectionAdapter(TMainForm &form, TSiteManager &sites, TOptionDlg &options,
                                     const MainWindowSettings &copies, RemoteBrowser &remote)
    : m_form(form)
    , m_sites(sites)
    , m_options(options)
    , m_copies(copies)
    , m_remote(remote)
{}

// --- Settings: the Site Manager's fields and the Options dialog ----------------------------

ConnectionSite ConnectionAdapter::CurrentSite() const
{
    const TSite site = m_sites.currentSite();
    ConnectionSite c;
    c.Host = site.Host;
    c.User = site.User;
    c.Password = site.Password;
    c.FTPType = site.FTPType;
    c.PassiveMode = site.PassiveMode;
    c.UseProxy = m_sites.useProxy();
    c.Port = site.Port;
    c.RemoteDir = site.RemoteDir;
    c.LocalDir = site.LocalDir;
    c.ServerURL = site.ServerURL;
    c.ServerPreview = site.ServerPreview;
    c.Bookmarks = site.Bookmarks;
    c.KeyFile = site.KeyFile;
    // A site without a port of its own reaches FTP and FTPS servers on the Options "Port:"
    // when the user set one there; SFTP keeps its own default.
    if (c.Port.isEmpty() && c.FTPType != ftSftp && m_copies.FtpPort != StandardFtpPort &&
        m_copies.FtpPort != 0)
        c.Port = QString::number(m_copies.FtpPort);
    return c;
}

QString ConnectionAdapter::ProxyUser() const
{
    return m_options.ProxyUser();
}

QString ConnectionAdapter::ProxyPassword() const
{
    return m_options.ProxyPassword();
}

// --- Frame: the FTP toolbar's boxes ---------------------------------------------------------

QString ConnectionAdapter::HostText() const
{
    return m_form.hostBox()->currentText();
}

void ConnectionAdapter::SetHostText(const QString &text)
{
    // The box reports the change; the controller knows this one is its own.
    m_form.hostBox()->setEditText(text);
}

bool ConnectionAdapter::HostListHolds(const QString &host) const
{
    return m_form.hostBox()->containsHost(host);
}

void ConnectionAdapter::AddHostToList(const QString &host)
{
    m_form.hostBox()->addHost(host);
}

QString ConnectionAdapter::UserText() const
{
    return m_form.userBox()->text();
}

void ConnectionAdapter::SetUserText(const QString &text)
{
    m_form.userBox()->setText(text);
}

void ConnectionAdapter::SetDisconnectEnabled(bool enabled)
{
    // The command enabling sets it again from Connected at the next refresh.
    if (QAction *button = m_form.action(QStringLiteral("dxDisconnect")))
        button->setEnabled(enabled);
}

// --- Frame: the remote directory box (the remote browser's) ---------------------------------

QString ConnectionAdapter::RemoteDirText() const
{
    return m_remote.RemoteDirText();
}

void ConnectionAdapter::SetRemoteDirText(const QString &dir)
{
    m_remote.SetRemoteDirText(dir);
}

void ConnectionAdapter::ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks)
{
    m_remote.ResetRemoteDirBox(dir, bookmarks);
}

void ConnectionAdapter::ClearRemoteDirBox()
{
    m_remote.ClearRemoteDirBox();
}

void ConnectionAdapter::RemoveRemoteDirEntry(const QString &dir)
{
    m_remote.RemoveRemoteDirEntry(dir);
}

// --- Frame: panels and the rest of the window ------------------------------------------------

void ConnectionAdapter::ShowLogPanel()
{
    // Shown and in front of its tab group, without taking the focus from where the user is.
    m_form.panels()->setShown(DockPanels::Log, true);
    m_form.panels()->dock(DockPanels::Log)->raise();
}

void ConnectionAdapter::ShowRemotePanel()
{
    m_form.panels()->setShown(DockPanels::RemoteServer, true);
    m_form.panels()->dock(DockPanels::RemoteServer)->raise();
}

void ConnectionAdapter::HideRemotePanelForLocalDocument()
{
    const auto &document = m_form.frameState().activeDocument;
    if (document && !document->FromServer && m_form.panels()->isShown(DockPanels::RemoteServer))
        m_form.panels()->setShown(DockPanels::RemoteServer, false);
}

void ConnectionAdapter::ShowConnecting(bool shown)
{
    ConnectingPanel *panel = m_form.connectingPanel();
    if (shown) {
        panel->centreIn(m_form.clientArea());
        panel->start();
    } else {
        panel->stop();
    }
}

void ConnectionAdapter::ShowExplorerFolder(const QString &)
{
    // The Explorer panel shows the site's local folder once the Explorer exists.
}

void ConnectionAdapter::FocusRemoteListUnlessEditor()
{
    if (!isInside(QApplication::focusWidget(), m_form.panels()->pageControl()))
        m_form.panels()->remoteList()->setFocus(Qt::OtherFocusReason);
}

void ConnectionAdapter::LoadBrowserAddress(const QString &url)
{
    m_form.browser()->navigate(url);
}

void ConnectionAdapter::Refresh()
{
    m_form.Refresh();
}

void ConnectionAdapter::RestoreMessage()
{
    m_form.RestoreMessage();
}

// --- Follow-ups: remote browser --------------------------------------------------------------

void ConnectionAdapter::ListRemoteDir()
{
    m_remote.ListRemoteDir();
}

void ConnectionAdapter::ChangeRemoteDir(const QString &dir, bool absolute)
{
    m_remote.ChangeRemoteDir(dir, absolute);
}

void ConnectionAdapter::AddToHistory(const QString &dir)
{
    m_remote.AddToHistory(dir);
}

void ConnectionAdapter::ParseDirItems(bool show)
{
    m_remote.ParseDirItems(show);
}

void ConnectionAdapter::EmptyRemoteList()
{
    m_remote.EmptyRemoteList();
}

void ConnectionAdapter::OpenRemotePath(const QString &path, bool remote)
{
    m_remote.OpenRemotePath(path, remote);
}

// --- Follow-ups: subsystems still to come ----------------------------------------------------
// Remote file operations, transfers and documents.

bool ConnectionAdapter::WorkListExists() const
{
    return false;
}
void ConnectionAdapter::DeleteStep() {}
void ConnectionAdapter::DeleteCompletion() {}
void ConnectionAdapter::MoveStep() {}
void ConnectionAdapter::PermissionDone() {}
void ConnectionAdapter::PermissionListed() {}
void ConnectionAdapter::QueueListedFolder() {}
void ConnectionAdapter::FinishCurrentRow() {}
void ConnectionAdapter::EndTransferDisplay() {}
void ConnectionAdapter::ShowDocument(const QString &, bool) {}
void ConnectionAdapter::PreviewAddress() {}
void ConnectionAdapter::RefreshLivePreview() {}
void ConnectionAdapter::OpenLockedDocument() {}

bool ConnectionAdapter::CloseDocuments(bool)
{
    return true; // no documents yet: nothing to save, nothing cancelled
}

// --- Follow-ups: sites -----------------------------------------------------------------------

bool ConnectionAdapter::SelectSiteByHost(const QString &host)
{
    m_sites.SelectSiteByHost(host);
    const SitePtr selected = m_sites.selectedSite();
    return selected && selected->Host == host;
}

void ConnectionAdapter::StoreBookmarks()
{
    m_sites.StoreBookmarks();
}
