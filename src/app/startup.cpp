#include "app/startup.h"

#include "app/appwiring.h"
#include "app/browserpanel.h"
#include "app/connectionadapter.h"
#include "app/dockpanels.h"
#include "app/documentwiring.h"
#include "app/helpsystem.h"
#include "app/hostbox.h"
#include "app/imagelist.h"
#include "app/instanceguard.h"
#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "app/mainmenus.h"
#include "app/mainstatusbar.h"
#include "app/optiondlg.h"
#include "app/transferstatusbar.h"
#include "app/traycontroller.h"
#include "app/windowcommands.h"
#include "common/dialogrunner.h"
#include "common/hg.h"
#include "common/privatefolder.h"
#include "common/registry.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/mru.h"
#include "documents/recentfiles.h"
#include "documents/recoveryjournal.h"
#include "documents/sessiondocuments.h"
#include "documents/textsearch.h"
#include "editoroptions/editoroptions.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/hosttrust.h"
#include "ftp/sftp/sshconfig.h"
#include "remote/ftpfile.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "remote/remoteoperations.h"
#include "sites/passwordstore.h"
#include "sites/sitecommands.h"
#include "sites/sitemanager.h"
#include "tools/about.h"
#include "tools/logo.h"
#include "tools/qtprompter.h"
#include "tools/splash.h"
#include "tools/webupdate.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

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

// What the transfers read: the Options dialog's batch setting and the current site.
class StartUp::TransferSettings : public ITransferSettings
{
public:
    TransferSettings(const QPointer<TOptionDlg> &options, const IConnectionSettings &site)
        : m_options(options)
        , m_site(site)
    {}
    bool BatchDownload() const override { return m_options && m_options->BatchDownload(); }
    QString SiteLocalDir() const override { return m_site.CurrentSite().LocalDir; }

private:
    const QPointer<TOptionDlg> &m_options;
    const IConnectionSettings &m_site;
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
    m_session.reset();
    m_journal.reset(); // what it has queued lands first
    if (m_documents)
        m_documents->setSaving(nullptr);
    if (m_followUps)
        m_followUps->setSaving(nullptr);
    m_saving.reset();
    m_savingContext.reset();
    if (m_followUps)
        m_followUps->setRemoteOperations(nullptr);
    if (m_lifecycle)
        m_lifecycle->closeSteps().remove(QStringLiteral("remote commands"));
    m_remoteOperations.reset();
    m_recentFiles.reset();
    if (m_documentFrame)
        m_documentFrame->setRecentFiles(nullptr);
    m_mru.reset(); // writes the recently used files
    m_search.reset();
    if (m_documents)
        m_documents->setEditorSetup({});
    m_editorOptions.reset(); // writes the editor settings
    if (m_followUps)
        m_followUps->setTransfers(nullptr);
    if (m_documentFrame)
        m_documentFrame->setTransfers(nullptr);
    m_transfers.reset(); // before the wiring and the browser it works with
    m_wiring.reset();
    if (m_followUps) {
        m_followUps->setRemoteBrowsing(nullptr);
        m_followUps->setSites(nullptr);
        m_followUps->setDocuments(nullptr);
    }
    m_documents.reset(); // before the window whose tab strip it works on
    m_documentFrame.reset();
    m_remote.reset(); // before the window whose list and box it works on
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
    // Desktops match the windows to the menu entry "quarnetix.desktop" by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarnetix"));
}

int StartUp::exec(const QStringList &arguments, const QString &unreadable)
{
    // Before any password is read: a crash must not leave one in a core file.
    PrivateFolder::disableCoreDumps();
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
    if (!unreadable.isEmpty())
        QTimer::singleShot(0, qApp, [&startUp, unreadable] {
            startUp.prompter().error(startUp.prompter().applicationTitle(), unreadable);
        });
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
    splash->versionLabel()->setText(m_version.VersionText);
    splash->showAndPaint();

    // The main window comes first: its creation may not rely on the other windows.
    createMainForm();
    createDialogs();

    splash->hide();
    splash.reset();
    m_mainForm->show();
    m_lifecycle->FirstShow(parameters);
    // Text an earlier run did not save or could not bring to its server is offered back once
    // the window is up.
    m_saving->OfferKeptText();
    if (m_optionDlg->ReopenSession()) {
        const QJsonArray keys =
            QJsonDocument::fromJson(
                m_registry->readString(SettingsKeys::Misc, QStringLiteral("LastSession")).toUtf8())
                .array();
        QStringList paths;
        for (const QJsonValue &key : keys)
            paths << key.toString();
        m_session->Reopen(paths);
    }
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
    m_help->setPrompter(m_prompter);
    m_help->setViewer([form = m_mainForm.get()](const QUrl &url) {
        form->panels()->activate(DockPanels::Browser);
        form->browser()->navigate(url.toString());
        return true;
    });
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
// application data folder (the client's default); SFTP also uses the user's OpenSSH folder.
void StartUp::createConnection()
{
    m_client = std::make_unique<FtpClient>();
    m_client->setSshFolder(QDir::homePath() + QStringLiteral("/.ssh"));
    SshConfig::setSystemFile(QStringLiteral("/etc/ssh/ssh_config"));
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
    FtpClient *client = m_client.get();
    m_siteManager->setTrustFiles(
        {[client] { return HostTrust::storeFile(client->KnownHostsFile(), "known_hosts"); },
         [client] { return HostTrust::storeFile(client->TrustFile(), "trusted_certificates"); }});
    m_siteCommands = std::make_unique<TSiteCommands>(*m_siteManager, siteLog);
    m_siteCommands->setDialogRunner(m_dialogs);
    m_siteCommands->setOptionsFtpPort([this] { return m_mainSettings.FtpPort; });

    m_optionDlg = new TOptionDlg(*m_registry, *m_prompter, m_passwords, m_mainForm.get());
    m_optionDlg->setDialogRunner(m_dialogs);
    m_mainSettings.BinaryExtensions = BuildBinaryExtensions(m_optionDlg->BinaryFiles());
    QObject::connect(m_optionDlg, &TOptionDlg::serverHistoryDeleted, m_mainForm.get(),
                     [this] { setHostHistory({}); });
    m_followUps->setSites(m_siteCommands.get());
    createUpdate();

    createRemoteBrowser();
    createDocuments();
    createSearch();
    createEditorOptions();
    m_wiring = std::make_unique<AppWiring>(AppWiring::Parts{
        *m_mainForm, *m_client, *m_connectionState, *m_log, *m_siteManager, *m_siteCommands,
        *m_optionDlg, m_mainSettings, *m_prompter, *m_lifecycle, *m_remote, *m_followUps});
    // Once the window shows: the connect may ask questions.
    QObject::connect(m_lifecycle.get(), &MainLifecycle::connectRequested, &m_wiring->controller(),
                     &ConnectionController::ConnectToAddress, Qt::QueuedConnection);
    createRemoteOperations();
    createRecentFiles();
    createTransfers();
    createSaving();
    createCommands();
}

// Where the window's commands go.
void StartUp::createCommands()
{
    m_windowCommands = std::make_unique<WindowCommands>(
        WindowCommands::Parts{*m_mainForm, *m_optionDlg, m_mainSettings, *m_siteCommands, *m_wiring,
                              *m_connectionState, *m_help, *m_prompter});
    Subsystems routes;
    routes.connection = &m_wiring->controller();
    routes.remote = m_remote.get();
    routes.remoteOperations = m_remoteOperations.get();
    routes.window = m_windowCommands.get();
    routes.documents = m_documents.get();
    routes.search = m_search.get();
    routes.editorOptions = m_editorOptions.get();
    routes.recentFiles = m_recentFiles.get();
    routes.transfers = m_transfers.get();
    routes.saving = m_saving.get();
    routes.locks = &m_saving->locks();
    routes.update = m_update.get();
    m_mainForm->setSubsystems(routes);
    Transfers *transfers = m_transfers.get();
    m_windowCommands->setExplorerFolder(
        [transfers] { return transfers->explorer().currentFolder(); });
    RemoteBrowser *remote = m_remote.get();
    m_windowCommands->setRemoteDir(
        [remote] { return remote ? remote->RemoteDirText() : QString(); });
    m_windowCommands->setOptionsApplied(
        [this] { m_transfers->setShowHiddenFiles(m_optionDlg && m_optionDlg->HiddenFiles()); });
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

// The commands that change things on the server, their work list and the remote list's
// intents for them.
void StartUp::createRemoteOperations()
{
    ConnectionController &controller = m_wiring->controller();
    m_remoteOperations = std::make_unique<RemoteOperations>(
        RemoteOperations::Parts{*m_client, *m_connectionState, *m_log, *m_prompter, *m_dialogs,
                                *m_remote, controller.dispatcher()});
    RemoteOperations *operations = m_remoteOperations.get();
    TMainForm *form = m_mainForm.get();
    operations->setDisconnectCommand([&controller] { controller.DisconnectCommand(); });
    operations->setTeamDevelopment([this] { return m_optionDlg && m_optionDlg->TeamDev(); });
    operations->setClipboardShortcuts([form](bool on) {
        const std::pair<const char *, QKeySequence> keys[] = {
            {"mCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
            {"mCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
            {"mPaste", QKeySequence(Qt::CTRL | Qt::Key_V)}};
        for (const auto &[name, key] : keys) {
            if (QAction *action = form->action(QLatin1String(name)))
                action->setShortcut(on ? key : QKeySequence());
        }
    });
    QObject::connect(operations, &RemoteOperations::statusMessage, form,
                     [form](const QString &text) {
                         form->mainStatusBar()->setPanelText(MainStatusBar::MessagePanel, text);
                     });
    QObject::connect(operations, &RemoteOperations::refreshRequested, form, &TMainForm::Refresh);
    RemoteBrowser *remote = m_remote.get();
    QObject::connect(remote, &RemoteBrowser::deleteRequested, operations,
                     &RemoteOperations::Delete);
    QObject::connect(remote, &RemoteBrowser::moveRequested, operations, &RemoteOperations::Move);
    QObject::connect(remote, &RemoteBrowser::renameRequested, operations,
                     &RemoteOperations::Rename);
    QObject::connect(remote, &RemoteBrowser::makeDirRequested, operations,
                     &RemoteOperations::MakeDirectory);
    QObject::connect(remote, &RemoteBrowser::propertiesRequested, operations,
                     &RemoteOperations::Properties);
    QObject::connect(remote, &RemoteBrowser::fullMenuAboutToShow, operations,
                     &RemoteOperations::FullMenuAboutToShow);
    if (QAction *abort = form->action(QStringLiteral("dxAbort")))
        QObject::connect(abort, &QAction::triggered, operations, &RemoteOperations::AbortCommand);
    m_followUps->setRemoteOperations(operations);

    // Closing ends the connection, and with it a command half way through its entries.
    m_lifecycle->closeSteps().add(
        CloseSteps::RemoteCommands, QStringLiteral("remote commands"), [this] {
            if (!m_remoteOperations || !m_remoteOperations->CommandRunning())
                return true;
            return m_prompter->question(m_prompter->applicationTitle(),
                                        QObject::tr("A command is still changing files "
                                                    "on the server.\nClose anyway and "
                                                    "stop it there ?"));
        });
}

void StartUp::createDocuments()
{
    m_documentFrame = std::make_unique<DocumentWiring::Frame>(DocumentWiring::FrameParts{
        *m_mainForm, *m_remote, *m_siteManager, *m_optionDlg, m_mainSettings});
    m_documents = std::make_unique<DocumentManager>(
        m_mainForm->panels()->pageControl(), *m_documentFrame, *m_client, *m_connectionState,
        *m_log, *m_prompter, *m_dialogs, m_tempFolder.path());
    m_documentFrame->setDocuments(m_documents.get());
    DocumentWiring::wire({*m_mainForm, *m_documents, *m_remote});
    m_followUps->setDocuments(m_documents.get());
    QObject::connect(m_lifecycle.get(), &MainLifecycle::closeDocumentRequested, m_documents.get(),
                     &DocumentManager::CloseDocumentAt);
}

// Search and replace on the active text document; the Confirm Replace dialog is made here,
// once.
void StartUp::createSearch()
{
    m_search = std::make_unique<TextSearch>(*m_prompter, *m_dialogs, m_mainForm.get());
    DocumentManager *documents = m_documents.get();
    m_search->setActiveDocument([documents] {
        TMyTab *tab = documents->ActiveDocument();
        if (!tab || tab->IsImage || !tab->Editor)
            return SearchDocument();
        return SearchDocument{tab->Editor, &tab->SearchFromCaret};
    });
    m_search->setFindHistoryBox(m_mainForm->menus()->findHistory());
    TMainForm *form = m_mainForm.get();
    TextSearch *search = m_search.get();
    QObject::connect(search, &TextSearch::stateChanged, form, [form, search] {
        form->frameState().searchTextExists = !search->state().SearchText.isEmpty();
        form->Refresh();
    });
}

// The editor settings: read now, applied to every editor the documents make.
void StartUp::createEditorOptions()
{
    m_editorOptions = std::make_unique<TEditorOptions>(*m_registry, *m_prompter);
    TEditorOptions *options = m_editorOptions.get();
    options->setDialogRunner(m_dialogs);
    DocumentManager *documents = m_documents.get();
    TEditorOptions::Hooks &hooks = options->hooks();
    hooks.documentEditors = [documents] {
        QList<QsciScintilla *> editors;
        for (TMyTab *tab : documents->Documents())
            if (!tab->IsImage && tab->Editor)
                editors << tab->Editor;
        return editors;
    };
    hooks.activeEditor = [documents] { return documents->ActiveEditor(); };
    hooks.highlighterOf = [documents](QsciScintilla *editor) {
        for (TMyTab *tab : documents->Documents())
            if (tab->Editor == editor)
                return tab->Highlighter;
        return QString();
    };
    TMainForm *form = m_mainForm.get();
    hooks.refresh = [form] { form->Refresh(); };
    documents->setEditorSetup([options](QsciScintilla *editor) { options->ApplyToEditor(editor); });
    QObject::connect(documents, &DocumentManager::wordWrapToggled, options,
                     [options](bool on) { options->WordWrap->setChecked(on); });
}

// File > Recently used files: ten entries, stored under MRU, one added for each document
// shown; choosing one reopens it.
void StartUp::createRecentFiles()
{
    m_mru = std::make_unique<TMRU>(*m_registry);
    m_mru->setMaxItems(10);
    m_mru->setRegistryPath(QStringLiteral("SOFTWARE\\Quarnetix\\MRU"));
    m_mru->setParentMenuItem(m_mainForm->menus()->menu(QStringLiteral("mRecentfiles")));
    TMRU *mru = m_mru.get();
    m_documentFrame->setRecentFiles(mru);
    TMainForm *form = m_mainForm.get();
    ConnectionController *controller = &m_wiring->controller();
    m_recentFiles = std::make_unique<RecentFiles>(RecentFiles::Parts{
        *m_documents, *m_followUps, *m_connectionState, *m_prompter,
        [form] { return form->hostBox() ? form->hostBox()->currentText() : QString(); },
        [controller] { controller->ConnectToCurrentSite(); },
        [documents = m_documents.get()] { return documents->ConnectedAccount(); },
        [sites = m_siteCommands.get()](const Endpoint &account) {
            return sites->SelectSiteByEndpoint(account);
        }});
    QObject::connect(mru, &TMRU::OnClick, form, &TMainForm::MRUClick);
}

// The queue, the transfers and the Explorer panel on the window's panels.
void StartUp::createTransfers()
{
    DockPanels *panels = m_mainForm->panels();
    m_transferSettings = std::make_unique<TransferSettings>(m_optionDlg, m_wiring->adapter());
    m_transferStatus = std::make_unique<TransferStatusBar>(*m_mainForm);
    m_transfers = std::make_unique<Transfers>(
        Transfers::Parts{*m_client, *m_connectionState, *m_log, *m_prompter, *m_followUps,
                         *m_remote, *m_transferStatus, *m_transferSettings, panels->queueList(),
                         panels->folderTree(), panels->fileList()});
    Transfers *transfers = m_transfers.get();
    transfers->setExplorerActive(
        [panels] { return panels->activePanel() == DockPanels::Explorer; });
    transfers->setBinaryExtensions([this] { return m_mainSettings.BinaryExtensions; });
    transfers->queue().model().setIconLookup(&ImageList::icon);
    transfers->setShowHiddenFiles(m_optionDlg->HiddenFiles());
    m_followUps->setTransfers(transfers);
    // Opening and saving a server document show their progress like any other transfer.
    m_documentFrame->setTransfers(transfers);
    m_wiring->adapter().setExplorerFolderHandler(
        [transfers](const QString &folder) { transfers->ShowExplorerFolder(folder); });
    QObject::connect(m_remote.get(), &RemoteBrowser::downloadRequested, transfers,
                     &Transfers::Download);
    QObject::connect(m_lifecycle.get(), &MainLifecycle::uploadFilesRequested, transfers,
                     &Transfers::UploadDroppedFiles);
    // A double-click on a local file opens it as a document.
    TMainForm *form = m_mainForm.get();
    QObject::connect(transfers, &Transfers::openLocalFile, form,
                     [form](const QString &path) { form->OpenFiles({path}); });
    // Remote entries dropped on a remote folder move into it once the user said so.
    QObject::connect(transfers, &Transfers::remoteMoveDropRequested, m_remoteOperations.get(),
                     &RemoteOperations::MoveDropped);
    const std::pair<const char *, const char *> hints[] = {
        {"mTransferAuto",
         "The transfer mode for manual up-/download will be choosen automatically."},
        {"mTransferASCII", "All manual file up-/downloads will be ASCII transfers"},
        {"mTransferBinary", "All manual file up-/downloads will be binary transfers"}};
    for (const auto &[name, hint] : hints)
        m_mainForm->action(QLatin1String(name))->setStatusTip(Transfers::tr(hint));
}

// Saving, closing with the save question and the lock files. The window's close asks about
// the documents first and waits for their uploads and lock removals before the connection's
// own step disconnects.
void StartUp::createSaving()
{
    ConnectionController &controller = m_wiring->controller();
    m_savingContext = std::make_unique<DocumentWiring::SavingContext>(*m_documentFrame, *m_mainForm,
                                                                      controller, *m_siteCommands);
    m_saving = std::make_unique<DocumentSaving>(
        DocumentSaving::Parts{*m_documents, *m_savingContext, *m_client, *m_connectionState, *m_log,
                              *m_prompter, *m_dialogs, *m_remote, *m_remoteOperations,
                              m_tempFolder.path(), RecoveryFolder::DefaultFolder()});
    DocumentSaving *saving = m_saving.get();
    TMainForm *form = m_mainForm.get();
    m_documents->setSaving(saving);
    m_followUps->setSaving(saving);
    m_journal =
        std::make_unique<RecoveryJournal>(*m_documents, *saving, RecoveryFolder::DefaultFolder());
    QObject::connect(m_remote.get(), &RemoteBrowser::unlockRequested, form,
                     &TMainForm::popUnlockClick);
    QObject::connect(saving, &DocumentSaving::uploadEnded, form, [this] {
        DocumentWiring::fillFrameState(m_mainForm->frameState(), *m_documents);
        m_mainForm->Refresh();
    });
    CloseSteps &steps = m_lifecycle->closeSteps();
    // The documents of this session, stored with the settings before they close.
    TSiteCommands *sites = m_siteCommands.get();
    m_session = std::make_unique<SessionDocuments>(SessionDocuments::Parts{
        *m_documents, *m_connectionState, *m_prompter,
        [sites](const Endpoint &account) { return sites->SiteFor(account); },
        [sites](const Endpoint &account) { return sites->SelectSiteByEndpoint(account); },
        [&controller] { controller.ConnectToCurrentSite(); }});
    steps.add(CloseSteps::SaveSettings, QStringLiteral("session"), [this] {
        const bool on = m_optionDlg && m_optionDlg->ReopenSession();
        const QJsonArray keys = QJsonArray::fromStringList(on ? m_session->Keys() : QStringList());
        m_registry->writeString(
            SettingsKeys::Misc, QStringLiteral("LastSession"),
            QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact)));
        return true;
    });
    steps.add(CloseSteps::CloseDocuments, QStringLiteral("documents"),
              [saving] { return saving->CloseDocuments(false); });
    steps.add(CloseSteps::ReleaseLocks, QStringLiteral("locks"), [saving] {
        // Uploads of the last saves and the lock removals finish before the connection
        // goes.
        saving->WaitForLockRemovals(60000);
        return true;
    });
}

// The update check; the silent one starts now when the Options say so. Its offer shows
// over the main window whenever the answer comes; a package handed to the desktop closes
// the program the ordinary way, so unsaved work is still asked about.
void StartUp::createUpdate()
{
    m_update = std::make_unique<WebUpdate>(
        WebUpdate::Parts{*m_registry, *m_prompter, *m_dialogs, m_version});
    m_update->setDialogParent(m_mainForm.get());
    QObject::connect(m_update.get(), &WebUpdate::quitRequested, m_mainForm.get(), &QWidget::close,
                     Qt::QueuedConnection);
    // Without an update address there is nothing to ask (and nobody to contact).
    if (m_optionDlg->UpdateMode() && !m_update->updateUrl().isEmpty())
        m_update->CheckForUpdate(true);
}

void StartUp::saveSettings()
{
    m_settings->SaveSettings(m_mainSettings, *m_optionDlg, m_mainForm.get(), hostHistory());
    AppSettings::SaveLayout(m_mainForm.get());
}

// --- Wiring the lifecycle to the frame
// ------------------------------------------------------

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
    // As a double-click in the remote list: binary files are no documents, images open.
    hooks.opensWhenDropped = [this](const QString &file) {
        const QString extension = ExtractFileExt(file).toLower();
        return !IsBinaryExtension(extension, m_mainSettings.BinaryExtensions) ||
               IsImageExtension(extension);
    };
    hooks.showSiteManagerAtStart = [this] {
        return m_optionDlg && m_optionDlg->SiteManagerAutostart();
    };
    hooks.remoteSelectionIsFile = [this] {
        const QList<int> rows = m_remote ? m_remote->selectedRows() : QList<int>();
        return !rows.isEmpty() && m_remote->model().subText(rows.first(), 3) == RemoteKind::File;
    };
    hooks.openRemoteSelection = [this] {
        if (m_remote)
            m_remote->Open();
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
