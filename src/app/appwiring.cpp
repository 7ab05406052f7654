#include "app/appwiring.h"

#include "app/appsettings.h"
#include "app/connectingpanel.h"
#include "app/connectionadapter.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "app/mainstatusbar.h"
#include "app/optiondlg.h"
#include "app/traycontroller.h" // lifecycle.h holds a QPointer to the tray
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "remote/remotebrowser.h"
#include "sites/sitecommands.h"
#include "sites/sitemanager.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

AppWiring::AppWiring(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_adapter(std::make_unique<ConnectionAdapter>(parts.form, parts.sites, parts.options,
                                                    parts.copies, parts.remote))
    , m_controller(std::make_unique<ConnectionController>(parts.client, parts.state, parts.log,
                                                          *m_adapter, *m_adapter, parts.followUps,
                                                          parts.prompter))
{
    applySettings();

    // The frame shows the connection as its owner holds it, at every refresh.
    ConnectionState &state = parts.state;
    TSiteManager &sites = parts.sites;
    parts.form.setConnectionFacts([&state, &sites](FrameState &facts) {
        facts.Connected = state.Connected;
        facts.Busy = state.Busy();
        facts.Activity = state.Activity;
        const TSite site = sites.currentSite();
        facts.siteFtpType = site.FTPType;
        facts.siteName = site.Name.isEmpty() ? site.Host : site.Name;
    });

    connect(parts.form.connectingPanel(), &ConnectingPanel::abortClicked, m_controller.get(),
            &ConnectionController::ConnectingPanelAbort);
    wireBoxes();
    wireBusy();
    wireSiteCommands();
    wireCloseSteps();
    wireRemoteBrowser();
    parts.form.Refresh();
}

AppWiring::~AppWiring()
{
    m_parts.form.setConnectionFacts({});
    m_parts.form.hostBox()->lineEdit()->removeEventFilter(this);
    m_parts.lifecycle.parts().connected = {};
    CloseSteps &steps = m_parts.lifecycle.closeSteps();
    steps.remove(QStringLiteral("bookmarks"));
    steps.remove(QStringLiteral("disconnect"));
    setBusyCursor(false);
}

void AppWiring::applySettings()
{
    const MainWindowSettings &copies = m_parts.copies;
    m_parts.state.UseProxy = copies.UseProxy;
    m_parts.state.ProxyHost = copies.Proxy;
    m_parts.state.ProxyPort = copies.ProxyPort;
    m_parts.client.setTimeoutSeconds(copies.TimeoutSeconds);
    m_parts.client.setIdleSeconds(m_parts.options.IdleSeconds());
    m_parts.client.setShowServerReplies(m_parts.options.ShowServerReplies());
}

void AppWiring::OpenSiteManager()
{
    // A Connect in the dialog reaches the controller through connectChosen.
    m_parts.siteCommands.OpenSiteManager(m_parts.form.font());
    m_parts.form.activateWindow();
}

// --- Boxes ------------------------------------------------------------------------------------

// A key other than Enter in the Host box marks the next text change as typing; any other
// change of the text is the choice of a known host, which the controller looks up.
void AppWiring::wireBoxes()
{
    HostBox *host = m_parts.form.hostBox();
    ConnectionController *controller = m_controller.get();
    host->lineEdit()->installEventFilter(this);
    connect(host, &QComboBox::editTextChanged, controller, &ConnectionController::HostChange);
    connect(m_parts.form.userBox(), &QLineEdit::textChanged, controller,
            &ConnectionController::UserChange);
}

bool AppWiring::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_parts.form.hostBox()->lineEdit()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        m_controller->HostKeyPress(key == Qt::Key_Return || key == Qt::Key_Enter);
    }
    return QObject::eventFilter(watched, event);
}

// Busy shows as the Abort button's enabled state and the wait cursor.
void AppWiring::wireBusy()
{
    connect(&m_parts.state, &ConnectionState::busyChanged, this, [this](bool busy) {
        m_parts.form.EnableCommands();
        setBusyCursor(busy);
    });
}

void AppWiring::setBusyCursor(bool busy)
{
    if (busy == m_waitCursor)
        return;
    m_waitCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// --- Site Manager ----------------------------------------------------------------------------

void AppWiring::wireSiteCommands()
{
    TSiteCommands *commands = &m_parts.siteCommands;
    // The dialog's fields are the current site now: the controller copies host, user and
    // password from there without taking the Host box's change for a choice of its own.
    connect(commands, &TSiteCommands::connectChosen, m_controller.get(),
            &ConnectionController::ConnectToCurrentSite);
    connect(&m_parts.lifecycle, &MainLifecycle::siteManagerRequested, this,
            &AppWiring::OpenSiteManager);
}

// --- Close -----------------------------------------------------------------------------------

void AppWiring::wireCloseSteps()
{
    ConnectionState &state = m_parts.state;
    m_parts.lifecycle.parts().connected = [&state] { return state.Connected; };
    CloseSteps &steps = m_parts.lifecycle.closeSteps();
    steps.add(CloseSteps::StoreBookmarks, QStringLiteral("bookmarks"), [this] {
        storeBookmarksOfCurrentUser();
        return true;
    });
    // A list being deleted keeps its connection when the window closes.
    steps.add(CloseSteps::Disconnect, QStringLiteral("disconnect"), [this, &state] {
        if (state.Connected && state.Activity != actDeleteList)
            m_controller->CloseConnection();
        return true;
    });
}

void AppWiring::storeBookmarksOfCurrentUser()
{
    if (m_parts.form.userBox()->text() == m_parts.sites.currentSite().User)
        m_parts.siteCommands.StoreBookmarks();
}

// --- Remote browser --------------------------------------------------------------------------

void AppWiring::wireRemoteBrowser()
{
    TMainForm *form = &m_parts.form;
    RemoteBrowser *remote = &m_parts.remote;
    connect(remote, &RemoteBrowser::rowsOrSelectionChanged, form, [form, remote] {
        FrameState &state = form->frameState();
        state.remoteSelectedCount = remote->selectedCount();
        state.remoteSelectedBytes = remote->selectedBytes();
        form->Refresh();
    });
    connect(remote, &RemoteBrowser::clearTransferPanels, form, [form] {
        MainStatusBar *bar = form->mainStatusBar();
        for (int panel :
             {MainStatusBar::ProgressPanel, MainStatusBar::AmountPanel, MainStatusBar::RatePanel})
            bar->setPanelText(panel, QString());
    });
}
