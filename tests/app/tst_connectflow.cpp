// The whole program connecting to real servers as a user would: host and user typed into the
// FTP toolbar's boxes, a site saved and connected from the Site Manager, a known host chosen
// from the Host box's list, and the window closed while connected. Checked on what the user
// sees: the Log panel's transcript, the status bar, the commands' states and the boxes.

#include "app/appsettings.h"
#include "app/connectingpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "app/mainstatusbar.h"
#include "app/optiondlg.h"
#include "app/startup.h"
#include "app/traycontroller.h"
#include "common/registry.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "scriptedprompter.h"
#include "sites/passwordstore.h"
#include "sites/site.h"
#include "sites/sitemanager.h"
#include "testservers.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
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
#include <QTreeView>

namespace {

constexpr int ServerWaitMs = 30000;
const QString Host = QStringLiteral("127.0.0.1");

// One run of the program on a private settings file, a test secret-store service, scripted
// questions and its own known-hosts and trust files.
using Program = ProgramHarness;

// The remote list's rows as "caption|kind|bytes" (".." alone).
QStringList remoteRows(const QTreeView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex name = model->index(row, RemoteListModel::NameColumn);
        const QString caption = name.data(RemoteListModel::CaptionRole).toString();
        rows << (caption == QLatin1String("..")
                     ? caption
                     : caption + u'|' + name.data(RemoteListModel::KindRole).toString() + u'|' +
                           name.data(RemoteListModel::ByteSizeRole).toString());
    }
    return rows;
}

QString cell(const QTreeView *list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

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
                 << QStringLiteral("MLSD")
                 << QStringLiteral("150 Opening ASCII mode data connection for directory listing.")
                 << QStringLiteral("257 \"/\" is current directory.")
                 << QStringLiteral("List options: MLSD") << QStringLiteral("Disconnected !");
        QCOMPARE(program.transcript(), expected);
        QVERIFY(!program.log()->toPlainText().contains(server.password()));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // After connecting through the boxes the "Remote Server" panel lists the login folder;
    // a double-click opens a folder (which joins the directory box's history), CD UP goes
    // back, and a click on the Size header sorts by size.
    void browseTheRemotePanel()
    {
        FtpTestServer server;
        START_SERVER(server);
        const QDir home(server.home());
        QVERIFY(home.mkpath(QStringLiteral("docs")));
        const std::pair<const char *, int> files[] = {{"index.html", 2048},
                                                      {"logo.png", 100},
                                                      {"zeta.txt", 50000},
                                                      {"docs/guide.txt", 1200},
                                                      {"docs/notes.txt", 20}};
        for (const auto &[name, size] : files) {
            QFile file(home.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(size, 'x')), size);
        }
        Program program(newSettingsFile());
        program.registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), server.port());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        RemoteBrowser *remote = program.startUp.remoteBrowser();
        QVERIFY(remote);
        QTreeView *list = window->panels()->remoteList();
        QComboBox *dirBox = window->panels()->remoteDirBox();
        QCOMPARE(list->model(), &remote->model());
        typeInto(window->hostBox()->lineEdit(), Host);
        program.action("dxConnect")->trigger(); // anonymous: the same home, read-only
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() && list->model()->rowCount() > 0, ServerWaitMs);

        // The login folder in the server's order (no sort before a header click), without
        // ".." at the root.
        QVERIFY(window->panels()->isShown(DockPanels::RemoteServer));
        QCOMPARE(dirBox->currentText(), QStringLiteral("/"));
        QStringList rows = remoteRows(list);
        rows.sort();
        QCOMPARE(rows.size(), 4);
        QVERIFY2(rows.first().startsWith(QStringLiteral("docs|folder|")), qPrintable(rows.first()));
        QCOMPARE(rows.mid(1),
                 QStringList({"index.html|file|2048", "logo.png|file|100", "zeta.txt|file|50000"}));
        const int zeta = remote->model().findCaption(QStringLiteral("zeta.txt"), Qt::CaseSensitive);
        QCOMPARE(cell(list, zeta, RemoteListModel::SizeColumn), QStringLiteral("49 KB"));

        // A double-click on the folder lists it; the history box keeps both directories.
        const int folder = remote->model().findCaption(QStringLiteral("docs"), Qt::CaseSensitive);
        const QRect docs = list->visualRect(list->model()->index(folder, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, docs.center()); // selects it
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, docs.center());
        QTRY_COMPARE_WITH_TIMEOUT(dirBox->currentText(), QStringLiteral("/docs"), ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), ServerWaitMs);
        rows = remoteRows(list);
        QCOMPARE(rows.first(), QStringLiteral(".."));
        rows.sort();
        QCOMPARE(rows, QStringList({"..", "guide.txt|file|1200", "notes.txt|file|20"}));
        QCOMPARE(remote->history().entries(), QStringList({"/", "/docs"}));
        QVERIFY(program.transcript().contains(QStringLiteral("CWD /docs")));

        // Select All in the focused list takes every row but ".."; the status bar counts them.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(remote->FocusedRemoteList());
        window->mSelectAllClick(); // the menu item itself is enabled only for text documents
        QCOMPARE(window->frameState().remoteSelectedCount, 2);
        QCOMPARE(window->frameState().remoteSelectedBytes, 1220);
        QVERIFY(window->mainStatusBar()
                    ->panelText(MainStatusBar::MessagePanel)
                    .startsWith(QStringLiteral("2 object(s) selected (")));

        // CD UP goes back to the login folder.
        program.action("dxCdUp")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(dirBox->currentText(), QStringLiteral("/"), ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() && remoteRows(list).size() == 4, ServerWaitMs);
        QCOMPARE(remote->history().entries(), QStringList({"/", "/docs"}));

        // The Size header sorts by size, kinds mixed; a second click turns the order round.
        QHeaderView *header = list->header();
        const auto clickHeader = [header](int section) {
            const QPoint at(header->sectionViewportPosition(section) +
                                header->sectionSize(section) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        const auto sizes = [list] {
            QList<qint64> bytes;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                bytes << list->model()
                             ->index(row, 0)
                             .data(RemoteListModel::ByteSizeRole)
                             .toLongLong();
            return bytes;
        };
        clickHeader(RemoteListModel::SizeColumn);
        QList<qint64> ascending = sizes();
        QVERIFY(std::is_sorted(ascending.begin(), ascending.end()));
        QCOMPARE(remoteRows(list).filter(QStringLiteral("|file|")),
                 QStringList({"logo.png|file|100", "index.html|file|2048", "zeta.txt|file|50000"}));
        clickHeader(RemoteListModel::SizeColumn);
        QList<qint64> descending = sizes();
        QVERIFY(std::is_sorted(descending.rbegin(), descending.rend()));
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

        program.dialogs.expect(QStringLiteral("TSiteManager"), [&](QDialog &) {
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
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());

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

    // Abort while a file opens: the message, the connection shown as it is (gone, then back
    // in the same folder), and a refresh that lists again.
    void abortLeavesAnHonestState()
    {
        FtpTestServer::Options options;
        options.throttleBytesPerSecond = 256 * 1024;
        FtpTestServer server(options);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.writeFile(QStringLiteral("www/big.php"), QByteArray(8 << 20, 'x')));
        Program program(newSettingsFile());
        QVERIFY(program.run());
        QVERIFY(program.connectTo(server));
        RemoteBrowser *remote = program.startUp.remoteBrowser();
        remote->ChangeRemoteDir(QStringLiteral("/www"), true);
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() && program.state().LastListedDir == "/www",
                                 ServerWaitMs);
        QTreeView *list = program.window()->panels()->remoteList();
        const int row = remote->model().findCaption(QStringLiteral("big.php"), Qt::CaseSensitive);
        list->setCurrentIndex(list->model()->index(row, 0));
        bool moving = false;
        connect(program.client(), &FtpClient::OnProgress, program.client(), [&] { moving = true; });
        remote->Open();
        QTRY_VERIFY_WITH_TIMEOUT(moving, ServerWaitMs);
        QVERIFY(program.action("dxAbort")->isEnabled());

        program.prompter.expectError(QStringLiteral("The operation was aborted."));
        const int before = program.transcript().size();
        program.action("dxAbort")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(program.transcript().mid(before).contains("Disconnected !"),
                                 ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() && program.state().Connected, ServerWaitMs);
        QCOMPARE(program.connectionPanel(), QStringLiteral("Connected"));
        QCOMPARE(program.window()->panels()->remoteDirBox()->currentText(), QStringLiteral("/www"));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());

        const int refreshed = program.transcript().size();
        remote->Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() &&
                                     program.transcript().mid(refreshed).contains(
                                         QStringLiteral("257 \"/www\" is current directory.")),
                                 ServerWaitMs);
    }

    // The Options dialog's OK hands the proxy and the time-out to the connection.
    void optionsReachTheConnection()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        TOptionDlg *options = program.startUp.optionDlg();
        program.dialogs.expect(QStringLiteral("OptionDlg"), [&](QDialog &) {
            QVERIFY(options->isVisible());
            options->timeOutEdit()->setText(QStringLiteral("45"));
            options->idleEdit()->setText(QStringLiteral("30"));
            options->serverRepliesBox()->setChecked(true);
            options->proxyGroup()->setChecked(true);
            options->proxyEdit()->setText(QStringLiteral("proxy.example"));
            options->proxyPortEdit()->setText(QStringLiteral("3128"));
            options->accept();
        });
        program.action("dxOptions")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        QCOMPARE(program.client()->TimeoutSeconds(), 45);
        QCOMPARE(program.client()->IdleSeconds(), 30);
        QVERIFY(program.client()->ShowServerReplies());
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
    // A server address on the command line connects and lists its folder; one handed over
    // by a later start goes to the running window the same way.
    void serverAddressesFromTheCommandLine()
    {
        FtpTestServer server;
        START_SERVER(server);
        QVERIFY(server.makeFolder(QStringLiteral("sub")));
        QVERIFY(server.makeFolder(QStringLiteral("other")));
        const QString base =
            QStringLiteral("ftp://%1@127.0.0.1:%2").arg(server.user()).arg(server.port());
        Program program(newSettingsFile());
        program.prompter.expectInput(QStringLiteral("Connect to server"),
                                     QStringLiteral("Password:"), server.password(), true);
        QVERIFY(program.run({base + QStringLiteral("/sub")}));
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() &&
                                     program.state().LastListedDir == QStringLiteral("/sub"),
                                 ServerWaitMs);
        QCOMPARE(program.window()->hostBox()->currentText(), base + QStringLiteral("/sub"));
        QCOMPARE(program.window()->userBox()->text(), server.user());
        QCOMPARE(program.client()->ServerPort(), server.port());

        program.startUp.lifecycle()->HandleSecondInstance({base + QStringLiteral("/other")});
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() &&
                                     program.state().LastListedDir == QStringLiteral("/other"),
                                 ServerWaitMs);
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }
};

QTEST_MAIN(TestConnectFlow)
#include "tst_connectflow.moc"
