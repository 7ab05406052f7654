#include "app/appwiring.h"

#include "app/appsettings.h"
#include "app/connectingpanel.h"
#include "app/connectionadapter.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/lifecycle.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "app/tray.h" // lifecycle.h holds a QPointer to the tray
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
    , m_controller(std::make_unique<ConnectionController>(
          parts.client, parts.state, parts.log, *m_adapter, *m_adapter, *m_adapter, parts.prompter))
{
    m_controller->setApplicationTitle(parts.form.applicationTitle());
    applySettings();

    // The frame shows the connection as its owner holds it, at every refresh.
    ConnectionState &state = parts.state;
    TSiteManager &sites = parts.sites;
    parts.form.setConnectionFacts([&state, &sites](FrameState &facts) {
        facts.Connected = state.Connected;
        facts.Busy = state.Busy();
        facts.Activity = state.Activity;
        facts.siteFtpType = sites.currentSite().FTPType;
    });

    wireCommands();
    wireBoxes();
    wireBusy();
    wireSiteCommands();
    wireLifecycle();
    wireRemoteBrowser();
    parts.form.Refresh();
}

AppWiring::~AppWiring()
{
    m_parts.form.setConnectionFacts({});
    m_parts.form.setRemoteBrowser(nullptr);
    m_parts.form.hostBox()->lineEdit()->removeEventFilter(this);
    MainLifecycle::Hooks &hooks = m_parts.lifecycle.hooks();
    hooks.connected = {};
    hooks.deletingList = {};
    hooks.storeBookmarks = {};
    hooks.disconnect = {};
    setBusyCursor(false);
}

void AppWiring::applySettings()
{
    const MainWindowSettings &copies = m_parts.copies;
    m_parts.state.UseProxy = copies.UseProxy;
    m_parts.state.ProxyHost = copies.Proxy;
    m_parts.state.ProxyPort = copies.ProxyPort;
    m_parts.client.setTimeoutSeconds(copies.TimeoutSeconds);
}

void AppWiring::OpenSiteManager()
{
    // A Connect in the dialog reaches the controller through connectChosen.
    m_parts.siteCommands.OpenSiteManager(m_parts.form.font());
    m_parts.form.activateWindow();
}

// --- Commands --------------------------------------------------------------------------------

void AppWiring::wireCommands()
{
    TMainForm *form = &m_parts.form;
    ConnectionController *controller = m_controller.get();
    connect(form, &TMainForm::connectRequested, controller, &ConnectionController::ConnectCommand);
    connect(form, &TMainForm::disconnectRequested, controller,
            &ConnectionController::DisconnectCommand);
    connect(form, &TMainForm::abortRequested, controller, &ConnectionController::AbortCommand);
    connect(form->connectingPanel(), &ConnectingPanel::abortClicked, controller,
            &ConnectionController::ConnectingPanelAbort);
}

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
    TMainForm *form = &m_parts.form;
    TSiteCommands *commands = &m_parts.siteCommands;
    // The dialog's fields are the current site now: the controller copies host, user and
    // password from there without taking the Host box's change for a choice of its own.
    connect(commands, &TSiteCommands::connectChosen, m_controller.get(),
            &ConnectionController::ConnectToCurrentSite);
    connect(form, &TMainForm::siteManagerRequested, this, &AppWiring::OpenSiteManager);
    connect(&m_parts.lifecycle, &MainLifecycle::siteManagerRequested, this,
            &AppWiring::OpenSiteManager);
    connect(form, &TMainForm::addToSiteManagerRequested, this, [this, form, commands] {
        // The Explorer's folder joins here once the Explorer exists.
        commands->AddToSiteManager(form->hostBox()->currentText(), form->userBox()->text(),
                                   m_parts.state.Password, QString(),
                                   form->panels()->remoteDirBox()->currentText(), form->font());
        form->activateWindow();
    });
    connect(form, &TMainForm::bookmarkDirectoryRequested, this, [form, commands] {
        QComboBox *box = form->panels()->remoteDirBox();
        commands->BookmarkDirectory(box->currentText());
        box->update();
    });
}

// --- Close -----------------------------------------------------------------------------------

void AppWiring::wireLifecycle()
{
    MainLifecycle::Hooks &hooks = m_parts.lifecycle.hooks();
    ConnectionState &state = m_parts.state;
    hooks.connected = [&state] { return state.Connected; };
    // A list being deleted keeps its connection when the window closes.
    hooks.deletingList = [&state] { return state.Activity == actDeleteList; };
    hooks.storeBookmarks = [this] { storeBookmarksOfCurrentUser(); };
    hooks.disconnect = [this] { m_controller->CloseConnection(); };
}

void AppWiring::storeBookmarksOfCurrentUser()
{
    if (m_parts.form.userBox()->text() == m_parts.sites.currentSite().User)
        m_adapter->StoreBookmarks();
}

// --- Remote browser --------------------------------------------------------------------------

void AppWiring::wireRemoteBrowser()
{
    TMainForm *form = &m_parts.form;
    RemoteBrowser *remote = &m_parts.remote;
    form->setRemoteBrowser(remote);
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
    // The browser's intents join here as their subsystems land: openDocument (documents),
    // downloadRequested (transfers), deleteRequested, moveRequested, renameRequested,
    // makeDirRequested, unlockRequested and propertiesRequested (remote file operations),
    // fullMenuAboutToShow (each owner sets its menu items' visibility).
}
