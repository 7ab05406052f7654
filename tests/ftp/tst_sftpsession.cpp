// SftpSession against a real OpenSSH server, below the worker: request sizes from the server's
// limits (short READs completed, no WRITE above the limit), downloads spread over channels,
// posix-rename replacing a file while a reader watches, keep-alive, time-outs, and no socket
// left behind by a session.
#include "ftp/sftp/sftpsession.h"
#include "ftptestkit.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTcpServer>

#include <atomic>
#include <thread>

using namespace FtpTestKit;

namespace {

class SessionFixture
{
public:
    // The session is aborted once `abortAfter` progress events have come (0: never).
    explicit SessionFixture(int abortAfter = 0)
        : session(RemoteSession::Callbacks{[this] { return aborted; },
                                           [this, abortAfter](qint64, qint64) {
                                               ++progressEvents;
                                               aborted = aborted || progressEvents == abortAfter;
                                           },
                                           nullptr, nullptr, nullptr, nullptr})
    {}

    bool start(QString *error)
    {
        if (!server.start(error))
            return false;
        const QString knownHosts = state.filePath(QStringLiteral("known_hosts"));
        writeFile(knownHosts, server.knownHostsLine().toUtf8() + '\n');
        settings.hostName = server.host();
        settings.serverPort = server.port();
        settings.userName = server.user();
        settings.keyFile = server.privateKeyFile();
        settings.knownHostsFile = knownHosts;
        settings.protocol = 1;
        settings.timeoutSeconds = 20;
        session.setSettings(settings);
        return true;
    }
    QByteArray remote(const QString &name) const
    {
        return (server.home() + QLatin1Char('/') + name).toUtf8();
    }
    QString disk(const QString &name) const { return server.home() + QLatin1Char('/') + name; }

    bool aborted = false;
    int progressEvents = 0;
    SftpTestServer server;
    QTemporaryDir state;
    FtpSettings settings;
    SftpSession session;
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)
                   .size());
}

} // namespace

#define START_SESSION(f)                                                                           \
    do {                                                                                           \
        QString error;                                                                             \
        QVERIFY2((f).start(&error), qPrintable(error));                                            \
        QByteArray home;                                                                           \
        const FtpFailure login = (f).session.login(&home);                                         \
        QVERIFY2(login.ok(), qPrintable(login.text));                                              \
        QCOMPARE(QString::fromUtf8(home), (f).server.home());                                      \
    } while (false)

class TestSftpSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void transfers_data();
    void transfers();
    void writesStayWithinTheServerLimit();
    void abortMidTransfer_data();
    void abortMidTransfer();
    void posixRenameReplacesAtomically();
    void keepAliveAndLostServer();
    void silentServerTimesOut();
    void sessionsLeaveNoDescriptors();

private:
    QTemporaryDir m_local;
};

void TestSftpSession::transfers_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("readSize");
    QTest::newRow("empty") << 0 << 0u;
    QTest::newRow("one byte") << 1 << 0u;
    QTest::newRow("exactly one request") << 261120 << 0u;
    QTest::newRow("a few requests and a tail") << 3 * 261120 + 17 << 0u;
    // 256 KiB READs are above OpenSSH's limit: every one comes back short, and the rest of
    // each must be asked for again.
    QTest::newRow("short reads") << 1024 * 1024 + 17 << 262144u;
    QTest::newRow("short reads, tiny file") << 5 << 262144u;
    QTest::newRow("several channels") << 9 * 1024 * 1024 + 3 << 0u;
    QTest::newRow("several channels, short reads") << 9 * 1024 * 1024 + 3 << 262144u;
}

// Up and down again, byte for byte, through every request-size path.
void TestSftpSession::transfers()
{
    QFETCH(int, size);
    QFETCH(quint32, readSize);
    SessionFixture f;
    f.session.requestSizes(readSize, 0);
    START_SESSION(f);
    QCOMPARE(f.session.readSize(), readSize ? readSize : 261120u); // from limits@openssh.com
    const QByteArray bytes = testBytes(size, size % 251);
    const QString local = m_local.filePath(QStringLiteral("up-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, bytes));
    FtpFailure failure = f.session.upload(local, f.remote(QStringLiteral("file.bin")));
    QVERIFY2(failure.ok(), qPrintable(failure.text));
    QCOMPARE(readFile(f.disk(QStringLiteral("file.bin"))), bytes);

    const QString copy = m_local.filePath(QStringLiteral("down-") + QTest::currentDataTag());
    failure = f.session.download(f.remote(QStringLiteral("file.bin")), copy, false, -1);
    QVERIFY2(failure.ok(), qPrintable(failure.text));
    QCOMPARE(readFile(copy).size(), bytes.size());
    QVERIFY(readFile(copy) == bytes);
    QVERIFY(f.session.lastFileTime().isValid());
}

// Asking for 1 MiB WRITEs gets the server's own limit: OpenSSH closes the channel on a larger
// one, so the upload succeeding whole shows none was sent.
void TestSftpSession::writesStayWithinTheServerLimit()
{
    SessionFixture f;
    f.session.requestSizes(0, 1024 * 1024);
    START_SESSION(f);
    QCOMPARE(f.session.writeSize(), 261120u);
    const QByteArray bytes = testBytes(3 * 1024 * 1024 + 5, 9);
    const QString local = m_local.filePath(QStringLiteral("limit.bin"));
    QVERIFY(writeFile(local, bytes));
    const FtpFailure failure = f.session.upload(local, f.remote(QStringLiteral("limit.bin")));
    QVERIFY2(failure.ok(), qPrintable(failure.text));
    QVERIFY(readFile(f.disk(QStringLiteral("limit.bin"))) == bytes);
}

void TestSftpSession::abortMidTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("download") << false;
    QTest::newRow("upload") << true;
}

// An abort ends a transfer with many requests in flight; their late replies are dropped and
// the same session goes on working.
void TestSftpSession::abortMidTransfer()
{
    QFETCH(bool, upload);
    SessionFixture f(1);
    START_SESSION(f);
    const QByteArray bytes = testBytes(64 * 1024 * 1024, 6);
    const QString local = m_local.filePath(QStringLiteral("abort-") + QTest::currentDataTag());
    QVERIFY(upload ? writeFile(local, bytes)
                   : f.server.writeFile(QStringLiteral("big.bin"), bytes));
    const FtpFailure failure =
        upload ? f.session.upload(local, f.remote(QStringLiteral("big.bin")))
               : f.session.download(f.remote(QStringLiteral("big.bin")), local, false, -1);
    QCOMPARE(failure.code, int(FtpError::Aborted));
    QVERIFY(!failure.connectionLost);
    if (!upload)
        QCOMPARE(QDir(m_local.path())
                     .entryList({QStringLiteral("abort-download*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    f.aborted = false;
    DirItems items;
    QString method;
    const FtpFailure listed = f.session.list(f.server.home().toUtf8(), &items, &method);
    QVERIFY2(listed.ok(), qPrintable(listed.text));
    QVERIFY(std::any_of(items.cbegin(), items.cend(),
                        [](const DirItem &item) { return item.name == QLatin1String("big.bin"); }));
}

// Safe uploads replace the file in one step: a reader on the server's disk never finds it
// missing or holding anything but one whole version.
void TestSftpSession::posixRenameReplacesAtomically()
{
    SessionFixture f;
    START_SESSION(f);
    QVERIFY(f.session.offers("posix-rename@openssh.com"));
    const QByteArray one = testBytes(20000, 1);
    const QByteArray two = testBytes(30000, 2);
    const QString localOne = m_local.filePath(QStringLiteral("one"));
    const QString localTwo = m_local.filePath(QStringLiteral("two"));
    QVERIFY(writeFile(localOne, one) && writeFile(localTwo, two));
    const QString path = f.disk(QStringLiteral("target.html"));
    QVERIFY(f.server.writeFile(QStringLiteral("target.html"), one));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> misses{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ++misses;
                continue;
            }
            const QByteArray seen = file.readAll();
            if (seen != one && seen != two)
                ++torn;
            ++reads;
        }
    });
    FtpFailure failure;
    for (int i = 0; i < 150 && failure.ok(); ++i) {
        QString note;
        failure =
            f.session.safeUpload(i % 2 ? localOne : localTwo, f.remote("target.html"), {}, &note);
        QVERIFY(note.isEmpty());
    }
    stop = true;
    reader.join();
    QVERIFY2(failure.ok(), qPrintable(failure.text));
    QVERIFY(reads > 0);
    QCOMPARE(misses.load(), 0);
    QCOMPARE(torn.load(), 0);
    // No temporary file is left beside it.
    QCOMPARE(QDir(f.server.home()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("target.html")});
}

void TestSftpSession::keepAliveAndLostServer()
{
    SessionFixture f;
    START_SESSION(f);
    FtpFailure failure = f.session.keepAlive();
    QVERIFY2(failure.ok(), qPrintable(failure.text));
    f.server.kill();
    failure = f.session.keepAlive();
    QCOMPARE(failure.code, int(FtpError::ConnectionLost));
    QVERIFY(failure.connectionLost);
}

// A server that takes the connection and then says nothing: the login ends after the time-out
// the user set, and says so.
void TestSftpSession::silentServerTimesOut()
{
    QTcpServer silent; // listens, never accepts: the kernel completes the handshake alone
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SftpSession session(RemoteSession::Callbacks{[] { return false; }, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr});
    FtpSettings settings;
    settings.hostName = QStringLiteral("127.0.0.1");
    settings.serverPort = silent.serverPort();
    settings.userName = QStringLiteral("nobody");
    settings.loginPassword = QStringLiteral("secret");
    settings.protocol = 1;
    settings.timeoutSeconds = 2;
    settings.knownHostsFile = m_local.filePath(QStringLiteral("silent_known_hosts"));
    session.setSettings(settings);
    QByteArray home;
    const FtpFailure failure = session.login(&home);
    QCOMPARE(failure.code, int(FtpError::TimedOut));
    QCOMPARE(failure.text, QStringLiteral("The server 127.0.0.1 did not answer within 2 seconds."));
}

void TestSftpSession::sessionsLeaveNoDescriptors()
{
    SessionFixture f;
    START_SESSION(f);
    f.session.close();
    const int before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        QByteArray home;
        QVERIFY(f.session.login(&home).ok());
        const QString local = m_local.filePath(QStringLiteral("fd.bin"));
        QVERIFY(writeFile(local, testBytes(9 * 1024 * 1024, 4))); // opens extra channels
        QVERIFY(f.session.upload(local, f.remote(QStringLiteral("fd.bin"))).ok());
        QVERIFY(f.session.download(f.remote(QStringLiteral("fd.bin")), local, false, -1).ok());
        f.session.close();
    }
    QCOMPARE(openDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestSftpSession)
#include "tst_sftpsession.moc"
