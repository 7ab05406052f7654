/*
 * Implements the connection controller's two interfaces by forwarding. Settings reads go to the
 * Site Manager, the Options dialog and the window's copied settings. Frame calls go to the main
 * form's boxes, dock panels, connecting card and browser, or to the remote browser for the remote
 * directory box. The adapter holds references, so each call acts on the current state of those
 * objects.
 */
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

bool isInside(const QWidget *w, const QWidget *container)
{
    // True for the container itself or any widget below it; a null on either side gives false, as
    // when nothing has the focus.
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
    // Copies field by field from the Site Manager's current site; UseProxy comes from the Site
    // Manager rather than from the site.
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

quint16 ConnectionAdapter::OptionsFtpPort() const
{
    // The port comes from the window's settings copy, not from the dialog.
    return m_copies.FtpPort;
}

// --- Frame: the FTP toolbar's boxes ---------------------------------------------------------

QString ConnectionAdapter::HostText() const
{
    // The edit text, which may be typed and not yet in the host list.
    return m_form.hostBox()->currentText();
}

void ConnectionAdapter::SetHostText(const QString &text)
{
    // The box reports the change; the controller knows this one is its own.
    m_form.hostBox()->setEditText(text);
}

bool ConnectionAdapter::HostListHolds(const QString &host) const
{
    // Used together with AddHostToList, so the controller can add a host only when the list does
    // not hold it yet.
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
    // The remote directory box belongs to the remote browser, so these calls pass straight
    // through.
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
    // The panel is hidden only when the active document exists and did not come from a server;
    // with no active document or a remote one, it stays as it is.
    const auto &document = m_form.frameState().activeDocument;
    if (document && !document->FromServer && m_form.panels()->isShown(DockPanels::RemoteServer))
        m_form.panels()->setShown(DockPanels::RemoteServer, false);
}

void ConnectionAdapter::ShowConnecting(bool shown)
{
    ConnectingPanel *panel = m_form.connectingPanel();
    if (shown) {
        // The panel is centred before it is shown, so it appears at the middle of the client area
        // straight away.
        panel->centreIn(m_form.clientArea());
        panel->start();
    } else {
        panel->stop();
    }
}

void ConnectionAdapter::ShowExplorerFolder(const QString &) {}

void ConnectionAdapter::FocusRemoteListUnlessEditor()
{
    // The focus moves to the remote list unless it is inside the page control. A focus anywhere
    // else, or no focus at all, goes to the list.
    if (!isInside(QApplication::focusWidget(), m_form.panels()->pageControl()))
        m_form.panels()->remoteList()->setFocus(Qt::OtherFocusReason);
}

void ConnectionAdapter::LoadBrowserAddress(const QString &url)
{
    // The browser panel loads the address; nothing here checks whether it is valid.
    m_form.browser()->navigate(url);
}

void ConnectionAdapter::Refresh()
{
    // Both calls go to the main form, which redraws its state or its status message.
    m_form.Refresh();
}

void ConnectionAdapter::RestoreMessage()
{
    m_form.RestoreMessage();
}
