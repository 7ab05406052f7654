// Safe saving against real servers: a replaced file keeps its permissions and never shows a
// part, a server killed mid-upload leaves the old bytes, file facts for the conflict check,
// exclusive creation for lock files.
#include "ftptestkit.h"

#include <QStandardPaths>

#include <sys/stat.h>

using namespace FtpTestKit;

Q_DECLARE_METATYPE(FtpTestKit::Kind)
Q_DECLARE_METATYPE(RenameFaults)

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
    void renameRefused_data();
    void renameRefused();
    void modeFromListing_data();
    void modeFromListing();
    void asciiUpload_data();
    void asciiUpload();
    void folderUpload_data();
    void folderUpload();
    void localFileCutShort_data();
    void localFileCutShort();
    void serverKilledMidSave_data();
    void serverKilledMidSave();
    void fileInfo_data();
    void fileInfo();
    void exclusiveCreate_data();
    void exclusiveCreate();
    void folderWithoutNewFiles();
    void saveOverLink_data();
    void saveOverLink();

private:
    // A server with "site/page.php" holding `old` at `mode`, and a connected client.
    struct Fixture
    {
        explicit Fixture(Kind kind, FtpTestServer::Options options = {})
            : server(kind, options)
            , log(client)
        {}
        Fixture(Kind kind, const RenameFaults &faults)
            : server(kind, faults)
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

void TestSafeUpload::renameRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<RenameFaults>("faults");
    QTest::addColumn<bool>("replaced"); // else the server keeps the old file
    const auto faults = [](bool all, bool overFiles, int number, int textBytes = 0) {
        RenameFaults refused;
        refused.refuseAll = all;
        refused.refuseOverFiles = overFiles;
        refused.refuseNumber = number;
        refused.refusalTextBytes = textBytes;
        return refused;
    };
    // No rename over a file: the old one goes aside, the new one into place.
    QTest::newRow("ftp, no rename over a file") << Kind::Ftp << faults(false, true, 0) << true;
    QTest::newRow("sftp without posix-rename") << Kind::SftpKey << faults(false, false, 0) << true;
    // The rename into place is refused once the old file is aside: it comes back. (FTP tries
    // the rename over the file first, SFTP version 3 knows it is no use.)
    QTest::newRow("ftp, rename into place refused") << Kind::Ftp << faults(false, true, 3) << false;
    QTest::newRow("sftp, rename into place refused")
        << Kind::SftpKey << faults(false, false, 2) << false;
    QTest::newRow("ftp, every rename refused") << Kind::Ftp << faults(true, false, 0) << false;
    // ... at length: the message keeps a few kilobytes of the server's words.
    QTest::newRow("sftp, every rename refused, a megabyte of words")
        << Kind::SftpKey << faults(true, false, 0, 1 << 20) << false;
}

// However a server refuses renames, it ends with the old file or the new one under the name,
// with its mode, and no temporary file beside it; the message says which.
void TestSafeUpload::renameRefused()
{
    QFETCH(Kind, kind);
    QFETCH(RenameFaults, faults);
    QFETCH(bool, replaced);
    Fixture f(kind, faults);
    START_SERVER(f.server);
    const QByteArray old = "old bytes\n";
    QVERIFY(prepare(f, old, 0640));
    const QString page = f.remote(QStringLiteral("site/page.php"));
    const QString disk = f.disk(QStringLiteral("site/page.php"));
    const QString local = m_local.filePath(QStringLiteral("renamed-") + QTest::currentDataTag());
    // A second save of the same session replaces the same way.
    for (const QByteArray &bytes : {QByteArray("new bytes\n"), QByteArray("newer bytes\n")}) {
        QVERIFY(writeFile(local, bytes));
        const int code = run(f.log, [&] { f.client.PutFile(local, page); });
        QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
        QCOMPARE(diskMode(disk), 0640);
        QCOMPARE(readFile(disk), replaced ? bytes : old);
        if (replaced) {
            QCOMPARE(code, 0);
            continue;
        }
        QVERIFY(code > 0);
        QVERIFY(f.log.lastErrorText.size() < 16 * 1024);
        QVERIFY2(f.log.lastErrorText.contains(
                     QLatin1String("The server still holds the old file under that name; the "
                                   "uploaded copy was removed.")),
                 qPrintable(f.log.lastErrorText));
        break;
    }
}

void TestSafeUpload::modeFromListing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("listed"); // the client's last listing is of the file's folder
    QTest::addColumn<bool>("siteChmod");
    QTest::newRow("ftp, folder listed") << Kind::Ftp << true << true;
    QTest::newRow("ftps, folder not listed") << Kind::Ftps << false << true;
    QTest::newRow("ftp, SITE CHMOD refused") << Kind::Ftp << true << false;
}

// A server without MLST (vsftpd): the mode comes from a listing, and when it cannot be set the
// note says so.
void TestSafeUpload::modeFromListing()
{
    QFETCH(Kind, kind);
    QFETCH(bool, listed);
    QFETCH(bool, siteChmod);
    FtpTestServer::Options options;
    options.mlsd = false;
    options.siteChmod = siteChmod;
    Fixture f(kind, options);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "old", 0640));
    if (listed) {
        f.client.setRemotePath(f.remote(QStringLiteral("site")));
        QCOMPARE(run(f.log, [&] { f.client.ListDir(); }), 0);
    }
    const QString local = m_local.filePath(QStringLiteral("mode-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, "new"));
    QCOMPARE(
        run(f.log, [&] { f.client.PutFile(local, f.remote(QStringLiteral("site/page.php"))); }), 0);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), QByteArray("new"));
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
    if (siteChmod) {
        QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0640);
        QCOMPARE(f.client.UploadNote(), QString());
    } else {
        QVERIFY2(f.client.UploadNote().startsWith(
                     QStringLiteral("The permissions of %1 could not be kept: ")
                         .arg(f.remote(QStringLiteral("site/page.php")))),
                 qPrintable(f.client.UploadNote()));
    }
}

void TestSafeUpload::asciiUpload_data()
{
    QTest::addColumn<bool>("asSent");
    QTest::newRow("server converts line breaks") << false;
    QTest::newRow("server stores CRLF") << true;
}

// ASCII sends CRLF line breaks: the server holds more bytes than the file has, or as many when
// it turns them back.
void TestSafeUpload::asciiUpload()
{
    QFETCH(bool, asSent);
    FtpTestServer::Options options;
    options.asciiAsSent = asSent;
    Fixture f(Kind::Ftp, options);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "old", 0644));
    f.client.setTransferType(FtpClient::Ascii);
    const QString local = m_local.filePath(QStringLiteral("ascii-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, "a\nb\r\nc\n"));
    QCOMPARE(
        run(f.log, [&] { f.client.PutFile(local, f.remote(QStringLiteral("site/page.php"))); }), 0);
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))),
             asSent ? QByteArray("a\r\nb\r\r\nc\r\n") : QByteArray("a\nb\r\nc\n"));
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
}

void TestSafeUpload::folderUpload_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// The files of a folder upload go through the safe upload too: a replaced file keeps its mode,
// and a server killed mid-file leaves the old bytes under the name, never a part of the new.
void TestSafeUpload::folderUpload()
{
    QFETCH(Kind, kind);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    Fixture f(kind, options);
    START_SERVER(f.server);
    QVERIFY(prepare(f, "old", 0640));
    QVERIFY(f.client.SafeUpload());
    const QString folder = m_local.filePath(QStringLiteral("tree-") + QTest::currentDataTag());
    QVERIFY(writeFile(folder + QStringLiteral("/page.php"), "new"));
    QVERIFY(writeFile(folder + QStringLiteral("/sub/added.txt"), "added"));
    QCOMPARE(run(f.log, [&] { f.client.PutFolder(folder, f.remote(QStringLiteral("site"))); }), 0);
    QCOMPARE(tree(f.disk(QStringLiteral("site"))), tree(folder));
    QCOMPARE(diskMode(f.disk(QStringLiteral("site/page.php"))), 0640);

    // SFTP has no throttle: a large file and the first progress event give the moment.
    const QByteArray big = testBytes(kind == Kind::Ftp ? 4 * 1024 * 1024 : 64 * 1024 * 1024, 5);
    QVERIFY(writeFile(folder + QStringLiteral("/page.php"), big));
    connect(
        &f.client, &FtpClient::OnProgress, &f.client, [&] { f.server.kill(); },
        Qt::SingleShotConnection);
    f.client.PutFolder(folder, f.remote(QStringLiteral("site")));
    QVERIFY(f.log.waitForFinals(f.log.finals() + 1));
    if (f.log.lastErrorCode == 0)
        QSKIP("the upload finished before the server was gone");
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), QByteArray("new"));
}

void TestSafeUpload::localFileCutShort_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// A local file cut short while it goes up is the local file's fault, said so; the server keeps
// its file and no temporary file stays behind.
void TestSafeUpload::localFileCutShort()
{
    QFETCH(Kind, kind);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 1024 * 1024;
    Fixture f(kind, options);
    START_SERVER(f.server);
    const QByteArray old = "old bytes\n";
    QVERIFY(prepare(f, old, 0644));
    // Beyond what the socket buffers take before the first progress event.
    const QByteArray bytes = testBytes(kind == Kind::Ftp ? 16 * 1024 * 1024 : 64 * 1024 * 1024, 3);
    const QString local = m_local.filePath(QStringLiteral("shrinking-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, bytes));
    connect(
        &f.client, &FtpClient::OnProgress, &f.client, [&] { QFile::resize(local, 1000); },
        Qt::SingleShotConnection);
    const int code =
        run(f.log, [&] { f.client.PutFile(local, f.remote(QStringLiteral("site/page.php"))); });
    if (code == 0) { // all of it had gone up before the cut
        QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), bytes);
        return;
    }
    QCOMPARE(code, int(FtpError::LocalFileChanged));
    QVERIFY2(f.log.lastErrorText.startsWith(
                 QStringLiteral("The local file %1 changed size while it was uploaded").arg(local)),
             qPrintable(f.log.lastErrorText));
    QCOMPARE(readFile(f.disk(QStringLiteral("site/page.php"))), old);
    QCOMPARE(entries(f.disk(QStringLiteral("site"))), QStringList{QStringLiteral("page.php")});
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

    // A link planted at the lock's name, pointing nowhere yet: the lock is never written
    // through it to the place it names.
    QVERIFY(QDir().mkpath(f.disk(QStringLiteral("elsewhere"))));
    f.server.giveHomeToAccount();
    const QString planted = f.disk(QStringLiteral("elsewhere/planted.txt"));
    QVERIFY(QFile::link(planted, f.disk(QStringLiteral("site/other.php.lck"))));
    run(f.log,
        [&] { f.client.PutFileExclusive(lock, f.remote(QStringLiteral("site/other.php.lck"))); });
    QVERIFY(!QFileInfo::exists(planted));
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

void TestSafeUpload::saveOverLink_data()
{
    addKinds();
}

// A file that is a link to another file is written through the link, and the note says so;
// the link stays a link. This FTP server's MLST follows links, so only a LIST tells.
void TestSafeUpload::saveOverLink()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_SERVER(f.server);
    QVERIFY(writeFile(f.disk(QStringLiteral("site/real.php")), "old"));
    QVERIFY(QFile::link(QStringLiteral("real.php"), f.disk(QStringLiteral("site/page.php"))));
    f.server.giveHomeToAccount();
    f.server.configure(f.client);
    QCOMPARE(run(f.log, [&] { f.client.Connect(); }), 0);
    f.root = f.client.RemotePath();
    const QString local = m_local.filePath(QStringLiteral("through-") + QTest::currentDataTag());
    QVERIFY(writeFile(local, "new"));
    const QString page = f.remote(QStringLiteral("site/page.php"));
    QCOMPARE(run(f.log, [&] { f.client.PutFile(local, page); }), 0);
    QVERIFY(QFileInfo(f.disk(QStringLiteral("site/page.php"))).isSymLink());
    QCOMPARE(readFile(f.disk(QStringLiteral("site/real.php"))), QByteArray("new"));
    QCOMPARE(f.client.UploadNote(),
             page + " is a link; it was written directly, not through a temporary file.");
}

QTEST_GUILESS_MAIN(TestSafeUpload)
#include "tst_safeupload.moc"
