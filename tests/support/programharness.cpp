/*
 * Builds the complete program for flow tests. The constructor picks the settings file and gives it
 * a home folder beside it. It points HOME and XDG_STATE_HOME there, writes the start-up settings
 * the options ask for, and hands StartUp the harness's registry, prompter, dialog runner, password
 * store and help folder. run() starts the program, then points the client at the harness's
 * known-hosts and trust files. The connect functions fill the Site Manager's fields and wait on
 * settled(). The destructor fails the running test if anything tried to leave loopback while the
 * harness lived.
 */
#include "programharness.h"

#include "app/appsettings.h"
#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/logview.h"
#include "loopbackguard.h"
#include "sites/sitemanager.h"
#include "sites/sitemanagerui.h"
#include "testservers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#ifndef QUARNETIX_HELP_DIR
#define QUARNETIX_HELP_DIR ""
#endif

ProgramHarness::ProgramHarness()
    : ProgramHarness(Options())
{}

ProgramHarness::ProgramHarness(const QString &settingsFile)
    : ProgramHarness([&settingsFile] {
        Options options;
        options.settingsFile = settingsFile;
        return options;
    }())
{}

// m_dir is declared before registry, so the folder exists when the default settings path is taken
// from it.
ProgramHarness::ProgramHarness(const Options &options)
    : registry(options.settingsFile.isEmpty() ? m_dir.filePath(QStringLiteral("settings.conf"))
                                              : options.settingsFile)
    , m_options(options)
{
    const QFileInfo settings(registry.fileName());
    // For /tmp/t/settings.conf the home is /tmp/t/home-settings. completeBaseName keeps inner
    // dots, so "a.b.conf" gives home-a.b.
    const QString home =
        settings.absolutePath() + QStringLiteral("/home-") + settings.completeBaseName();
    QDir().mkpath(home);
    // m_home was constructed first and has already saved the old values that these lines
    // overwrite.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    // Written on every construction, so these two values override whatever a shared settings file
    // held.
    registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"),
                       options.siteManagerAtStart);
    registry.writeInteger(SettingsKeys::Root, QStringLiteral("TimeOut"), options.timeoutSeconds);
    // What an earlier harness of this test program left is that test's concern.
    LoopbackGuard::takeRefused();
    startUp.setRegistry(&registry);
    startUp.setPrompter(&prompter);
    startUp.setDialogRunner(&dialogs);
    startUp.setPasswordStore(&passwords);
    startUp.setHelpFolder(options.helpFolder.isEmpty() ? QStringLiteral(QUARNETIX_HELP_DIR)
                                                       : options.helpFolder);
}

ProgramHarness::~ProgramHarness()
{
    // Everything a test's program reaches is on this machine's loopback.
    const QStringList refused = LoopbackGuard::takeRefused();
    // qFail from the destructor marks the current test failed, listing every refused entry.
    if (!refused.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("the program reached beyond loopback: ") +
                                refused.join(QStringLiteral(", "))),
                     __FILE__, __LINE__);
}

bool ProgramHarness::run(const QStringList &parameters)
{
    // An unusable private folder fails before the program starts.
    if (!m_dir.isValid() || !startUp.run(m_options.programFile, parameters))
        return false;
    // Set after the start-up, because the client is reached only through startUp once run has
    // built it.
    client()->setKnownHostsFile(knownHosts());
    client()->setTrustFile(m_dir.filePath(QStringLiteral("trusted")));
    prompter.setTitle(window()->applicationTitle());
    // True only if the window is exposed within QTest's default wait.
    return QTest::qWaitForWindowExposed(window());
}

QString ProgramHarness::knownHosts() const
{
    return m_dir.filePath(QStringLiteral("known_hosts"));
}

bool ProgramHarness::connectTo(const FtpTestServer &server, int waitMs)
{
    return connectAs(server, server.user(), server.password(), waitMs);
}

bool ProgramHarness::connectAs(const FtpTestServer &server, const QString &user,
                               const QString &password, int waitMs)
{
    // A server with a certificate file is treated as FTPS, with ftpType 2 and its certificate as
    // the CA. Without one it is plain FTP with ftpType 0.
    const bool tls = !server.certificateFile().isEmpty();
    if (tls)
        client()->setCaCertificateFile(server.certificateFile());
    return connectWith(QString::number(server.port()), user, password, tls ? 2 : 0, QString(),
                       waitMs);
}

bool ProgramHarness::connectTo(const SftpTestServer &server, int waitMs)
{
    QFile known(knownHosts());
    // The server's line is appended on every call, so repeated connects add duplicate lines. The
    // connection uses the key file and an empty password, with ftpType 1.
    if (!known.open(QIODevice::Append) || known.write(server.knownHostsLine().toUtf8() + '\n') < 0)
        return false;
    known.close();
    return connectWith(QString::number(server.port()), server.user(), QString(), 1,
                       server.privateKeyFile(), waitMs);
}

// The Site Manager's fields are the current site: fill them as a user would and connect.
bool ProgramHarness::connectWith(const QString &port, const QString &user, const QString &password,
                                 int ftpType, const QString &keyFile, int waitMs)
{
    const SiteManagerUi &ui = startUp.siteManager()->ui();
    ui.Host->setText(QStringLiteral("127.0.0.1"));
    ui.User->setText(user);
    ui.Password->setText(password);
    ui.FTPType->setCurrentIndex(ftpType);
    ui.FTPPort->setText(port);
    ui.PassiveMode->setChecked(true);
    ui.KeyFile->setText(keyFile);
    startUp.controller()->ConnectToCurrentSite();
    // Polls settled() until it is true; false when waitMs passes first.
    return QTest::qWaitFor([this] { return settled(); }, waitMs);
}

ConnectionState &ProgramHarness::state() const
{
    return *startUp.connectionState();
}

LogView *ProgramHarness::log() const
{
    return window()->panels()->logView();
}

QAction *ProgramHarness::action(const char *name) const
{
    return window()->action(QLatin1String(name));
}

QString ProgramHarness::connectionPanel() const
{
    return window()->mainStatusBar()->panelText(MainStatusBar::ConnectionPanel);
}

bool ProgramHarness::settled() const
{
    const ConnectionState &s = state();
    // All four must hold. state() dereferences StartUp's connection state, so it needs a
    // successful run() first.
    return s.Connected && !s.Busy() && s.Activity == actIdle &&
           client()->ConnectionState() == FtpClient::StateConnected;
}

QStringList ProgramHarness::transcript() const
{
    // Drops the first log line; an empty log gives an empty list.
    return log()->lines().mid(1);
}
