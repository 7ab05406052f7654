// Smoke test of the real test servers: each kind lists, uploads and downloads through libcurl,
// verifies its peer, refuses what it must, and stops for real.

#include "testservers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>
#include <QVersionNumber>

#include <curl/curl.h>

#include <memory>

namespace {

// The order matters: Server::isSftp treats every kind from SftpKey onwards as SFTP, so new FTP
// kinds belong before SftpKey and new SFTP kinds after it.
enum class Kind { Ftp, FtpAnonymous, Ftps, SftpKey, SftpEncryptedKey, SftpPassword };
// What a client does differently from the well-behaved one, and must be refused for.
enum class Fault { None, NoCaFile, NoTls, WrongPassword, UnknownHostKey, WrongFingerprint };

// One easy handle with bounded waits; collects the body and the server's reply lines.
class Curl
{
public:
    // These options hold for the handle's whole life. The 20 s connect limit and the 120 s total
    // limit make a hung server fail a test instead of stalling it. Body and header data both go
    // through onWrite, each into its own buffer.
    Curl()
        : m_handle(curl_easy_init())
    {
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, 20L);
        curl_easy_setopt(m_handle, CURLOPT_TIMEOUT, 120L);
        // libcurl writes its message for a failed call into m_error, which lives as long as the
        // object; error() reads it after the call.
        curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &Curl::onWrite);
        curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &m_body);
        // For FTP, libcurl hands the server's reply lines to the header callback. That is why
        // tests can search replies() for codes such as "\n426 ".
        curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &Curl::onWrite);
        curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, &m_replies);
    }
    ~Curl() { curl_easy_cleanup(m_handle); }
    // The destructor frees the handle, so a copy would free it twice.
    Curl(const Curl &) = delete;
    Curl &operator=(const Curl &) = delete;

    CURL *handle() const { return m_handle; }
    const QByteArray &body() const { return m_body; }
    const QByteArray &replies() const { return m_replies; }
    QString error() const { return QString::fromUtf8(m_error); }

    // Clearing CURLOPT_UPLOAD lets a handle that uploaded before download again. The read callback
    // that put set stays on the handle but goes unused while upload is off.
    CURLcode get(const QByteArray &url)
    {
        curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 0L);
        return perform(url);
    }
    // The payload and the read offset are reset on every call, so one handle can upload many
    // times. For 300 KiB + 7 bytes, INFILESIZE tells libcurl to expect exactly 307207 bytes.
    CURLcode put(const QByteArray &url, const QByteArray &bytes)
    {
        m_upload = bytes;
        m_uploaded = 0;
        curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, &Curl::onRead);
        curl_easy_setopt(m_handle, CURLOPT_READDATA, this);
        curl_easy_setopt(m_handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
        return perform(url);
    }

private:
    // Body, replies and error text are cleared first, so after each call they hold only that
    // transfer's results. Other options, such as credentials or a custom request, stay on the
    // handle.
    CURLcode perform(const QByteArray &url)
    {
        m_body.clear();
        m_replies.clear();
        m_error[0] = '\0';
        curl_easy_setopt(m_handle, CURLOPT_URL, url.constData());
        return curl_easy_perform(m_handle);
    }
    // Appends size*count bytes to the QByteArray passed as user data. Returning the full count
    // tells libcurl that everything was taken; a smaller value would abort the transfer.
    static size_t onWrite(char *data, size_t size, size_t count, void *target)
    {
        static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
        return size * count;
    }
    // Copies at most the offered buffer from the unsent rest. Returning 0 once m_uploaded reaches
    // the size ends the upload. Example: 307207 bytes read through 65536-byte buffers take four
    // full reads, then 45063, then 0.
    static size_t onRead(char *buffer, size_t size, size_t count, void *self)
    {
        auto *curl = static_cast<Curl *>(self);
        const qsizetype n = qMin(qsizetype(size * count), curl->m_upload.size() - curl->m_uploaded);
        memcpy(buffer, curl->m_upload.constData() + curl->m_uploaded, size_t(n));
        curl->m_uploaded += n;
        return size_t(n);
    }

    CURL *m_handle;
    // Zero-initialised so error() is empty before any transfer has failed.
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_body;
    QByteArray m_replies;
    QByteArray m_upload;
    // How many bytes of m_upload onRead has already handed to libcurl.
    qsizetype m_uploaded = 0;
};

// A server of any kind behind the few things a client needs to reach it.
class Server
{
public:
    // For FTP kinds the mode is always derived from the kind, overwriting what the caller set;
    // only Ftps gets explicit TLS. SFTP kinds ignore the options.
    explicit Server(Kind kind, FtpTestServer::Options options = {})
        : m_kind(kind)
    {
        if (isSftp()) {
            m_sftp = std::make_unique<SftpTestServer>();
            return;
        }
        options.mode =
            kind == Kind::Ftps ? FtpTestServer::Mode::ExplicitTls : FtpTestServer::Mode::Plain;
        m_ftp = std::make_unique<FtpTestServer>(options);
    }

    // Relies on the enum order of Kind.
    bool isSftp() const { return m_kind >= Kind::SftpKey; }
    // The constructor creates exactly one of m_ftp and m_sftp, and each forwarder calls whichever
    // exists.
    bool start(QString *error) { return m_ftp ? m_ftp->start(error) : m_sftp->start(error); }
    void stop() { m_ftp ? m_ftp->stop() : m_sftp->stop(); }
    void kill() { m_ftp ? m_ftp->kill() : m_sftp->kill(); }
    quint16 port() const { return m_ftp ? m_ftp->port() : m_sftp->port(); }
    QString home() const { return m_ftp ? m_ftp->home() : m_sftp->home(); }
    // Null for FTP kinds; callers use it only with SFTP kinds.
    SftpTestServer *sftp() const { return m_sftp.get(); }
    bool writeFile(const QString &path, const QByteArray &bytes)
    {
        return m_ftp ? m_ftp->writeFile(path, bytes) : m_sftp->writeFile(path, bytes);
    }
    bool makeFolder(const QString &path)
    {
        return m_ftp ? m_ftp->makeFolder(path) : m_sftp->makeFolder(path);
    }

    // FTP paths start at the login folder, SFTP paths are absolute on the server's disk.
    QByteArray url(const QString &relativePath) const
    {
        QUrl url;
        url.setScheme(isSftp() ? QStringLiteral("sftp") : QStringLiteral("ftp"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port());
        // With an SFTP home of /tmp/x, "sub/a" becomes /tmp/x/sub/a, while FTP gives /sub/a below
        // the login folder. An empty path ends in '/', which libcurl treats as a folder to list.
        url.setPath((isSftp() ? home() : QString()) + QLatin1Char('/') + relativePath);
        // toEncoded percent-encodes non-ASCII names such as "grüße ✓" as UTF-8.
        return url.toEncoded();
    }

    // Returns false only when the known_hosts file cannot be written; FTP kinds always succeed.
    bool configure(Curl &curl, Fault fault = Fault::None)
    {
        return m_ftp ? configureFtp(curl.handle(), fault) : configureSftp(curl.handle(), fault);
    }

private:
    bool configureFtp(CURL *curl, Fault fault)
    {
        // With no credentials set, libcurl uses its anonymous FTP login.
        if (m_kind != Kind::FtpAnonymous) {
            const QString password =
                fault == Fault::WrongPassword ? QStringLiteral("wrong") : m_ftp->password();
            // libcurl copies string options, so the temporary UTF-8 buffers may die after each
            // call.
            curl_easy_setopt(curl, CURLOPT_USERNAME, m_ftp->user().toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.toUtf8().constData());
        }
        // The NoTls fault leaves TLS off. The client then sends its login in the clear, and the
        // FTPS server must deny it with CURLE_LOGIN_DENIED.
        if (m_kind == Kind::Ftps && fault != Fault::NoTls) {
            // CURLUSESSL_ALL makes TLS mandatory on both the control and the data connection;
            // libcurl fails rather than fall back.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            // libcurl before 8.x resets TLS 1.3 data connections after uploads, with
            // session tickets unread; servers then abort the upload (curl issue 6149).
            curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                             long(CURL_SSLVERSION_DEFAULT) | long(CURL_SSLVERSION_MAX_TLSv1_2));
            // Without the server's certificate file the peer cannot be verified, which gives
            // CURLE_PEER_FAILED_VERIFICATION.
            if (fault != Fault::NoCaFile)
                curl_easy_setopt(curl, CURLOPT_CAINFO,
                                 QFile::encodeName(m_ftp->certificateFile()).constData());
        }
        return true;
    }

    bool configureSftp(CURL *curl, Fault fault)
    {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_sftp->user().toUtf8().constData());
        // Allowing only password auth keeps libcurl from trying key files first.
        if (m_kind == Kind::SftpPassword) {
            const QString password =
                fault == Fault::WrongPassword ? QStringLiteral("wrong") : m_sftp->password();
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD));
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.toUtf8().constData());
        } else {
            const bool encrypted = m_kind == Kind::SftpEncryptedKey;
            const QString key =
                encrypted ? m_sftp->encryptedPrivateKeyFile() : m_sftp->privateKeyFile();
            // Key kinds allow only public-key auth, so a rejected key cannot fall back to a
            // password.
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
            curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(key).constData());
            // Only the encrypted key needs its passphrase.
            if (encrypted)
                curl_easy_setopt(curl, CURLOPT_KEYPASSWD,
                                 m_sftp->keyPassphrase().toUtf8().constData());
        }
        // The key rows check the host through known_hosts, the password row by fingerprint.
        if (m_kind == Kind::SftpPassword || fault == Fault::WrongFingerprint) {
            // Key kinds reach this branch only through WrongFingerprint. There, a fixed string of
            // 'A' replaces the server's fingerprint, so libcurl's comparison fails.
            const QByteArray sha256 = fault == Fault::WrongFingerprint
                                          ? QByteArray(43, 'A')
                                          : m_sftp->hostKeySha256().toLatin1();
            // With a fingerprint set, no known_hosts file is written.
            curl_easy_setopt(curl, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, sha256.constData());
            return true;
        }
        QString line = m_sftp->knownHostsLine();
        // Keeps the first two space-separated fields (host and key type) and swaps in another key,
        // so the host is listed but does not match.
        if (fault == Fault::UnknownHostKey) // any other ed25519 key: the client's own
            line = line.section(QLatin1Char(' '), 0, 1) + QLatin1Char(' ') + clientPublicKey();
        // The file sits in this Server's temporary folder and is truncated on every configure, so
        // each call leaves exactly one line.
        QFile file(m_knownHosts.filePath(QStringLiteral("known_hosts")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(line.toLatin1() + '\n');
        file.close();
        curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                         QFile::encodeName(file.fileName()).constData());
        return true;
    }

    // Takes the second space-separated field of the .pub file, the encoded key. Returns empty if
    // the file cannot be read.
    QString clientPublicKey() const
    {
        QFile pub(m_sftp->privateKeyFile() + QStringLiteral(".pub"));
        return pub.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(pub.readAll()).section(QLatin1Char(' '), 1, 1)
                   : QString();
    }

    Kind m_kind;
    std::unique_ptr<FtpTestServer> m_ftp;
    std::unique_ptr<SftpTestServer> m_sftp;
    // Lives as long as the Server, so the known_hosts path given to libcurl stays valid for every
    // transfer.
    QTemporaryDir m_knownHosts;
};

// The generator is seeded with the size, so equal sizes give equal bytes on every run.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)}; // any bytes, fixed per size so failures repeat
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// On a read failure it returns "<missing>" rather than empty bytes, so a comparison with a payload
// fails visibly.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Waits up to 30 s and returns only standard output, trimmed. A missing program yields an empty
// string, and the comparison that follows fails.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// The do/while(false) makes the macro one statement. QVERIFY2 returns from the enclosing function,
// so START belongs directly in a test function.
#define START(server)                                                                              \
    do {                                                                                           \
        QString error;                                                                             \
        QVERIFY2((server).start(&error), qPrintable(error));                                       \
    } while (false)

// Evaluates the call once and reports libcurl's error text on failure.
#define VERIFY_CURL(curl, call) QVERIFY2((call) == CURLE_OK, qPrintable((curl).error()))

} // namespace

// These types must be registered before addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(CURLcode)

class TestServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void transfer_data();
    void transfer();
    void refused_data();
    void refused();
    void stopStartKill_data();
    void stopStartKill();
    void rsaKeyNeedsRsaSha2();
    void fingerprintsAsToolsPrintThem();
    void tls13UploadIsCompleteOrRefused();
    void mlsd_data();
    void mlsd();
    void throttledTransferCanBeAborted();
};

// libcurl's global setup must come before any Curl handle exists. cleanupTestCase undoes it after
// every test has destroyed its handles.
void TestServers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
}

void TestServers::cleanupTestCase()
{
    curl_global_cleanup();
}

void TestServers::transfer_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("ftp anonymous") << Kind::FtpAnonymous;
    QTest::newRow("ftps") << Kind::Ftps;
    QTest::newRow("sftp key") << Kind::SftpKey;
    QTest::newRow("sftp key with passphrase") << Kind::SftpEncryptedKey;
    QTest::newRow("sftp password") << Kind::SftpPassword;
}

// Lists, uploads a binary file under a UTF-8 name and downloads it again; the bytes on the
// server's disk are the judge. Anonymous logins may read but not write.
void TestServers::transfer()
{
    QFETCH(Kind, kind);
    Server server(kind);
    START(server);
    // The check needs the started server.
    if (kind == Kind::SftpPassword && !server.sftp()->passwordLoginAvailable())
        QSKIP("password logins need a throwaway account, which needs root");

    // The length 17 is given because the literal holds a NUL: 13 + CR LF + NUL + 0xff. CR LF and
    // the high byte show that transfers stay binary.
    const QByteArray existing("on the server\r\n\0\xff", 17);
    QVERIFY(server.writeFile(QStringLiteral("ready.txt"), existing));
    QVERIFY(server.makeFolder(QStringLiteral("sub")));
    Curl curl;
    QVERIFY(server.configure(curl));

    // Names are matched with a leading space so they match as whole entries in the listing's
    // lines.
    VERIFY_CURL(curl, curl.get(server.url(QString())));
    QVERIFY2(curl.body().contains(" ready.txt") && curl.body().contains(" sub"), curl.body());
    VERIFY_CURL(curl, curl.get(server.url(QStringLiteral("ready.txt"))));
    QCOMPARE(curl.body(), existing);

    const QString name = QStringLiteral("sub/grüße ✓.bin");
    const QString onDisk = QDir(server.home()).filePath(name);
    // 307207 bytes, not a multiple of 1024, so the upload ends on a short piece.
    const QByteArray payload = randomBytes(300 * 1024 + 7);
    // The anonymous upload must fail and leave no file behind.
    if (kind == Kind::FtpAnonymous) {
        QVERIFY(curl.put(server.url(name), payload) != CURLE_OK);
        QVERIFY(!QFile::exists(onDisk));
        return;
    }
    VERIFY_CURL(curl, curl.put(server.url(name), payload));
    // The disk is checked before the download, so a download fault cannot hide an upload fault.
    QCOMPARE(fileBytes(onDisk), payload);
    VERIFY_CURL(curl, curl.get(server.url(name)));
    QCOMPARE(curl.body(), payload);
    // The trailing slash lists the folder, which must show the name decoded back to UTF-8.
    VERIFY_CURL(curl, curl.get(server.url(QStringLiteral("sub/"))));
    QVERIFY2(curl.body().contains(QStringLiteral(" grüße ✓.bin").toUtf8()), curl.body());
}

void TestServers::refused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<CURLcode>("expected");
    // Each row pairs a kind with one fault and the exact libcurl code its refusal gives.
    QTest::newRow("ftp wrong password") << Kind::Ftp << Fault::WrongPassword << CURLE_LOGIN_DENIED;
    QTest::newRow("ftps certificate not trusted")
        << Kind::Ftps << Fault::NoCaFile << CURLE_PEER_FAILED_VERIFICATION;
    QTest::newRow("ftps login without TLS") << Kind::Ftps << Fault::NoTls << CURLE_LOGIN_DENIED;
    QTest::newRow("sftp wrong password")
        << Kind::SftpPassword << Fault::WrongPassword << CURLE_LOGIN_DENIED;
    QTest::newRow("sftp unknown host key")
        << Kind::SftpKey << Fault::UnknownHostKey << CURLE_PEER_FAILED_VERIFICATION;
    QTest::newRow("sftp wrong host fingerprint")
        << Kind::SftpKey << Fault::WrongFingerprint << CURLE_PEER_FAILED_VERIFICATION;
}

void TestServers::refused()
{
    QFETCH(Kind, kind);
    QFETCH(Fault, fault);
    QFETCH(CURLcode, expected);
    Server server(kind);
    START(server);
    if (kind == Kind::SftpPassword && !server.sftp()->passwordLoginAvailable())
        QSKIP("password logins need a throwaway account, which needs root");
    Curl curl;
    QVERIFY(server.configure(curl, fault));
    const CURLcode code = curl.get(server.url(QString()));
    QVERIFY2(code == expected, qPrintable(curl.error()));
    // A refused client must not have received a listing.
    QVERIFY(curl.body().isEmpty());
}

void TestServers::stopStartKill_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// A stopped server is gone, sessions included; a restart serves the same home on the same
// port; a killed server is gone too.
void TestServers::stopStartKill()
{
    QFETCH(Kind, kind);
    Server server(kind);
    START(server);
    QVERIFY(server.writeFile(QStringLiteral("kept.txt"), "kept"));
    const quint16 port = server.port();
    Curl curl; // one handle throughout: its cached connection must not survive the stop
    QVERIFY(server.configure(curl));
    const QByteArray url = server.url(QStringLiteral("kept.txt"));

    VERIFY_CURL(curl, curl.get(url));
    // The same handle must fail to connect. If the stop left a session open, libcurl would reuse
    // its cached connection instead.
    server.stop();
    QCOMPARE(curl.get(url), CURLE_COULDNT_CONNECT);

    START(server);
    // Restarting keeps the port, so the same URL still reaches the server.
    QCOMPARE(server.port(), port);
    VERIFY_CURL(curl, curl.get(url));
    QCOMPARE(curl.body(), QByteArray("kept"));

    // Killing must also close the port.
    server.kill();
    QCOMPARE(curl.get(url), CURLE_COULDNT_CONNECT);
}

// The RSA key is authorised, but libssh2 before 1.11 signs only with ssh-rsa (SHA-1), which
// OpenSSH refuses since 8.8. Later libssh2 versions log in with it.
void TestServers::rsaKeyNeedsRsaSha2()
{
    Server server(Kind::SftpKey);
    START(server);
    Curl curl;
    QVERIFY(server.configure(curl));
    // configure already set up key login; only the key file is swapped for the RSA key.
    curl_easy_setopt(curl.handle(), CURLOPT_SSH_PRIVATE_KEYFILE,
                     QFile::encodeName(server.sftp()->rsaPrivateKeyFile()).constData());
    const CURLcode code = curl.get(server.url(QString()));

    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    // libssh_version is null when libcurl was built without SSH; the empty string then fails the
    // check below.
    const QByteArray ssh(info->libssh_version ? info->libssh_version : "");
    QVERIFY2(ssh.startsWith("libssh2/"), ssh.constData());
    // mid(8) drops "libssh2/", so "libssh2/1.10.0" gives 1.10.0, which is below 1.11, and the test
    // expects CURLE_LOGIN_DENIED.
    const bool signsRsaSha2 =
        QVersionNumber::fromString(QString::fromLatin1(ssh.mid(8))) >= QVersionNumber(1, 11);
    QVERIFY2(code == (signsRsaSha2 ? CURLE_OK : CURLE_LOGIN_DENIED), qPrintable(curl.error()));
}

// Fingerprints as a user would compare them with what OpenSSL and OpenSSH print.
void TestServers::fingerprintsAsToolsPrintThem()
{
    // Servers are used directly here, since no curl client is involved.
    FtpTestServer ftps({FtpTestServer::Mode::ExplicitTls});
    SftpTestServer sftp;
    START(ftps);
    START(sftp);
    QTemporaryDir folder;
    QFile knownHosts(folder.filePath(QStringLiteral("known_hosts")));
    QVERIFY(knownHosts.open(QIODevice::WriteOnly));
    // ssh-keygen -l reads the fingerprint from this file.
    knownHosts.write(sftp.knownHostsLine().toLatin1() + '\n');
    knownHosts.close();

    const QString openssl = toolOutput(QStringLiteral("openssl"),
                                       {QStringLiteral("x509"), QStringLiteral("-in"),
                                        ftps.certificateFile(), QStringLiteral("-noout"),
                                        QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    // The whole line is compared, so certificateSha256 must have the exact form openssl prints.
    QCOMPARE(openssl, QStringLiteral("sha256 Fingerprint=") + ftps.certificateSha256());
    const QString keygen =
        toolOutput(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-l"), QStringLiteral("-f"), knownHosts.fileName()});
    QCOMPARE(keygen, QStringLiteral("256 SHA256:%1 [127.0.0.1]:%2 (ED25519)")
                         .arg(sftp.hostKeySha256())
                         .arg(sftp.port()));
}

// libcurl 7.88 resets TLS 1.3 data connections after uploads, which may cut off the tail.
// The server must then report the upload as aborted, never as complete.
void TestServers::tls13UploadIsCompleteOrRefused()
{
    Server server(Kind::Ftps);
    START(server);
    Curl curl;
    QVERIFY(server.configure(curl));
    // Replaces the TLS 1.2 cap that configure set, so TLS 1.3 may be negotiated.
    curl_easy_setopt(curl.handle(), CURLOPT_SSLVERSION, long(CURL_SSLVERSION_DEFAULT));
    const QByteArray payload = randomBytes(512 * 1024);
    // Eight uploads of the same 512 KiB payload under different names, to make a cut-off tail
    // likely.
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("upload%1.bin").arg(i);
        const CURLcode code = curl.put(server.url(name), payload);
        // A successful upload must match on disk byte for byte; a failed one must have had a 426
        // reply.
        if (code == CURLE_OK)
            QCOMPARE(fileBytes(QDir(server.home()).filePath(name)), payload);
        else
            QVERIFY2(curl.replies().contains("\n426 "), curl.replies());
    }
}

void TestServers::mlsd_data()
{
    QTest::addColumn<bool>("mlsd");
    QTest::newRow("offered") << true;
    QTest::newRow("refused like vsftpd") << false;
}

void TestServers::mlsd()
{
    QFETCH(bool, mlsd);
    FtpTestServer::Options options;
    // Decides whether the server accepts MLSD.
    options.mlsd = mlsd;
    Server server(Kind::Ftp, options);
    START(server);
    QVERIFY(server.writeFile(QStringLiteral("a.txt"), "abc"));
    Curl curl;
    QVERIFY(server.configure(curl));
    // CUSTOMREQUEST sends MLSD in place of libcurl's usual listing command for the folder URL.
    curl_easy_setopt(curl.handle(), CURLOPT_CUSTOMREQUEST, "MLSD");
    const CURLcode code = curl.get(server.url(QString()));
    if (mlsd) {
        QVERIFY2(code == CURLE_OK, qPrintable(curl.error()));
        // MLSD lines carry facts ending in "; " before the name, so both parts of the format are
        // checked.
        QVERIFY2(curl.body().contains("type=file;") && curl.body().contains("; a.txt"),
                 curl.body());
    } else {
        QVERIFY(code != CURLE_OK);
        // The refusal must come as a 500 reply.
        QVERIFY2(curl.replies().contains("\n500 "), curl.replies());
    }
}

// Slowed down, a download is still running when the client gives up: the abort case.
void TestServers::throttledTransferCanBeAborted()
{
    FtpTestServer::Options options;
    // At 64 KiB/s the 4 MiB file takes about 64 s. The transfer is therefore still running when
    // the callback aborts, and well inside the 120 s limit.
    options.throttleBytesPerSecond = 64 * 1024;
    Server server(Kind::Ftp, options);
    START(server);
    const QByteArray big = randomBytes(4 * 1024 * 1024);
    QVERIFY(server.writeFile(QStringLiteral("big.bin"), big));
    QVERIFY(server.writeFile(QStringLiteral("small.txt"), "small"));

    Curl curl;
    QVERIFY(server.configure(curl));
    // Progress callbacks run only while NOPROGRESS is 0.
    curl_easy_setopt(curl.handle(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(
        curl.handle(), CURLOPT_XFERINFOFUNCTION,
        +[](void *, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
            // A nonzero return as soon as any byte has arrived aborts the transfer with
            // CURLE_ABORTED_BY_CALLBACK.
            return now > 0 ? 1 : 0;
        });
    QCOMPARE(curl.get(server.url(QStringLiteral("big.bin"))), CURLE_ABORTED_BY_CALLBACK);
    // What arrived must be a non-empty, proper prefix of the file.
    QVERIFY(!curl.body().isEmpty());
    QVERIFY(curl.body().size() < big.size());
    QVERIFY(big.startsWith(curl.body()));

    // Turning progress off keeps the callback from aborting the next download. The small file then
    // shows the server still serves after the abort.
    curl_easy_setopt(curl.handle(), CURLOPT_NOPROGRESS, 1L);
    VERIFY_CURL(curl, curl.get(server.url(QStringLiteral("small.txt"))));
    QCOMPARE(curl.body(), QByteArray("small"));
}

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestServers)
#include "tst_servers.moc"
