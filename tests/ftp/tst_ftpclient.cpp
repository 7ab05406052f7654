// FtpClient against real FTP, FTPS and SFTP servers: every operation, checked on the server's
// disk; the event contract; abort; a server that vanishes mid-transfer.
#include "ftp/curlsession.h"
#include "ftptestkit.h"
#include "rawdisk.h"

#include "ftp/listparser.h"
#include "ftp/remotepath.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FtpTestKit;

// Runs FtpClient against local FTP, FTPS and SFTP servers from FtpTestKit and checks each result
// against the server's own disk or the local files it wrote. Every test builds a Server, starts it
// with START_SERVER, attaches an EventLog to a fresh FtpClient and lets server.configure fill in
// the connection settings before Connect. run() starts one operation and returns the code of its
// final event. The log keeps the events as strings ("connected N", "done N", "item ...",
// "disconnected"), so the tests can compare their exact order and count. Listing limits are
// process-wide values that some tests lower and then restore through a scoped destructor;
// registering Kind here lets it serve as a QTest data column.
Q_DECLARE_METATYPE(FtpTestKit::Kind)

namespace {

// Names with blanks, URL-special characters and non-ASCII letters.
const QString kFileName = QStringLiteral("a b #%?ü.txt");
// These names end up both in remote paths and as file names on the server's disk, so a name
// mangled on either side makes the disk comparison fail.
const QString kDirName = QStringLiteral("dir ü#%");
const QString kTreeName = QStringLiteral("tree ü?");

// Adds one row per protocol and SFTP login method, so each test fed by it runs four times.
void addProtocolRows()
{
    // The column name must match the QFETCH(Kind, kind) in the tests that use these rows.
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("ftps") << Kind::Ftps;
    QTest::newRow("sftp-key") << Kind::SftpKey;
    QTest::newRow("sftp-password") << Kind::SftpPassword;
}

} // namespace

// QTest runs the private slots in declaration order, and each foo_data slot supplies the rows for
// the foo slot of the same name.
class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only locations, so nothing the client stores there
    // touches the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void operations_data() { addProtocolRows(); }
    void operations();
    void treeOperations_data() { addProtocolRows(); }
    void treeOperations();
    void queuedOperationsKeepOrder();
    void abortTransfer_data();
    void abortTransfer();
    void stalledServerEnds_data();
    void stalledServerEnds();
    void keepAliveAndTrace();
    void serverKilledMidTransfer_data();
    void serverKilledMidTransfer();
    void mlsdRefusedFallsBackToList();
    void downloadSizeChecked_data();
    void downloadSizeChecked();
    void downloadThroughLink_data();
    void downloadThroughLink();
    void activeMode();
    void localDiskFull();
    void downloadTarget_data();
    void downloadTarget();
    void specialTarget_data();
    void specialTarget();
    void folderThroughPlantedLink();
    void closedPort();
    void errorsNameTheCause();
    void latin1Names_data();
    void latin1Names();
    void listingLimits();
    void listingEntryLimit_data();
    void listingEntryLimit();

private:
    // One temporary folder serves every test of this object; names that carry the data tag or the
    // test's purpose keep rows from overwriting one another's files.
    QTemporaryDir m_local;
};

// Walks one file through its whole life: upload, listing, download, mkdir, rename, chmod, a
// failing download, removal and disconnect. Each step is checked on the server's disk, and each
// call is counted so that the end can check for exactly one "done" per operation.
void TestFtpClient::operations()
{
    QFETCH(Kind, kind);
    Server server(kind);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);

    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    QCOMPARE(log.stateAtLastFinal, int(FtpClient::StateConnected));
    const QString root = client.RemotePath();
    // The FTP server shows its home as "/", while SFTP reports the absolute home path. For FTP,
    // remote("x") gives "/x" and disk("x") gives home + "/x"; for SFTP both start with the home
    // path.
    QCOMPARE(root, server.isSftp() ? server.home() : QStringLiteral("/"));
    auto remote = [&](const QString &relative) {
        // Keeps "/" from doubling: a root of "/" gives "/x", and a root of "/home/u" gives
        // "/home/u/x".
        return root == QLatin1String("/") ? root + relative : root + QLatin1Char('/') + relative;
    };
    auto disk = [&](const QString &relative) {
        return server.home() + QLatin1Char('/') + relative;
    };
    int operations = 0;

    // 700 KiB is large enough to need several progress events; the last one must report the whole
    // size as both position and total.
    const QByteArray bytes = testBytes(700 * 1024, 1);
    const QString local = m_local.filePath(QStringLiteral("up ") + kFileName);
    QVERIFY(writeFile(local, bytes));
    QCOMPARE(run(log, [&] { client.PutFile(local, remote(kFileName)); }), 0);
    ++operations;
    QCOMPARE(readFile(disk(kFileName)), bytes);
    QCOMPARE(log.lastPosition, qint64(bytes.size()));
    QCOMPARE(log.lastTotal, qint64(bytes.size()));

    // ListDir lists whatever RemotePath holds, so the path is set before listing, and it must
    // still hold the root afterwards.
    client.setRemotePath(root);
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    ++operations;
    QCOMPARE(client.RemotePath(), root);
    // ListOptions records how the listing was asked for; mlsdRefusedFallsBackToList expects "LIST"
    // there when MLSD is off.
    QVERIFY(!client.ListOptions().isEmpty());
    auto listed = std::find_if(client.DirItems().begin(), client.DirItems().end(),
                               [](const DirItem &item) { return item.name == kFileName; });
    QVERIFY(listed != client.DirItems().end());
    QCOMPARE(listed->size, qint64(bytes.size()));
    QCOMPARE(listed->type, int(DirItem::File));

    const QString copy = m_local.filePath(QStringLiteral("down ") + kFileName);
    QCOMPARE(run(log, [&] { client.GetFile(copy, remote(kFileName)); }), 0);
    ++operations;
    QCOMPARE(readFile(copy), bytes);
    // LastLocalFile reports the path the last download wrote, which is the final name and not some
    // temporary one.
    QCOMPARE(client.LastLocalFile(), copy);

    QCOMPARE(run(log, [&] { client.MakeDir(remote(kDirName)); }), 0);
    ++operations;
    QVERIFY(QFileInfo(disk(kDirName)).isDir());

    const QString moved = kDirName + QStringLiteral("/moved ü#.txt");
    // Rename takes the new path first and the old one second: moved is the destination, so
    // kFileName must be gone and moved must hold the bytes.
    QCOMPARE(run(log, [&] { client.Rename(remote(moved), remote(kFileName)); }), 0);
    ++operations;
    QVERIFY(!QFile::exists(disk(kFileName)));
    QCOMPARE(readFile(disk(moved)), bytes);

    // 0640 in octal is owner read and write plus group read. The mask keeps only the nine
    // permission bits, so no special bits can disturb the comparison.
    QCOMPARE(run(log, [&] { client.SetPermissions(remote(moved), 0640); }), 0);
    ++operations;
    QCOMPARE(QFileInfo(disk(moved)).permissions() &
                 (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                  QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                  QFile::ExeOther),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A missing file is an error of its own; the connection stays.
    QCOMPARE(run(log,
                 [&] {
                     // A missing remote file must end with NoSuchFile and must not create the
                     // local file "x". It still ends with a "done", so it counts as an operation.
                     client.GetFile(m_local.filePath(QStringLiteral("x")),
                                    remote(QStringLiteral("missing.txt")));
                 }),
             int(FtpError::NoSuchFile));
    ++operations;
    QVERIFY(!log.lastErrorText.isEmpty());
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));
    QVERIFY(!QFile::exists(m_local.filePath(QStringLiteral("x"))));

    QCOMPARE(run(log, [&] { client.RemoveFile(remote(moved)); }), 0);
    ++operations;
    QVERIFY(!QFile::exists(disk(moved)));
    QCOMPARE(run(log, [&] { client.RemoveDir(remote(kDirName)); }), 0);
    ++operations;
    QVERIFY(!QFileInfo::exists(disk(kDirName)));

    QCOMPARE(run(log, [&] { client.Disconnect(); }), 0);
    ++operations;
    // The "disconnected" event comes after the "done" of Disconnect, so it is waited for with a
    // ten-second limit.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("disconnected")), 1, 10000);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));
    // Exactly one final event per operation, and the disconnect only at the very end.
    QCOMPARE(log.count(QStringLiteral("connected")), 1);
    // Ten operations were counted here, and Connect contributes only its "connected" event, never
    // a "done".
    QCOMPARE(log.count(QStringLiteral("done")), operations);
    QCOMPARE(log.events.last(), QStringLiteral("disconnected"));
    // The "done 0" of Disconnect is the last final event, and "disconnected" follows it.
    QCOMPARE(log.events.at(log.events.size() - 2), QStringLiteral("done 0"));
}

// Uploads, downloads and deletes a tree holding awkward names, a hidden file, an empty folder and
// two nested levels. Each stage is compared with the tree() snapshot of the local source.
void TestFtpClient::treeOperations()
{
    QFETCH(Kind, kind);
    Server server(kind);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const QString root = client.RemotePath();
    const QString remoteTree =
        (root == QLatin1String("/") ? root : root + QLatin1Char('/')) + kTreeName;

    const QString source = m_local.filePath(QStringLiteral("source ") + QTest::currentDataTag());
    QVERIFY(writeFile(source + QStringLiteral("/a.txt"), "alpha\r\n"));
    QVERIFY(writeFile(source + QStringLiteral("/sub #1/b ü.txt"), testBytes(200 * 1024, 2)));
    QVERIFY(writeFile(source + QStringLiteral("/sub #1/deeper %/c?.bin"), testBytes(10, 3)));
    QVERIFY(writeFile(source + QStringLiteral("/.hidden"), "h"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/empty")));
    // The snapshot of the source is the reference for both the server's copy and the downloaded
    // copy.
    const auto expected = tree(source);

    QCOMPARE(run(log, [&] { client.PutFolder(source, remoteTree); }), 0);
    QCOMPARE(tree(server.home() + QLatin1Char('/') + kTreeName), expected);
    // "item 0" events name folders and "item 1" events name files: three folders (sub #1, deeper
    // %, empty) and four files (a.txt, b ü.txt, c?.bin, .hidden).
    QCOMPARE(log.count(QStringLiteral("item 0 ")), 3);
    QCOMPARE(log.count(QStringLiteral("item 1 ")), 4);
    QVERIFY(log.events.contains(QStringLiteral("item 1 ") + remoteTree +
                                QStringLiteral("/sub #1/deeper %/c?.bin")));

    const QString target = m_local.filePath(QStringLiteral("target ") + QTest::currentDataTag());
    // Clearing the events makes the following counts cover only the next operation.
    log.events.clear();
    QCOMPARE(run(log, [&] { client.GetFolder(target, remoteTree); }), 0);
    QCOMPARE(tree(target), expected);
    // The download reports all seven items, folders and files alike.
    QCOMPARE(log.count(QStringLiteral("item ")), 7);

    log.events.clear();
    QCOMPARE(run(log, [&] { client.DeleteFolder(remoteTree); }), 0);
    // The folder itself stays for RemoveDir; everything in it is gone.
    QVERIFY(QFileInfo(server.home() + QLatin1Char('/') + kTreeName).isDir());
    QVERIFY(tree(server.home() + QLatin1Char('/') + kTreeName).isEmpty());
    QCOMPARE(log.count(QStringLiteral("item 0 ")), 3);
    QCOMPARE(log.count(QStringLiteral("item 1 ")), 4);
    QVERIFY(log.events.contains(QStringLiteral("item 0 ") + remoteTree +
                                QStringLiteral("/sub #1/deeper %")));
    // No item of the deletion may have reported an error.
    QCOMPARE(log.count(QStringLiteral("error")), 0);
    QCOMPARE(run(log, [&] { client.RemoveDir(remoteTree); }), 0);
    QVERIFY(!QFileInfo::exists(server.home() + QLatin1Char('/') + kTreeName));
}

// Queues operations without waiting and checks that each ends with its own final event in call
// order. It then checks that WaitForCompletion blocks until the event has been handled, and that
// calls made after Disconnect fail locally.
void TestFtpClient::queuedOperationsKeepOrder()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QVERIFY(writeFile(server.home() + QStringLiteral("/f.txt"), "x"));

    // Started back to back, without waiting: each ends with its own OnDone, in call order.
    client.Connect();
    // Connect returns at once in the Connecting state, so every later call here queues behind it.
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnecting));
    client.MakeDir(QStringLiteral("/one"));
    client.RemoveFile(QStringLiteral("/missing"));
    client.MakeDir(QStringLiteral("/two"));
    client.setRemotePath(QStringLiteral("/"));
    client.ListDir();
    QVERIFY(log.waitForFinals(5));
    // The failing RemoveFile ends with its own nonzero code, and the MakeDir and ListDir after it
    // still succeed.
    QCOMPARE(log.events, QStringList({QStringLiteral("connected 0"), QStringLiteral("done 0"),
                                      QStringLiteral("done 9"), QStringLiteral("done 0"),
                                      QStringLiteral("done 0")}));
    QCOMPARE(log.stateAtLastFinal, int(FtpClient::StateConnected));
    // The three entries are f.txt plus the folders one and two.
    QCOMPARE(client.DirItems().size(), 3);

    // WaitForCompletion: the call returns only after its OnDone has been handled.
    client.setWaitForCompletion(true);
    client.MakeDir(QStringLiteral("/three"));
    // Six final events: the five above plus this MakeDir, already counted when the call returns,
    // so no wait is needed.
    QCOMPARE(log.finals(), 6);
    QVERIFY(QFileInfo(server.home() + QStringLiteral("/three")).isDir());
    client.setWaitForCompletion(false);

    // Operations while not connected fail on their own, without touching the server.
    client.Disconnect();
    client.MakeDir(QStringLiteral("/four"));
    QVERIFY(log.waitForFinals(8));
    // After the first six events come the "done 0" of Disconnect, "disconnected", and then
    // NotConnected for the MakeDir issued after the disconnect.
    QCOMPARE(log.events.mid(6),
             QStringList({QStringLiteral("done 0"), QStringLiteral("disconnected"),
                          QStringLiteral("done %1").arg(FtpError::NotConnected)}));
    // The refused MakeDir must leave no folder on the server.
    QVERIFY(!QFileInfo::exists(server.home() + QStringLiteral("/four")));
}

// The FTPS download row covers aborting over a TLS data connection.
void TestFtpClient::abortTransfer_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("upload");
    QTest::newRow("ftp download") << Kind::Ftp << false;
    QTest::newRow("ftp upload") << Kind::Ftp << true;
    QTest::newRow("ftps download") << Kind::Ftps << false;
}

// The 8 MiB file at the throttle of 256 KiB per second needs about 32 seconds, so an abort sent
// after the first progress event lands in the middle of the transfer.
void TestFtpClient::abortTransfer()
{
    QFETCH(Kind, kind);
    QFETCH(bool, upload);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    Server server(kind, options);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    const QByteArray bytes = testBytes(8 * 1024 * 1024, 4);
    const QString local = m_local.filePath(QStringLiteral("abort-") + QTest::currentDataTag());
    QVERIFY(writeFile(upload ? local : server.home() + QStringLiteral("/big.bin"), bytes));
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);

    if (upload)
        client.PutFile(local, QStringLiteral("/big.bin"));
    else
        client.GetFile(local, QStringLiteral("/big.bin"));
    // Waits up to 30 seconds for the first progress event, or for the transfer to have ended
    // already (more than the one final event of Connect).
    QVERIFY(QTest::qWaitFor([&] { return log.progressEvents > 0 || log.finals() > 1; }, 30000));
    client.AbortOperation();
    // Two final events: Connect and the aborted transfer.
    QVERIFY(log.waitForFinals(2));
    QCOMPARE(log.lastErrorCode, int(FtpError::Aborted));
    // A broken download leaves no half file behind, not even under a temporary name.
    if (!upload)
        QCOMPARE(QDir(m_local.path())
                     .entryList({QFileInfo(local).fileName() + QLatin1Char('*')},
                                QDir::Files | QDir::Hidden),
                 QStringList());

    // libcurl closed the connection: the session ends with the abort and says so, and a new
    // one works.
    QCOMPARE(log.stateAtLastFinal, int(FtpClient::StateDisconnected));
    QTRY_COMPARE(log.events.last(), QStringLiteral("disconnected"));
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    // The two "done" events are the aborted transfer and the new listing; the reconnect only adds
    // "connected".
    QCOMPARE(log.count(QStringLiteral("done")), 2);
}

// A timeout of 0 means no time-out is set; the expected text then names a limit of 60 seconds.
void TestFtpClient::stalledServerEnds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("expected");
    QTest::newRow("listing, user's time-out")
        << Kind::Ftp << true << false << 2
        << QStringLiteral("The server 127.0.0.1 did not answer within 2 seconds.");
    QTest::newRow("ftps active mode, never connects back")
        << Kind::Ftps << false << false << 2
        << QStringLiteral("The server 127.0.0.1 did not open the data connection within 2 "
                          "seconds (active mode).");
    // The stall that used to last for ever: no time-out set.
    QTest::newRow("download, no time-out set")
        << Kind::Ftp << true << true << 0
        << QStringLiteral("The server 127.0.0.1 did not answer within 60 seconds.");
}

// A server that answers "150" and then sends nothing, or never opens the active-mode data
// connection: the operation ends with an error naming the limit, and the session with it.
void TestFtpClient::stalledServerEnds()
{
    QFETCH(Kind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, download);
    QFETCH(int, timeout);
    QFETCH(QString, expected);
    FtpTestServer::Options options;
    // stallTransfers makes the server stop once a transfer has begun, or never open the
    // active-mode data connection.
    options.stallTransfers = true;
    Server server(kind, options);
    START_SERVER(server);
    QVERIFY(writeFile(server.home() + QStringLiteral("/f.bin"), testBytes(1024, 9)));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    // Only the active-mode row sets passive to false, which leaves the server to connect back.
    client.setPassive(passive);
    client.setTimeoutSeconds(timeout);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const int before = log.finals();
    if (download) {
        client.GetFile(m_local.filePath(QStringLiteral("stalled.bin")), QStringLiteral("/f.bin"));
    } else {
        client.setRemotePath(QStringLiteral("/"));
        client.ListDir();
    }
    // The wait is the session's stall limit plus 30 seconds, in milliseconds, so even the
    // 60-second default fits.
    QVERIFY(log.waitForFinals(before + 1, (CurlSession::StallSeconds + 30) * 1000));
    QCOMPARE(log.lastErrorCode, int(FtpError::TimedOut));
    // Only the start of the text is fixed, because the message may go on after the sentence that
    // names the limit.
    QVERIFY2(log.lastErrorText.startsWith(expected), qPrintable(log.lastErrorText));
    // The session ends together with the timed-out operation, so "disconnected" must become the
    // last event.
    QTRY_COMPARE(log.events.last(), QStringLiteral("disconnected"));
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));
}

// Idle, the client sends NOOP at the idle interval (seen with the commands traced, the
// password masked) and notices a server that went away without any operation of its own.
void TestFtpClient::keepAliveAndTrace()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    // An idle interval of one second yields two NOOPs well within the ten-second wait below.
    client.setIdleSeconds(1);
    client.setShowServerReplies(true);
    QStringList trace;
    // OnTrace delivers one line per command or reply; with server replies shown, the reply to NOOP
    // appears as the next line.
    connect(&client, &FtpClient::OnTrace, &client, [&](const QString &line) { trace << line; });
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    QTRY_VERIFY_WITH_TIMEOUT(trace.count(QStringLiteral("NOOP")) >= 2, 10000);
    QVERIFY2(trace.contains(QStringLiteral("PASS ****")), qPrintable(trace.join(u'\n')));
    QVERIFY(trace.contains(QStringLiteral("USER ") + server.ftp()->user()));
    // The password may appear nowhere in the trace, not only on the PASS line.
    QVERIFY(!trace.join(u'\n').contains(server.ftp()->password()));
    const qsizetype noop = trace.indexOf(QStringLiteral("NOOP"));
    QVERIFY2(trace.value(noop + 1).startsWith(QLatin1String("200 ")),
             qPrintable(trace.join(u'\n')));
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));

    // A server that restarted meanwhile: libcurl would log in anew unasked, but the session
    // we had is gone, and the client says so.
    server.kill();
    // The restarted server has lost the session, so the client must report "disconnected" on its
    // own while idle.
    QVERIFY(server.ftp()->start());
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("disconnected")), 1, 15000);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));
    // Only Connect produced a final event; the loss of the connection adds "disconnected" and no
    // "done".
    QCOMPARE(log.finals(), 1); // no operation was asked for

    // A server gone for good.
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("disconnected")), 2, 15000);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));
    // Two final events: the two Connect calls, and no operation after either.
    QCOMPARE(log.finals(), 2);
}

// SFTP runs here with key login, and FTP covers the other side of the transfer code.
void TestFtpClient::serverKilledMidTransfer_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// Kills the server at the first progress event of a download. The operation must fail with a text,
// the session must end, and a new Connect to a new server must work.
void TestFtpClient::serverKilledMidTransfer()
{
    QFETCH(Kind, kind);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    Server server(kind, options);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    // SFTP has no throttle: a large file and the first progress event give the moment.
    const QByteArray bytes = testBytes(kind == Kind::Ftp ? 4 * 1024 * 1024 : 64 * 1024 * 1024, 5);
    QVERIFY(writeFile(server.home() + QStringLiteral("/big.bin"), bytes));
    server.giveHomeToAccount();
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const QString remote = client.RemotePath() + QStringLiteral("/big.bin");
    const QString local = m_local.filePath(QStringLiteral("killed-") + QTest::currentDataTag());

    // SingleShotConnection detaches after the first progress event, so later progress events do
    // not repeat the kill.
    connect(
        &client, &FtpClient::OnProgress, &client, [&] { server.kill(); }, Qt::SingleShotConnection);
    client.GetFile(local, remote);
    QVERIFY(log.waitForFinals(2));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("disconnected")), 1, 10000);
    // If the whole file arrived before the kill took effect there is no error to check, so the row
    // is skipped.
    if (log.lastErrorCode == 0)
        QSKIP("the transfer finished before the server was gone");
    QVERIFY(!log.lastErrorText.isEmpty());
    // After the first event, the one from Connect, only the failed download's "done" and
    // "disconnected" may follow.
    QCOMPARE(log.events.mid(1), QStringList({QStringLiteral("done %1").arg(log.lastErrorCode),
                                             QStringLiteral("disconnected")}));
    QVERIFY(log.stateAtLastFinal != FtpClient::StateConnected);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));

    // A new server (on a new port) and Connect work again.
    Server again(kind, options);
    START_SERVER(again);
    again.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));
}

// Rows vary whether the server cuts the download short, whether it offers MLSD/MLST, and which
// size the caller passes on from its listing.
void TestFtpClient::downloadSizeChecked_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<bool>("mlsd");
    QTest::addColumn<qint64>("listedSize"); // what the caller's listing showed, -1: none
    // A listed size of 5 against a real size of 4096 bytes: an outdated listing that must not make
    // a full download fail.
    QTest::newRow("listing outdated, the file grew") << false << true << qint64(5);
    QTest::newRow("listing outdated, no MLST") << false << false << qint64(5);
    QTest::newRow("cut short, listed size") << true << true << qint64(4096);
    QTest::newRow("cut short, size asked") << true << true << qint64(-1);
    QTest::newRow("cut short, listed size, no MLST") << true << false << qint64(4096);
    QTest::newRow("cut short, no MLST") << true << false << qint64(-1);
}

// A download that brings fewer bytes than the server's file has fails, whether the size came
// from a listing or was asked for, and the local file the user had stays as it was; a listing
// that is merely out of date fails nothing.
void TestFtpClient::downloadSizeChecked()
{
    QFETCH(bool, cutShort);
    QFETCH(bool, mlsd);
    QFETCH(qint64, listedSize);
    FtpTestServer::Options options;
    options.mlsd = mlsd;
    options.shortDownloads = cutShort;
    Server server(Kind::Ftp, options);
    START_SERVER(server);
    const QByteArray bytes = testBytes(4096, 3);
    QVERIFY(writeFile(server.home() + QStringLiteral("/f.bin"), bytes));
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("sized.bin"));
    QVERIFY(writeFile(local, "the user's own copy"));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const int code =
        run(log, [&] { client.GetFile(local, QStringLiteral("/f.bin"), false, listedSize); });
    if (!cutShort) {
        QCOMPARE(code, 0);
        QCOMPARE(readFile(local), bytes);
        return;
    }
    QVERIFY(code != 0);
    // The exact count of 2048 of 4096 bytes is checked only where a size was known; the row
    // without MLST and without a listed size checks only the nonzero code.
    if (mlsd || listedSize >= 0)
        QCOMPARE(log.lastErrorText,
                 QStringLiteral("The transfer of /f.bin failed: only 2048 of its 4096 bytes "
                                "arrived."));
    // The user's earlier file stays unchanged after a failed download.
    QCOMPARE(readFile(local), QByteArray("the user's own copy"));
    // Only the user's file remains in the folder, with no temporary or partial file next to it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestFtpClient::downloadThroughLink_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("link to a small file") << false;
    QTest::newRow("link, cut short") << true;
}

// Where MLST gives a link's own facts (proftpd), its size is not the file's: the file's size
// is asked for, and a cut-short download still fails.
void TestFtpClient::downloadThroughLink()
{
    QFETCH(bool, cutShort);
    FtpTestServer::Options options;
    // factsOfLinks makes MLST report the link's own facts rather than those of the file it points
    // to.
    options.factsOfLinks = true;
    options.shortDownloads = cutShort;
    Server server(Kind::Ftp, options);
    START_SERVER(server);
    // The long folder name makes the link's own size, the length of its target path, differ from
    // the 11 bytes of the file.
    const QString target =
        server.home() + QStringLiteral("/a folder whose name makes the link long/small.txt");
    QVERIFY(writeFile(target, "small file\n"));
    QVERIFY(QFile::link(target, server.home() + QStringLiteral("/link.txt")));
    const QString local = m_local.filePath(QStringLiteral("through-") + QTest::currentDataTag());
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const int code = run(log, [&] { client.GetFile(local, QStringLiteral("/link.txt")); });
    if (!cutShort) {
        QCOMPARE(code, 0);
        QCOMPARE(readFile(local), QByteArray("small file\n"));
        return;
    }
    QVERIFY(code != 0);
    // The expected total is the target's 11 bytes, so the check used the file's size and not the
    // link's.
    QCOMPARE(log.lastErrorText,
             QStringLiteral("The transfer of /link.txt failed: only 5 of its 11 bytes arrived."));
}

// With MLSD refused, the listing falls back to LIST and must still yield names, types and sizes.
void TestFtpClient::mlsdRefusedFallsBackToList()
{
    FtpTestServer::Options options;
    options.mlsd = false;
    Server server(Kind::Ftp, options);
    START_SERVER(server);
    QVERIFY(writeFile(server.home() + QStringLiteral("/one file.txt"), "12345"));
    QVERIFY(QDir().mkpath(server.home() + QStringLiteral("/folder")));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    QCOMPARE(client.ListOptions(), QStringLiteral("LIST"));
    QStringList names;
    for (const DirItem &item : client.DirItems()) {
        // Types appear as numbers: a folder as 0 and a file as 1, as the expected list shows.
        names << item.name + QLatin1Char(' ') + QString::number(item.type);
        if (item.type == DirItem::File)
            QCOMPARE(item.size, qint64(5));
    }
    // The server's order of entries is not fixed, so the names are sorted before the comparison.
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("folder 0"), QStringLiteral("one file.txt 1")}));
}

// With passive mode off, both the listing and a 64 KiB download go through data connections the
// server opens back to the client.
void TestFtpClient::activeMode()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    const QByteArray bytes = testBytes(64 * 1024, 7);
    QVERIFY(writeFile(server.home() + QStringLiteral("/active.bin"), bytes));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    client.setPassive(false);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    QCOMPARE(client.DirItems().size(), 1);
    const QString local = m_local.filePath(QStringLiteral("active.bin"));
    QCOMPARE(run(log, [&] { client.GetFile(local, QStringLiteral("/active.bin")); }), 0);
    QCOMPARE(readFile(local), bytes);
}

void TestFtpClient::localDiskFull()
{
    // Writes to /dev/full always fail with "no space left on device", which is what the test
    // needs.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    Server server(Kind::Ftp);
    START_SERVER(server);
    QVERIFY(writeFile(server.home() + QStringLiteral("/f.bin"), testBytes(100 * 1024, 6)));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    QCOMPARE(
        run(log,
            [&] { client.GetFile(QStringLiteral("/dev/full"), QStringLiteral("/f.bin"), true); }),
        int(FtpError::DiskFull));
    // The error text names the local path that could not be written.
    QVERIFY(log.lastErrorText.contains(QStringLiteral("/dev/full")));
    // A local write error leaves the server connection up.
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));
}

void TestFtpClient::downloadTarget_data()
{
    // existing: a local file is there before the download; fails: the remote file is missing.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("fails");
    QTest::newRow("new file") << false << false;
    QTest::newRow("replaces a file") << true << false;
    QTest::newRow("failed, new file") << false << true;
    QTest::newRow("failed, over a file") << true << true;
}

// The local file appears (or is replaced) only when the download completed; nothing else is
// left in its folder.
void TestFtpClient::downloadTarget()
{
    QFETCH(bool, existing);
    QFETCH(bool, fails);
    Server server(Kind::Ftp);
    START_SERVER(server);
    const QByteArray bytes = testBytes(300 * 1024, 8);
    QVERIFY(writeFile(server.home() + QStringLiteral("/remote.bin"), bytes));
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("local.bin"));
    if (existing)
        QVERIFY(writeFile(local, "old contents"));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const QString remote = fails ? QStringLiteral("/missing.bin") : QStringLiteral("/remote.bin");
    QCOMPARE(run(log, [&] { client.GetFile(local, remote); }) != 0, fails);
    // Something stays in the folder unless a failed download had no file there to begin with; the
    // "failed, new file" row must leave the folder empty.
    const bool kept = !fails || existing;
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             kept ? QStringList{QStringLiteral("local.bin")} : QStringList());
    if (kept)
        QCOMPARE(readFile(local), fails ? QByteArray("old contents") : bytes);
}

// The kind column here is a string, "link" or "fifo", not the Kind protocol enum.
void TestFtpClient::specialTarget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("link to a file outside") << "link" << false;
    QTest::newRow("link, confirmed") << "link" << true;
    QTest::newRow("fifo") << "fifo" << false;
    QTest::newRow("fifo nobody reads, confirmed") << "fifo" << true;
}

// Another user planted data.bin in a shared folder: a link to the victim's file, or a pipe.
// The download refuses it with its own error (the caller may ask the user); confirmed, a link
// is written through and a pipe nobody reads fails at once instead of hanging the worker.
void TestFtpClient::specialTarget()
{
    QFETCH(QString, kind);
    QFETCH(bool, confirmed);
    Server server(Kind::Ftp);
    START_SERVER(server);
    const QByteArray bytes = testBytes(200 * 1024, 3);
    QVERIFY(writeFile(server.home() + QStringLiteral("/data.bin"), bytes));
    QTemporaryDir shared;
    QTemporaryDir victim;
    const QString profile = victim.filePath(QStringLiteral(".profile"));
    QVERIFY(writeFile(profile, "export PATH=/usr/bin\n"));
    const QString local = shared.filePath(QStringLiteral("data.bin"));
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(profile, local));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(local).constData(), 0666), 0);

    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const int code =
        run(log, [&] { client.GetFile(local, QStringLiteral("/data.bin"), confirmed); });
    if (!confirmed) {
        // Unconfirmed, either special target ends with LocalTargetSpecial, and the text names the
        // path so the caller can ask the user.
        QCOMPARE(code, int(FtpError::LocalTargetSpecial));
        QVERIFY(log.lastErrorText.contains(local));
    } else {
        // Confirmed, the link is written through (code 0), while the pipe with no reader fails
        // with LocalFileError instead of waiting.
        QCOMPARE(code, kind == QLatin1String("link") ? 0 : int(FtpError::LocalFileError));
    }
    // The link's target changes only in the confirmed link row; every other row leaves it with its
    // old contents.
    QCOMPARE(readFile(profile), confirmed && kind == QLatin1String("link")
                                    ? bytes
                                    : QByteArray("export PATH=/usr/bin\n"));
    const QFileInfo target(local);
    // The link must still be a link, and the pipe must not have been replaced by a regular file.
    QVERIFY(kind == QLatin1String("link") ? target.isSymLink() : !target.isFile());
    // QDir::System makes the pipe show up in the list, so a stray temporary file beside data.bin
    // would fail the comparison.
    QCOMPARE(QDir(shared.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("data.bin")});
    // Nothing new may appear in the folder the link points into.
    QCOMPARE(QDir(victim.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".profile")});
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));
}

// A folder download meets a link planted where one of its folders goes: nothing is written
// where the link points, and the other items still arrive.
void TestFtpClient::folderThroughPlantedLink()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    QVERIFY(QDir().mkpath(server.home() + QStringLiteral("/site/sub")));
    QVERIFY(writeFile(server.home() + QStringLiteral("/site/sub/.profile"), "from the server"));
    QVERIFY(writeFile(server.home() + QStringLiteral("/site/index.html"), "<html>"));
    QTemporaryDir shared;
    QTemporaryDir victim;
    QVERIFY(QDir().mkpath(shared.filePath(QStringLiteral("site"))));
    // The local site/sub is a link to the other folder, placed where the download would create its
    // sub-folder.
    QVERIFY(QFile::link(victim.path(), shared.filePath(QStringLiteral("site/sub"))));

    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    QCOMPARE(run(log,
                 [&] {
                     client.GetFolder(shared.filePath(QStringLiteral("site")),
                                      QStringLiteral("/site"));
                 }),
             int(FtpError::ItemsFailed));
    // The .profile from the server must not have been written through the link.
    QVERIFY(QDir(victim.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(readFile(shared.filePath(QStringLiteral("site/index.html"))), QByteArray("<html>"));
}

void TestFtpClient::closedPort()
{
    // Listening and then closing yields a local port on which nothing listens, so Connect is
    // refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    FtpClient client;
    EventLog log(client);
    client.setHostName(QStringLiteral("127.0.0.1"));
    client.setServerPort(port);
    client.setUserName(QStringLiteral("nobody"));
    client.setLoginPassword(QStringLiteral("secret-password"));
    QCOMPARE(run(log, [&] { client.Connect(); }), int(FtpError::ConnectionRefused));
    // The error text names the port that refused.
    QVERIFY(log.lastErrorText.contains(QString::number(port)));
    // The failed Connect still sends its "connected" event with the error code, followed by
    // "disconnected".
    QTRY_COMPARE_WITH_TIMEOUT(
        log.events,
        QStringList({QStringLiteral("connected %1").arg(FtpError::ConnectionRefused),
                     QStringLiteral("disconnected")}),
        10000);
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateDisconnected));
}

// A name libcurl refuses to send never reached the server, and a proxy's refusal is the
// proxy's: the texts say so.
void TestFtpClient::errorsNameTheCause()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const QString local = m_local.filePath(QStringLiteral("ctl.txt"));
    // A control byte in the name makes the request fail locally with InvalidArgument, and the
    // connection stays.
    QCOMPARE(run(log, [&] { client.GetFile(local, QStringLiteral("/a\x01b.txt")); }),
             int(FtpError::InvalidArgument));
    QVERIFY2(log.lastErrorText.contains(QLatin1String("cannot be sent to the server")),
             qPrintable(log.lastErrorText));
    QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));

    // A SOCKS5 proxy that takes the request and refuses to reach the server.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    // A minimal proxy that accepts one client and answers the greeting and then the connect
    // request with the replies noted beside them.
    connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy] {
        QTcpSocket *socket = proxy.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray request = socket->readAll();
            if (request.size() >= 2 && request.at(1) == 1) // CONNECT: "connection refused"
                socket->write(QByteArray::fromHex("05050001000000000000"));
            else // greeting: no authentication
                socket->write(QByteArray::fromHex("0500"));
        });
    });
    FtpClient proxied;
    EventLog proxiedLog(proxied);
    server.configure(proxied);
    proxied.setProxyKind(102);
    proxied.setProxyHostName(QStringLiteral("127.0.0.1"));
    proxied.setProxyPortNumber(proxy.serverPort());
    // The proxy's refusal maps to ProxyError, and the text names both the proxy and the server it
    // could not reach.
    QCOMPARE(run(proxiedLog, [&] { proxied.Connect(); }), int(FtpError::ProxyError));
    // The proxy appears in the texts as host:port.
    const QString proxyName = QStringLiteral("127.0.0.1:%1").arg(proxy.serverPort());
    QVERIFY2(proxiedLog.lastErrorText.startsWith(
                 QStringLiteral("The proxy server %1 refused to connect to 127.0.0.1 on port %2")
                     .arg(proxyName)
                     .arg(server.ftp()->port())),
             qPrintable(proxiedLog.lastErrorText));

    // Nothing listens where the proxy should be.
    proxy.close();
    // With nothing listening at the proxy's address, the code is still ProxyError, but the text
    // says the proxy itself could not be reached.
    QCOMPARE(run(proxiedLog, [&] { proxied.Connect(); }), int(FtpError::ProxyError));
    QVERIFY2(proxiedLog.lastErrorText.startsWith(
                 QStringLiteral("Could not connect to the proxy server %1").arg(proxyName)),
             qPrintable(proxiedLog.lastErrorText));
}

void TestFtpClient::latin1Names_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// A server that names its entries in Latin-1: every operation addresses them by those bytes.
void TestFtpClient::latin1Names()
{
    QFETCH(Kind, kind);
    Server server(kind);
    START_SERVER(server);
    // Working in bytes keeps the Latin-1 names exactly as they lie on disk, without Qt re-encoding
    // them as UTF-8.
    const QByteArray home = QFile::encodeName(server.home());
    const QByteArray folder = home + "/r\xe9p";
    // Raw POSIX calls create the folder and file under the exact Latin-1 bytes given.
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const QByteArray content("caf\xe9\n");
    {
        const int fd = ::open((folder + "/f\xe9.txt").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    server.giveHomeToAccount();
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    const QString root = client.RemotePath();

    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    const auto listed = std::find_if(client.DirItems().begin(), client.DirItems().end(),
                                     [](const DirItem &item) { return item.rawName == "r\xe9p"; });
    QVERIFY(listed != client.DirItems().end());
    QCOMPARE(listed->name, QStringLiteral("rép"));
    const QString dir =
        (root == u'/' ? root : root + u'/') + RemotePath::fromBytes(listed->rawName);
    auto remote = [&](const char *name) { return dir + u'/' + RemotePath::fromBytes(name); };

    client.setRemotePath(dir);
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    QCOMPARE(client.RemotePath(), dir);
    QCOMPARE(client.DirItems().size() - (kind == Kind::Ftp ? 0 : 2), 1); // SFTP lists . and ..
    QVERIFY(std::any_of(client.DirItems().begin(), client.DirItems().end(),
                        [](const DirItem &item) { return item.rawName == "f\xe9.txt"; }));

    const QString copy = m_local.filePath(QStringLiteral("copy ") + QTest::currentDataTag());
    QCOMPARE(run(log, [&] { client.GetFile(copy, remote("f\xe9.txt")); }), 0);
    QCOMPARE(readFile(copy), content);

    QCOMPARE(run(log, [&] { client.SetPermissions(remote("f\xe9.txt"), 0600); }), 0);
    QCOMPARE(diskMode(folder + "/f\xe9.txt"), 0600);

    // As in operations, the new name comes first: the file ends up under the g name and the f name
    // is gone.
    QCOMPARE(run(log, [&] { client.Rename(remote("g\xe9.txt"), remote("f\xe9.txt")); }), 0);
    QVERIFY(!diskExists(folder + "/f\xe9.txt"));
    QCOMPARE(diskBytes(folder + "/g\xe9.txt"), content);

    // A save goes up under the same bytes, and a name typed in UTF-8 stays UTF-8.
    QCOMPARE(run(log, [&] { client.PutFile(copy, remote("g\xe9.txt")); }), 0);
    QCOMPARE(diskBytes(folder + "/g\xe9.txt"), content);
    // A name typed as text goes out in UTF-8, so the server's disk holds the two UTF-8 bytes for
    // é.
    QCOMPARE(run(log, [&] { client.PutFile(copy, dir + QStringLiteral("/né.txt")); }), 0);
    QCOMPARE(diskBytes(folder + "/n\xc3\xa9.txt"), content);

    // The whole folder comes down under the server's bytes.
    const QString tree = m_local.filePath(QStringLiteral("tree ") + QTest::currentDataTag());
    QCOMPARE(run(log, [&] { client.GetFolder(tree, dir); }), 0);
    // The local copy of the Latin-1 file bears the server's bytes as its name.
    const QByteArray treeLatin1 = QFile::encodeName(tree) + "/g\xe9.txt";
    QCOMPARE(diskBytes(treeLatin1), content);
    ::unlink(treeLatin1.constData());
    QCOMPARE(readFile(tree + QStringLiteral("/né.txt")), content);

    QCOMPARE(run(log, [&] { client.RemoveFile(remote("g\xe9.txt")); }), 0);
    QVERIFY(!diskExists(folder + "/g\xe9.txt"));
    // DeleteFolder empties the folder and RemoveDir then removes it, as in treeOperations.
    QCOMPARE(run(log, [&] { client.DeleteFolder(dir); }), 0);
    QCOMPARE(run(log, [&] { client.RemoveDir(dir); }), 0);
    QVERIFY(!diskExists(folder));
}

// A listing reply or a name past its limit ends the listing with a clear error; the connection
// stays usable.
void TestFtpClient::listingLimits()
{
    Server server(Kind::Ftp);
    START_SERVER(server);
    // 200 files plus the folder sub make 201 entries in the root.
    for (int i = 0; i < 200; ++i)
        QVERIFY(writeFile(server.home() + QStringLiteral("/file %1.txt").arg(i), "x"));
    // This 22-byte name sits just past a name limit of 21 and right at a limit of 22.
    QVERIFY(writeFile(server.home() + QStringLiteral("/sub/") + QString(22, u'n'), "x"));
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);

    // The destructor puts the process-wide limits back even when a failed QCOMPARE returns early,
    // so no later test inherits the lowered values.
    struct Restore
    {
        ~Restore()
        {
            // 256 MiB for a listing reply and 64 KiB for a name, written as shifts.
            ListingLimits::maxReplyBytes = qint64(256) << 20;
            ListingLimits::maxNameBytes = qsizetype(64) << 10;
        }
    } restore;
    // 4096 bytes cannot hold the listing of 201 entries, so the listing stops with ServerError.
    ListingLimits::maxReplyBytes = 4096;
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), int(FtpError::ServerError));
    QCOMPARE(log.lastErrorText,
             QStringLiteral("The listing of / is larger than 4096 bytes; it was not read to the "
                            "end."));
    // A refused listing leaves no partial items behind.
    QVERIFY(client.DirItems().isEmpty());

    ListingLimits::maxReplyBytes = qint64(256) << 20;
    // 21 bytes is one short of the 22-byte name, so the listing is refused.
    ListingLimits::maxNameBytes = 21;
    client.setRemotePath(QStringLiteral("/sub"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), int(FtpError::ServerError));
    QCOMPARE(log.lastErrorText, QStringLiteral("The listing of /sub holds a name longer than 21 "
                                               "bytes; the listing was refused."));
    QVERIFY(client.DirItems().isEmpty());

    // At 22 the same name passes, so a name exactly at the limit is allowed.
    ListingLimits::maxNameBytes = 22;
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    QCOMPARE(client.DirItems().size(), 1);
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    // With the limits back at their defaults, the full root lists its 201 entries.
    QCOMPARE(client.DirItems().size(), 201);
}

void TestFtpClient::listingEntryLimit_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("mlsd");
    QTest::newRow("ftp, MLSD") << Kind::Ftp << true;
    QTest::newRow("ftp, LIST") << Kind::Ftp << false;
    QTest::newRow("sftp") << Kind::SftpKey << true;
}

// Short entries pass the byte limit long before they stop costing memory: a listing also ends
// at a number of entries, with the same kind of message.
void TestFtpClient::listingEntryLimit()
{
    QFETCH(Kind, kind);
    QFETCH(bool, mlsd);
    FtpTestServer::Options options;
    options.mlsd = mlsd;
    Server server(kind, options);
    START_SERVER(server);
    // 200 one-byte files in the folder many, so the entry limit trips long before the byte limit.
    for (int i = 0; i < 200; ++i)
        QVERIFY(writeFile(server.home() + QStringLiteral("/many/%1").arg(i), "x"));
    server.giveHomeToAccount();
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    // The path is joined without a double slash, as in the other tests, because FTP's root is "/"
    // and SFTP's is the home path.
    const QString many = client.RemotePath() == QLatin1String("/")
                             ? QStringLiteral("/many")
                             : client.RemotePath() + QStringLiteral("/many");

    struct Restore
    {
        // Resets the entry limit to 5,000,000 on every way out of the test.
        ~Restore() { ListingLimits::maxEntries = 5'000'000; }
    } restore;
    // 150 entries is fewer than the 200 files, so the listing ends with ServerError and the
    // message names that limit.
    ListingLimits::maxEntries = 150;
    client.setRemotePath(many);
    QCOMPARE(run(log, [&] { client.ListDir(); }), int(FtpError::ServerError));
    QCOMPARE(log.lastErrorText,
             QStringLiteral("The listing of %1 holds more than 150 entries; it was not read to "
                            "the end.")
                 .arg(many));
    QVERIFY(client.DirItems().isEmpty());

    // 210 leaves room for the 200 files plus the "." and ".." that SFTP lists.
    ListingLimits::maxEntries = 210;
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    // At least 200, because SFTP also lists "." and "..".
    QVERIFY(client.DirItems().size() >= 200);
}

// Runs the tests under a QCoreApplication with no GUI, which the event loop of the client and the
// servers needs.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
