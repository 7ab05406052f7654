// The whole program connecting to real servers as a user would: host and user typed into the
// FTP toolbar's boxes, a site saved and connected from the Site Manager, a known host chosen
// from the Host box's list, and the window closed while connected. Checked on what the user
// sees: the Log panel's transcript, the status bar, the commands' states and the boxes.

#include "app/appsettings.h"
#include "app/connectingpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/lifecycle.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "app/optiondlg.h"
#include "app/startup.h"
#include "app/tray.h"
#include "common/registry.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "scriptedprompter.h"
#include "sites/passwordstore.h"
#include "sites/site.h"
#include "sites/sitemanager.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int ServerWaitMs = 30000;
const QString Host = QStringLiteral("127.0.0.1");

// One run of the program on a private settings file, a test secret-store service, scripted
// questions and its own known-hosts and trust files.
struct Program
{
    explicit Program(const QString &settingsFile)
        : registry(settingsFile)
    {
        // The Site Manager at start is modal; the tests open it themselves.
        registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"), false);
        registry.writeInteger(SettingsKeys::Root, QStringLiteral("TimeOut"), 20);
        startUp.setRegistry(&registry);
        startUp.setPrompter(&prompter);
        startUp.setPasswordStore(&passwords);
        startUp.setHelpFolder(QStringLiteral(QUARNETIX_HELP_DIR));
    }

    bool run()
    {
        if (!peers.isValid() || !startUp.run())
            return false;
        client()->setKnownHostsFile(knownHosts());
        client()->setTrustFile(peers.filePath(QStringLiteral("trusted")));
        prompter.setTitle(window()->applicationTitle());
        return QTest::qWaitForWindowExposed(window());
    }

    TMainForm *window() const { return startUp.mainForm(); }
    FtpClient *client() const { return startUp.client(); }
    ConnectionState &state() const { return *startUp.connectionState(); }
    LogView *log() const { return window()->panels()->logView(); }
    QString knownHosts() const { return peers.filePath(QStringLiteral("known_hosts")); }
    QAction *action(const char *name) const { return window()->action(QLatin1String(name)); }
    QString connectionPanel() const
    {
        return window()->mainStatusBar()->panelText(MainStatusBar::ConnectionPanel);
    }
    bool settled() const
    {
        return state().Connected && !state().Busy() && state().Activity == actIdle &&
               client()->ConnectionState() == FtpClient::StateConnected;
    }
    // The transcript after the start line.
    QStringList transcript() const { return log()->lines().mid(1); }

    Registry registry;
    ScriptedPrompter prompter;
    PasswordStore passwords{QStringLiteral("QuarnetixTest"), 5000};
    QTemporaryDir peers;
    StartUp startUp;
};

void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

#define START_SERVER(server)                                                                       \
    do {                                                                                           \
        QString error;                                                                             \
        if (!(server).start(&error))                                                               \
            QFAIL(qPrintable(error));                                                              \
    } while (false)

class TestConnectFlow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    QString newSettingsFile() { return m_dir.filePath(QStringLiteral("p%1.conf").arg(++m_files)); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        StartUp::initApplication();
        QVERIFY(m_dir.isValid());
    }

    // Host and user typed into the boxes, Enter, the password asked for: the Log panel shows
    // the transcript (never the password), the status bar and the commands follow the
    // connection; Disconnect ends it. The port is the Options "Port:".
    void connectThroughTheBoxes()
    {
        FtpTestServer server;
        START_SERVER(server);
        Program program(newSettingsFile());
        program.registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), server.port());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        QCOMPARE(window->panels()->dock(DockPanels::Log)->widget(), program.log());
        QCOMPARE(program.startUp.log()->view(), program.log());
        QCOMPARE(program.log()->lineCount(), 1);
        QVERIFY(program.log()->lineText(0).startsWith(QStringLiteral("Quarnetix Log - ")));
        QCOMPARE(program.client()->TimeoutSeconds(), 20);
        QVERIFY(!program.action("dxAbort")->isEnabled());
        QVERIFY(!program.action("dxDisconnect")->isEnabled());

        typeInto(window->hostBox()->lineEdit(), Host);
        typeInto(window->userBox(), server.user());
        program.prompter.expectInput(QStringLiteral("Connect to server"),
                                     QStringLiteral("Password:"), server.password(), true);
        QTest::keyClick(window->userBox(), Qt::Key_Return);
        // While the attempt runs: the connecting panel, Abort and the wait cursor.
        QVERIFY(program.state().Busy());
        QVERIFY(window->connectingPanel()->isVisible());
        QVERIFY(program.action("dxAbort")->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), ServerWaitMs);
        QVERIFY(!window->connectingPanel()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!program.action("dxAbort")->isEnabled());
        QVERIFY(program.action("dxDisconnect")->isEnabled());
        QCOMPARE(program.connectionPanel(), QStringLiteral("Connected"));
        QVERIFY(window->hostBox()->containsHost(Host));
        QVERIFY(window->panels()->isShown(DockPanels::Log));

        program.action("dxDisconnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(program.state().Activity, actDisconnected, ServerWaitMs);
        QVERIFY(!program.state().Connected);
        QCOMPARE(program.connectionPanel(), QString());
        QVERIFY(!program.action("dxDisconnect")->isEnabled());
        // The user is no stored site's: the box and the password are cleared.
        QVERIFY(window->userBox()->text().isEmpty());
        QVERIFY(program.state().Password.isEmpty());

        QStringList expected{
            QStringLiteral("Connecting to: ") + Host,
            QStringLiteral("Protocol: Standard FTP"),
        };
        if (program.startUp.siteManager()->currentSite().PassiveMode)
            expected << QStringLiteral("Using passive mode.");
        expected << QStringLiteral("Using port: %1").arg(server.port())
                 << QStringLiteral("FTP Engine: ") + program.client()->EngineVersion() +
                        QStringLiteral(" - Compression: 6")
                 << QStringLiteral("Timeout: 20s")
                 << QStringLiteral("220 %1 FTP server ready.").arg(Host)
                 << QStringLiteral("USER ") + server.user()
                 << QStringLiteral("230 User %1 logged in.").arg(server.user())
                 << QStringLiteral("Disconnected !");
        QCOMPARE(program.transcript(), expected);
        QVERIFY(!program.log()->toPlainText().contains(server.password()));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // A site saved in the Site Manager connects with its Connect button over SFTP with a key
    // file; the unknown host key is trusted once. Later, choosing the host from the Host
    // box's list connects to that site again, while typing in the box never does.
    void siteFromTheSiteManager()
    {
        SftpTestServer server;
        START_SERVER(server);
        Program program(newSettingsFile());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        TSiteManager *sites = program.startUp.siteManager();
        QVERIFY(sites);
        const SiteManagerUi &ui = sites->ui();

        QTimer::singleShot(0, this, [&] {
            const auto closer = qScopeGuard([&] {
                if (sites->isVisible())
                    sites->reject();
            });
            QVERIFY(sites->isVisible());
            ui.New->click();
            typeInto(ui.Name, QStringLiteral("Key site"));
            typeInto(ui.Host, Host);
            typeInto(ui.User, server.user());
            ui.savePW->setChecked(false);
            ui.Pages->setCurrentIndex(1);
            ui.FTPType->setCurrentIndex(ftSftp);
            typeInto(ui.FTPPort, QString::number(server.port()));
            typeInto(ui.KeyFile, server.privateKeyFile());
            ui.Save->click();
            QCOMPARE(ui.SiteListBox->count(), 1);
            QTest::mouseClick(ui.Connect, Qt::LeftButton);
        });
        program.prompter.expectTrustPeer(Prompter::Trust::Once);
        program.action("dxSiteManager")->trigger();

        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), ServerWaitMs);
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        QCOMPARE(window->hostBox()->currentText(), Host);
        QCOMPARE(window->userBox()->text(), server.user());
        QCOMPARE(window->frameState().siteFtpType, int(ftSftp));
        QCOMPARE(program.connectionPanel(), QStringLiteral("Connected"));
        const QStringList lines = program.transcript();
        QVERIFY(lines.contains(QStringLiteral("Protocol: SFTP")));
        QVERIFY(lines.contains(QStringLiteral("Using port: %1").arg(server.port())));
        QVERIFY(lines.contains(QStringLiteral("230 User %1 logged in.").arg(server.user())));
        // Trusted once: nothing was written to the known hosts.
        QFile knownHosts(program.knownHosts());
        QVERIFY(!knownHosts.exists() || knownHosts.size() == 0);
        // The site is stored for the next run.
        QCOMPARE(program.registry.readString(SiteKey(QStringLiteral("Key site")),
                                             QStringLiteral("KeyFile")),
                 server.privateKeyFile());

        // The shown directory becomes a bookmark, stored when the site's user disconnects.
        const QString shown = window->panels()->remoteDirBox()->currentText();
        QVERIFY(!shown.isEmpty());
        program.action("mBookmarkDir")->trigger();
        QCOMPARE(program.transcript().last(),
                 QStringLiteral("Added %1 to the directory bookmarks").arg(shown));

        program.action("mDisconnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(program.state().Activity, actDisconnected, ServerWaitMs);
        QCOMPARE(window->userBox()->text(), server.user()); // the site's user stays
        QCOMPARE(program.registry.readString(BookmarksKey(QStringLiteral("Key site")),
                                             QStringLiteral("Bookmark0")),
                 shown);

        // Typing in the Host box is no choice of a host.
        QLineEdit *hostEdit = window->hostBox()->lineEdit();
        hostEdit->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(hostEdit, Qt::Key_End);
        QTest::keyClicks(hostEdit, QStringLiteral("9"));
        QCOMPARE(window->userBox()->text(), server.user());
        QVERIFY(!program.state().Busy());
        // Choosing it from the list is.
        window->hostBox()->setCurrentIndex(window->hostBox()->findText(Host));
        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), ServerWaitMs);
        QCOMPARE(window->userBox()->text(), server.user());
        QCOMPARE(program.transcript().count(QStringLiteral("Connecting to: ") + Host), 2);
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // A server that never greets: the connecting panel's abort button ends the attempt.
    void abortFromTheConnectingPanel()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Program program(newSettingsFile());
        program.registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"),
                                      silent.serverPort());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        typeInto(window->hostBox()->lineEdit(), Host);
        program.action("dxConnect")->trigger();
        ConnectingPanel *panel = window->connectingPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(silent.waitForNewConnection(ServerWaitMs));
        QVERIFY(panel->abortButton()->isVisible());
        QVERIFY(!panel->abortButton()->toolTip().isEmpty());

        QTest::mouseClick(panel->abortButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        // The attempt reports the abort, then the session's end.
        QTRY_COMPARE_WITH_TIMEOUT(program.state().Activity, actDisconnected, ServerWaitMs);
        QVERIFY(!program.state().Busy());
        QVERIFY(!program.state().Connected);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!program.action("dxAbort")->isEnabled());
        QVERIFY(!program.startUp.controller()->reconnectPending());
        QCOMPARE(program.connectionPanel(), QString());
        QVERIFY(!program.transcript().contains(QStringLiteral("USER anonymous")));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // The Options dialog's OK hands the proxy and the time-out to the connection.
    void optionsReachTheConnection()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        TOptionDlg *options = program.startUp.optionDlg();
        QTimer::singleShot(0, this, [&] {
            const auto closer = qScopeGuard([&] {
                if (options->isVisible())
                    options->reject();
            });
            QVERIFY(options->isVisible());
            options->timeOutEdit()->setText(QStringLiteral("45"));
            options->proxyGroup()->setChecked(true);
            options->proxyEdit()->setText(QStringLiteral("proxy.example"));
            options->proxyPortEdit()->setText(QStringLiteral("3128"));
            options->accept();
        });
        program.action("dxOptions")->trigger();
        QCOMPARE(program.client()->TimeoutSeconds(), 45);
        QVERIFY(program.state().UseProxy);
        QCOMPARE(program.state().ProxyHost, QStringLiteral("proxy.example"));
        QCOMPARE(program.state().ProxyPort, 3128);
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // Closing the window while connected disconnects on purpose: no reconnect, no error.
    void closeWhileConnected()
    {
        FtpTestServer server;
        START_SERVER(server);
        Program program(newSettingsFile());
        program.registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), server.port());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        typeInto(window->hostBox()->lineEdit(), Host);
        program.action("dxConnect")->trigger(); // empty User box: anonymous, no prompt
        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), ServerWaitMs);
        QCOMPARE(window->userBox()->text(), QStringLiteral("anonymous"));

        QSignalSpy closed(program.startUp.lifecycle(), &MainLifecycle::closed);
        QVERIFY(window->close());
        QCOMPARE(closed.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(program.client()->ConnectionState(),
                                  int(FtpClient::StateDisconnected), ServerWaitMs);
        QTRY_COMPARE(program.state().Activity, actDisconnected);
        QVERIFY(!program.state().Connected);
        QVERIFY(!program.startUp.controller()->reconnectPending());
        const QStringList lines = program.transcript();
        QCOMPARE(lines.last(), QStringLiteral("Disconnected !"));
        QVERIFY(!lines.contains(QStringLiteral("Reconnecting...")));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("500 ")), qPrintable(line));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }
};

QTEST_MAIN(TestConnectFlow)
#include "tst_connectflow.moc"
