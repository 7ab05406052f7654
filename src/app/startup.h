#pragma once
// StartUp: the program's composition root. It runs the single-instance guard, shows the
// splash while the windows are created, owns what lives for the whole run and takes it
// down in order. main() and tests build the program through it.

#include "app/appsettings.h"
#include "common/tempfolder.h"
#include "tools/rsfileversion.h"

#include <memory>
#include <QPointer>
#include <QString>
#include <QStringList>

class AppWiring;
class DialogRunner;
class DocumentManager;
class DocumentSaving;
class FollowUps;
class ModalDialogRunner;
class WindowCommands;
class ConnectionController;
class ConnectionState;
class FtpClient;
class FtpLog;
class HelpSystem;
class InstanceGuard;
class MainLifecycle;
class PasswordStore;
class Prompter;
class QtPrompter;
class Registry;
class RecentFiles;
class RecoveryJournal;
class SessionDocuments;
class RemoteBrowser;
class RemoteOperations;
class TEditorOptions;
class TMRU;
class TextSearch;
class TMainForm;
class TOptionDlg;
class TSiteCommands;
class TSiteManager;
class TrayController;
class Transfers;
class TransferStatusBar;
class WebUpdate;
namespace DocumentWiring {
class Frame;
class SavingContext;
} // namespace DocumentWiring

class StartUp
{
public:
    // Names a settings file to use instead of the user's own settings. Only tests set it:
    // two real processes then share a private store, and, since the instance guard's name
    // follows the store, a private guard too.
    static constexpr const char *SettingsFileVariable = "QUARNETIX_SETTINGS_FILE";

    StartUp();
    ~StartUp();
    StartUp(const StartUp &) = delete;
    StartUp &operator=(const StartUp &) = delete;

    // Names the application; call once, right after the QApplication exists.
    static void initApplication();
    // The whole program: guard, start-up, message loop, close. Returns the exit code.
    // `unreadable` names files of the command line that could not be opened; the window
    // says so once it is up.
    static int exec(const QStringList &arguments, const QString &unreadable = QString());

    // Seams, set before guardInstance() and run(); none is owned. Unset: the user's
    // settings (or QUARNETIX_SETTINGS_FILE), Qt's dialogs, the desktop's secret store,
    // the help folder beside the program.
    void setRegistry(Registry *registry) { m_registry = registry; }
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    void setPasswordStore(PasswordStore *passwords) { m_passwords = passwords; }
    void setHelpFolder(const QString &folder) { m_helpFolder = folder; }
    void setDialogRunner(DialogRunner *runner) { m_dialogs = runner; }

    enum class Guard { Run, End, Fail };
    // The single-instance guard, before anything else: End when a running instance took
    // `files`, Fail (after telling the user) when the guard could not be set up.
    Guard guardInstance(const QStringList &files);

    // Reads the version from `programFile` (the running executable when empty), creates
    // the windows behind the splash, frees the splash, shows the main window and opens
    // `parameters` (full file paths). False when the program cannot run.
    bool run(const QString &programFile = QString(), const QStringList &parameters = {});

    const TrsFileVersion &version() const { return m_version; }
    const TempFolder &tempFolder() const { return m_tempFolder; }
    TMainForm *mainForm() const { return m_mainForm.get(); }
    TOptionDlg *optionDlg() const;
    TSiteManager *siteManager() const;
    TSiteCommands *siteCommands() const { return m_siteCommands.get(); }
    // The main window's connection: the one client, its state, the log writer and the
    // controller (null before run()).
    FtpClient *client() const { return m_client.get(); }
    ConnectionState *connectionState() const { return m_connectionState.get(); }
    FtpLog *log() const { return m_log.get(); }
    ConnectionController *controller() const;
    // The "Remote Server" panel's behaviour (null before run()).
    RemoteBrowser *remoteBrowser() const { return m_remote.get(); }
    // Make directory, rename, move, delete, permissions (null before run()).
    RemoteOperations *remoteOperations() const { return m_remoteOperations.get(); }
    AppWiring *wiring() const { return m_wiring.get(); }
    // The editor tabs (null before run()).
    DocumentManager *documents() const { return m_documents.get(); }
    // Search and replace, the Editor Options dialog, the recently used files (null before run()).
    TextSearch *search() const { return m_search.get(); }
    TEditorOptions *editorOptions() const { return m_editorOptions.get(); }
    TMRU *mru() const { return m_mru.get(); }
    RecentFiles *recentFiles() const { return m_recentFiles.get(); }
    // Queue, downloads, uploads and the Explorer panel (null before run()).
    Transfers *transfers() const { return m_transfers.get(); }
    // Save, close and the lock files (null before run()).
    DocumentSaving *saving() const { return m_saving.get(); }
    // The unsaved text of every changed document, kept for a start after a crash.
    RecoveryJournal *journal() const { return m_journal.get(); }
    // The documents of the last clean exit, opened again at the start.
    SessionDocuments *session() const { return m_session.get(); }
    MainLifecycle *lifecycle() const { return m_lifecycle.get(); }
    TrayController *tray() const { return m_tray.get(); }
    HelpSystem *help() const { return m_help.get(); }
    InstanceGuard *instanceGuard() const { return m_guard.get(); }
    Registry &registry();
    // The main window's copies of the connection settings.
    MainWindowSettings &mainSettings() { return m_mainSettings; }

    // The follow-ups the operation dispatch calls, one object per subsystem.
    FollowUps &followUps() { return *m_followUps; }
    WindowCommands *windowCommands() const { return m_windowCommands.get(); }
    // The update check (null before run()).
    WebUpdate *webUpdate() const { return m_update.get(); }
    DialogRunner &dialogRunner();
    Prompter &prompter();

private:
    void ensureServices();
    void createMainForm();
    void createConnection();
    void createDialogs();
    void createRemoteBrowser();
    void createRemoteOperations();
    void createDocuments();
    void createSearch();
    void createEditorOptions();
    void createRecentFiles();
    void createTransfers();
    void createSaving();
    void createUpdate();
    void bindLifecycle();
    void createCommands();
    void saveSettings();
    QStringList hostHistory() const;
    void setHostHistory(const QStringList &hosts);

    // Services; the owned ones are made when no seam was set.
    std::unique_ptr<Registry> m_ownRegistry;
    std::unique_ptr<QtPrompter> m_ownPrompter;
    std::unique_ptr<PasswordStore> m_ownPasswords;
    std::unique_ptr<ModalDialogRunner> m_ownDialogs;
    DialogRunner *m_dialogs = nullptr;
    Registry *m_registry = nullptr;
    Prompter *m_prompter = nullptr;
    PasswordStore *m_passwords = nullptr;
    QString m_helpFolder;

    // One record for the whole run; the windows keep references to it.
    TrsFileVersion m_version;
    // Working copies and lock templates live here, private to this user and this run.
    TempFolder m_tempFolder;
    std::unique_ptr<InstanceGuard> m_guard;
    std::unique_ptr<AppSettings> m_settings;
    MainWindowSettings m_mainSettings;
    std::unique_ptr<HelpSystem> m_help;
    std::unique_ptr<TMainForm> m_mainForm;
    // The connection the main window owns; its log writes to the window's Log panel.
    std::unique_ptr<FtpClient> m_client;
    std::unique_ptr<ConnectionState> m_connectionState;
    std::unique_ptr<FtpLog> m_log;
    QPointer<TSiteManager> m_siteManager; // a child of the main window
    std::unique_ptr<TSiteCommands> m_siteCommands;
    QPointer<TOptionDlg> m_optionDlg; // a child of the main window
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<MainLifecycle> m_lifecycle;
    // What the remote list reads from the Options dialog and the main window's copies.
    class RemoteSettings;
    std::unique_ptr<RemoteSettings> m_remoteSettings;
    std::unique_ptr<RemoteBrowser> m_remote;                // works on the window's remote panel
    std::unique_ptr<DocumentWiring::Frame> m_documentFrame; // what the documents see of the rest
    std::unique_ptr<DocumentManager> m_documents;           // works on the window's tab strip
    std::unique_ptr<TextSearch> m_search;                   // owns the Confirm Replace dialog
    std::unique_ptr<TEditorOptions> m_editorOptions;        // writes its settings as it goes
    std::unique_ptr<TMRU> m_mru;                            // writes its entries as it goes
    std::unique_ptr<RecentFiles> m_recentFiles;
    std::unique_ptr<FollowUps> m_followUps;
    std::unique_ptr<AppWiring> m_wiring;
    std::unique_ptr<RemoteOperations> m_remoteOperations; // uses the wiring's dispatcher
    std::unique_ptr<DocumentWiring::SavingContext> m_savingContext;
    std::unique_ptr<DocumentSaving> m_saving;   // works on the documents and the work list
    std::unique_ptr<RecoveryJournal> m_journal; // watches the documents and the saving
    std::unique_ptr<SessionDocuments> m_session;
    std::unique_ptr<WindowCommands> m_windowCommands;
    class TransferSettings;
    std::unique_ptr<TransferSettings> m_transferSettings;
    std::unique_ptr<TransferStatusBar> m_transferStatus;
    std::unique_ptr<Transfers> m_transfers;
    std::unique_ptr<WebUpdate> m_update;
};
