/*
 * Starts throwaway FTP and SFTP servers for tests. The FTP server is a Python script; the SFTP
 * server is OpenSSH's sshd with its own config and keys, and when running as root, a fresh
 * account. Each server keeps its options, its temporary state and home folders, and its process in
 * a Private struct. start() first prepares what is still missing, such as the certificate or the
 * keys and account. It then launches the process, optionally under a command prefix, and waits
 * until the process reports it is listening. stop() and kill() end the process but keep the
 * Private, so a later start() reuses port, keys and certificate.
 */
#include "testservers.h"

#include "testservers_p.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

using namespace TestServers;

namespace {

// Fixed interpreter path; the script paths are built from the QUARNETIX_TEST_SERVERS_DIR macro.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kFtpScript = QStringLiteral(QUARNETIX_TEST_SERVERS_DIR "/ftpserver.py");
const QString kSftpFaultsScript = QStringLiteral(QUARNETIX_TEST_SERVERS_DIR "/sftpfaults.py");

// The SHA-256 of the certificate's DER bytes, "AB:CD:..." as browsers and OpenSSL show it.
QString pemCertificateSha256(const QString &pemFile)
{
    // Hashes only the first certificate block; an unreadable file or missing markers give an empty
    // string, which makeCertificate() treats as failure.
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = file.readAll();
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin);
    const qsizetype to = pem.indexOf(end, from);
    if (from < 0 || to < 0)
        return {};
    // simplified() turns the line breaks of the base64 body into single spaces, and replace()
    // drops those before decoding.
    const QByteArray body = pem.mid(from + begin.size(), to - from - begin.size()).simplified();
    const QByteArray der = QByteArray::fromBase64(QByteArray(body).replace(' ', ""));
    const QByteArray hash = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    // toHex(':') joins byte pairs with colons, so bytes 0xab 0xcd become "AB:CD" after toUpper().
    return QString::fromLatin1(hash.toHex(':').toUpper());
}

// Runs `program` under `prefix` (as "ip netns exec NAME") when one is given.
void applyPrefix(const QStringList &prefix, QString *program, QStringList *arguments)
{
    // With prefix {"ip","netns","exec","ns1"} and program /usr/bin/python3, the program becomes
    // "ip" and the arguments "netns exec ns1 /usr/bin/python3 -I ..."; an empty prefix leaves both
    // untouched.
    if (prefix.isEmpty())
        return;
    arguments->prepend(*program);
    *arguments = prefix.mid(1) + *arguments;
    *program = prefix.first();
}

} // namespace

// State kept across stop() and start(). state holds the log, certificate and key, and home is the
// folder the script serves. port stays 0 until the first start reads the port from the script.
struct FtpTestServer::Private
{
    Options options;
    QTemporaryDir state{folderTemplate(QStringLiteral("ftp"))};
    QTemporaryDir home{folderTemplate(QStringLiteral("ftp-home"))};
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    // One password per server object, passed to the script and returned by password().
    QString password = randomToken(16);
    QString certificate;
    QString certificateSha256;

    QString logFile() const { return state.filePath(QStringLiteral("ftpserver.log")); }
    bool makeCertificate(QString *error);
    QStringList arguments() const;
    std::optional<quint16> waitForPort(QString *error);
};

bool FtpTestServer::Private::makeCertificate(QString *error)
{
    // key.pem is looked up again by path in arguments().
    const QString cert = state.filePath(QStringLiteral("cert.pem"));
    const QString key = state.filePath(QStringLiteral("key.pem"));
    // An EC key is made in a blink; the names are what clients verify against.
    QString names = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
    if (options.bindAddress != QLatin1String("127.0.0.1"))
        names += QStringLiteral(",IP:") + options.bindAddress;
    // The fixed options are split on spaces, so none may contain one; the names and both file
    // paths are appended whole, so paths with spaces stay single arguments.
    const QStringList arguments =
        QStringLiteral("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                       "-days 30 -subj /CN=localhost -addext")
            .split(QLatin1Char(' '))
        << names << QStringLiteral("-keyout") << key << QStringLiteral("-out") << cert;
    if (!runTool(QStringLiteral("openssl"), arguments, error))
        return false;
    certificate = cert;
    // Computed once here and returned by certificateSha256() on every later call.
    certificateSha256 = pemCertificateSha256(cert);
    if (certificateSha256.isEmpty()) {
        setError(error, QStringLiteral("cannot read the certificate %1").arg(cert));
        return false;
    }
    return true;
}

QStringList FtpTestServer::Private::arguments() const
{
    // -I keeps a developer's PYTHONPATH out; -X utf8 makes file names UTF-8 whatever the locale.
    QStringList args{QStringLiteral("-I"),         QStringLiteral("-X"),
                     QStringLiteral("utf8"),       kFtpScript,
                     QStringLiteral("--home"),     home.path(),
                     QStringLiteral("--user"),     QStringLiteral("tester"),
                     QStringLiteral("--password"), password,
                     QStringLiteral("--port"),     QString::number(port),
                     QStringLiteral("--host"),     options.bindAddress};
    if (!options.allowAnonymous)
        args << QStringLiteral("--no-anonymous");
    // The key path has to be the one makeCertificate() wrote.
    if (options.mode == Mode::ExplicitTls)
        args << QStringLiteral("--tls") << certificate << state.filePath(QStringLiteral("key.pem"));
    if (!options.mlsd)
        args << QStringLiteral("--no-mlsd");
    if (options.hostileNames)
        args << QStringLiteral("--hostile-names");
    if (options.throttleBytesPerSecond > 0)
        args << QStringLiteral("--throttle") << QString::number(options.throttleBytesPerSecond);
    if (options.stallTransfers)
        args << QStringLiteral("--stall-transfers");
    if (options.shortDownloads)
        args << QStringLiteral("--short-downloads");
    if (!options.siteChmod)
        args << QStringLiteral("--no-chmod");
    if (options.asciiAsSent)
        args << QStringLiteral("--ascii-as-sent");
    if (options.factsOfLinks)
        args << QStringLiteral("--facts-of-links");
    // refuseAll wins over refuseOverFiles when both are set; a positive refuseNumber is passed on
    // independently.
    if (options.renames.refuseAll || options.renames.refuseOverFiles)
        args << QStringLiteral("--refuse-renames")
             << (options.renames.refuseAll ? QStringLiteral("all") : QStringLiteral("over-files"));
    if (options.renames.refuseNumber > 0)
        args << QStringLiteral("--refuse-rename-number")
             << QString::number(options.renames.refuseNumber);
    if (options.tlsOptional)
        args << QStringLiteral("--tls-optional");
    return args;
}

// The script prints its port once it listens; anything else means it did not come up.
std::optional<quint16> FtpTestServer::Private::waitForPort(QString *error)
{
    // Polls in 100 ms steps until a whole line is buffered, the start timeout passes, or the
    // process has ended and no more output arrives.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!process->canReadLine() && !deadline.hasExpired()) {
        if (!process->waitForReadyRead(100) && process->state() == QProcess::NotRunning)
            break;
    }
    bool ok = false;
    // No line, or one that is not a nonzero 16-bit number, counts as a failed start; the error
    // says " in time" only when the deadline passed and ends with the tail of the stderr log.
    const quint16 value = process->canReadLine() ? process->readLine().trimmed().toUShort(&ok) : 0;
    if (ok && value != 0)
        return value;
    setError(error, QStringLiteral("the FTP server did not start%1\n%2")
                        .arg(deadline.hasExpired() ? QStringLiteral(" in time") : QString(),
                             logTail(logFile())));
    return std::nullopt;
}

FtpTestServer::FtpTestServer()
    : FtpTestServer(Options())
{}

FtpTestServer::FtpTestServer(const Options &options)
    : d(std::make_unique<Private>())
{
    removeStaleFolders();
    d->options = options;
}

FtpTestServer::~FtpTestServer()
{
    // Terminates the process; the temporary folders are removed with the Private.
    stop();
}

bool FtpTestServer::start(QString *error)
{
    // start() on a running server is a no-op that reports success.
    if (d->process && d->process->state() != QProcess::NotRunning)
        return true;
    if (!d->state.isValid() || !d->home.isValid()) {
        setError(error, QStringLiteral("cannot create temporary folders"));
        return false;
    }
    // The certificate is made on the first TLS start only and reused on restarts, so its
    // fingerprint does not change.
    if (d->options.mode == Mode::ExplicitTls && d->certificate.isEmpty() &&
        !d->makeCertificate(error))
        return false;

    // A restart asks for the port it had, so clients can reconnect to the same address.
    d->process = std::make_unique<QProcess>();
    // Each start gets a new QProcess; stderr is appended to the same log, so output from earlier
    // runs stays in it.
    d->process->setStandardErrorFile(d->logFile(), QIODevice::Append);
    QString program = kPython;
    QStringList arguments = d->arguments();
    applyPrefix(d->options.commandPrefix, &program, &arguments);
    if (!startProcess(*d->process, program, arguments, error))
        return false;
    const std::optional<quint16> port = d->waitForPort(error);
    if (!port) {
        // A process that never reported its port is killed rather than asked to stop.
        stopProcess(*d->process, Stop::Kill);
        return false;
    }
    d->port = *port;
    return true;
}

void FtpTestServer::stop()
{
    // The QProcess and the port stay, so a later start() relaunches on the same port.
    if (d->process)
        stopProcess(*d->process, Stop::Terminate);
}

void FtpTestServer::kill()
{
    if (d->process)
        stopProcess(*d->process, Stop::Kill);
}

QString FtpTestServer::host() const
{
    return d->options.bindAddress;
}

quint16 FtpTestServer::port() const
{
    return d->port;
}

QString FtpTestServer::user() const
{
    // Must match the --user value given in arguments().
    return QStringLiteral("tester");
}

QString FtpTestServer::password() const
{
    return d->password;
}

QString FtpTestServer::home() const
{
    return d->home.path();
}

bool FtpTestServer::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    // Writes straight into the served folder on disk, not through FTP.
    return writeFileBelow(home(), relativePath, bytes);
}

bool FtpTestServer::makeFolder(const QString &relativePath)
{
    return makeFolderBelow(home(), relativePath);
}

QString FtpTestServer::certificateFile() const
{
    return d->certificate;
}

QString FtpTestServer::certificateSha256() const
{
    return d->certificateSha256;
}

// ---------------------------------------------------------------------------------------------
// SFTP: OpenSSH's sshd with a configuration, host key and client keys of its own.

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");

// Wraps a path in double quotes for sshd_config and the subsystem command, so a path with spaces
// stays one value.
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Outcome of one sshd launch; start() retries only on PortTaken.
enum class Launch { Ready, PortTaken, Failed };

} // namespace

// prepared makes keys and account happen once per object. ownAccount is set only when, running as
// root, an account was created. That flag enables password login, the chown of home, and removal
// of the account on destruction.
struct SftpTestServer::Private
{
    Options options;
    QTemporaryDir state{folderTemplate(QStringLiteral("sftp"))};
    QTemporaryDir home{folderTemplate(QStringLiteral("sftp-home"))};
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    bool prepared = false;
    bool ownAccount = false;
    uint uid = 0;
    uint gid = 0;
    QString user;
    QString password;
    // The passphrase contains a space, so tools and clients must take it as one argument.
    QString passphrase = QStringLiteral("pass ") + randomToken(12);
    QString hostKey; // "ssh-ed25519 AAAA..."

    QString file(const char *name) const { return state.filePath(QString::fromLatin1(name)); }
    QString logFile() const { return file("sshd.log"); }
    bool prepare(QString *error);
    bool makeKeys(QString *error);
    // True when posixRename is off or a rename refusal is set; then a Python script replaces
    // internal-sftp as the subsystem.
    bool faulty() const { return !options.posixRename || options.renames.any(); }
    QString subsystem() const;
    bool writeConfig(QString *error) const;
    Launch launch(QString *error);
};

bool SftpTestServer::Private::makeKeys(QString *error)
{
    // The fixed options are split on spaces, while the secret and key path are added whole. The
    // passphrase with its space therefore stays one argument, and an empty secret gives a key
    // without a passphrase. RSA keys get 2048 bits.
    auto key = [&](const char *type, const char *name, const QString &secret) {
        QStringList command{QStringLiteral("ssh-keygen")};
        command << QStringLiteral("-q -C quarnetix-test -t %1").arg(QLatin1String(type)).split(' ')
                << QStringLiteral("-N") << secret << QStringLiteral("-f") << file(name);
        if (qstrcmp(type, "rsa") == 0)
            command << QStringLiteral("-b") << QStringLiteral("2048");
        return command;
    };
    // One host key and three client keys: plain ed25519, passphrase-protected ed25519 and RSA.
    if (!runTools({key("ed25519", "host_ed25519", {}), key("ed25519", "id_ed25519", {}),
                   key("ed25519", "id_ed25519_passphrase", passphrase), key("rsa", "id_rsa", {})},
                  error))
        return false;

    QByteArray authorized;
    // All three client public keys go into authorized_keys, so any of them can log in; the host
    // key is not among them.
    for (const char *name : {"id_ed25519.pub", "id_ed25519_passphrase.pub", "id_rsa.pub"}) {
        QFile pub(file(name));
        if (!pub.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("cannot read %1").arg(pub.fileName()));
            return false;
        }
        authorized += pub.readAll();
    }
    QFile hostPub(file("host_ed25519.pub"));
    QFile keys(file("authorized_keys"));
    if (!hostPub.open(QIODevice::ReadOnly) || !keys.open(QIODevice::WriteOnly) ||
        keys.write(authorized) != authorized.size()) {
        setError(error, QStringLiteral("cannot write the key files in %1").arg(state.path()));
        return false;
    }
    // Keeps the type and base64 fields and drops the comment, so "ssh-ed25519 AAAA...
    // quarnetix-test" becomes "ssh-ed25519 AAAA...".
    hostKey = QString::fromLatin1(hostPub.readAll()).section(QLatin1Char(' '), 0, 1);
    // sshd reads authorized_keys as the logged-in account.
    keys.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool SftpTestServer::Private::prepare(QString *error)
{
    if (!state.isValid() || !home.isValid()) {
        setError(error, QStringLiteral("cannot create temporary folders"));
        return false;
    }
    // The account must reach authorized_keys, but not list or read the rest of the state.
    QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ExeGroup | QFile::ExeOther);
    if (!makeKeys(error))
        return false;
    if (runningAsRoot()) {
        QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation folder
        // Only an account created here has a password; without root, password stays empty and
        // writeConfig() switches password login off.
        password = randomToken(16);
        // A subsystem command runs through the account's shell.
        const std::optional<Account> account =
            createAccount(home.path(), password, error, faulty() ? "/bin/sh" : nullptr);
        if (!account)
            return false;
        user = account->name;
        uid = account->uid;
        gid = account->gid;
        ownAccount = true;
    } else {
        // Without root only our own account can log in, and only with keys.
        user = currentUserName();
    }
    prepared = true;
    return true;
}

// -d: sessions start in the fresh home, also for the fallback account.
QString SftpTestServer::Private::subsystem() const
{
    if (!faulty())
        return QStringLiteral("internal-sftp -d %1").arg(quoted(home.path()));
    // Everything is joined into one sshd_config value, for example /usr/bin/python3 -I
    // "<dir>/sftpfaults.py" --refuse-renames -- -d "<home>" when only refuseAll is set.
    QStringList command{kPython, QStringLiteral("-I"), quoted(kSftpFaultsScript)};
    if (!options.posixRename)
        command << QStringLiteral("--hide-extension posix-rename@openssh.com");
    if (options.renames.refuseAll)
        command << QStringLiteral("--refuse-renames");
    if (options.renames.refuseNumber > 0)
        command << QStringLiteral("--refuse-rename-number %1").arg(options.renames.refuseNumber);
    if (options.renames.refusalTextBytes > 0)
        command << QStringLiteral("--refusal-text-bytes %1").arg(options.renames.refusalTextBytes);
    command << QStringLiteral("-- -d") << quoted(home.path());
    return command.join(QLatin1Char(' '));
}

bool SftpTestServer::Private::writeConfig(QString *error) const
{
    const QStringList lines{
        QStringLiteral("ListenAddress %1").arg(options.bindAddress),
        QStringLiteral("Port %1").arg(port),
        QStringLiteral("HostKey %1").arg(quoted(file("host_ed25519"))),
        QStringLiteral("PidFile %1").arg(quoted(file("sshd.pid"))),
        QStringLiteral("AuthorizedKeysFile %1").arg(quoted(file("authorized_keys"))),
        QStringLiteral("UsePAM no"),
        QStringLiteral("StrictModes no"),
        QStringLiteral("PubkeyAuthentication yes"),
        QStringLiteral("PasswordAuthentication %1").arg(ownAccount ? "yes" : "no"),
        QStringLiteral("KbdInteractiveAuthentication no"),
        QStringLiteral("PermitEmptyPasswords no"),
        QStringLiteral("PermitRootLogin no"),
        QStringLiteral("AllowUsers %1").arg(user),
        QStringLiteral("Subsystem sftp %1").arg(subsystem()),
        QStringLiteral("AllowTcpForwarding %1").arg(options.jumpHost ? "local" : "no"),
        QStringLiteral("PermitOpen %1").arg(options.jumpHost ? "127.0.0.1:*" : "none"),
        QStringLiteral("AllowAgentForwarding no"),
        QStringLiteral("X11Forwarding no"),
        QStringLiteral("PermitTunnel no"),
        QStringLiteral("PermitTTY no"),
        QStringLiteral("PrintMotd no"),
        QStringLiteral("UseDNS no"),
        QStringLiteral("MaxStartups 64"),
        QStringLiteral("MaxSessions 64"),
        QStringLiteral("LogLevel INFO"),
    };
    QFile config(file("sshd_config"));
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    // Truncated and rewritten on every launch, so a newly probed port replaces the old one.
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        config.write(text) == text.size())
        return true;
    setError(error, QStringLiteral("cannot write %1").arg(config.fileName()));
    return false;
}

// Starts sshd once and waits for its "Server listening" line or its end.
Launch SftpTestServer::Private::launch(QString *error)
{
    if (!writeConfig(error))
        return Launch::Failed;
    // Log size before this launch; only bytes after it are searched, so a ready line or error from
    // an earlier run in the appended log is not taken for this one.
    const qint64 logStart = QFileInfo(logFile()).size();
    process = std::make_unique<QProcess>();
    // -D keeps sshd in the foreground and -e sends its log to stderr, which is merged with stdout
    // into the log file.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logFile(), QIODevice::Append);
    QString program = kSshd;
    QStringList arguments{QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                          file("sshd_config")};
    applyPrefix(options.commandPrefix, &program, &arguments);
    if (!startProcess(*process, program, arguments, error))
        return Launch::Failed;

    const QByteArray ready = QStringLiteral("Server listening on %1 port %2.")
                                 .arg(options.bindAddress)
                                 .arg(port)
                                 .toUtf8();
    const QDeadlineTimer deadline(kStartTimeoutMs);
    auto newLog = [&] {
        QFile log(logFile());
        return log.open(QIODevice::ReadOnly) && log.seek(logStart) ? log.readAll() : QByteArray();
    };
    while (!deadline.hasExpired()) {
        // The 25 ms wait doubles as the poll interval; the new log is reread after each wait and
        // the ready line is checked before the exit.
        const bool ended = process->waitForFinished(25);
        const QByteArray log = newLog();
        if (log.contains(ready))
            return Launch::Ready;
        if (ended || process->state() == QProcess::NotRunning) {
            setError(error, QStringLiteral("sshd did not start:\n%1").arg(QString::fromUtf8(log)));
            // Only an "Address already in use" message counts as a taken port; any other exit is a
            // plain failure.
            return log.contains("Address already in use") ? Launch::PortTaken : Launch::Failed;
        }
    }
    // On timeout the whole process tree is killed before the error is set.
    stopProcessTree(*process, Stop::Kill);
    setError(error,
             QStringLiteral("sshd did not start in time:\n%1").arg(QString::fromUtf8(newLog())));
    return Launch::Failed;
}

SftpTestServer::SftpTestServer()
    : SftpTestServer(Options())
{}

SftpTestServer::SftpTestServer(const Options &options)
    : d(std::make_unique<Private>())
{
    removeStaleFolders();
    d->options = options;
}

SftpTestServer::~SftpTestServer()
{
    stop();
    // The created account is removed only after sshd has been asked to stop.
    if (d->ownAccount)
        removeAccount(d->user);
}

bool SftpTestServer::start(QString *error)
{
    if (d->process && d->process->state() != QProcess::NotRunning)
        return true;
    // Keys and account are made on the first start only.
    if (!d->prepared && !d->prepare(error))
        return false;
    // Another process may take the probed port before sshd binds it: probe again. A restart
    // keeps its port, so clients can reconnect to the same address.
    const bool restart = d->port != 0;
    // Up to five launches, each on a freshly probed port on a first start; if the first two ports
    // are taken, the third launch may still succeed. A restart keeps its port and gives up on
    // PortTaken.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!restart)
            d->port = freePort();
        switch (d->launch(error)) {
        case Launch::Ready:
            return true;
        case Launch::PortTaken:
            if (restart)
                return false;
            continue;
        case Launch::Failed:
            return false;
        }
    }
    // Reached after five taken ports, with *error holding the last sshd output.
    return false;
}

void SftpTestServer::stop()
{
    // Stops the whole process tree; the process object and port are kept for a restart.
    if (d->process)
        stopProcessTree(*d->process, Stop::Terminate);
}

void SftpTestServer::kill()
{
    if (d->process)
        stopProcessTree(*d->process, Stop::Kill);
}

QString SftpTestServer::host() const
{
    return d->options.bindAddress;
}

quint16 SftpTestServer::port() const
{
    return d->port;
}

QString SftpTestServer::user() const
{
    return d->user;
}

bool SftpTestServer::passwordLoginAvailable() const
{
    // Password login is enabled in the config only for an account created by this server.
    return d->ownAccount;
}

QString SftpTestServer::password() const
{
    return d->password;
}

QString SftpTestServer::home() const
{
    return d->home.path();
}

bool SftpTestServer::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    // With an own account the server runs as root, so home is handed to that account again after
    // each change, or the account could not use the new file.
    return writeFileBelow(home(), relativePath, bytes) && giveHomeToAccount();
}

bool SftpTestServer::makeFolder(const QString &relativePath)
{
    return makeFolderBelow(home(), relativePath) && giveHomeToAccount();
}

bool SftpTestServer::giveHomeToAccount()
{
    // Without an own account there is nothing to hand over, and the call reports success.
    return !d->ownAccount || chownTree(home(), d->uid, d->gid);
}

QString SftpTestServer::privateKeyFile() const
{
    return d->file("id_ed25519");
}

QString SftpTestServer::encryptedPrivateKeyFile() const
{
    return d->file("id_ed25519_passphrase");
}

QString SftpTestServer::keyPassphrase() const
{
    return d->passphrase;
}

QString SftpTestServer::rsaPrivateKeyFile() const
{
    return d->file("id_rsa");
}

QString SftpTestServer::knownHostsLine() const
{
    return QStringLiteral("[%1]:%2 %3").arg(d->options.bindAddress).arg(d->port).arg(d->hostKey);
}

QString SftpTestServer::hostKeySha256() const
{
    // The field after the first space is the base64 key blob; its SHA-256 in base64 without
    // trailing '=' is the form OpenSSH prints after "SHA256:".
    const QByteArray blob =
        QByteArray::fromBase64(d->hostKey.section(QLatin1Char(' '), 1).toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}
