#pragma once
// ProgramHarness: the whole program, built by StartUp as a user's run would build it, on a
// private settings file, with scripted questions (ScriptedPrompter), scripted dialogs
// (ScriptedDialogRunner) and a test secret store. Flow tests start from one line:
//
//     ProgramHarness program;
//     QVERIFY(program.run());
//     program.connectTo(server);            // through the Host and User boxes
//     program.action("mOpen")->trigger();
//
// QStandardPaths test mode must be on (initTestCase) so nothing touches the user's folders.
// Each settings file gets its own home folder beside it while the harness lives, so runs on
// one settings file share their per-user data ("layout.ini", the state folder
// $XDG_STATE_HOME) and other runs never see it. A connection or name look-up beyond loopback
// while a harness lives is refused and fails the test (loopbackguard.h).

#include "app/startup.h"
#include "common/registry.h"
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"
#include "sites/passwordstore.h"

#include <QTemporaryDir>

#include <memory>

class ConnectionState;
class FtpClient;
class FtpTestServer;
class LogView;
class QAction;
class SftpTestServer;
class TMainForm;

class ProgramHarness
{
public:
    struct Options
    {
        // The settings file; empty: a fresh one in the harness's own folder.
        QString settingsFile;
        // The help pages; empty: the project's help folder.
        QString helpFolder;
        // The connection's time-out in seconds (0: none).
        int timeoutSeconds = 20;
        // "Show SiteManager at startup" (modal, so off unless a test wants it).
        bool siteManagerAtStart = false;
        // The program file whose version block is read; empty: the compiled-in version.
        QString programFile;
    };

    ProgramHarness();
    explicit ProgramHarness(const Options &options);
    // The default options on `settingsFile` (several runs may share one).
    explicit ProgramHarness(const QString &settingsFile);
    ~ProgramHarness();

    // Runs the start-up with `parameters` (full file paths) and waits until the window shows.
    bool run(const QStringList &parameters = {});

    // Connects to a test server through the Host, User and password of the current site's
    // boxes, trusting its peer once; waits until the first listing is shown.
    bool connectTo(const FtpTestServer &server, int waitMs = 30000);
    bool connectTo(const SftpTestServer &server, int waitMs = 30000);
    // The same as another account of the server ("anonymous" sees the home read-only).
    bool connectAs(const FtpTestServer &server, const QString &user, const QString &password,
                   int waitMs = 30000);
    // The same by port (a server another process started): ftpType 0 FTP, 1 SFTP, 2 FTPS.
    bool connectWith(const QString &port, const QString &user, const QString &password, int ftpType,
                     const QString &keyFile, int waitMs);

    TMainForm *window() const { return startUp.mainForm(); }
    FtpClient *client() const { return startUp.client(); }
    ConnectionState &state() const;
    LogView *log() const;
    QAction *action(const char *name) const;
    QString connectionPanel() const;
    // Connected, idle, no activity, the client connected.
    bool settled() const;
    // The log's lines after the start line.
    QStringList transcript() const;
    // A file in the harness's private folder (removed with it).
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString knownHosts() const;

    // Puts HOME back once everything below is gone (declared first, destroyed last).
    struct HomeGuard
    {
        QByteArray old = qgetenv("HOME");
        QByteArray oldState = qgetenv("XDG_STATE_HOME");
        ~HomeGuard()
        {
            qputenv("HOME", old);
            if (oldState.isNull())
                qunsetenv("XDG_STATE_HOME");
            else
                qputenv("XDG_STATE_HOME", oldState);
        }
    } m_home;
    QTemporaryDir m_dir; // everything below may keep files here
    Registry registry;
    ScriptedPrompter prompter;
    ScriptedDialogRunner dialogs;
    PasswordStore passwords{QStringLiteral("QuarnetixTest"), 5000};
    StartUp startUp;

private:
    Options m_options;
};
