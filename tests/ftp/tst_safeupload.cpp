// Safe saving against real servers: a replaced file keeps its permissions and never shows a
// part, a server killed mid-upload leaves the old bytes, file facts for the conflict check,
// exclusive creation for lock files.
#include "ftptestkit.h"

#include <QStandardPaths>

#include <sys/stat.h>

using namespace FtpTestKit;

Q_DECLARE_METATYPE(FtpTestKit::Kind)

namespace {

int diskMode(const QString &path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestSafeUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void replacesKeepingMode_data();
    void replacesKeepingMode();
    void serverKilledMidSave_data();
    void serverKilledMidSave();
    void fileInfo_data();
    void fileInfo();
    void exclusiveCreate_data();
    void exclusiveCreate();
    void folderWithoutNewFiles();

private:
    // A server with "site/page.php" holding `old` at `mode`, and a connected client.
    struct Fixture
    {
        explicit Fixture(Kind kind, FtpTestServer::Options options = {})
            : server(kind, options)
            , log(client)
        {}
        QString remote(const QString &relative) const
        {
            return root == QLatin1String("/") ? root + relative
                                              : root + QLatin1Char('/') + relative;
        }
        QString disk(const QString &relative) const
        {
            return server.home() + QLatin1Char('/') + relative;
        }
        Server server;
        FtpClient client;
        EventLog log;
        QString root;
    };
    bool prepare(Fixture &f, const QByteArray &old, int mode);

    QTemporaryDir m_local;
};

void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("ftps") << Kind::Ftps;
    QTest::newRow("sftp") << Kind::SftpKey;
}

bool TestSafeUpload::prepare(Fixture &f, const QByteArray &old, int mode)
{
    if (!writeFile(f.disk(QStringLiteral("site/page.php")), old))
        return false;
    f.server.giveHomeToAccount();
    ::chmod(QFile::encodeName(f.disk(QStringLiteral("site/page.php"))).constData(), mode_t(mode));
    f.server.configure(f.client);
    if (run(f.log, [&] { f.client.Connect(); }) != 0)
        return false;
    f.root = f.client.RemotePath();
    return true;
}

void TestSafeUpload::replacesKeepingMode_data()
{
    addKinds();
}

void TestSafeUpload::replacesKeepingMode()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "old bytes\n", 0640));
    QVERIFY(f.client.SafeUpload());

    const QByteArray bytes = testBytes(300 * 1024, 7);
    const QString local = m_local.filePath(QStringLiteral("new-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, bytes));
    QCOMPARE(
        run(f.log, [&] { f.client.PutFile(local, f.remote(QStringLiteral("site/page.php"))); }), 0);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), bytes);
    QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0640);
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
    QCOMPARE(f.client.UploadNote(), QString());

    // As Save runs it, the conflict check's facts of the file stand in for asking again; facts
    // of another path, or older than the last command, never do.
    const QString page = f.remote(QStringLiteral("site/page.php"));
    const QByteArray diskPage = QFile::encodeName(f.disk(QStringLiteral("site/page.php")));
    const auto stat = [&](const QString &path) {
        return run(f.log, [&] { f.client.GetFileInfo(path); }) == 0;
    };
    const auto save = [&] { return run(f.log, [&] { f.client.PutFile(local, page); }) == 0; };
    QVERIFY(::chmod(diskPage.constData(), 0604) == 0);
    QVERIFY(stat(page) && save());
    QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0604);
    QVERIFY(stat(page));
    QVERIFY(::chmod(diskPage.constData(), 0600) == 0);
    QVERIFY(stat(f.remote(QStringLiteral("site"))) && save());
    QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0600);
    QVERIFY(stat(page));
    QVERIFY(::chmod(diskPage.constData(), 0640) == 0);
    QCOMPARE(run(f.log, [&] { f.client.ListDir(); }), 0);
    QVERIFY(save());
    QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0640);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), bytes);
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});

    // A new file is created as usual; an empty file is a file too.
    const QString empty = m_local.filePath(QStringLiteral("empty"));
    QVERIFY(writeFile(empty, QByteArray()));
    QCOMPARE(run(f.log, [&] { f.client.PutFile(empty, f.remote(QStringLiteral("site/new.txt"))); }),
             0);
    QVERIFY(QFileInfo(f.disk(QStringLiteral("site/new.txt"))).isFile());
    QCOMPARE(QFileInfo(f.disk(QStringLiteral("site/new.txt"))).size(), 0);
    QCOMPARE(entries(f.disk(QStringLiteral("site"))).size(), 2);
}

void TestSafeUpload::serverKilledMidSave_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

void TestSafeUpload::serverKilledMidSave()
{
    QFETCH(Kind, kind);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    Fixture f(kind, options);
    START_SERVER(f.server);
    const QByteArray old = "<?php echo 'old'; ?>\n";
    QVERIFY(prepare(f, old, 0644));
    // SFTP has no throttle: a large file and the first progress event give the moment.
    const QByteArray bytes = testBytes(kind == Kind::Ftp ? 4 * 1024 * 1024 : 64 * 1024 * 1024, 9);
    const QString local = m_local.filePath(QStringLiteral("big-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, bytes));

    connect(
        &f.client, &FtpClient::OnProgress, &f.client, [&] { f.server.kill(); },
        Qt::SingleShotConnection);
    f.client.PutFile(local, f.remote(QStringLiteral("site/page.php")));
    QVERIFY(f.log.waitForFinals(2));
    if (f.log.lastErrorCode == 0)
        QSKIP("the upload finished before the server was gone");
    QVERIFY(!f.log.lastErrorText.isEmpty());
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), old);

    // Back on the same port: the next login removes the broken temporary file, and a new
    // save goes through.
    QString error;
    QVERIFY2(f.server.ftp() ? f.server.ftp()->start(&error) : f.server.sftp()->start(&error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(f.client.ConnectionState(), int(FtpClient::StateDisconnected), 10000);
    QCOMPARE(run(f.log, [&] { f.client.Connect(); }), 0);
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
    const QString small = m_local.filePath(QStringLiteral("small"));
    QVERIFY(writeFile(small, "new\n"));
    QCOMPARE(
        run(f.log, [&] { f.client.PutFile(small, f.remote(QStringLiteral("site/page.php"))); }), 0);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), QByteArray("new\n"));
}

void TestSafeUpload::fileInfo_data()
{
    addKinds();
}

void TestSafeUpload::fileInfo()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "0123456789", 0644));
    const QDateTime stamp = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QFile file(f.disk(QStringLiteral("site/page.php")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    QCOMPARE(run(f.log, [&] { f.client.GetFileInfo(f.remote(QStringLiteral("site/page.php"))); }),
             0);
    RemoteFileInfo info = f.client.FileInfo();
    QVERIFY(info.exists);
    QCOMPARE(info.size, 10);
    QCOMPARE(info.modified, stamp);

    QCOMPARE(run(f.log, [&] { f.client.GetFileInfo(f.remote(QStringLiteral("site/none.php"))); }),
             0);
    QVERIFY(!f.client.FileInfo().exists);
    QCOMPARE(f.client.ConnectionState(), int(FtpClient::StateConnected));
}

void TestSafeUpload::exclusiveCreate_data()
{
    addKinds();
}

void TestSafeUpload::exclusiveCreate()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "theirs", 0644));
    const QString lock = m_local.filePath(QStringLiteral("lock"));
    QVERIFY(writeFile(lock, "ours"));

    QCOMPARE(
        run(f.log,
            [&] { f.client.PutFileExclusive(lock, f.remote(QStringLiteral("site/page.php"))); }),
        int(FtpError::AlreadyExists));
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), QByteArray("theirs"));
    QCOMPARE(run(f.log,
                 [&] {
                     f.client.PutFileExclusive(lock, f.remote(QStringLiteral("site/page.php.lck")));
                 }),
             0);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php.lck"))), QByteArray("ours"));
    QCOMPARE(entries(f.disk(QStringLiteral("site"))).size(), 2);
}

// A folder that takes no new files but holds a writable file: the save still reaches the file,
// directly, and says that it was not safe. Needs an account that file modes bind (SFTP).
void TestSafeUpload::folderWithoutNewFiles()
{
    Fixture f(Kind::SftpKey);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "old", 0666));
    if (::geteuid() == 0 && !f.server.sftp()->passwordLoginAvailable())
        QSKIP("root ignores file modes");
    QVERIFY(::chmod(QFile::encodeName(f.disk(QStringLiteral("site"))).constData(), 0555) == 0);
    const QString local = m_local.filePath(QStringLiteral("direct"));
    QVERIFY(writeFile(local, "new"));
    QCOMPARE(
        run(f.log, [&] { f.client.PutFile(local, f.remote(QStringLiteral("site/page.php"))); }), 0);
    ::chmod(QFile::encodeName(f.disk(QStringLiteral("site"))).constData(), 0755);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), QByteArray("new"));
    QVERIFY(f.client.UploadNote().contains(QLatin1String("not safe")));
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
}

QTEST_GUILESS_MAIN(TestSafeUpload)
#include "tst_safeupload.moc"
