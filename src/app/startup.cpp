#include "app/startup.h"

#include "app/appwiring.h"
#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/documentwiring.h"
#include "app/helpsystem.h"
#include "app/hostbox.h"
#include "app/imagelist.h"
#include "app/instanceguard.h"
#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "app/optiondlg.h"
#include "app/traycontroller.h"
#include "app/windowcommands.h"
#include "common/dialogrunner.h"
#include "common/registry.h"
#include "documents/documentmanager.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "remote/remotebrowser.h"
#include "sites/passwordstore.h"
#include "sites/sitecommands.h"
#include "sites/sitemanager.h"
#include "tools/about.h"
#include "tools/logo.h"
#include "tools/qtprompter.h"
#include "tools/splash.h"
#include "tools/webupdate.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QLabel>
#include <QSignalBlocker>

// Read live at each listing: the Options dialog's box and the extensions built from it.
class StartUp::RemoteSettings : public IRemoteSettings
{
public:
    RemoteSettings(const QPointer<TOptionDlg> &options, const MainWindowSettings &copies)
        : m_options(options)
        , m_copies(copies)
    {}
    bool TeamDevelopment() const override { return m_options && m_options->TeamDev(); }
    QStringList BinaryExtensions() const override { return m_copies.BinaryExtensions; }

private:
    const QPointer<TOptionDlg> &m_options;
    const MainWindowSettings &m_copies;
};

StartUp::StartUp() = default;

// The wiring first (it refers to everything), then the main window (its close has saved the
// settings), with the Site Manager and the Options dialog among its children, which write
// their own values as they go; the connection, the guard and the services last.
StartUp::~StartUp()
{
    if (m_mainForm)
        m_mainForm->setSubsystems({});
    m_update.reset(); // a check still running ends here
    m_windowCommands.reset();
    m_wiring.reset();
    if (m_followUps) {
        m_followUps->setRemoteBrowsing(nullptr);
        m_followUps->setSites(nullptr);
        m_followUps->setDocuments(nullptr);
    }
    m_documents.reset(); // before the window whose tab strip it works on
    m_remote.reset();    // before the window whose list and box it works on
    m_lifecycle.reset();
    m_tray.reset();
    m_siteCommands.reset();
    // The Log panel goes with the window; whatever is logged from here on is dropped.
    if (m_log)
        m_log->setView(nullptr);
    // Hidden while whole: a window destroyed while shown hides its docks mid-destruction.
    if (m_mainForm)
        m_mainForm->hide();
    m_mainForm.reset();
    m_help.reset();
    m_client.reset(); // ends a session still open (FTP: QUIT) on its worker
    m_log.reset();
    m_connectionState.reset();
    m_guard.reset();
    if (m_registry)
        m_registry->flush();
}

void StartUp::initApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quarnetix"));
    QApplication::setOrganizationName(QStringLiteral("Quarnetix"));
    QApplication::setWindowIcon(quarnetixIcon());
}

int StartUp::exec(const QStringList &arguments)
{
    const QStringList parameters = arguments.mid(1);
    StartUp startUp;
    switch (startUp.guardInstance(parameters)) {
    case Guard::End:
        return 0;
    case Guard::Fail:
        return 1;
    case Guard::Run:
        break;
    }
    if (!startUp.run(QString(), parameters))
        return 1;
    // The run ends when the main window closes, also when it closes from the tray while
    // hidden (Qt would then not count it as the last window closing).
    QObject::connect(startUp.lifecycle(), &MainLifecycle::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}

void StartUp::ensureServices()
{
    if (!m_registry) {
        const QString file = qEnvironmentVariable(SettingsFileVariable);
        m_ownRegistry =
            file.isEmpty() ? std::make_unique<Registry>() : std::make_unique<Registry>(file);
        m_registry = m_ownRegistry.get();
    }
    if (!m_prompter) {
        m_ownPrompter = std::make_unique<QtPrompter>();
        m_prompter = m_ownPrompter.get();
    }
    if (!m_passwords) {
        m_ownPasswords = std::make_unique<PasswordStore>();
        m_passwords = m_ownPasswords.get();
    }
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<ModalDialogRunner>();
        m_dialogs = m_ownDialogs.get();
    }
}

DialogRunner &StartUp::dialogRunner()
{
    ensureServices();
    return *m_dialogs;
}

Prompter &StartUp::prompter()
{
    ensureServices();
    return *m_prompter;
}

TOptionDlg *StartUp::optionDlg() const
{
    return m_optionDlg.data();
}

TSiteManager *StartUp::siteManager() const
{
    return m_siteManager.data();
}

ConnectionController *StartUp::controller() const
{
    return m_wiring ? &m_wiring->controller() : nullptr;
}

Registry &StartUp::registry()
{
    ensureServices();
    return *m_registry;
}

StartUp::Guard StartUp::guardInstance(const QStringList &files)
{
    ensureServices();
    if (m_registry->readBool(SettingsKeys::Misc, QStringLiteral("MultipleInstances"), false))
        return Guard::Run;
    m_guard = std::make_unique<InstanceGuard>(InstanceGuard::ServerName(m_registry->fileName()));
    switch (m_guard->Start(files)) {
    case InstanceGuard::Outcome::First:
        return Guard::Run;
    case InstanceGuard::Outcome::HandedOver:
        return Guard::End;
    case InstanceGuard::Outcome::Independent:
        m_guard.reset(); // runs as an ordinary instance, without a guard of its own
        return Guard::Run;
    case InstanceGuard::Outcome::Failed:
        break;
    }
    m_prompter->error(QStringLiteral("Quarnetix"), m_guard->errorString());
    return Guard::Fail;
}

bool StartUp::run(const QString &programFile, const QStringList &parameters)
{
    ensureServices();
    if (!m_tempFolder.isValid()) {
        qCritical("Quarnetix cannot create its private temporary folder: %s",
                  qPrintable(m_tempFolder.errorString()));
        return false;
    }
    m_version.ReadFromFile(programFile.isEmpty() ? QCoreApplication::applicationFilePath()
                                                 : programFile);

    auto splash = std::make_unique<TSplashForm>();
    splash->versionLabel()->setText(m_version.ShortVersion);
    splash->showAndPaint();

    // The main window comes first: its creation may not rely on the other windows.
    createMainForm();
    createDialogs();

    splash->hide();
    splash.reset();
    m_mainForm->show();
    m_lifecycle->FirstShow(parameters);
    return true;
}

// --- Main window creation -------------------------------------------------------------------

void StartUp::createMainForm()
{
    m_mainForm = std::make_unique<TMainForm>(m_version);
    const QString title = m_mainForm->applicationTitle();
    // Every message box of the program carries this caption.
    m_prompter->setApplicationTitle(title);
    createConnection();

    m_settings = std::make_unique<AppSettings>(*m_registry);
    QStringList hosts;
    m_settings->LoadSettings(m_mainSettings, m_mainForm.get(), &hosts);
    setHostHistory(hosts);
    m_mainForm->browser()->setNewsPage(m_mainSettings.NewsPage);
    m_mainForm->setProblemReportPage(m_mainSettings.ProblemReportPage);
    // The Browser panel shows only when the saved layout says so.
    m_mainForm->panels()->setShown(DockPanels::Browser, false);
    AppSettings::LoadLayout(m_mainForm.get());

    m_help = std::make_unique<HelpSystem>(m_helpFolder);
    m_help->CheckInstalled(*m_prompter, title);
    m_help->InstallKeyHandler();

    m_tray = std::make_unique<TrayController>(
        m_mainForm.get(), [this] { return m_optionDlg && m_optionDlg->TrayIcon(); });
    m_tray->setToolTip(title);
    QObject::connect(m_tray.get(), &TrayController::aboutRequested, m_mainForm.get(),
                     [this] { TAboutDlg::Execute(m_version, m_mainForm.get()); });

    m_lifecycle = std::make_unique<MainLifecycle>(m_mainForm.get(), MainLifecycle::WindowParts{});
    m_lifecycle->setTray(m_tray.get());
    bindLifecycle();
    if (m_guard)
        QObject::connect(m_guard.get(), &InstanceGuard::filesReceived, m_lifecycle.get(),
                         &MainLifecycle::HandleSecondInstance);
}

// The window's connection: the client, its state and the log writer, whose lines go to the
// Log panel from the start line on. Known hosts and trusted certificates live in the
// application data folder (the client's default).
void StartUp::createConnection()
{
    m_client = std::make_unique<FtpClient>();
    m_followUps = std::make_unique<FollowUps>();
    m_connectionState = std::make_unique<ConnectionState>();
    m_log = std::make_unique<FtpLog>(*m_connectionState);
    m_log->setView(m_mainForm->panels()->logView());
    m_log->ClearLog();
    m_log->WriteStartLine(QDateTime::currentDateTime());
}

// The long-lived dialogs, in start-up order: Site Manager, Options, Confirm Replace, Editor
// Options; then the wiring that joins them and the connection to the window.
void StartUp::createDialogs()
{
    const QString title = m_mainForm->applicationTitle();
    const QPointer<FtpLog> log = m_log.get();
    const SiteLogFunction siteLog = [log](const QString &text, int code) {
        if (log)
            log->Log(text, code);
    };
    m_siteManager =
        new TSiteManager(*m_registry, *m_passwords, *m_prompter, siteLog, m_mainForm.get());
    m_siteCommands = std::make_unique<TSiteCommands>(*m_siteManager, siteLog);
    m_siteCommands->setDialogRunner(m_dialogs);

    m_optionDlg = new TOptionDlg(*m_registry, *m_prompter, m_passwords, m_mainForm.get());
    m_optionDlg->setDialogRunner(m_dialogs);
    m_mainSettings.BinaryExtensions = BuildBinaryExtensions(m_optionDlg->BinaryFiles());
    QObject::connect(m_optionDlg, &TOptionDlg::serverHistoryDeleted, m_mainForm.get(),
                     [this] { setHostHistory({}); });
    m_followUps->setSites(m_siteCommands.get());
    createUpdate();

    createRemoteBrowser();
    createDocuments();
    m_wiring = std::make_unique<AppWiring>(AppWiring::Parts{
        *m_mainForm, *m_client, *m_connectionState, *m_log, *m_siteManager, *m_siteCommands,
        *m_optionDlg, m_mainSettings, *m_prompter, *m_lifecycle, *m_remote, *m_followUps});
    createCommands();
}

// Where the window's commands go.
void StartUp::createCommands()
{
    m_windowCommands = std::make_unique<WindowCommands>(
        WindowCommands::Parts{*m_mainForm, *m_optionDlg, m_mainSettings, *m_siteCommands, *m_wiring,
                              *m_connectionState, *m_help});
    Subsystems routes;
    routes.connection = &m_wiring->controller();
    routes.remote = m_remote.get();
    routes.window = m_windowCommands.get();
    routes.documents = m_documents.get();
    routes.update = m_update.get();
    m_mainForm->setSubsystems(routes);
}

void StartUp::createRemoteBrowser()
{
    m_remoteSettings = std::make_unique<RemoteSettings>(m_optionDlg, m_mainSettings);
    DockPanels *panels = m_mainForm->panels();
    m_remote = std::make_unique<RemoteBrowser>(*m_client, *m_connectionState, *m_log, *m_prompter,
                                               *m_remoteSettings, panels->remoteDirBox(),
                                               panels->remoteList());
    m_remote->setIconLookup(&ImageList::icon);
    m_followUps->setRemoteBrowsing(m_remote.get());
}

void StartUp::createDocuments()
{
    m_documents = std::make_unique<DocumentManager>(m_mainForm->panels()->pageControl(), *m_client,
                                                    *m_connectionState, *m_log, *m_prompter,
                                                    *m_dialogs, m_tempFolder.path());
    DocumentWiring::wire(
        {*m_mainForm, *m_documents, *m_remote, *m_siteManager, *m_optionDlg, m_mainSettings});
    m_followUps->setDocuments(m_documents.get());
    QObject::connect(m_lifecycle.get(), &MainLifecycle::closeDocumentRequested, m_documents.get(),
                     &DocumentManager::CloseDocumentAt);
}

// The update check; the silent one starts now when the Options say so. Its offer shows
// over the main window whenever the answer comes; a package handed to the desktop closes the
// program the ordinary way, so unsaved work is still asked about.
void StartUp::createUpdate()
{
    m_update = std::make_unique<WebUpdate>(
        WebUpdate::Parts{*m_registry, *m_prompter, *m_dialogs, m_version});
    m_update->setDialogParent(m_mainForm.get());
    QObject::connect(m_update.get(), &WebUpdate::quitRequested, m_mainForm.get(), &QWidget::close,
                     Qt::QueuedConnection);
    if (m_optionDlg->UpdateMode())
        m_update->CheckForUpdate(true);
}

void StartUp::saveSettings()
{
    m_settings->SaveSettings(m_mainSettings, *m_optionDlg, m_mainForm.get(), hostHistory());
    AppSettings::SaveLayout(m_mainForm.get());
}

// --- Wiring the lifecycle to the frame ------------------------------------------------------

void StartUp::bindLifecycle()
{
    MainLifecycle::WindowParts &hooks = m_lifecycle->parts();
    TMainForm *form = m_mainForm.get();
    DockPanels *panels = form->panels();
    hooks.remotePanelShown = [panels] { return panels->isShown(DockPanels::RemoteServer); };
    hooks.hideRemotePanel = [form] { form->mFTPDirClick(); };
    hooks.browserPanelShown = [panels] { return panels->isShown(DockPanels::Browser); };
    hooks.loadBrowserNews = [form] { form->browser()->loadAddress(); };
    hooks.editorPanel = [panels]() -> QWidget * { return panels->dock(DockPanels::Editor); };
    hooks.remotePanel = [panels]() -> QWidget * { return panels->dock(DockPanels::RemoteServer); };
    hooks.documentTabs = [panels] { return panels->pageControl(); };
    hooks.showSiteManagerAtStart = [this] {
        return m_optionDlg && m_optionDlg->SiteManagerAutostart();
    };
    QObject::connect(m_lifecycle.get(), &MainLifecycle::openFilesRequested, form,
                     &TMainForm::OpenFiles);
    m_lifecycle->closeSteps().add(CloseSteps::SaveSettings, QStringLiteral("settings"), [this] {
        saveSettings();
        return true;
    });
}

QStringList StartUp::hostHistory() const
{
    const HostBox *box = m_mainForm ? m_mainForm->hostBox() : nullptr;
    return box ? box->hosts() : QStringList();
}

void StartUp::setHostHistory(const QStringList &hosts)
{
    HostBox *box = m_mainForm ? m_mainForm->hostBox() : nullptr;
    if (!box)
        return;
    const QString text = box->currentText(); // the host being typed stays
    // Refilling the list is no choice of a host: the box must not report it.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const QString &host : hosts)
        box->addHost(host);
    box->setEditText(text);
}
