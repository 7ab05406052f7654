// The connection controller against real FTP, FTPS and SFTP servers: the transcript of a
// connect, a listing and a disconnect; the anonymous rule and the password prompt; refused
// logins and peers; reconnecting after a lost connection (bounded) and after a "421 " line;
// failed operations; the commands' rules that need no server.
#include "connectionrig.h"
#include "ftptestkit.h"
#include "scriptedprompter.h"

#include "ftp/connectioncontroller.h"
#include "ftp/hosttrust.h"
#include "ftp/logview.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace FtpTestKit;

Q_DECLARE_METATYPE(FtpTestKit::Kind)

namespace {

// Caption that the prompter questions and warnings are expected to carry: peerQuestions compares
// the first question's title with it, and the certificate and known-hosts warnings are scripted
// with it.
const QString kTitle = QStringLiteral("Quarnetix 1.0");

// The rig, live, with short reconnect delays.
struct Rig : ConnectionRig
{
    Rig()
        : ConnectionRig(Options{true, kTitle})
    {
        // Three delays give a bound of three reconnect attempts, as reconnectIsBounded counts
        // them, and the first one shows up in the log as "Attempt 1 of 3 in 0.02 s", which is 20
        // divided by 1000. Several tests swap this for an empty list.
        controller.setReconnectDelays({20, 40, 80});
    }

    // The current site points at `server`; the client knows its peer (host key, CA).
    void useServer(const Server &server, bool trustPeer = true)
    {
        // With trustPeer false the client is not told the server's host key or CA, so the
        // connection has to go through the trust question or the known_hosts and config files that
        // the test writes.
        server.configure(client, trustPeer);
        ConnectionSite &site = settings.site;
        // Start from a default site so that nothing left from an earlier setup, such as a key
        // file, a folder or a proxy, leaks into the connection.
        site = ConnectionSite();
        site.Host = QStringLiteral("127.0.0.1");
        site.PassiveMode = true;
        if (server.ftp()) {
            // FTPType codes as the log shows them: 0 is "Standard FTP", 2 is "FTPS" and 1 (below)
            // is "SFTP".
            site.FTPType = server.kind() == Kind::Ftps ? 2 : 0;
            site.Port = QString::number(server.ftp()->port());
            site.User = server.ftp()->user();
            site.Password = server.ftp()->password();
        } else {
            site.FTPType = 1;
            site.Port = QString::number(server.sftp()->port());
            site.User = server.sftp()->user();
            // A key-based SFTP server gets only the key file and no password, so the transcript's
            // check that no password appears in the log is skipped for it.
            if (server.kind() == Kind::SftpKey)
                site.KeyFile = server.sftp()->privateKeyFile();
            else
                site.Password = server.sftp()->password();
        }
    }
};

QString loggedIn(const QString &user)
{
    // The reply an FTP server sends after a good login. Tests count it to find out how many logins
    // actually succeeded.
    return QStringLiteral("230 User %1 logged in.").arg(user);
}

// Runs a tool to its end; false when it failed.
bool runTool(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // The process is local and is destroyed when the function returns, so a tool that is still
    // running after the 30-second wait counts as a failure, as does one that crashed or exited
    // with a non-zero code.
    QProcess tool;
    // The environment is passed in so that a caller can point ssh-add at its own agent socket
    // before the test process itself exports that socket.
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// A copy of a key file (and its public half) in `folder`, owner-only as ssh wants it.
QString copyKey(const QString &from, const QString &folder, const QString &name)
{
    // QFile::copy refuses to overwrite, so a name that already exists in the folder makes this
    // return an empty string. Callers check for empty before they use the result.
    const QString to = folder + u'/' + name;
    if (!QFile::copy(from, to) ||
        !QFile::copy(from + QStringLiteral(".pub"), to + QStringLiteral(".pub")) ||
        !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner))
        return QString();
    return to;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QStandardPaths test mode sends the settings and data locations into test folders, so the
        // user's real stores are not read or written.
        QStandardPaths::setTestModeEnabled(true);
        // No agent of the user's: the tests that want one start their own.
        qunsetenv("SSH_AUTH_SOCK");
    }
    void transcript_data();
    void transcript();
    void anonymousLogin();
    void passwordPrompt_data();
    void passwordPrompt();
    void refusedLoginStartsNoLoop();
    void connectWhileConnected();
    void lostConnectionReturnsToDirectory();
    void reconnectIsBounded();
    void timeoutLineReconnectsWhileQuiet();
    void failedOperationsGoOn();
    void refusedPasswordIsAskedFor();
    void abortLeavesAnHonestState();
    void idleLossIsNoticed();
    void peerQuestions_data();
    void peerQuestions();
    void chosenHostConnectsItsSite();
    void connectingPanelAbortStopsTheAttempt();
    void siteValuesInTheLog();
    void commandRules();
    void explorerShowsTheSiteFolderOnce();
    void alwaysTrustingAChangedCertificateIsConfirmed_data();
    void alwaysTrustingAChangedCertificateIsConfirmed();
    void typedAddressesConnect_data();
    void typedAddressesConnect();
    void malformedAddressSaysWhy();
    void keyPassphrasesAreAskedFor_data();
    void keyPassphrasesAreAskedFor();
    void agentFirstWithoutAQuestion();
    void knownHostsOfOpenSsh_data();
    void knownHostsOfOpenSsh();
    void openSshConfigAlias_data();
    void openSshConfigAlias();
    void proxyJump_data();
    void proxyJump();
};

void TestConnection::transcript_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("listing"); // the command logged, then the list options
    // For the SFTP rows the listing column is "SFTP", so the expected transcript below logs "LIST"
    // as the command and then "List options: SFTP". The FTP rows log "MLSD" twice.
    QTest::newRow("ftp") << Kind::Ftp << "Protocol: Standard FTP"
                         << "MLSD";
    QTest::newRow("ftps") << Kind::Ftps << "Protocol: FTPS"
                          << "MLSD";
    QTest::newRow("sftp-key") << Kind::SftpKey << "Protocol: SFTP"
                              << "SFTP";
    QTest::newRow("sftp-password") << Kind::SftpPassword << "Protocol: SFTP"
                                   << "SFTP";
}

void TestConnection::transcript()
{
    QFETCH(Kind, kind);
    QFETCH(QString, protocol);
    QFETCH(QString, listing);
    Server server(kind);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    // A copy taken before connecting, because the expected lines are built from the site's host,
    // port and user.
    const ConnectionSite site = rig.settings.site;

    rig.controller.ConnectToCurrentSite();
    // Busy and the connecting flag must be set synchronously by the call, before any event is
    // processed.
    QVERIFY(rig.state.Busy());
    QCOMPARE(rig.state.Activity, actConnecting);
    QVERIFY(rig.frame.connecting);
    // The first listing is the sign that the login and the first directory read are complete.
    // Thirty seconds leaves room for the SFTP handshake.
    QTRY_COMPARE_WITH_TIMEOUT(rig.followUps.listings, 1, 30000);
    QVERIFY(rig.state.Connected);
    QVERIFY(rig.frame.disconnectEnabled);
    QVERIFY(!rig.frame.connecting);
    // The connected host is added to the frame's host list exactly once.
    QCOMPARE(rig.frame.hostList, QStringList{site.Host});
    // The directory the server put the login into. Both the state and the frame must show it after
    // the first listing.
    const QString login = rig.client.RemotePath();
    QCOMPARE(rig.state.LastListedDir, login);
    QCOMPARE(rig.frame.remoteDir, login);

    rig.controller.DisconnectCommand();
    QTRY_COMPARE(rig.state.Activity, actDisconnected);
    QVERIFY(!rig.state.Connected);
    QVERIFY(!rig.frame.disconnectEnabled);
    QVERIFY(rig.frame.remoteDir.isEmpty());
    // StoreBookmarks is expected because the user and password in use are the site's own.
    // commandRules shows that typed credentials skip it.
    QVERIFY(rig.followUps.calls.contains(QStringLiteral("StoreBookmarks")));

    // The whole log, in order, with nothing extra: the site summary comes before the server's
    // greeting, and the disconnect line closes it.
    const QStringList expected{
        QStringLiteral("Connecting to: 127.0.0.1"),
        protocol,
        QStringLiteral("Using passive mode."),
        QStringLiteral("Using port: ") + site.Port,
        QStringLiteral("FTP Engine: ") + rig.client.EngineVersion() +
            QStringLiteral(" - Compression: 6"),
        QStringLiteral("Timeout: 20s"),
        QStringLiteral("220 127.0.0.1 FTP server ready."),
        QStringLiteral("USER ") + site.User,
        loggedIn(site.User),
        listing == QLatin1String("MLSD") ? listing : QStringLiteral("LIST"),
        QStringLiteral("150 Opening ASCII mode data connection for directory listing."),
        QStringLiteral("257 \"%1\" is current directory.").arg(login),
        QStringLiteral("List options: ") + listing,
        QStringLiteral("Disconnected !"),
    };
    QCOMPARE(rig.view.lines(), expected);
    // Key-based SFTP has no password, and an empty string would be found in any text, so the check
    // applies only when a password exists.
    if (!site.Password.isEmpty())
        QVERIFY(!rig.view.toPlainText().contains(site.Password));
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

void TestConnection::anonymousLogin()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    // ConnectCommand reads the typed Host box rather than the current site, and the User box is
    // still empty at this point.
    rig.frame.host = rig.settings.site.Host;
    rig.controller.ConnectCommand(); // empty User box, no password: no prompt
    // The anonymous user and password are filled in synchronously, before any network traffic
    // happens.
    QCOMPARE(rig.frame.user, QStringLiteral("anonymous"));
    QCOMPARE(rig.state.Password, ConnectionController::AnonymousPassword);
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    // Exactly one USER line shows there was no retry and no second login.
    QCOMPARE(rig.count(QStringLiteral("USER anonymous")), 1);
    QCOMPARE(rig.count(loggedIn(QStringLiteral("anonymous"))), 1);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

void TestConnection::passwordPrompt_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("answered") << true;
    QTest::newRow("cancelled") << false;
}

void TestConnection::passwordPrompt()
{
    QFETCH(bool, answer);
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    const QString password = rig.settings.site.Password;
    rig.settings.site.Password.clear(); // a named user without a stored password
    // A plain FTP server paired with the FTPS type makes the login fail on purpose, which checks
    // that the type survives the prompt step.
    rig.settings.site.FTPType = 2;      // the site's protocol holds after the prompt too
    // An empty delay list, so the refused FTPS login ends in a plain disconnect rather than a
    // sequence of attempts.
    rig.controller.setReconnectDelays({});
    rig.prompter.expectInput(QStringLiteral("Connect to server"), QStringLiteral("Password:"),
                             answer ? std::optional<QString>(password) : std::nullopt, true);
    rig.controller.ConnectToCurrentSite();
    // The prompt happens synchronously inside ConnectToCurrentSite, so the script is already used
    // up at this point.
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    if (!answer) {
        // A cancelled prompt must leave no trace: no log line, no activity, no remembered
        // password, and the client still disconnected.
        QCOMPARE(rig.view.lineCount(), 0);
        QCOMPARE(rig.state.Activity, actIdle);
        QVERIFY(!rig.state.Busy());
        QVERIFY(rig.state.Password.isEmpty());
        QCOMPARE(rig.client.ConnectionState(), int(FtpClient::StateDisconnected));
        return;
    }
    QCOMPARE(rig.client.Protocol(), 2);
    // Line index 1 is the protocol line, because the "Connecting to:" line comes first.
    QCOMPARE(rig.view.lineText(1), QStringLiteral("Protocol: FTPS"));
    // A plain server refuses the FTPS login; the site's protocol was used.
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    rig.settings.site.FTPType = 0;
    // The prompter has no more answers scripted, so this connect only passes verifyDone if it
    // reuses the password typed earlier.
    rig.controller.ConnectCommand(); // the typed password is kept for the next login
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QCOMPARE(rig.count(loggedIn(rig.settings.site.User)), 1);
    QVERIFY(!rig.view.toPlainText().contains(password));
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

void TestConnection::refusedLoginStartsNoLoop()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    // A wrong password makes the server refuse the login, and that refusal must not be treated as
    // a lost connection that needs reconnecting.
    rig.settings.site.Password = QStringLiteral("wrong");
    rig.controller.ConnectToCurrentSite();
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    QCOMPARE(rig.state.FtpOperation, opDisconnect);
    QVERIFY(!rig.controller.reconnectPending());
    QVERIFY(!rig.state.Connected);
    QVERIFY(!rig.state.Busy());
    const QStringList lines = rig.view.lines();
    QCOMPARE(lines.last(), QStringLiteral("Disconnected !"));
    // The line before "Disconnected !" holds the client's error text. Its exact wording is not
    // checked.
    QVERIFY2(!lines.at(lines.size() - 2).isEmpty(), "the client's error is logged");
    QCOMPARE(rig.countStarting(QStringLiteral("Connecting to:")), 1);
    QCOMPARE(rig.countStarting(QStringLiteral("Reconnecting")), 0);
    // Even the refused password must stay out of the log.
    QVERIFY(!rig.view.toPlainText().contains(QStringLiteral("wrong")));
}

void TestConnection::connectWhileConnected()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);

    // Idle: the note, then disconnect and connect again.
    const int before = rig.view.lineCount();
    rig.controller.ConnectCommand();
    // The second listing shows that the reconnect finished its login and its first directory read.
    QTRY_COMPARE_WITH_TIMEOUT(rig.followUps.listings, 2, 30000);
    QStringList tail = rig.view.lines().mid(before);
    QCOMPARE(tail.mid(0, 4),
             (QStringList{QStringLiteral("Reconnecting - disconnect first..."),
                          QStringLiteral("Disconnected !"), QStringLiteral("Reconnecting..."),
                          QStringLiteral("Connecting to: 127.0.0.1")}));
    QVERIFY(tail.contains(loggedIn(rig.settings.site.User)));

    // Busy: no note, but it reconnects all the same.
    QTRY_VERIFY(rig.settled());
    const int busyBefore = rig.view.lineCount();
    // Starting a listing makes the controller busy, so Ready() is false at the moment
    // ConnectCommand is called.
    rig.followUps.ListRemoteDir();
    QVERIFY(!rig.controller.Ready());
    rig.controller.ConnectCommand();
    // Three "230 " lines in total: the first connect, the idle reconnect above and this busy
    // reconnect.
    QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.countStarting(QStringLiteral("230 ")) == 3,
                             30000);
    tail = rig.view.lines().mid(busyBefore);
    // The "disconnect first" note belongs only to the idle case.
    QVERIFY(!tail.contains(QStringLiteral("Reconnecting - disconnect first...")));
    QVERIFY(tail.contains(QStringLiteral("Reconnecting...")));
}

void TestConnection::lostConnectionReturnsToDirectory()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    // The folder is relative to the server's root, and the test later goes to "/site/www".
    QVERIFY(server.ftp()->makeFolder(QStringLiteral("site/www")));
    Rig rig;
    rig.useServer(server);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    rig.followUps.ChangeRemoteDir(QStringLiteral("/site/www"), true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.LastListedDir, QStringLiteral("/site/www"), 30000);

    // The server goes away; it is back before the first attempt to reconnect.
    server.kill();
    // A single-shot connection restarts the server on the first disconnect. With a first delay of
    // 20 ms the first reconnect attempt then finds it running again.
    connect(
        &rig.client, &FtpClient::OnDisconnected, &rig.client,
        [&] { QVERIFY(server.ftp()->start()); }, Qt::SingleShotConnection);
    const int before = rig.view.lineCount();
    const int listings = rig.followUps.listings;
    // The frame points at the directory to list again, which is where the controller must return
    // after reconnecting.
    rig.frame.remoteDir = QStringLiteral("/site/www");
    rig.followUps.ListRemoteDir();
    QTRY_VERIFY_WITH_TIMEOUT(rig.followUps.listings > listings && rig.settled(), 30000);

    const QStringList tail = rig.view.lines().mid(before);
    QCOMPARE(tail.value(0), QStringLiteral("MLSD"));
    // The failed MLSD is logged with a "500 " line, followed by the disconnect and the reconnect
    // notes.
    QVERIFY2(tail.value(1).startsWith(QLatin1String("500 ")), qPrintable(tail.join(u'\n')));
    QCOMPARE(tail.mid(2, 2),
             (QStringList{QStringLiteral("Disconnected !"), QStringLiteral("Reconnecting...")}));
    QVERIFY(tail.contains(loggedIn(rig.settings.site.User)));
    // After logging in again, the controller changes back to the directory it showed before, using
    // an absolute CWD.
    QVERIFY(tail.contains(QStringLiteral("CWD /site/www")));
    QCOMPARE(rig.frame.remoteDir, QStringLiteral("/site/www"));
    QCOMPARE(rig.state.LastListedDir, QStringLiteral("/site/www"));
    // ReturnDir is cleared once the return is complete.
    QVERIFY(rig.state.ReturnDir.isEmpty());
}

void TestConnection::reconnectIsBounded()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    // The server stays down, so all three attempts fail.
    server.kill();
    const int before = rig.view.lineCount();
    rig.followUps.ListRemoteDir();
    // The longer timeout covers three connect attempts plus their delays.
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 60000);

    const QStringList tail = rig.view.lines().mid(before);
    QCOMPARE(tail.last(), QStringLiteral("Reconnecting failed - please connect again."));
    int connects = 0;
    int notes = 0;
    // Each attempt logs one "Connecting to:" line and one "Attempt " note. Both are counted
    // against the three delays.
    for (const QString &line : tail) {
        connects += line.startsWith(QLatin1String("Connecting to:"));
        notes += line.startsWith(QLatin1String("Attempt "));
    }
    QCOMPARE(connects, 3);
    QCOMPARE(notes, 3);
    QCOMPARE(int(tail.count(QStringLiteral("Reconnecting..."))), 3);
    // The note comes right after the first "Reconnecting...". Its 0.02 s is the first delay of 20
    // ms.
    QCOMPARE(tail.at(tail.indexOf(QStringLiteral("Reconnecting...")) + 1),
             QStringLiteral("Attempt 1 of 3 in 0.02 s"));
    QVERIFY(!rig.controller.reconnectPending());
    QVERIFY(!rig.state.Connected);
    QVERIFY(rig.state.ReturnDir.isEmpty());
    // After giving up, the controller keeps no directory to return to, and the frame shows none.
    QVERIFY(rig.frame.remoteDir.isEmpty());
}

void TestConnection::timeoutLineReconnectsWhileQuiet()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    QVERIFY(server.ftp()->makeFolder(QStringLiteral("www")));
    Rig rig;
    rig.useServer(server);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    rig.followUps.ChangeRemoteDir(QStringLiteral("/www"), true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.LastListedDir, QStringLiteral("/www"), 30000);
    QTRY_VERIFY(rig.settled());

    // QuietLog hides the reconnect's own lines. The count taken below proves that nothing was
    // added to the view.
    rig.state.QuietLog = true;
    const int lines = rig.view.lineCount();
    rig.followUps.calls.clear();
    // A line starting with "421 " that passes through the log is enough to trigger the reconnect:
    // the activity changes synchronously inside Log.
    rig.log.Log(QStringLiteral("421 No-transfer-time exceeded. Closing control connection."));
    QCOMPARE(rig.state.Activity, actReconnect);
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.followUps.calls.contains(QStringLiteral("ChangeRemoteDir /www abs")), 30000);
    QTRY_VERIFY(rig.settled());
    QCOMPARE(rig.view.lineCount(), lines);
    QCOMPARE(rig.state.LastListedDir, QStringLiteral("/www"));

    rig.state.QuietLog = false;
    rig.log.Log(QStringLiteral("421 again"));
    // When the log is not quiet, the detection note and the "disconnect first" note come before
    // the 421 line itself.
    QCOMPARE(rig.view.lines().mid(lines, 3),
             (QStringList{QStringLiteral("Server timeout detected - trying to reconnect..."),
                          QStringLiteral("Reconnecting - disconnect first..."),
                          QStringLiteral("421 again")}));
    QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.settled(), 30000);
}

void TestConnection::failedOperationsGoOn()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    // No User box and no site user, so the login is anonymous. The test server lets anonymous
    // users read but not write.
    rig.frame.host = rig.settings.site.Host; // anonymous: read-only
    rig.controller.ConnectCommand();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);

    // An upload in the queue is refused: its error alone is logged, the queue goes on.
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("up.txt"));
    QVERIFY(writeFile(file, "bytes"));
    int lines = rig.view.lineCount();
    rig.followUps.calls.clear();
    // The activity and the operation are set by hand to look like a queued upload, so that the
    // failure goes through the queue path.
    rig.state.Activity = actQueue;
    rig.state.FtpOperation = opUpload;
    rig.client.PutFile(file, QStringLiteral("/up.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.followUps.calls.contains(QStringLiteral("FinishCurrentRow failed")), 30000);
    QStringList tail = rig.view.lines().mid(lines);
    // Exactly one new line: the server's error, shown in red, with no disconnect or reconnect
    // after it.
    QCOMPARE(tail.size(), 1);
    QVERIFY2(tail.first().startsWith(QLatin1String("500 ")), qPrintable(tail.first()));
    QCOMPARE(rig.view.lineColour(rig.view.lineCount() - 1), FtpLog::Red);
    QVERIFY(!QFile::exists(server.home() + QStringLiteral("/up.txt")));
    QVERIFY(rig.state.Connected);

    // A listing that fails puts the last good directory back.
    rig.state.Activity = actIdle;
    // The last directory that listed successfully, which the frame must go back to.
    const QString good = rig.state.LastListedDir;
    rig.frame.remoteDir = QStringLiteral("/no such dir");
    lines = rig.view.lineCount();
    rig.followUps.ListRemoteDir();
    // The frame's directory goes back to the good one, and the client's remote path matches it.
    QTRY_COMPARE_WITH_TIMEOUT(rig.frame.remoteDir, good, 30000);
    QCOMPARE(rig.client.RemotePath(), good);
    QVERIFY(!rig.state.Busy());
    tail = rig.view.lines().mid(lines);
    // The command really sent, then the error: no line claims the change succeeded.
    QCOMPARE(tail.size(), 2);
    QCOMPARE(tail.at(0), QStringLiteral("MLSD"));
    QVERIFY(tail.at(1).startsWith(QLatin1String("500 ")));
}

// A refused password is not sent again: the next connect asks for one, also when the site
// supplies the refused one once more.
void TestConnection::refusedPasswordIsAskedFor()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    const QString good = rig.settings.site.Password;
    rig.settings.site.Password = QStringLiteral("wrong");
    rig.controller.ConnectToCurrentSite();
    // The refused login ends the attempt without any prompt, because no answer is scripted yet.
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    QCOMPARE(rig.countStarting(QStringLiteral("230 ")), 0);

    // The second connect must not resend "wrong", even though the site still holds it. It asks
    // instead, naming the user whose password was refused.
    rig.prompter.expectInput(QStringLiteral("Connect to server"),
                             QStringLiteral("The server refused the password for %1. Password:")
                                 .arg(rig.settings.site.User),
                             good, true);
    rig.controller.ConnectToCurrentSite();
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QCOMPARE(rig.count(loggedIn(rig.settings.site.User)), 1);

    // Accepted now: a reconnect uses it without asking.
    rig.controller.DisconnectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    // The password that was accepted is set as the current one. The connect that follows has no
    // scripted prompt, so it must use that password without asking.
    rig.state.Password = good;
    rig.controller.ConnectCommand();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

// Abort closes libcurl's connection: the program says so and comes back to the directory it
// showed, where a refresh works again.
void TestConnection::abortLeavesAnHonestState()
{
    FtpTestServer::Options options;
    // At 256 KiB/s the 8 MiB file (8 << 20 bytes) needs about 32 seconds, so the download is still
    // running when the abort arrives.
    options.throttleBytesPerSecond = 256 * 1024;
    Server server(Kind::Ftp, options);
    START_SERVER(server);
    QVERIFY(server.ftp()->writeFile(QStringLiteral("www/big.bin"), testBytes(8 << 20, 3)));
    Rig rig;
    rig.useServer(server);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    rig.followUps.ChangeRemoteDir(QStringLiteral("/www"), true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.LastListedDir, QStringLiteral("/www"), 30000);
    QTRY_VERIFY(rig.settled());

    QTemporaryDir local;
    bool moved = false;
    // The first progress signal shows that the transfer is under way.
    connect(&rig.client, &FtpClient::OnProgress, &rig.client, [&] { moved = true; });
    rig.state.Activity = actQueue;
    rig.state.FtpOperation = opDownload;
    rig.client.GetFile(local.filePath(QStringLiteral("big.bin")), QStringLiteral("/www/big.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(moved, 30000);
    int stateAtDone = -1;
    // The connection state is recorded at the moment OnDone fires: the abort must have closed the
    // client connection already by then.
    connect(
        &rig.client, &FtpClient::OnDone, &rig.client,
        [&] { stateAtDone = rig.client.ConnectionState(); }, Qt::SingleShotConnection);
    const int before = rig.view.lineCount();
    const int listings = rig.followUps.listings;
    rig.controller.AbortCommand();
    // A new listing after the abort shows the reconnect ran and returned to the directory.
    QTRY_VERIFY_WITH_TIMEOUT(rig.followUps.listings > listings && rig.settled(), 30000);
    QCOMPARE(stateAtDone, int(FtpClient::StateDisconnected));

    const QStringList tail = rig.view.lines().mid(before);
    // The abort is reported as a "500 " line, followed by the disconnect and reconnect notes.
    QCOMPARE(tail.mid(0, 3),
             (QStringList{QStringLiteral("500 The operation was aborted."),
                          QStringLiteral("Disconnected !"), QStringLiteral("Reconnecting...")}));
    QVERIFY(tail.contains(QStringLiteral("CWD /www")));
    QCOMPARE(rig.state.LastListedDir, QStringLiteral("/www"));
    QVERIFY(rig.state.Connected);
    QVERIFY(rig.controller.Ready());
}

// An idle connection whose server went away is noticed by the keep-alive, and the bounded
// reconnect runs; with the server's replies shown the log has the real commands, the
// password masked.
void TestConnection::idleLossIsNoticed()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    // A one-second idle interval makes the keep-alive NOOP show up well within the ten-second
    // wait.
    rig.client.setIdleSeconds(1);
    // With the server replies shown, the real commands appear in the log, which is why PASS and
    // EPSV/PASV are visible.
    rig.client.setShowServerReplies(true);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.count(QStringLiteral("NOOP")) >= 1, 10000);
    const QStringList lines = rig.view.lines();
    QVERIFY(lines.contains(QStringLiteral("USER ") + rig.settings.site.User));
    // The PASS line appears once, but the password itself is never in the text.
    QVERIFY(rig.countStarting(QStringLiteral("PASS ")) == 1);
    QVERIFY(!rig.view.toPlainText().contains(rig.settings.site.Password));
    QVERIFY(rig.countStarting(QStringLiteral("EPSV")) + rig.countStarting(QStringLiteral("PASV")) >
            0);

    server.kill();
    // The keep-alive is the only thing that can notice the loss here, since no command is sent.
    QTRY_VERIFY_WITH_TIMEOUT(rig.count(QStringLiteral("Disconnected !")) >= 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    QVERIFY(!rig.state.Connected);
    QCOMPARE(rig.view.lines().last(),
             QStringLiteral("Reconnecting failed - please connect again."));
}

void TestConnection::peerQuestions_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("trust");
    QTest::newRow("sftp host key trusted once") << Kind::SftpKey << true;
    QTest::newRow("sftp host key refused") << Kind::SftpKey << false;
    QTest::newRow("ftps certificate trusted once") << Kind::Ftps << true;
    QTest::newRow("ftps certificate refused") << Kind::Ftps << false;
}

void TestConnection::peerQuestions()
{
    QFETCH(Kind, kind);
    QFETCH(bool, trust);
    Server server(kind);
    START_SERVER(server);
    Rig rig;
    // The client does not know the peer, so the single scripted trust answer has to be used.
    rig.useServer(server, false);
    rig.prompter.expectTrustPeer(trust ? Prompter::Trust::Once : Prompter::Trust::Refuse);
    rig.controller.ConnectToCurrentSite();
    if (trust) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
        // A refused peer must not start reconnect attempts.
        QVERIFY(!rig.controller.reconnectPending());
    }
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    const ScriptedPrompter::Question asked = rig.prompter.asked().value(0);
    QCOMPARE(asked.title, kTitle);
    QVERIFY2(asked.text.contains(QLatin1String("127.0.0.1")), qPrintable(asked.text));
    // The question's details must carry the SHA-256 fingerprint of whichever peer was asked about:
    // the certificate for FTPS, the host key for SFTP.
    const QString fingerprint =
        kind == Kind::Ftps ? server.ftp()->certificateSha256() : server.sftp()->hostKeySha256();
    QVERIFY2(asked.details.contains(fingerprint), qPrintable(asked.details));
    // The question offers "always" even when the answer given is "once" or "refuse".
    QVERIFY(asked.allowAlways);
}

void TestConnection::chosenHostConnectsItsSite()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    const ConnectionSite site = rig.settings.site;
    // The current site is emptied so that only the site lookup by host can supply the user and
    // protocol.
    rig.settings.site = ConnectionSite();
    rig.followUps.sites.insert(site.Host, site);
    rig.frame.user = QStringLiteral("typed");

    // Typing into the box looks nothing up.
    rig.controller.HostKeyPress(false);
    rig.frame.SetHostText(QStringLiteral("127.0.0.1"));
    QCOMPARE(rig.frame.user, QStringLiteral("typed"));
    QVERIFY(rig.followUps.calls.isEmpty());

    // A host without a site empties User and password and waits for the user.
    rig.state.Password = QStringLiteral("secret");
    // example.org is a host with no site behind it.
    rig.frame.SetHostText(QStringLiteral("example.org"));
    QVERIFY(rig.frame.user.isEmpty());
    QVERIFY(rig.state.Password.isEmpty());
    QCOMPARE(rig.view.lineCount(), 0);

    // A host chosen from the list connects with its site.
    rig.frame.SetHostText(QStringLiteral("127.0.0.1"));
    QCOMPARE(rig.frame.user, site.User);
    QCOMPARE(rig.client.Protocol(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    // The first call recorded is the lookup for example.org, so the typed change before it made no
    // lookup.
    QCOMPARE(rig.followUps.calls.first(), QStringLiteral("SelectSiteByHost example.org"));
    QCOMPARE(rig.count(QStringLiteral("Connecting to: 127.0.0.1")), 1);
}

void TestConnection::connectingPanelAbortStopsTheAttempt()
{
    // The server is never given anything to accept with, so no greeting is ever sent.
    QTcpServer silent; // accepts, but never greets
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Rig rig;
    // The long timeout means the attempt cannot end by timing out within the 30-second wait. Only
    // the abort can end it.
    rig.client.setTimeoutSeconds(120);
    rig.settings.site.Host = QStringLiteral("127.0.0.1");
    rig.settings.site.Port = QString::number(silent.serverPort());
    rig.settings.site.User = QStringLiteral("u");
    rig.settings.site.Password = QStringLiteral("p");
    rig.controller.ConnectToCurrentSite();
    QCOMPARE(rig.state.Activity, actConnecting);
    QVERIFY(rig.frame.connecting);
    rig.controller.ConnectingPanelAbort();
    // The connecting panel closes synchronously. The disconnect is then awaited.
    QVERIFY(!rig.frame.connecting);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    QVERIFY(!rig.state.Connected);
    QVERIFY(!rig.state.Busy());
    // No greeting line confirms that nothing came from the silent server.
    QCOMPARE(rig.countStarting(QStringLiteral("220 ")), 0);
    QVERIFY(!rig.controller.reconnectPending());
}

void TestConnection::siteValuesInTheLog()
{
    QTcpServer proxy; // a proxy that never answers
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    Rig rig;
    // A one-second timeout lets the attempt against the silent proxy end quickly.
    rig.client.setTimeoutSeconds(1);
    // This port is left over from an earlier site, which checks that the invalid port below resets
    // it instead of keeping it.
    rig.client.setServerPort(2121); // left over from an earlier site
    rig.state.UseProxy = true;
    rig.state.ProxyHost = QStringLiteral("127.0.0.1");
    rig.state.ProxyPort = proxy.serverPort();
    rig.settings.proxyUser = QStringLiteral("pu");
    rig.settings.proxyPassword = QStringLiteral("proxy-secret");
    rig.settings.site.Host = QStringLiteral("127.0.0.1");
    rig.settings.site.User = QStringLiteral("u");
    rig.settings.site.Password = QStringLiteral("p");
    // A port that is not a number is logged as an error, and the protocol's default (0) is used
    // instead.
    rig.settings.site.Port = QStringLiteral("21a");
    rig.settings.site.FTPType = 1;
    rig.controller.ConnectToCurrentSite();
    QCOMPARE(
        rig.view.lines().mid(0, 5),
        (QStringList{QStringLiteral("Connecting to: 127.0.0.1"), QStringLiteral("Protocol: SFTP"),
                     QStringLiteral("Using proxy server: 127.0.0.1:%1").arg(proxy.serverPort()),
                     QStringLiteral("Proxy user:pu"), QStringLiteral("Error using port:21a")}));
    // A fixed kind value that the client must be set to for this proxy setup.
    QCOMPARE(rig.client.ProxyKind(), 102);
    QCOMPARE(rig.client.ServerPort(), 0); // the protocol's default, not the old site's port
    QVERIFY(!rig.client.Passive());
    // The proxy user is logged but the proxy password is not.
    QVERIFY(!rig.view.toPlainText().contains(QStringLiteral("proxy-secret")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
}

void TestConnection::commandRules()
{
    Rig rig;
    rig.settings.site.User = QStringLiteral("site-user");
    rig.settings.site.Password = QStringLiteral("site-pw");

    // No host: the message, nothing else.
    rig.prompter.expectError(QStringLiteral("Please enter a host name first!"));
    rig.controller.ConnectCommand();
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    QCOMPARE(rig.state.Activity, actIdle);
    QCOMPARE(rig.view.lineCount(), 0);

    // Only from idle or disconnected.
    rig.frame.host = QStringLiteral("127.0.0.1");
    rig.state.Activity = actQueue;
    // A connect during a queue run is ignored and leaves the activity as it was.
    rig.controller.ConnectCommand();
    QCOMPARE(rig.state.Activity, actQueue);
    rig.state.Activity = actIdle;

    // Documents not closed (Cancel): nothing happens.
    rig.state.FtpOperation = opList;
    // The follow-ups report that closing the documents was cancelled, so the disconnect stops
    // before it changes the operation.
    rig.followUps.closeDocuments = false;
    rig.controller.DisconnectCommand();
    QCOMPARE(rig.state.FtpOperation, opList);
    rig.followUps.closeDocuments = true;

    // Lock files to remove first: the disconnect waits for them.
    rig.followUps.closeSets = actUnlockAll;
    rig.controller.DisconnectCommand();
    QVERIFY(rig.state.PendingDisconnect);
    QCOMPARE(rig.state.FtpOperation, opList);
    rig.followUps.closeSets = actIdle;
    rig.state.Activity = actIdle;

    // The site's own user and password stay; the bookmarks are stored.
    rig.frame.user = QStringLiteral("site-user");
    rig.state.Password = QStringLiteral("site-pw");
    rig.followUps.calls.clear();
    rig.controller.DisconnectCommand();
    QCOMPARE(rig.state.FtpOperation, opDisconnect);
    QVERIFY(rig.followUps.calls.contains(QStringLiteral("StoreBookmarks")));
    QCOMPARE(rig.frame.user, QStringLiteral("site-user"));
    QCOMPARE(rig.state.Password, QStringLiteral("site-pw"));

    // Another user and password are forgotten.
    rig.frame.user = QStringLiteral("other");
    rig.state.Password = QStringLiteral("typed");
    rig.followUps.calls.clear();
    rig.controller.DisconnectCommand();
    QVERIFY(!rig.followUps.calls.contains(QStringLiteral("StoreBookmarks")));
    QVERIFY(rig.frame.user.isEmpty());
    QVERIFY(rig.state.Password.isEmpty());

    // Set busy changes only on a change.
    int changes = 0;
    connect(&rig.state, &ConnectionState::busyChanged, &rig.state, [&] { ++changes; });
    // The first true is a change, the second is not, and false is a change again, which gives two
    // signals.
    rig.state.SetBusy(true);
    rig.state.SetBusy(true);
    rig.state.SetBusy(false);
    QCOMPARE(changes, 2);

    // Abort only while connected.
    rig.controller.AbortCommand();
}

// The Explorer goes to the site's local folder when the site is connected, not again when
// the same site reconnects (after a loss or by hand): the user's own folder stays.
void TestConnection::explorerShowsTheSiteFolderOnce()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    rig.settings.site.LocalDir = QStringLiteral("/srv/mirror/");
    const QString shown = QStringLiteral("Explorer /srv/mirror/");
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    // The site's local folder is shown once on the first connect.
    QCOMPARE(rig.frame.calls.count(shown), 1);

    rig.state.QuietLog = true;
    // A 421 reconnect and a manual reconnect both keep the same site, so the Explorer call count
    // stays at one.
    rig.log.Log(QStringLiteral("421 No-transfer-time exceeded. Closing control connection."));
    QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.settled(), 30000);
    rig.state.QuietLog = false;
    rig.controller.DisconnectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.settled(), 30000);
    QCOMPARE(rig.frame.calls.count(shown), 1);

    // Another site is a new start.
    rig.controller.DisconnectCommand();
    QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    // A different local folder counts as a new site, so it is shown once.
    rig.settings.site.LocalDir = QStringLiteral("/srv/other/");
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.settled(), 30000);
    QCOMPARE(rig.frame.calls.count(QStringLiteral("Explorer /srv/other/")), 1);
}

void TestConnection::alwaysTrustingAChangedCertificateIsConfirmed_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("not confirmed") << false;
}

// "Always trust" on a changed certificate asks once more, naming both fingerprints; without
// that Yes the connection is refused and the old pin stays.
void TestConnection::alwaysTrustingAChangedCertificateIsConfirmed()
{
    QFETCH(bool, confirmed);
    Server server(Kind::Ftps);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server, false);
    // The line records the server's host and port with a fingerprint that differs from the real
    // one, so the certificate looks changed. The file's exact bytes are compared at the end.
    const QString before = QStringLiteral("AA:BB:CC");
    const QByteArray oldLine = "127.0.0.1:" + QByteArray::number(server.ftp()->port()) + ' ' +
                               before.toLatin1() + " sha256//" + QByteArray(43, 'A') + "=\n";
    {
        // The braces close the file before the connect reads it.
        QFile trust(rig.client.TrustFile());
        QVERIFY(trust.open(QIODevice::WriteOnly) && trust.write(oldLine) == oldLine.size());
    }
    const QString now = server.ftp()->certificateSha256();
    // The first answer is "always", and that answer triggers the confirmation that follows.
    rig.prompter.expectTrustPeer(Prompter::Trust::Always);
    rig.prompter.expectMessage(
        Prompter::Icon::Warning, kTitle,
        QStringLiteral("Always trust the new certificate of 127.0.0.1 (port %1) instead of the "
                       "one trusted before?\n\nTrusted before: %2\nNew: %3\n\nAnswer Yes only "
                       "if you know why the server's certificate changed.")
            .arg(server.ftp()->port())
            .arg(before, now),
        Prompter::Buttons(Prompter::Yes) | Prompter::No, confirmed ? Prompter::Yes : Prompter::No);
    rig.controller.ConnectToCurrentSite();
    if (confirmed)
        QTRY_VERIFY_WITH_TIMEOUT(rig.state.Connected && rig.settled(), 30000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    QFile trust(rig.client.TrustFile());
    QVERIFY(trust.open(QIODevice::ReadOnly));
    const QByteArray stored = trust.readAll();
    // The new fingerprint is stored only after Yes. After No the file stays byte for byte as
    // written.
    QCOMPARE(stored.contains(now.toLatin1()), confirmed);
    QCOMPARE(stored == oldLine, !confirmed);
}

// The Host box takes an address as people type it: its port, user, protocol and folder win
// over the current site's.
void TestConnection::typedAddressesConnect_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed"); // %1 the server's port, %2 its user
    QTest::addColumn<QString>("listed");
    QTest::newRow("host:port") << Kind::Ftp << "127.0.0.1:%1"
                               << "/";
    QTest::newRow("ftp url with a folder") << Kind::Ftp << "ftp://%2@127.0.0.1:%1/sub"
                                           << "/sub";
    // An empty listed column means the login directory, the client's remote path after connecting.
    QTest::newRow("sftp url") << Kind::SftpKey << "sftp://%2@127.0.0.1:%1"
                              << "";
}

void TestConnection::typedAddressesConnect()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, listed);
    Server server(kind);
    START_SERVER(server);
    Rig rig;
    rig.useServer(server);
    const ConnectionSite site = rig.settings.site;
    // The current site is some other one: plain FTP on the standard port, no user.
    rig.settings.site = ConnectionSite();
    // The key file is kept because the SFTP URL carries a user but no key.
    rig.settings.site.KeyFile = site.KeyFile;
    if (server.ftp()) {
        QVERIFY(server.ftp()->makeFolder(QStringLiteral("sub")));
        // The host:port form carries no user, so the FTP rows put the user and password where
        // ConnectCommand reads them.
        rig.frame.user = site.User;
        rig.state.Password = site.Password;
    }
    rig.frame.host = QString(typed)
                         .replace(QLatin1String("%1"), site.Port)
                         .replace(QLatin1String("%2"), site.User);
    rig.controller.ConnectCommand();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QCOMPARE(rig.client.HostName(), QStringLiteral("127.0.0.1"));
    // The port, protocol and user of the typed address win over the blank current site, which is
    // plain FTP on the standard port.
    QCOMPARE(rig.client.ServerPort(), site.Port.toInt());
    QCOMPARE(rig.client.Protocol(), int(site.FTPType));
    QCOMPARE(rig.frame.user, site.User);
    QCOMPARE(rig.state.LastListedDir, listed.isEmpty() ? rig.client.RemotePath() : listed);
    // The host list holds the address exactly as typed.
    QCOMPARE(rig.frame.hostList, QStringList{rig.frame.host});
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

void TestConnection::malformedAddressSaysWhy()
{
    Rig rig;
    // 99999 is above 65535, so parsing stops with a message that names the port and the whole
    // address.
    rig.frame.host = QStringLiteral("127.0.0.1:99999");
    rig.frame.user = QStringLiteral("anna");
    rig.state.Password = QStringLiteral("secret");
    rig.prompter.expectError(
        QStringLiteral("The port \"99999\" in 127.0.0.1:99999 is not a number from 1 to 65535."));
    rig.controller.ConnectCommand();
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    QVERIFY(!rig.state.Busy());
    QCOMPARE(rig.state.Activity, actIdle);
}

// A key with a passphrase asks for it in its own question, again after a wrong one; the
// password is never asked for. Both the site's key and a default key of the OpenSSH folder.
void TestConnection::keyPassphrasesAreAskedFor_data()
{
    QTest::addColumn<bool>("siteKey");
    QTest::newRow("the site's ed25519 key") << true;
    QTest::newRow("a default RSA key") << false;
}

void TestConnection::keyPassphrasesAreAskedFor()
{
    QFETCH(bool, siteKey);
    Server server(Kind::SftpKey);
    START_SERVER(server);
    QTemporaryDir ssh;
    QVERIFY(ssh.isValid());
    Rig rig;
    rig.useServer(server);
    // A temporary SSH folder means only the keys placed there are found, not the user's own
    // ~/.ssh.
    rig.client.setSshFolder(ssh.path());
    QString key;
    QString passphrase = server.sftp()->keyPassphrase();
    if (siteKey) {
        key = server.sftp()->encryptedPrivateKeyFile();
        rig.settings.site.KeyFile = key;
    } else {
        // The RSA key is copied as id_rsa into that folder, where it is picked up as a default
        // key, and the site key file is cleared.
        key = copyKey(server.sftp()->rsaPrivateKeyFile(), ssh.path(), QStringLiteral("id_rsa"));
        QVERIFY(!key.isEmpty());
        passphrase = QStringLiteral("rsa-Passphrase");
        // ssh-keygen -p changes the passphrase from the empty one given with -P to the one given
        // with -N, so the copy becomes encrypted.
        QVERIFY(runTool(QStringLiteral("ssh-keygen"),
                        {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"),
                         QString(), QStringLiteral("-N"), passphrase, QStringLiteral("-f"), key}));
        rig.settings.site.KeyFile.clear();
    }
    const QString caption = QStringLiteral("Connect to server");
    // The first answer is wrong on purpose. The second question must say so and name the same key
    // file.
    rig.prompter.expectInput(caption, QStringLiteral("Passphrase for key %1:").arg(key),
                             QStringLiteral("not-it"), true);
    rig.prompter.expectInput(
        caption, QStringLiteral("The passphrase was wrong. Passphrase for key %1:").arg(key),
        passphrase, true);
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    // The passphrase must not reach the log.
    QVERIFY(!rig.view.lines().join(u'\n').contains(passphrase));
}

// With an agent holding a key the server takes, a site without a key or password logs in
// without any question.
void TestConnection::agentFirstWithoutAQuestion()
{
    Server server(Kind::SftpKey);
    START_SERVER(server);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("agent"));
    QProcess agent;
    // -D keeps the agent in the foreground under QProcess, and -a places its socket in the
    // temporary folder.
    agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket});
    QVERIFY(agent.waitForStarted());
    // The guard stops the agent and clears the variable on every way out of the test, including
    // failed checks.
    const auto stopAgent = qScopeGuard([&] {
        agent.kill();
        agent.waitForFinished();
        qunsetenv("SSH_AUTH_SOCK");
    });
    // The socket appears only after the agent is ready, so ssh-add has to wait for it.
    QTRY_VERIFY(QFileInfo::exists(socket));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
    const QString key =
        copyKey(server.sftp()->privateKeyFile(), folder.path(), QStringLiteral("agent_key"));
    // The key is added through the agent's socket, then deleted, so the client can log in only
    // through the agent.
    QVERIFY(runTool(QStringLiteral("ssh-add"), {QStringLiteral("-q"), key}, environment));
    QVERIFY(QFile::remove(key));
    // Exported for the process so that the client finds the agent.
    qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));

    Rig rig;
    rig.useServer(server);
    rig.settings.site.KeyFile.clear();
    rig.settings.site.Password.clear();
    rig.controller.ConnectToCurrentSite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    // Not even a passphrase or password question may be asked.
    QVERIFY(rig.prompter.asked().isEmpty());
}

// The user's ~/.ssh/known_hosts counts as our own store does: a key found there (plain or
// hashed) is trusted without a question, a revoked one is refused outright, and a key that
// differs from the one there is refused with both fingerprints.
void TestConnection::knownHostsOfOpenSsh_data()
{
    QTest::addColumn<QString>("entry"); // "plain", "hashed", "pattern", "revoked", "changed"
    QTest::newRow("plain") << "plain";
    QTest::newRow("hashed") << "hashed";
    QTest::newRow("pattern") << "pattern";
    QTest::newRow("revoked") << "revoked";
    QTest::newRow("changed") << "changed";
}

void TestConnection::knownHostsOfOpenSsh()
{
    QFETCH(QString, entry);
    Server server(Kind::SftpKey);
    START_SERVER(server);
    QTemporaryDir ssh;
    QVERIFY(ssh.isValid());
    Rig rig;
    rig.useServer(server, false);
    rig.client.setSshFolder(ssh.path());
    rig.controller.setReconnectDelays({});
    const QString line = server.sftp()->knownHostsLine(); // "[127.0.0.1]:port type key"
    const QStringList fields = line.split(u' ');
    // The key type and the base64 key without the host field, which are reused under other host
    // patterns.
    const QString key = fields.mid(1).join(u' ');
    // Some other ed25519 key: the user key's public half.
    QFile otherFile(server.sftp()->privateKeyFile() + QStringLiteral(".pub"));
    QVERIFY(otherFile.open(QIODevice::ReadOnly));
    // The public key file is split at spaces into its type and base64 fields. The base64 field
    // decodes to the key blob that is fingerprinted.
    const QByteArrayList other = otherFile.readAll().trimmed().split(' ');
    const QString otherFingerprint = HostTrust::sshFingerprint(QByteArray::fromBase64(other[1]));
    QByteArray content;
    // "?" matches the single last character of the address, and the negated example.org does not
    // apply, so the pattern matches.
    if (entry == QLatin1String("pattern"))
        content = "[127.0.0.?]:" + QByteArray::number(server.sftp()->port()) + ",!example.org " +
                  key.toUtf8();
    else if (entry == QLatin1String("revoked"))
        content = line.toUtf8() + "\n@revoked * " + key.toUtf8();
    else if (entry == QLatin1String("changed"))
        content = fields[0].toUtf8() + ' ' + other[0] + ' ' + other[1];
    else
        content = line.toUtf8();
    const QString known = ssh.filePath(QStringLiteral("known_hosts"));
    QFile file(known);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A comment line comes first so that the parser must skip it.
    file.write("# the user's own hosts\n" + content + '\n');
    file.close();
    // ssh-keygen -H rewrites the file in place with hashed host names.
    if (entry == QLatin1String("hashed"))
        QVERIFY(runTool(QStringLiteral("ssh-keygen"),
                        {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), known}));
    // The prefixed form is the one the messages below use.
    const QString fingerprint = QStringLiteral("SHA256:") + server.sftp()->hostKeySha256();
    if (entry == QLatin1String("changed"))
        rig.prompter.expectMessage(
            Prompter::Icon::Warning, kTitle,
            QStringLiteral("WARNING: the host key of 127.0.0.1 has changed! Someone may be "
                           "intercepting the connection, or the server was set up anew. The new "
                           "ssh-ed25519 key fingerprint is %1; the key on record is ssh-ed25519 "
                           "%2. Refuse it unless you know why the key changed.")
                .arg(fingerprint, otherFingerprint),
            Prompter::Ok, Prompter::Ok);
    rig.controller.ConnectToCurrentSite();
    if (entry == QLatin1String("revoked") || entry == QLatin1String("changed")) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
        QVERIFY(!rig.state.Connected);
        if (entry == QLatin1String("revoked"))
            QCOMPARE(rig.count(QStringLiteral("The ssh-ed25519 host key of 127.0.0.1 (%1) is "
                                              "marked as revoked in %2; the connection was "
                                              "refused.")
                                   .arg(fingerprint, known)),
                     1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
    }
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    // Nothing was written into the user's file, nor copied into ours.
    QCOMPARE(QFileInfo(server.knownHostsFile()).size(), 0);
}

// A host of ~/.ssh/config connects by its alias with the HostName, Port, User and
// IdentityFile given there, its key found in ~/.ssh/known_hosts: no question at all. What the
// site sets wins; strict host key checking refuses an unknown key without asking.
void TestConnection::openSshConfigAlias_data()
{
    QTest::addColumn<QByteArray>("extra"); // more lines for the alias
    QTest::addColumn<bool>("known");       // the key is in ~/.ssh/known_hosts
    QTest::addColumn<QString>("refusal");  // the logged refusal; empty: connects
    QTest::newRow("alias") << QByteArray() << true << QString();
    QTest::newRow("match block") << QByteArray("Match originalhost web\n  User %2\n") << true
                                 << QString();
    QTest::newRow("strict, key unknown")
        << QByteArray("  StrictHostKeyChecking yes\n") << false
        << "The ssh-ed25519 host key of 127.0.0.1 (SHA256:%1) is in no known-hosts file, and "
           "the OpenSSH configuration asks for strict host key checking; the connection was "
           "refused.";
}

void TestConnection::openSshConfigAlias()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, known);
    QFETCH(QString, refusal);
    Server server(Kind::SftpKey);
    START_SERVER(server);
    QTemporaryDir ssh;
    QVERIFY(ssh.isValid());
    Rig rig;
    rig.useServer(server, false);
    rig.client.setSshFolder(ssh.path());
    // No retry attempts, so a refusal shows up once and the log count below is exact.
    rig.controller.setReconnectDelays({});
    const ConnectionSite site = rig.settings.site;
    const bool matchBlock = extra.startsWith("Match");
    QByteArray config = "Host web\n  HostName 127.0.0.1\n  Port " + site.Port.toUtf8() + '\n';
    if (!matchBlock)
        config += "  User " + site.User.toUtf8() + '\n';
    config += "  IdentityFile " + site.KeyFile.toUtf8() + '\n';
    config += QByteArray(extra).replace("%2", site.User.toUtf8());
    // A later catch-all with the wrong user and port 1 does not override the alias, because the
    // alias's values come first.
    config += "Host *\n  User nobody-here\n  Port 1\n";
    QFile file(ssh.filePath(QStringLiteral("config")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    if (known) {
        QFile hosts(ssh.filePath(QStringLiteral("known_hosts")));
        QVERIFY(hosts.open(QIODevice::WriteOnly));
        hosts.write(server.sftp()->knownHostsLine().toUtf8() + '\n');
    }
    rig.settings.site = ConnectionSite();
    rig.settings.site.FTPType = 1;
    // The site holds only the alias and the protocol. The host name, port, user and key come from
    // the config.
    rig.settings.site.Host = QStringLiteral("web");
    rig.controller.ConnectToCurrentSite();
    if (refusal.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
        // The client keeps the alias as its host name.
        QCOMPARE(rig.client.HostName(), QStringLiteral("web"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
        // The refusal is logged once with the server's fingerprint.
        QCOMPARE(rig.count(refusal.arg(server.sftp()->hostKeySha256())), 1);
    }
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
}

// ProxyJump through our own transport: one or two jump hosts (sshd instances on other ports
// of 127.0.0.1), each logged in with its own configuration and its host key checked like the
// server's; a jump host that will not forward says so.
void TestConnection::proxyJump_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("jumpKeysKnown");
    QTest::addColumn<bool>("forwarding"); // the jump hosts forward connections
    QTest::newRow("one hop") << 1 << true << true;
    QTest::newRow("two hops") << 2 << true << true;
    QTest::newRow("jump host key asked") << 1 << false << true;
    QTest::newRow("jump host refuses") << 1 << true << false;
}

void TestConnection::proxyJump()
{
    QFETCH(int, hops);
    QFETCH(bool, jumpKeysKnown);
    QFETCH(bool, forwarding);
    Server server(Kind::SftpKey);
    START_SERVER(server);
    std::vector<std::unique_ptr<SftpTestServer>> jumps;
    QByteArray config;
    QByteArray knownHosts = server.sftp()->knownHostsLine().toUtf8() + '\n';
    QStringList jumpNames;
    for (int i = 0; i < hops; ++i) {
        SftpTestServer::Options options;
        // With forwarding off, the jump host logs in but refuses to forward the connection.
        options.jumpHost = forwarding;
        jumps.push_back(std::make_unique<SftpTestServer>(options));
        QString error;
        QVERIFY2(jumps.back()->start(&error), qPrintable(error));
        const QString name = QStringLiteral("jump%1").arg(i + 1);
        jumpNames << name;
        config += "Host " + name.toUtf8() + "\n  HostName 127.0.0.1\n  Port " +
                  QByteArray::number(jumps.back()->port()) + "\n  User " +
                  jumps.back()->user().toUtf8() + "\n  IdentityFile " +
                  jumps.back()->privateKeyFile().toUtf8() + '\n';
        // The jump host keys go into known_hosts only in the rows where they are known, while the
        // target's key is always there.
        if (jumpKeysKnown)
            knownHosts += jumps.back()->knownHostsLine().toUtf8() + '\n';
    }
    // The target's ProxyJump lists the jump aliases separated by commas, in order, for example
    // "jump1,jump2" for two hops.
    config += "Host web\n  HostName 127.0.0.1\n  Port " +
              QByteArray::number(server.sftp()->port()) + "\n  User " +
              server.sftp()->user().toUtf8() + "\n  IdentityFile " +
              server.sftp()->privateKeyFile().toUtf8() + "\n  ProxyJump " +
              jumpNames.join(u',').toUtf8() + '\n';
    QTemporaryDir ssh;
    QVERIFY(ssh.isValid());
    // Each QFile is closed when it goes out of scope at the end of its iteration, before the
    // connection reads the files.
    for (const auto &[name, text] :
         {std::pair{"config", config}, std::pair{"known_hosts", knownHosts}}) {
        QFile file(ssh.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    Rig rig;
    rig.useServer(server, false);
    rig.client.setSshFolder(ssh.path());
    rig.controller.setReconnectDelays({});
    rig.settings.site = ConnectionSite();
    rig.settings.site.FTPType = 1;
    rig.settings.site.Host = QStringLiteral("web");
    // An unknown jump host key is asked about like the server's, and trusted once.
    if (!jumpKeysKnown)
        rig.prompter.expectTrustPeer(Prompter::Trust::Once);
    rig.controller.ConnectToCurrentSite();
    if (forwarding) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), 30000);
        // The connection works through the tunnel, and ends cleanly.
        rig.controller.DisconnectCommand();
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.Activity, actDisconnected, 30000);
        // The refusal names the jump host and the target's port. The text after the opening
        // bracket is not checked.
        QCOMPARE(rig.countStarting(
                     QStringLiteral("Through the jump host 127.0.0.1: The jump host did not "
                                    "connect to 127.0.0.1 on port %1 (")
                         .arg(server.sftp()->port())),
                 1);
    }
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    if (!jumpKeysKnown) {
        const ScriptedPrompter::Question asked = rig.prompter.asked().value(0);
        // The question is about the first jump host: its fingerprint and port appear in the
        // details.
        QVERIFY2(asked.details.contains(jumps.front()->hostKeySha256()), qPrintable(asked.details));
        QVERIFY2(asked.details.contains(QString::number(jumps.front()->port())),
                 qPrintable(asked.details));
    }
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
