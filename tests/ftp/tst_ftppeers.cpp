// FtpClient's checks of its peers and logins against real servers: SFTP host keys (unknown,
// changed), FTPS certificates (refused, trusted, pinned), and the login errors people meet.
#include "ftptestkit.h"

#include "ftp/hosttrust.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace FtpTestKit;

// Registered so these types can be used as QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(FtpTestKit::Kind)
Q_DECLARE_METATYPE(TrustAnswer)

namespace {

// Answers every question of a client with a fixed answer and keeps what was asked.
struct Answerer
{
    // Each question the client asked, in order; tests use the count to see whether a question was
    // asked at all.
    QList<HostKeyInfo> hostKeys;
    QList<CertificateInfo> certificates;

    // The answer is given straight from inside the signal handler, before control returns to the
    // client.
    Answerer(FtpClient &client, TrustAnswer answer)
    {
        // The client is the connection context, so the connections are dropped when the client is
        // destroyed.
        QObject::connect(&client, &FtpClient::OnHostKey, &client,
                         [this, &client, answer](const HostKeyInfo &info) {
                             hostKeys << info;
                             client.AnswerHostKey(answer);
                         });
        QObject::connect(&client, &FtpClient::OnCertificate, &client,
                         [this, &client, answer](const CertificateInfo &info) {
                             certificates << info;
                             client.AnswerCertificate(answer);
                         });
    }
};

// Shared by the host-key and certificate tests; an expected value of -1 stands for refusal, which
// each test maps to its own error code.
void addAnswerRows()
{
    QTest::addColumn<TrustAnswer>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("refuse") << TrustAnswer::Refuse << -1;
    QTest::newRow("trust once") << TrustAnswer::TrustOnce << 0;
    QTest::newRow("trust always") << TrustAnswer::TrustAlways << 0;
}

// A known-hosts line for the server's address with some other ed25519 key.
QByteArray otherKeyLine(const SftpTestServer &server)
{
    QByteArray blob;
    const QByteArray type = "ssh-ed25519";
    blob += QByteArray::fromHex("0000000b") + type + QByteArray::fromHex("00000020") +
            QByteArray(32, '\x42');
    // The host field comes from HostTrust::knownHostsName, the same form the client looks up, so
    // the entry matches this server's address and only the key differs; the closing newline lets
    // more lines follow.
    return HostTrust::knownHostsName(server.host(), server.port()) + ' ' + type + ' ' +
           blob.toBase64() + '\n';
}

} // namespace

class TestFtpPeers : public QObject
{
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths return test folders, so the trust stores written here stay
    // apart from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void unknownHostKey_data() { addAnswerRows(); }
    void unknownHostKey();
    void changedHostKey();
    void hostKeyWithoutReceiverIsRefused();
    void abortWhileAsking();
    void untrustedCertificate_data() { addAnswerRows(); }
    void untrustedCertificate();
    void trustedCertificateChanged();
    void secondCertificateRefused();
    void logins_data();
    void logins();
    void sshAgent_data();
    void sshAgent();
    void storeMovesOutOfTheDoubledFolder();
};

void TestFtpPeers::unknownHostKey()
{
    QFETCH(TrustAnswer, answer);
    QFETCH(int, expected);
    Server server(Kind::SftpKey);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    Answerer answerer(client, answer);
    // The second argument is false in the trust tests and left out in logins and sshAgent.
    server.configure(client, false);

    const int code = run(log, [&] { client.Connect(); });
    // Trace: Refuse has expected -1 and so must end with HostKeyRefused; both trust answers must
    // connect with 0.
    QCOMPARE(code, expected < 0 ? int(FtpError::HostKeyRefused) : expected);
    QCOMPARE(answerer.hostKeys.size(), 1);
    const HostKeyInfo asked = answerer.hostKeys.first();
    // The host-key fingerprint carries a "SHA256:" prefix; the certificate fingerprint compared
    // later has none.
    QCOMPARE(asked.sha256Fingerprint, QStringLiteral("SHA256:") + server.sftp()->hostKeySha256());
    QCOMPARE(asked.keyType, QStringLiteral("ssh-ed25519"));
    QCOMPARE(asked.port, int(server.sftp()->port()));
    QVERIFY(!asked.changed);
    QVERIFY(asked.message.contains(asked.sha256Fingerprint));

    const QByteArray knownHosts = readFile(server.knownHostsFile());
    // Everything from the third space-separated field of the server's known-hosts line is searched
    // for; it must be in the file only after TrustAlways.
    QCOMPARE(knownHosts.contains(
                 server.sftp()->knownHostsLine().section(QLatin1Char(' '), 2).toLatin1()),
             answer == TrustAnswer::TrustAlways);
    if (answer == TrustAnswer::Refuse) {
        // After a refusal, waits up to 10 seconds for exactly one "disconnected" event before
        // ending the test.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("disconnected")), 1, 10000);
        return;
    }
    // Within this client the key stays trusted; a new client asks again unless remembered.
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    // Still one question after the second Connect: within one client, a key trusted once is not
    // asked about again.
    QCOMPARE(answerer.hostKeys.size(), 1);
    FtpClient fresh;
    EventLog freshLog(fresh);
    Answerer freshAnswers(fresh, TrustAnswer::Refuse);
    server.configure(fresh, false); // removes the known-hosts file: put back what was written
    QVERIFY(writeFile(server.knownHostsFile(), knownHosts));
    // The fresh client refuses every question, so it connects only if the key was saved to the
    // file, which happens only under TrustAlways.
    QCOMPARE(run(freshLog, [&] { fresh.Connect(); }),
             answer == TrustAnswer::TrustAlways ? 0 : int(FtpError::HostKeyRefused));
    QCOMPARE(freshAnswers.hostKeys.size(), answer == TrustAnswer::TrustAlways ? 0 : 1);
}

void TestFtpPeers::changedHostKey()
{
    Server server(Kind::SftpKey);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    Answerer answerer(client, TrustAnswer::Refuse);
    server.configure(client, false);
    const QByteArray stale = otherKeyLine(*server.sftp());
    // The file holds a comment, an entry for another host and a stale entry for this address, so
    // the test can check what is replaced and what is kept.
    QVERIFY(writeFile(server.knownHostsFile(), "# kept\nother.example ssh-ed25519 AAAA\n" + stale));

    QCOMPARE(run(log, [&] { client.Connect(); }), int(FtpError::HostKeyRefused));
    QCOMPARE(answerer.hostKeys.size(), 1);
    QVERIFY(answerer.hostKeys.first().changed);
    // A changed key is flagged and its message starts with "WARNING"; after the refusal an error
    // text must also have been reported.
    QVERIFY(answerer.hostKeys.first().message.startsWith(QStringLiteral("WARNING")));
    QVERIFY(!log.lastErrorText.isEmpty());

    // Trusting the new key for good replaces the stale entry and keeps the others.
    FtpClient trusting;
    EventLog trustingLog(trusting);
    Answerer always(trusting, TrustAnswer::TrustAlways);
    server.configure(trusting, false);
    // Written again after configure, so the trusting client meets the same stale entry.
    QVERIFY(writeFile(server.knownHostsFile(), "# kept\nother.example ssh-ed25519 AAAA\n" + stale));
    QCOMPARE(run(trustingLog, [&] { trusting.Connect(); }), 0);
    const QByteArray after = readFile(server.knownHostsFile());
    // trimmed() drops the newline, so the stale entry is searched for as a whole line's text.
    QVERIFY(!after.contains(stale.trimmed()));
    QVERIFY(after.startsWith("# kept\nother.example ssh-ed25519 AAAA\n"));
    QVERIFY(
        after.contains(server.sftp()->knownHostsLine().section(QLatin1Char(' '), 2).toLatin1()));
}

void TestFtpPeers::hostKeyWithoutReceiverIsRefused()
{
    Server server(Kind::SftpKey);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client, false);
    // With nothing connected to OnHostKey, the key is refused and no known-hosts file is created.
    QCOMPARE(run(log, [&] { client.Connect(); }), int(FtpError::HostKeyRefused));
    QVERIFY(!QFile::exists(server.knownHostsFile()));
}

void TestFtpPeers::abortWhileAsking()
{
    Server server(Kind::SftpKey);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    int asked = 0;
    // The handler aborts instead of answering, so the connection ends while the question is still
    // open.
    connect(&client, &FtpClient::OnHostKey, &client, [&] {
        ++asked;
        client.AbortOperation();
    });
    server.configure(client, false);
    QCOMPARE(run(log, [&] { client.Connect(); }), int(FtpError::Aborted));
    QCOMPARE(asked, 1);
    // The exact list shows that the abort reports Aborted once and then a single disconnect, with
    // no further events.
    QTRY_COMPARE_WITH_TIMEOUT(log.events,
                              QStringList({QStringLiteral("connected %1").arg(FtpError::Aborted),
                                           QStringLiteral("disconnected")}),
                              10000);
}

void TestFtpPeers::untrustedCertificate()
{
    QFETCH(TrustAnswer, answer);
    QFETCH(int, expected);
    Server server(Kind::Ftps);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    Answerer answerer(client, answer);
    server.configure(client, false);

    QCOMPARE(run(log, [&] { client.Connect(); }),
             expected < 0 ? int(FtpError::CertificateRefused) : expected);
    QCOMPARE(answerer.certificates.size(), 1);
    const CertificateInfo asked = answerer.certificates.first();
    QCOMPARE(asked.sha256Fingerprint, server.ftp()->certificateSha256());
    QVERIFY(asked.subject.contains(QStringLiteral("CN=")));
    QVERIFY(!asked.issuer.isEmpty());
    QVERIFY(asked.validFrom.isValid() && asked.validFrom < asked.validUntil);
    // The trust file appears only under TrustAlways; trusting once leaves nothing on disk.
    QCOMPARE(QFile::exists(server.trustFile()), answer == TrustAnswer::TrustAlways);
    if (answer == TrustAnswer::Refuse)
        return;

    // Trusted: listings and transfers go over pinned connections.
    QVERIFY(writeFile(server.home() + QStringLiteral("/f.txt"), "pinned"));
    client.setRemotePath(QStringLiteral("/"));
    QCOMPARE(run(log, [&] { client.ListDir(); }), 0);
    QCOMPARE(client.DirItems().size(), 1);

    FtpClient fresh;
    EventLog freshLog(fresh);
    Answerer freshAnswers(fresh, TrustAnswer::Refuse);
    server.configure(fresh, false);
    // As with host keys, only TrustAlways lets a new client connect without being asked.
    QCOMPARE(run(freshLog, [&] { fresh.Connect(); }),
             answer == TrustAnswer::TrustAlways ? 0 : int(FtpError::CertificateRefused));
    QCOMPARE(freshAnswers.certificates.size(), answer == TrustAnswer::TrustAlways ? 0 : 1);
}

void TestFtpPeers::trustedCertificateChanged()
{
    Server server(Kind::Ftps);
    START_SERVER(server);
    // A pin for some other key: the server's real key must not get in on it.
    QVERIFY(
        writeFile(server.trustFile(), QStringLiteral("127.0.0.1:%1 AA:BB sha256//%2\n")
                                          .arg(server.ftp()->port())
                                          .arg(QString::fromLatin1(QByteArray(32, 'x').toBase64()))
                                          .toUtf8()));
    FtpClient client;
    EventLog log(client);
    Answerer answerer(client, TrustAnswer::Refuse);
    server.configure(client, false);
    // The trust file holds a pin for this address that does not match the server's key, so the
    // client asks, marks the question as a warning and, once refused, does not connect.
    QCOMPARE(run(log, [&] { client.Connect(); }), int(FtpError::CertificateRefused));
    QCOMPARE(answerer.certificates.size(), 1);
    QVERIFY(answerer.certificates.first().message.startsWith(QStringLiteral("WARNING")));
}

// Two real certificates: the one trusted for this address and the one the server now shows.
// The question says which changed from what to what; refusing ends the connection and keeps
// the earlier trust, and trusting the new one is the user's explicit answer.
void TestFtpPeers::secondCertificateRefused()
{
    Server first(Kind::Ftps);
    START_SERVER(first);
    Server second(Kind::Ftps);
    START_SERVER(second);
    // The two servers must show different certificates, or the changed-certificate checks below
    // would prove nothing.
    QVERIFY(first.ftp()->certificateSha256() != second.ftp()->certificateSha256());
    {
        // Kept in its own block so this client is gone before the second server is contacted.
        FtpClient client;
        EventLog log(client);
        Answerer always(client, TrustAnswer::TrustAlways);
        first.configure(client, false);
        QCOMPARE(run(log, [&] { client.Connect(); }), 0);
    }
    // The first server's pin, recorded for the second server's address.
    QByteArray pin = readFile(first.trustFile());
    // The colon and trailing blank limit the replacement to the port in the address field, so
    // other digits in the line are left as they are.
    pin.replace(":" + QByteArray::number(first.ftp()->port()) + " ",
                ":" + QByteArray::number(second.ftp()->port()) + " ");
    QVERIFY(writeFile(second.trustFile(), pin));

    // Refuse runs first and must leave the first pin in place, so the TrustAlways pass still meets
    // the same changed certificate.
    for (const TrustAnswer answer : {TrustAnswer::Refuse, TrustAnswer::TrustAlways}) {
        FtpClient client;
        EventLog log(client);
        Answerer answerer(client, answer);
        second.configure(client, false);
        QCOMPARE(run(log, [&] { client.Connect(); }),
                 answer == TrustAnswer::Refuse ? int(FtpError::CertificateRefused) : 0);
        QCOMPARE(answerer.certificates.size(), 1);
        const CertificateInfo asked = answerer.certificates.first();
        QVERIFY(asked.changed);
        QVERIFY(asked.message.startsWith(QStringLiteral("WARNING")));
        QCOMPARE(asked.previousFingerprint, first.ftp()->certificateSha256());
        QCOMPARE(asked.sha256Fingerprint, second.ftp()->certificateSha256());
        // The first server's fingerprint stays in the file only after a refusal; TrustAlways
        // replaces it with the new one.
        QCOMPARE(readFile(second.trustFile()).contains(first.ftp()->certificateSha256().toLatin1()),
                 answer == TrustAnswer::Refuse);
    }
}

void TestFtpPeers::logins_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<int>("expected");
    QTest::newRow("sftp ed25519 key") << Kind::SftpKey << "key" << 0;
    QTest::newRow("sftp key with passphrase") << Kind::SftpKey << "encrypted key" << 0;
    QTest::newRow("sftp compressed") << Kind::SftpKey << "compression" << 0;
    QTest::newRow("sftp rsa key") << Kind::SftpKey << "rsa key" << 0;
    QTest::newRow("sftp wrong password")
        << Kind::SftpPassword << "wrong password" << int(FtpError::LoginFailed);
    QTest::newRow("ftp wrong password")
        << Kind::Ftp << "wrong password" << int(FtpError::LoginFailed);
}

void TestFtpPeers::logins()
{
    QFETCH(Kind, kind);
    QFETCH(QString, credentials);
    QFETCH(int, expected);
    Server server(kind);
    START_SERVER(server);
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    // Used both to fail the login and to check that this password never shows up in the reported
    // error text.
    const QString wrongPassword = QStringLiteral("Wr0ng-Secret");
    // Each credentials value picks one change made after configure; "key" changes nothing, so the
    // default key login is tested.
    if (credentials == QLatin1String("encrypted key")) {
        client.setKeyFile(server.sftp()->encryptedPrivateKeyFile());
        client.setKeyPassphrase(server.sftp()->keyPassphrase());
    } else if (credentials == QLatin1String("compression")) {
        client.setCompressionLevel(6);
    } else if (credentials == QLatin1String("rsa key")) {
        client.setKeyFile(server.sftp()->rsaPrivateKeyFile());
    } else if (credentials == QLatin1String("wrong password")) {
        client.setLoginPassword(wrongPassword);
    }
    // On success the client must report StateConnected and the test ends there.
    QCOMPARE(run(log, [&] { client.Connect(); }), expected);
    if (expected == 0) {
        QCOMPARE(client.ConnectionState(), int(FtpClient::StateConnected));
        return;
    }
    // A failed login reports its code once and then disconnects, with no other events within 10
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(
        log.events,
        QStringList({QStringLiteral("connected %1").arg(expected), QStringLiteral("disconnected")}),
        10000);
    QVERIFY(!log.lastErrorText.contains(wrongPassword));
    // A later Connect with the right credentials works.
    server.configure(client);
    // The same client connects after configure is run again, so a failed login leaves it reusable.
    QCOMPARE(run(log, [&] { client.Connect(); }), 0);
}

void TestFtpPeers::sshAgent_data()
{
    QTest::addColumn<bool>("rsa");
    QTest::newRow("ed25519") << false;
    QTest::newRow("rsa") << true;
}

void TestFtpPeers::sshAgent()
{
    QFETCH(bool, rsa);
    // The test is skipped rather than failed where ssh-agent cannot be found.
    if (QStandardPaths::findExecutable(QStringLiteral("ssh-agent")).isEmpty())
        QSKIP("ssh-agent is not installed");
    Server server(Kind::SftpKey);
    START_SERVER(server);
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("agent.sock"));
    QProcess agent;
    // -D keeps the agent in the foreground under QProcess, and -a binds it to a socket inside the
    // temporary folder.
    agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket});
    QVERIFY(agent.waitForStarted());
    // ssh-add must not start until the agent's socket exists; this waits up to 10 seconds for it.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000));
    QProcess add;
    // Only ssh-add's environment points at the new agent here; the test's own variable is changed
    // a few lines later.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral("ssh-add"),
              {rsa ? server.sftp()->rsaPrivateKeyFile() : server.sftp()->privateKeyFile()});
    QVERIFY(add.waitForFinished(10000));
    QCOMPARE(add.exitCode(), 0);
    // Saved so the variable can be restored after Connect.
    const QByteArray previous = qgetenv("SSH_AUTH_SOCK");
    qputenv("SSH_AUTH_SOCK", socket.toLocal8Bit());

    // No password and no key file: the agent's key logs in.
    FtpClient client;
    EventLog log(client);
    server.configure(client);
    // Clearing the key file after configure leaves the agent as the only place the key can come
    // from.
    client.setKeyFile(QString());
    const int code = run(log, [&] { client.Connect(); });
    // The environment is restored and the agent stopped before QCOMPARE, because a failed
    // comparison returns from the test at once.
    qputenv("SSH_AUTH_SOCK", previous);
    agent.kill();
    agent.waitForFinished();
    QCOMPARE(code, 0);
}

// The trust stores live in the application data folder once; a file an earlier version kept
// in "Quarnetix/Quarnetix" moves there the first time it is looked for.
void TestFtpPeers::storeMovesOutOfTheDoubledFolder()
{
    // The old names are saved so the scope guard can put them back on every exit, including early
    // returns from a failed QVERIFY.
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("Quarnetix"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quarnetix"));
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(application);
        QCoreApplication::setOrganizationName(organization);
    });
    // With the application and organization names equal, the application data folder ends in that
    // name twice, which the next QVERIFY confirms.
    const QString doubled = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString single = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Quarnetix");
    QVERIFY(doubled.endsWith(QStringLiteral("/Quarnetix/Quarnetix")));
    // Any store left at the single-folder location is removed first, so the move below can be
    // seen.
    QFile::remove(single + QStringLiteral("/known_hosts"));
    QVERIFY(QDir().mkpath(doubled));
    QFile old(doubled + QStringLiteral("/known_hosts"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[127.0.0.1]:2222 ssh-ed25519 AAAA\n");
    old.close();

    // An empty configured path makes storeFile pick the default location, which must be the single
    // folder.
    const QString store = HostTrust::storeFile(QString(), "known_hosts");
    QCOMPARE(store, single + QStringLiteral("/known_hosts"));
    // The old file is gone and its bytes arrive unchanged, so the file was moved rather than
    // copied.
    QVERIFY(!QFileInfo::exists(old.fileName()));
    QFile moved(store);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("[127.0.0.1]:2222 ssh-ed25519 AAAA\n"));
    // A configured file is taken as it is.
    QCOMPARE(HostTrust::storeFile(QStringLiteral("/x/hosts"), "known_hosts"),
             QStringLiteral("/x/hosts"));
    // Removes the moved store so later runs start from the same state.
    QFile::remove(store);
}

// These tests need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFtpPeers)
#include "tst_ftppeers.moc"
