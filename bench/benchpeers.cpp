/*
 * Builds and times each contender of the benchmark against one server. For a Job on an Endpoint,
 * peerCommand picks a builder that turns the job into a Command for curl, scp, sftp or lftp, and
 * runPeer launches it, feeds its standard input and returns wall-clock seconds. runOurs does the
 * same job through an FtpClient set up by configureClient. writeRandomFile, makeListingFolder and
 * sizeCheck prepare the local test data and check what a transfer left behind. Every failing path
 * of runPeer and runOurs writes through the `error` pointer without a null check, so callers must
 * pass a valid one.
 */
#include "benchpeers.h"

#include "ftp/ftpclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Thirty minutes, used both for a tool to start and for it to finish; a run that takes longer is
// killed and counts as a failure.
constexpr int kToolTimeoutMs = 30 * 60 * 1000;

QString url(const Endpoint &endpoint, const QString &relative, bool folder)
{
    const QString scheme =
        endpoint.protocol == Endpoint::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp");
    QString path = endpoint.remotePath(relative);
    if (folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QStringLiteral("%1://%2:%3").arg(scheme, endpoint.host).arg(endpoint.port) +
           QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// curl: downloads and listings go where the job says, uploads come from the job's file. FTPS
// is held at TLS 1.2, as our client holds it, so both run the same cipher suites.
Command curlCommand(const Endpoint &endpoint, const Job &job)
{
    Command command{QStringLiteral("curl"), {QStringLiteral("-sS")}, {}};
    QStringList &args = command.arguments;
    // For SFTP, the part after the colon is empty so curl does not prompt for a password. Login is
    // by key, and the server's host key must match the given SHA-256 fingerprint.
    if (endpoint.protocol == Endpoint::Sftp) {
        args << QStringLiteral("-u") << endpoint.user + QLatin1Char(':') << QStringLiteral("--key")
             << endpoint.keyFile << QStringLiteral("--hostpubsha256") << endpoint.hostKeySha256;
    } else {
        args << QStringLiteral("-u") << endpoint.user + QLatin1Char(':') + endpoint.password;
    }
    if (endpoint.protocol == Endpoint::Ftps)
        args << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << endpoint.caFile
             << QStringLiteral("--tls-max") << QStringLiteral("1.2");
    switch (job.operation) {
    case Operation::Download:
        args << QStringLiteral("-o") << job.local << url(endpoint, job.relative, false);
        break;
    case Operation::Upload:
        args << QStringLiteral("-T") << job.local << url(endpoint, job.relative, false);
        break;
    case Operation::List:
        // FTP and FTPS listings replace the list command with MLSD to get the machine-readable
        // form. SFTP has no such command.
        if (endpoint.protocol != Endpoint::Sftp)
            args << QStringLiteral("-X") << QStringLiteral("MLSD");
        args << QStringLiteral("-o") << job.local << url(endpoint, job.relative, true);
        break;
    }
    return command;
}

// Shared by scp, sftp and lftp's ssh: no user or system config, only the given key with no agent,
// no prompts, and host keys checked only against endpoint.knownHostsFile. The -P and port pair
// must stay last, because lftpScript drops the final two entries.
QStringList sshOptions(const Endpoint &endpoint)
{
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"),
            QStringLiteral("-i"), endpoint.keyFile,
            QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
            QStringLiteral("-o"), QStringLiteral("IdentityAgent=none"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + endpoint.knownHostsFile,
            QStringLiteral("-P"), QString::number(endpoint.port)};
}

// Upload copies local to remote. Any other operation, List included, copies remote to local.
Command scpCommand(const Endpoint &endpoint, const Job &job)
{
    Command command{QStringLiteral("scp"), {QStringLiteral("-q")}, {}};
    command.arguments << sshOptions(endpoint);
    const QString remote = endpoint.user + QLatin1Char('@') + endpoint.host + QLatin1Char(':') +
                           endpoint.remotePath(job.relative);
    if (job.operation == Operation::Upload)
        command.arguments << job.local << remote;
    else
        command.arguments << remote << job.local;
    return command;
}

// sftp in batch mode reads its commands from standard input ('-b -'), which runPeer fills from
// command.input and then closes. Paths are wrapped in double quotes so spaces survive. A List job
// prints 'ls -l' to the output and does not write job.local.
Command sftpCommand(const Endpoint &endpoint, const Job &job)
{
    Command command{QStringLiteral("sftp"),
                    {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-")},
                    {}};
    command.arguments << sshOptions(endpoint) << endpoint.user + QLatin1Char('@') + endpoint.host;
    const QString remote = endpoint.remotePath(job.relative);
    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    if (job.operation == Operation::Upload)
        command.input = ("put " + quoted(job.local) + ' ' + quoted(remote) + '\n').toUtf8();
    else if (job.operation == Operation::Download)
        command.input = ("get " + quoted(remote) + ' ' + quoted(job.local) + '\n').toUtf8();
    else
        command.input = ("ls -l " + quoted(remote) + '\n').toUtf8();
    return command;
}

} // namespace

// lftp at TLS 1.2 like the others, verifying the test certificate.
Command lftpScript(const Endpoint &endpoint, const QStringList &commands)
{
    // Each entry becomes one statement of a single '; '-joined -c script. cmd:fail-exit stops lftp
    // at the first failing command, so a failure shows up as a non-zero exit in runPeer.
    // xfer:clobber lets a download overwrite an existing local file.
    QStringList settings{
        QStringLiteral("set cmd:fail-exit yes"), QStringLiteral("set net:max-retries 1"),
        QStringLiteral("set net:timeout 60"), QStringLiteral("set xfer:clobber on"),
        QStringLiteral("set ftp:passive-mode true")};
    if (endpoint.protocol == Endpoint::Ftps) {
        settings << QStringLiteral("set ftp:ssl-force true")
                 << QStringLiteral("set ftp:ssl-protect-data true")
                 << QStringLiteral("set ssl:verify-certificate true")
                 << QStringLiteral("set ssl:ca-file \"%1\"").arg(endpoint.caFile)
                 << QStringLiteral("set ssl:priority \"NORMAL:-VERS-TLS1.3\"");
    } else if (endpoint.protocol == Endpoint::Ftp) {
        settings << QStringLiteral("set ftp:ssl-allow false");
    } else {
        // SFTP goes through OpenSSH's ssh with the same key and known hosts as scp and sftp.
        QStringList ssh{QStringLiteral("ssh -a -x")};
        const QStringList options = sshOptions(endpoint);
        // sshOptions has 18 entries, so i + 1 < 16 stops after i = 14. The eight pairs before -P
        // become "-F /dev/null", "-i key" and so on.
        for (qsizetype i = 0; i + 1 < options.size() - 2; i += 2) // all but -P: lftp gives it
            ssh << options[i] + QLatin1Char(' ') + options[i + 1];
        settings
            << QStringLiteral("set sftp:connect-program \"%1\"").arg(ssh.join(QLatin1Char(' ')));
    }
    // Only SFTP puts a scheme on the open target; FTP and FTPS open the bare host. SFTP endpoints
    // carry an empty password, which lftp receives as "".
    const QString scheme =
        endpoint.protocol == Endpoint::Sftp ? QStringLiteral("sftp://") : QString();
    settings << QStringLiteral("open -u \"%1\",\"%2\" -p %3 %4%5")
                    .arg(endpoint.user, endpoint.password)
                    .arg(endpoint.port)
                    .arg(scheme, endpoint.host);
    settings << commands;
    return {
        QStringLiteral("lftp"), {QStringLiteral("-c"), settings.join(QStringLiteral("; "))}, {}};
}

namespace {

// A listing uses cls -l redirected into job.local, so the result lands in a local file as it does
// with curl.
Command lftpCommand(const Endpoint &endpoint, const Job &job)
{
    QStringList settings;
    const QString remote = endpoint.remotePath(job.relative);
    if (job.operation == Operation::Upload)
        settings << QStringLiteral("put \"%1\" -o \"%2\"").arg(job.local, remote);
    else if (job.operation == Operation::Download)
        settings << QStringLiteral("get \"%1\" -o \"%2\"").arg(remote, job.local);
    else
        settings << QStringLiteral("cls -l \"%1\" > \"%2\"").arg(remote, job.local);
    return lftpScript(endpoint, settings);
}

} // namespace

// A value outside the enum falls through to an empty string, as it does in peerName.
QString Endpoint::protocolName() const
{
    switch (protocol) {
    case Ftp:
        return QStringLiteral("FTP");
    case Ftps:
        return QStringLiteral("FTPS");
    case Sftp:
        return QStringLiteral("SFTP");
    }
    return {};
}

// Adds exactly one slash when remoteRoot lacks one: "/srv/home" and "x" give "/srv/home/x", while
// "/" and "x" give "/x".
QString Endpoint::remotePath(const QString &relative) const
{
    QString root = remoteRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + relative;
}

QString peerName(Peer peer)
{
    switch (peer) {
    case Peer::Curl:
        return QStringLiteral("curl");
    case Peer::Scp:
        return QStringLiteral("scp");
    case Peer::Sftp:
        return QStringLiteral("sftp");
    case Peer::Lftp:
        return QStringLiteral("lftp");
    }
    return {};
}

// Returns an empty Command, with no program, for a value outside the enum.
Command peerCommand(Peer peer, const Endpoint &endpoint, const Job &job)
{
    switch (peer) {
    case Peer::Curl:
        return curlCommand(endpoint, job);
    case Peer::Scp:
        return scpCommand(endpoint, job);
    case Peer::Sftp:
        return sftpCommand(endpoint, job);
    case Peer::Lftp:
        return lftpCommand(endpoint, job);
    }
    return {};
}

// Timing starts before process.start, so the seconds include launching the tool, its login and its
// exit. Merged channels put stdout and stderr together into the failure text.
std::optional<double> runPeer(const Command &command, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        *error = QStringLiteral("cannot run %1: %2").arg(command.program, process.errorString());
        return std::nullopt;
    }
    // Input is written and closed even when empty, so a tool that reads it, like sftp -b -, sees
    // end of input and exits.
    process.write(command.input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(kToolTimeoutMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!finished) {
        // Waited for after the kill so the child is reaped before QProcess goes away.
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("%1 did not finish in time").arg(command.program);
        return std::nullopt;
    }
    // A crash fails just as a non-zero exit does. The message keeps at most 300 characters of the
    // output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed (exit %2): %3")
                     .arg(command.program)
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAll()).trimmed().left(300));
        return std::nullopt;
    }
    return seconds;
}

// The trust file is "trusted_certificates" in the folder of the known hosts file, so
// /tmp/x/known_hosts gives /tmp/x/trusted_certificates. SFTP logs in by key file. FTP and FTPS log
// in by password with the CA file, passing 2 for FTPS and 0 for FTP.
void configureClient(FtpClient &client, const Endpoint &endpoint)
{
    client.setHostName(endpoint.host);
    client.setServerPort(endpoint.port);
    client.setUserName(endpoint.user);
    client.setTimeoutSeconds(60);
    client.setKnownHostsFile(endpoint.knownHostsFile);
    client.setTrustFile(QDir(QFileInfo(endpoint.knownHostsFile).absolutePath())
                            .filePath(QStringLiteral("trusted_certificates")));
    if (endpoint.protocol == Endpoint::Sftp) {
        client.setProtocol(1);
        client.setKeyFile(endpoint.keyFile);
    } else {
        client.setProtocol(endpoint.protocol == Endpoint::Ftps ? 2 : 0);
        client.setLoginPassword(endpoint.password);
        client.setCaCertificateFile(endpoint.caFile);
    }
    client.setWaitForCompletion(true);
}

std::optional<double> runOurs(const Endpoint &endpoint,
                              const std::function<void(FtpClient &)> &work, QString *error)
{
    FtpClient client;
    configureClient(client, endpoint);
    int code = 0;
    QString text;
    // Keeps the first non-zero error code and its text. Reports with code 0 leave code at 0, so a
    // later error is still recorded.
    auto record = [&](int errorCode, const QString &errorText) {
        if (code == 0) {
            code = errorCode;
            text = errorText;
        }
    };
    QObject::connect(&client, &FtpClient::OnConnected, record);
    QObject::connect(&client, &FtpClient::OnDone, record);
    QElapsedTimer clock;
    clock.start();
    client.Connect();
    // Checked right after Connect, so a failure reported by then skips work. Disconnect runs
    // either way, and its time is counted.
    if (code == 0)
        work(client);
    client.Disconnect();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (code != 0) {
        *error = QStringLiteral("FtpClient error %1: %2").arg(code).arg(text);
        return std::nullopt;
    }
    return seconds;
}

std::optional<double> runOurs(const Endpoint &endpoint, const Job &job, QString *error,
                              qsizetype *entries)
{
    return runOurs(
        endpoint,
        [&](FtpClient &client) {
            const QString remote = endpoint.remotePath(job.relative);
            switch (job.operation) {
            case Operation::Download:
                client.GetFile(job.local, remote);
                break;
            case Operation::Upload:
                client.PutFile(job.local, remote);
                break;
            // The remote folder is set before ListDir. The DirItems count is stored only when the
            // caller asked for it.
            case Operation::List:
                client.setRemotePath(remote);
                client.ListDir();
                if (entries)
                    *entries = client.DirItems().size();
                break;
            }
        },
        error);
}

// The buffer holds at most 4 MiB plus 4 bytes and is refilled for each chunk from one seeded
// generator, so the same seed and size give the same file. The extra 4 bytes let whole 32-bit
// words cover any chunk: for bytes = 10 the block is 14 bytes, fillRange writes 3 words (12
// bytes), and 10 bytes are written. A size of zero leaves an empty file.
bool writeRandomFile(const QString &path, qint64 bytes, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(int(qMin<qint64>(bytes, 4 << 20)) + 4, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (qint64 left = bytes; left > 0;) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 chunk = qMin<qint64>(left, block.size() - 4);
        if (file.write(block.constData(), chunk) != chunk)
            return false;
        left -= chunk;
    }
    return file.flush();
}

// Names are zero-padded to six digits, so they sort in creation order. Body sizes cycle from 0 to
// 6 bytes: entry 000009.txt holds 2 bytes and entry 000042.txt holds none.
bool makeListingFolder(const QString &folder, int entries)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray base = QFile::encodeName(folder) + "/entry ";
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = base + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray body(i % 7, 'x');
        const bool ok = ::write(fd, body.constData(), size_t(body.size())) == body.size();
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// Returns an empty string on a match, else a message giving the actual and expected sizes.
QString sizeCheck(const QString &path, qint64 bytes)
{
    const qint64 size = QFileInfo(path).size();
    return size == bytes ? QString()
                         : QStringLiteral("%1 has %2 bytes, not %3").arg(path).arg(size).arg(bytes);
}
