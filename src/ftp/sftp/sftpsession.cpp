/*
 * Runs SFTP operations over one or more SFTP channels of an SSH connection, reached directly or
 * through jump hosts. login() resolves the OpenSSH configuration, connects, checks host keys and
 * authenticates each hop, then opens the first channel and learns the server limits and the start
 * directory. Each operation queues requests on a channel's engine, with handlers that capture
 * locals of its own stack, and then blocks in wait(). wait() pumps every channel until a
 * completion predicate holds, the user aborts, or the server stays silent too long, and it cancels
 * all handlers before returning. Large downloads spread READs over extra channels, and replacing
 * uploads write a temporary file that is renamed over the target; temporary files that could not
 * be removed are retried later.
 */
#include "ftp/sftp/sftpsession.h"

#include "ftp/hosttrust.h"
#include "ftp/listparser.h"
#include "ftp/localpath.h"
#include "ftp/localsink.h"
#include "ftp/remotepath.h"
#include "ftp/serveraddress.h"
#include "ftp/sftp/sshtransport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include <cerrno>

namespace {

// Used when neither the caller nor the server's limits reply gave a read or write size.
constexpr quint32 kDefaultRequestSize = 32768; // what every SFTP server takes
// READDIRs kept outstanding at once while listing; each reply carries a batch of names the server
// chooses.
constexpr int kReaddirInFlight = 64;
// Bytes of READs or WRITEs in flight per channel: below libssh's receive window (1.28 MB), so
// the server never waits for us to open it, and enough to fill a 50 ms link at ~20 MB/s.
constexpr qint64 kBytesInFlight = 1024 * 1024;
// WRITEs are bounded by the server's window instead (the transport holds back what does not
// fit): OpenSSH opens 2 MiB, and filling it is what a 50 ms link needs beyond 20 MB/s.
constexpr qint64 kWriteBytesInFlight = 2 * 1024 * 1024;
// Downloads from this size on spread over several channels.
constexpr qint64 kMultiChannelSize = 8 * 1024 * 1024;
// Channels a large download asks for, the first channel included.
constexpr int kDownloadChannels = 4;
// The longest single wait handed to the transport per idle round of wait(), so abort and the
// timeout are checked at least this often.
constexpr int kWaitStepMs = 50;
// reportProgress() calls the progress callback at most this often unless forced.
constexpr int kProgressIntervalMs = 100;

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

QString text(const QByteArray &path)
{
    return DecodeRemoteName(path);
}

QDateTime fromSeconds(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

// Owner and group from the server's "ls -l" line ("-rw-r--r-- 1 anna staff 12 ..."), else
// the numbers.
void ownerAndGroup(const Sftp::NameEntry &entry, DirItem *item)
{
    // simplified() collapses runs of spaces, so split(' ') yields one field per column. With eight
    // or more columns the third and fourth are owner and group; a shorter or empty line falls back
    // to the numeric ids when the server sent them.
    const QList<QByteArray> fields = entry.longName.simplified().split(' ');
    if (fields.size() >= 8) {
        item->owner = DecodeRemoteName(fields[2]);
        item->group = DecodeRemoteName(fields[3]);
    } else if (entry.attributes.flags & Sftp::Attributes::HasUidGid) {
        item->owner = QString::number(entry.attributes.uid);
        item->group = QString::number(entry.attributes.gid);
    }
}

bool parseNames(const SftpReply &reply, QList<Sftp::NameEntry> *entries)
{
    Sftp::Reader reader(reply.body());
    const quint32 count = reader.u32();
    // Entries are read until the count is reached or the reader fails. A failed entry is not
    // appended, so entries holds only complete ones even when false is returned.
    for (quint32 i = 0; i < count && !reader.failed(); ++i) {
        Sftp::NameEntry entry;
        entry.name = reader.string();
        entry.longName = reader.string();
        entry.attributes = reader.attributes();
        if (!reader.failed())
            entries->append(std::move(entry));
    }
    return !reader.failed();
}

} // namespace

SftpSession::SftpSession(Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{}

SftpSession::~SftpSession()
{
    close();
}

void SftpSession::setSettings(const FtpSettings &settings)
{
    m_settings = settings;
}

int SftpSession::port() const
{
    // The port resolved at login wins, then the site's port, then 22.
    return m_port > 0 ? m_port : m_settings.serverPort > 0 ? m_settings.serverPort : 22;
}

int SftpSession::limitSeconds() const
{
    // A zero or negative timeout means 60 seconds. It is used both for idle waits and as the
    // connect limit.
    return m_settings.timeoutSeconds > 0 ? m_settings.timeoutSeconds : 60;
}

QString SftpSession::knownHostsFile() const
{
    return HostTrust::storeFile(m_settings.knownHostsFile, "known_hosts");
}

bool SftpSession::offers(const QByteArray &extension) const
{
    // Extensions come from the first channel's VERSION; with no channel, none is offered.
    return !m_channels.empty() && m_channels.front().engine->hasExtension(extension);
}

void SftpSession::requestSizes(quint32 read, quint32 write)
{
    // The asked sizes are kept so close() and login() can recompute the sizes once the server
    // limits change. An asked read size is used as it is, while an asked write size is capped by
    // the server's limit, or by 32768 when none is known.
    m_askedRead = read;
    m_askedWrite = write;
    m_readSize = read ? read : (m_serverMaxRead ? m_serverMaxRead : kDefaultRequestSize);
    const quint32 writeLimit = m_serverMaxWrite ? m_serverMaxWrite : kDefaultRequestSize;
    m_writeSize = write ? qMin(write, writeLimit) : writeLimit;
}

void SftpSession::close()
{
    for (Channel &channel : m_channels)
        channel.engine->cancelAll();
    m_channels.clear();
    m_ssh.reset();
    m_jumps.clear(); // after the session that ran through them
    m_serverMaxRead = 0;
    m_serverMaxWrite = 0;
    // The server limits were just cleared, so the sizes fall back to what was asked, or to the
    // defaults.
    requestSizes(m_askedRead, m_askedWrite);
}

FtpFailure SftpSession::lost(const QString &why) const
{
    // connectionLost is true, which tells callers the session must be set up again. For example,
    // why "timeout" gives the error text followed by " (timeout)".
    QString message = FtpErrorText(FtpError::ConnectionLost);
    if (!why.isEmpty())
        message += QLatin1String(" (") + why + QLatin1Char(')');
    return {FtpError::ConnectionLost, message, true};
}

FtpFailure SftpSession::malformed(int channel)
{
    // Failing the engine makes every later wait() stop with a lost connection, because a stream
    // that is out of step cannot be trusted.
    m_channels[channel].engine->fail(ftpTr("the server sent a malformed SFTP reply"));
    return lost(m_channels[channel].engine->error());
}

FtpFailure SftpSession::refusal(const SftpReply &reply, const QByteArray &path) const
{
    // Only NoSuchFile and PermissionDenied get their own error kinds; every other code is a
    // ServerError. A default text is used when the server sent none, so code 8 with no message
    // reads "Operation unsupported".
    const quint32 code = reply.statusCode();
    QString said = reply.statusMessage();
    int kind = FtpError::ServerError;
    if (code == Sftp::NoSuchFile) {
        kind = FtpError::NoSuchFile;
        if (said.isEmpty())
            said = QStringLiteral("No such file");
    } else if (code == Sftp::PermissionDenied) {
        kind = FtpError::PermissionDenied;
        if (said.isEmpty())
            said = QStringLiteral("Permission denied");
    } else if (said.isEmpty()) {
        said = code == Sftp::OpUnsupported ? QStringLiteral("Operation unsupported")
                                           : QStringLiteral("Failure");
    }
    return ServerRefusal(kind, text(path), said);
}

FtpFailure SftpSession::wait(const std::function<bool()> &done)
{
    if (!m_ssh)
        return {FtpError::NotConnected, FtpErrorText(FtpError::NotConnected), true};
    // The idle timer restarts whenever any engine moved bytes, so the limit measures silence, not
    // the length of the whole operation.
    QElapsedTimer idle;
    idle.start();
    FtpFailure failure;
    for (;;) {
        bool moved = false;
        // Every channel is pumped each round, even channels the operation does not use. The first
        // failed engine ends the wait.
        for (Channel &channel : m_channels) {
            moved = channel.engine->pump() || moved;
            if (channel.engine->failed()) {
                failure = lost(channel.engine->error());
                break;
            }
        }
        if (!failure.ok())
            break;
        // Sampled before done(), because done() may queue requests itself (upload refills do).
        // Growth means there is new data to push before sleeping.
        const qint64 unsentBefore = unsent();
        if (done())
            return {};
        if (isAborted()) {
            failure = {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
            break;
        }
        if (unsent() > unsentBefore)
            continue; // the caller queued more: send it before sleeping
        if (moved) {
            idle.restart();
            continue;
        }
        // The timeout counts as a lost connection, because the session's state is unknown after
        // it.
        if (idle.elapsed() >= qint64(limitSeconds()) * 1000) {
            failure = {FtpError::TimedOut,
                       ftpTr("The server %1 did not answer within %2 seconds.")
                           .arg(m_settings.hostName)
                           .arg(limitSeconds()),
                       true};
            break;
        }
        m_ssh->wait(kWaitStepMs);
    }
    // The handlers of this operation point into its stack: none may run later.
    for (Channel &channel : m_channels)
        channel.engine->cancelAll();
    return failure;
}

qint64 SftpSession::unsent() const
{
    qint64 bytes = 0;
    for (const Channel &channel : m_channels)
        bytes += channel.engine->unsent();
    return bytes;
}

FtpFailure SftpSession::call(quint8 type, const Fields &fields, SftpReply *reply, int channel)
{
    bool answered = false;
    // The handler writes into this frame. wait() cancels all handlers before returning, so this
    // one can never run after call() has returned.
    engine(channel).request(type, fields, [&](const SftpReply &r) {
        *reply = r;
        answered = true;
    });
    return wait([&] { return answered; });
}

FtpFailure SftpSession::simple(quint8 type, const Fields &fields, const QByteArray &path)
{
    SftpReply reply;
    const FtpFailure failure = call(type, fields, &reply);
    if (!failure.ok())
        return failure;
    // Only STATUS answers these commands, so any other type means the stream is out of step and
    // the engine is failed.
    if (!reply.isStatus())
        return malformed();
    return reply.statusCode() == Sftp::Ok ? FtpFailure{} : refusal(reply, path);
}

FtpFailure SftpSession::startChannel(FtpFailure *failure)
{
    // On a null channel, the failure written through the pointer is returned and nothing is added.
    // On success INIT goes out at once, but ready() only turns true during a later wait().
    SftpIo *io = m_ssh->openSftpChannel(failure);
    if (!io)
        return *failure;
    Channel channel;
    channel.io = io;
    channel.engine = std::make_unique<SftpEngine>(io);
    channel.engine->start();
    m_channels.push_back(std::move(channel));
    return {};
}

FtpFailure SftpSession::login(QByteArray *loginDir)
{
    // Starts from nothing: any earlier connection, jump hosts and server limits are dropped first.
    close();
    if (m_settings.hostName.trimmed().isEmpty())
        return {FtpError::InvalidArgument, ftpTr("No host name is set."), false};
    if (!m_settings.keyFile.isEmpty() && !QFileInfo(m_settings.keyFile).isReadable())
        return {FtpError::KeyFileError, FtpErrorText(FtpError::KeyFileError, m_settings.keyFile),
                false};
    // The OpenSSH configuration of the name given; what the site sets wins over it.
    const QString name = m_settings.hostName.trimmed();
    // HostName, Port and User from the configuration apply unless the site sets its own. For
    // example, a site port of 0 and Port 2222 in the configuration connect to 2222.
    m_config = SshConfig::resolve(name, m_settings.sshFolder, m_settings.userName);
    m_host = m_config.hostName.isEmpty() ? name : m_config.hostName;
    m_port = m_settings.serverPort > 0 ? m_settings.serverPort
             : m_config.port > 0       ? m_config.port
                                       : 22;
    FtpSettings settings = m_settings;
    settings.hostName = m_host;
    if (settings.userName.isEmpty())
        settings.userName = m_config.user.isEmpty() ? SshConfig::localUser() : m_config.user;
    settings.knownHostsFile = knownHostsFile();
    // ConnectTimeout from the configuration can only shorten the connect limit, never lengthen it
    // past limitSeconds().
    const int connectSeconds = m_config.connectTimeout > 0
                                   ? qMin(m_config.connectTimeout, limitSeconds())
                                   : limitSeconds();
    const auto aborted = [this] { return isAborted(); };
    // Jump hosts, each reached through the one before: logged in like the server itself (its
    // own configuration, its host key checked), then a tunnel to the next hop.
    int tunnel = -1;
    FtpFailure failure;
    // tunnel carries the forwarded connection from one hop to the next; -1 connects directly, as
    // the first hop does. Hops are visited in order and the loop stops at the first failure.
    for (qsizetype hop = 0; hop < m_config.proxyJumps.size() && failure.ok(); ++hop) {
        QString why;
        const std::optional<ServerAddress> jump =
            ServerAddress::parse(m_config.proxyJumps[hop], &why);
        if (!jump) {
            failure = {FtpError::InvalidArgument,
                       ftpTr("The jump host %1 in the OpenSSH configuration cannot be used: %2")
                           .arg(m_config.proxyJumps[hop], why),
                       false};
            break;
        }
        const SshHostConfig jumpConfig =
            SshConfig::resolve(jump->host, m_settings.sshFolder, jump->user);
        FtpSettings jumpSettings = m_settings;
        jumpSettings.hostName = jumpConfig.hostName.isEmpty() ? jump->host : jumpConfig.hostName;
        jumpSettings.userName = !jump->user.isEmpty()        ? jump->user
                                : !jumpConfig.user.isEmpty() ? jumpConfig.user
                                                             : SshConfig::localUser();
        // The site's password and key belong to the server, not to its jump hosts.
        jumpSettings.keyFile.clear();
        jumpSettings.keyPassphrase.clear();
        jumpSettings.loginPassword.clear();
        // Only the first hop goes through the site's proxy; later hops already run inside a
        // tunnel.
        jumpSettings.proxyKind = hop == 0 ? m_settings.proxyKind : 0;
        const int jumpPort = jump->port > 0        ? jump->port
                             : jumpConfig.port > 0 ? jumpConfig.port
                                                   : 22;
        auto jumpSsh = std::make_unique<SshTransport>();
        failure = jumpSsh->connect(jumpSettings, jumpPort, connectSeconds, aborted, tunnel);
        // The tunnel was handed to this hop's connect; a new one comes from forward() below.
        tunnel = -1;
        if (failure.ok())
            failure = checkHostKey(*jumpSsh, jumpSettings.hostName, jumpPort, jumpConfig);
        if (failure.ok())
            failure = jumpSsh->authenticate(jumpSettings, jumpConfig, m_callbacks.askSecret);
        if (failure.ok()) {
            // The last hop forwards to the server itself, and earlier hops forward to the next
            // jump host resolved with its own configuration. An unparsable next entry gives an
            // empty host name here.
            const bool last = hop + 1 == m_config.proxyJumps.size();
            QString nextHost = settings.hostName;
            int nextPort = port();
            if (!last) {
                const std::optional<ServerAddress> next =
                    ServerAddress::parse(m_config.proxyJumps[hop + 1], &why);
                const SshHostConfig nextConfig =
                    next ? SshConfig::resolve(next->host, m_settings.sshFolder) : SshHostConfig();
                nextHost = !next                           ? QString()
                           : nextConfig.hostName.isEmpty() ? next->host
                                                           : nextConfig.hostName;
                nextPort = next && next->port > 0 ? next->port
                           : nextConfig.port > 0  ? nextConfig.port
                                                  : 22;
            }
            failure = jumpSsh->forward(nextHost, nextPort, &tunnel);
        }
        // Prefixes the jump host's name so the user can tell which hop failed; an abort keeps its
        // own text.
        if (!failure.ok() && failure.code != FtpError::Aborted)
            failure.text =
                ftpTr("Through the jump host %1: %2").arg(jumpSettings.hostName, failure.text);
        // Kept even after a failure, so the connections behind the server's transport stay alive
        // and close() tears them down after it.
        m_jumps.push_back(std::move(jumpSsh));
    }
    // Created even when a hop failed; the steps below are then skipped and the failure path closes
    // everything.
    m_ssh = std::make_unique<SshTransport>();
    if (failure.ok())
        failure = m_ssh->connect(settings, port(), connectSeconds, aborted, tunnel);
    if (failure.ok())
        failure = checkHostKey(*m_ssh, m_host, port(), m_config);
    if (failure.ok())
        failure = m_ssh->authenticate(settings, m_config, m_callbacks.askSecret);
    // startChannel also reports through the pointer, so its return value is not needed here.
    if (failure.ok())
        startChannel(&failure);
    if (!failure.ok()) {
        close();
        return failure;
    }
    // From here on, the transport is switched to non-blocking, and all progress comes from wait()
    // pumping the engines.
    m_ssh->setNonBlocking();
    // Waits for the server's VERSION on the first channel.
    failure = wait([this] { return engine().ready(); });
    if (failure.ok() && offers("limits@openssh.com")) {
        SftpReply reply;
        failure = call(
            Sftp::Extended, [](Sftp::Writer &w) { w.string(QByteArray("limits@openssh.com")); },
            &reply);
        if (failure.ok() && reply.type == Sftp::ExtendedReply) {
            Sftp::Reader reader(reply.body());
            // The first u64 is skipped; only the read and write limits that follow are used.
            reader.u64(); // the largest packet
            const quint64 maxRead = reader.u64();
            const quint64 maxWrite = reader.u64();
            // A short reply fails the engine. The zeros read are still stored, but the failure
            // closes the session below.
            if (reader.failed())
                failure = malformed();
            // Zero means "no limit given"; anything huge is capped at what a packet carries.
            m_serverMaxRead = quint32(qMin<quint64>(maxRead, 4u * 1024 * 1024 - 1024));
            m_serverMaxWrite = quint32(qMin<quint64>(maxWrite, 4u * 1024 * 1024 - 1024));
        }
    }
    // Recomputed now that the server limits are known; with no size asked, reads use the server's
    // maximum.
    requestSizes(m_askedRead, m_askedWrite);
    QByteArray home;
    if (failure.ok()) {
        SftpReply reply;
        // REALPATH of "." gives the directory the server starts in. Any reply other than a
        // non-empty NAME leaves home empty.
        failure = call(
            Sftp::Realpath, [](Sftp::Writer &w) { w.string(QByteArray(".")); }, &reply);
        QList<Sftp::NameEntry> names;
        if (failure.ok() && reply.type == Sftp::Name && parseNames(reply, &names) &&
            !names.isEmpty())
            home = names.first().name;
    }
    // Any failure closes everything. On success, a home that is not absolute becomes "/".
    if (!failure.ok()) {
        close();
        return failure;
    }
    *loginDir = home.startsWith('/') ? RemotePath::normalize(home, "/") : QByteArray("/");
    return {};
}

QStringList SftpSession::openSshKnownHosts(const SshHostConfig &config) const
{
    // Files named by UserKnownHostsFile win. Otherwise both standard files in the ssh folder are
    // used, and none when no folder is set.
    if (!config.userKnownHostsFiles.isEmpty())
        return config.userKnownHostsFiles;
    if (m_settings.sshFolder.isEmpty())
        return {};
    return {m_settings.sshFolder + QStringLiteral("/known_hosts"),
            m_settings.sshFolder + QStringLiteral("/known_hosts2")};
}

FtpFailure SftpSession::checkHostKey(const SshTransport &ssh, const QString &host, int port,
                                     const SshHostConfig &config)
{
    const QByteArray blob = ssh.hostKeyBlob();
    if (blob.isEmpty())
        return {FtpError::HostKeyRefused, FtpErrorText(FtpError::HostKeyRefused), true};
    // The in-memory trust entry binds host, port and the whole base64 key, so a key accepted once
    // is not asked about again while this object lives.
    const QByteArray id = host.toUtf8() + ':' + QByteArray::number(port) + ' ' + blob.toBase64();
    HostKeyInfo info;
    info.host = host;
    info.port = port;
    info.keyType = HostTrust::sshKeyType(blob);
    info.sha256Fingerprint = HostTrust::sshFingerprint(blob);
    // Our own store and the user's OpenSSH files: a key either holds is trusted, a key revoked
    // in any of them is refused outright, and one that differs from a key on record is a
    // changed key.
    bool match = m_trustedKeys.contains(id);
    QStringList before;
    // Our own store is checked first, then the OpenSSH files. A revoked mark in any file refuses
    // at once, even when an earlier file matched.
    for (const QString &file : QStringList{knownHostsFile()} + openSshKnownHosts(config)) {
        const HostTrust::KnownKey known = HostTrust::checkHostKey(file, host, port, blob);
        if (known == HostTrust::KnownKey::Revoked)
            return {FtpError::HostKeyRefused,
                    ftpTr("The %1 host key of %2 (%3) is marked as revoked in %4; the connection "
                          "was refused.")
                        .arg(info.keyType, info.host, info.sha256Fingerprint, file),
                    true};
        match = match || known == HostTrust::KnownKey::Match;
        // On a mismatch, the keys on record are collected from every file so the warning can name
        // all of them.
        if (known == HostTrust::KnownKey::Mismatch)
            for (const QByteArray &old : HostTrust::recordedHostKeys(file, host, port))
                before << HostTrust::sshKeyType(old) + QLatin1Char(' ') +
                              HostTrust::sshFingerprint(old);
    }
    if (match)
        return {};
    // "StrictHostKeyChecking yes" in the OpenSSH configuration: an unknown key is refused, not
    // asked about. Weaker settings leave our own rule (ask) in force.
    if (config.strictHostKeyChecking == QLatin1String("yes") && before.isEmpty())
        return {FtpError::HostKeyRefused,
                ftpTr("The %1 host key of %2 (%3) is in no known-hosts file, and the OpenSSH "
                      "configuration asks for strict host key checking; the connection was "
                      "refused.")
                    .arg(info.keyType, info.host, info.sha256Fingerprint),
                true};
    // Duplicates appear when the same key is recorded in more than one file.
    before.removeDuplicates();
    info.changed = !before.isEmpty();
    if (info.changed) {
        info.message =
            ftpTr("WARNING: the host key of %1 has changed! Someone may be intercepting the "
                  "connection, or the server was set up anew. The new %2 key fingerprint is %3; "
                  "the key on record is %4. Refuse it unless you know why the key changed.")
                .arg(info.host, info.keyType, info.sha256Fingerprint,
                     before.join(QLatin1String(", ")));
    } else {
        info.message =
            ftpTr("The server %1 is not known yet. Its %2 key fingerprint is %3. Trust it only if "
                  "you know this is the right server.")
                .arg(info.host, info.keyType, info.sha256Fingerprint);
    }
    // With no callback the key is refused. An abort during the question wins over the answer.
    const TrustAnswer answer =
        m_callbacks.askHostKey ? m_callbacks.askHostKey(info) : TrustAnswer::Refuse;
    if (isAborted())
        return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), true};
    if (answer == TrustAnswer::Refuse)
        return {FtpError::HostKeyRefused, FtpErrorText(FtpError::HostKeyRefused), true};
    // Trusted for this object whatever the answer; only TrustAlways also writes the key to our own
    // store.
    m_trustedKeys.insert(id);
    QString error;
    if (answer == TrustAnswer::TrustAlways)
        HostTrust::rememberHostKey(knownHostsFile(), info.host, info.port, blob, &error);
    return {};
}

FtpFailure SftpSession::keepAlive()
{
    if (!m_ssh || m_channels.empty())
        return {FtpError::NotConnected, FtpErrorText(FtpError::NotConnected), false};
    // An SSH-level keepalive alone does not show the SFTP subsystem answering, so a REALPATH
    // follows. A STATUS reply also counts as alive.
    if (!m_ssh->sendKeepAlive())
        return lost(m_ssh->lastError());
    SftpReply reply;
    const FtpFailure failure = call(
        Sftp::Realpath, [](Sftp::Writer &w) { w.string(QByteArray(".")); }, &reply);
    if (failure.ok() && reply.type != Sftp::Name && !reply.isStatus())
        return malformed();
    return failure;
}

FtpFailure SftpSession::list(const QByteArray &dir, DirItems *items, QString *method)
{
    QByteArray handle;
    // Flags 0 makes openHandle send OPENDIR.
    FtpFailure failure = openHandle(dir, 0, -1, &handle);
    if (!failure.ok())
        return failure;
    QList<Sftp::NameEntry> entries;
    int inFlight = 0;
    bool end = false;
    FtpFailure refused;
    qint64 received = 0; // reply bytes, bounded like an FTP listing's
    std::function<void()> issue;
    // Every reply, whatever its type, frees one slot and calls issue() to refill it, so up to 64
    // READDIRs stay out until the end is seen.
    auto onNames = [&](const SftpReply &reply) {
        --inFlight;
        if (reply.type == Sftp::Name) {
            // Bytes are counted before parsing, so a server sending huge batches is stopped by
            // size even while the entry count stays low.
            received += reply.packet.size();
            if (received > ListingLimits::maxReplyBytes && refused.ok()) {
                end = true;
                refused = {FtpError::ServerError, ListingTooLargeText(text(dir)), false};
            } else if (!parseNames(reply, &entries)) {
                // malformed() fails the engine; issue() then stops sending and wait() reports the
                // loss.
                malformed();
            } else if (entries.size() > ListingLimits::maxEntries && refused.ok()) {
                end = true;
                refused = {FtpError::ServerError, ListingTooManyText(text(dir)), false};
            }
        } else if (reply.isStatus()) {
            end = true; // EOF, or a failure: either way no more entries come
            // EOF ends the listing cleanly. Any other status is kept as the refusal, and only the
            // first one is kept.
            if (reply.statusCode() != Sftp::Eof && refused.ok())
                refused = refusal(reply, dir);
        } else {
            malformed();
        }
        issue();
    };
    issue = [&] {
        // handle and the other locals are captured by reference; they live until wait() below
        // returns.
        while (!end && inFlight < kReaddirInFlight && !engine().failed()) {
            ++inFlight;
            engine().request(
                Sftp::Readdir, [&](Sftp::Writer &w) { w.string(handle); }, onNames);
        }
    };
    issue();
    // The READDIRs still out after the end come back empty; wait for them all.
    failure = wait([&] { return inFlight == 0; });
    // After a lost connection the handle cannot be closed; after an abort or a refusal it is still
    // closed.
    if (failure.connectionLost)
        return failure;
    closeQuietly(handle);
    if (!failure.ok())
        return failure;
    if (!refused.ok())
        return refused;

    // Link targets, all asked at once.
    QHash<int, QByteArray> targets;
    int links = 0;
    for (int i = 0; i < entries.size(); ++i) {
        // Only link entries that pass RemotePath::isPlainEntryName get a READLINK, and targets are
        // keyed by their index in entries.
        if (!entries[i].attributes.isLink() || !RemotePath::isPlainEntryName(entries[i].name))
            continue;
        ++links;
        const QByteArray path = RemotePath::join(dir, entries[i].name);
        engine().request(
            Sftp::Readlink, [path](Sftp::Writer &w) { w.string(path); },
            [&, i](const SftpReply &reply) {
                --links;
                QList<Sftp::NameEntry> names;
                if (reply.type == Sftp::Name && parseNames(reply, &names) && !names.isEmpty())
                    targets.insert(i, names.first().name);
            });
    }
    if (links > 0) {
        failure = wait([&] { return links == 0; });
        if (!failure.ok())
            return failure;
    }

    items->clear();
    items->reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const Sftp::NameEntry &entry = entries[i];
        const Sftp::Attributes &a = entry.attributes;
        DirItem item;
        item.rawName = entry.name;
        item.name = DecodeRemoteName(entry.name);
        // A size or time missing from the attributes becomes 0 or an invalid time.
        item.size = (a.flags & Sftp::Attributes::HasSize) ? qint64(a.size) : 0;
        if (a.flags & Sftp::Attributes::HasTimes)
            item.modified = fromSeconds(a.mtime);
        item.permissions = a.permissionText();
        // Folder wins over link; every other type, devices and sockets included, counts as a file.
        item.type = a.isDir() ? DirItem::Folder : a.isLink() ? DirItem::Link : DirItem::File;
        if (targets.contains(i))
            item.linkTarget = DecodeRemoteName(targets.value(i));
        ownerAndGroup(entry, &item);
        items->append(std::move(item));
    }
    *method = QStringLiteral("SFTP");
    return {};
}

FtpFailure SftpSession::listLinks(const QByteArray &dir, QSet<QByteArray> *links)
{
    DirItems items;
    QString method;
    // list() fills items only on success, so a failure adds no names.
    const FtpFailure failure = list(dir, &items, &method);
    for (const DirItem &item : std::as_const(items))
        if (item.type == DirItem::Link)
            links->insert(item.rawName);
    return failure;
}

// OPEN (flags non-zero) or OPENDIR (flags zero) of `path`; `mode` >= 0 goes with a create.
FtpFailure SftpSession::openHandle(const QByteArray &path, quint32 flags, int mode,
                                   QByteArray *handle)
{
    SftpReply reply;
    FtpFailure failure;
    if (flags == 0) {
        failure = call(
            Sftp::Opendir, [&](Sftp::Writer &w) { w.string(path); }, &reply);
    } else {
        Sftp::Attributes attributes;
        // Only the bits within 07777 are sent. Without a mode no attributes go along, and the
        // server chooses.
        if (mode >= 0) {
            attributes.flags = Sftp::Attributes::HasPermissions;
            attributes.permissions = quint32(mode & 07777);
        }
        failure = call(
            Sftp::Open, [&](Sftp::Writer &w) { w.string(path).u32(flags).attributes(attributes); },
            &reply);
    }
    if (!failure.ok())
        return failure;
    if (reply.isStatus())
        return reply.statusCode() == Sftp::Ok ? malformed() : refusal(reply, path);
    if (reply.type != Sftp::Handle)
        return malformed();
    Sftp::Reader reader(reply.body());
    *handle = reader.string();
    // An empty handle or one longer than 256 bytes counts as malformed.
    if (reader.failed() || handle->isEmpty() || handle->size() > 256)
        return malformed();
    return {};
}

void SftpSession::closeQuietly(const QByteArray &handle, int channel)
{
    // A failed engine cannot send, and an index past the channel list has nothing to close.
    if (channel >= int(m_channels.size()) || m_channels[channel].engine->failed())
        return;
    // Nobody waits for the answer; it is dropped when it comes.
    const quint32 id = engine(channel).request(
        Sftp::Close, [&](Sftp::Writer &w) { w.string(handle); }, nullptr);
    // Cancelled right after queuing so the reply is dropped. pump() hands the CLOSE to the stream
    // now, because no wait() may follow.
    engine(channel).cancel(id);
    engine(channel).pump();
}

FtpFailure SftpSession::addChannels(int wanted)
{
    const int before = int(m_channels.size());
    // Opens channels one by one until there are enough. The first refusal stops adding, and only a
    // lost connection is returned as an error.
    while (int(m_channels.size()) < wanted) {
        FtpFailure failure;
        if (!startChannel(&failure).ok()) {
            // A server that allows fewer sessions is fine with the channels there are.
            return failure.connectionLost ? failure : FtpFailure{};
        }
    }
    if (int(m_channels.size()) == before)
        return {};
    // Waits only when a channel was added, until every channel has received its VERSION.
    return wait([&] {
        for (const Channel &channel : std::as_const(m_channels))
            if (!channel.engine->ready())
                return false;
        return true;
    });
}

void SftpSession::reportProgress(qint64 done, qint64 total, bool force)
{
    if (!m_callbacks.progress)
        return;
    // Forced reports always go through; others are dropped within 100 ms of the last one.
    if (!force && m_progressClock.isValid() && m_progressClock.elapsed() < kProgressIntervalMs)
        return;
    m_progressClock.start();
    m_callbacks.progress(done, total);
}

// The state of one download. READs go out in order; a reply shorter than asked leaves a gap
// that is asked for again, and the file ends at the first EOF.
struct SftpSession::ReadJob
{
    qint64 size = -1;                  // the size STAT gave; -1 unknown
    qint64 next = 0;                   // the next offset never asked for
    qint64 end = -1;                   // where EOF was seen; -1 not yet
    bool probed = false;               // the READ at `size` that confirms the end went out
    bool grew = false;                 // data came from beyond `size`
    qint64 written = 0;                // bytes written to the local file, in order
    QMap<qint64, QByteArray> parked;   // arrived ahead of `written`
    QList<QPair<qint64, qint64>> gaps; // offset, length still to ask for
    // READs sent and not yet answered on all channels; the download ends when this reaches 0.
    int inFlight = 0;
    QList<qint64> channelBytes; // bytes asked for and not yet answered, per channel
    // The first error from the server or the local file; once set, no new READs go out.
    FtpFailure failure;
};

FtpFailure SftpSession::readInto(const QList<QByteArray> &handles, qint64 size, LocalSink &sink,
                                 const QByteArray &remote)
{
    ReadJob job;
    job.size = size;
    // One handle per channel: handles[i] belongs to channel i.
    job.channelBytes = QList<qint64>(handles.size(), 0);
    const qint64 chunk = qint64(m_readSize);
    std::function<void(int)> refill;

    // written advances by the full length even when the sink took less; the first error is kept
    // and stops further refills.
    auto writeOut = [&](const char *data, qint64 length) {
        if (sink.write(data, length) != length && job.failure.ok())
            job.failure = LocalFileFailure(sink.lastErrno() ? sink.lastErrno() : EIO, sink.path());
        job.written += length;
    };
    // With 32768-byte reads, data at offset 32768 arriving while written is 0 is parked. When the
    // piece at 0 arrives it is written, and the loop then drains the parked piece. Data wholly
    // behind written is ignored, and the overlapping part is skipped.
    auto accept = [&](qint64 offset, QByteArrayView data) {
        if (offset + data.size() <= job.written)
            return;
        if (offset > job.written) {
            job.parked.insert(offset, data.toByteArray());
            return;
        }
        const qint64 skip = job.written - offset;
        writeOut(data.data() + skip, data.size() - skip);
        while (!job.parked.isEmpty() && job.parked.firstKey() <= job.written) {
            const qint64 at = job.parked.firstKey();
            const QByteArray piece = job.parked.take(at);
            // A parked piece that overlaps what is written is trimmed; one wholly behind it is
            // dropped.
            if (at + piece.size() > job.written)
                writeOut(piece.constData() + (job.written - at), piece.size() - (job.written - at));
        }
    };
    // channelBytes counts requested bytes, not received ones, so a short reply still frees its
    // whole length.
    auto ask = [&](int channel, qint64 offset, qint64 length) {
        ++job.inFlight;
        job.channelBytes[channel] += length;
        const QByteArray &handle = handles[channel];
        engine(channel).request(
            Sftp::Read,
            [&handle, offset, length](Sftp::Writer &w) {
                w.string(handle).u64(quint64(offset)).u32(quint32(length));
            },
            [&, channel, offset, length](const SftpReply &reply) {
                --job.inFlight;
                job.channelBytes[channel] -= length;
                if (reply.type == Sftp::Data) {
                    Sftp::Reader reader(reply.body());
                    const QByteArrayView data = reader.stringView();
                    // A reply longer than asked cannot be placed, so it fails this channel's
                    // engine.
                    if (reader.failed() || data.size() > length) {
                        malformed(channel);
                        return;
                    }
                    // An empty DATA marks end of file at that offset; the lowest such offset wins
                    // across all channels.
                    if (data.isEmpty()) {
                        job.end = job.end < 0 ? offset : qMin(job.end, offset);
                    } else {
                        if (job.size >= 0 && offset + data.size() > job.size)
                            job.grew = true;
                        // A short reply, such as 10000 bytes of a 32768-byte READ at 0, queues the
                        // gap (10000, 22768) to ask for again instead of treating it as the end.
                        if (data.size() < length)
                            job.gaps.append({offset + data.size(), length - data.size()});
                        accept(offset, data);
                    }
                } else if (reply.isStatus() && reply.statusCode() == Sftp::Eof) {
                    job.end = job.end < 0 ? offset : qMin(job.end, offset);
                } else if (reply.isStatus()) {
                    if (job.failure.ok())
                        job.failure = refusal(reply, remote);
                } else {
                    malformed(channel);
                    return;
                }
                // Whatever the reply, the slot it freed is refilled on the same channel.
                refill(channel);
            });
    };
    refill = [&](int channel) {
        // Each channel keeps up to 1 MiB requested, and refilling stops at the first error or when
        // the engine failed.
        while (job.failure.ok() && !engine(channel).failed() &&
               job.channelBytes[channel] < kBytesInFlight) {
            // Gaps first, as long as they lie before the end.
            while (!job.gaps.isEmpty() && job.end >= 0 && job.gaps.first().first >= job.end)
                job.gaps.removeFirst();
            if (!job.gaps.isEmpty()) {
                const auto gap = job.gaps.takeFirst();
                // A gap longer than a chunk is split, and the rest goes back to the front.
                const qint64 length = qMin(gap.second, chunk);
                if (length < gap.second)
                    job.gaps.prepend({gap.first + length, gap.second - length});
                ask(channel, gap.first, length);
                continue;
            }
            // Once EOF is known, no new offsets are asked for; only gaps before it.
            if (job.end >= 0)
                return;
            // With a known size of 70000 and 32768-byte chunks, READs cover 0, 32768 and 65536
            // (4464 bytes). Then one probe READ at 70000 must report EOF.
            if (job.size >= 0 && !job.grew) {
                // Requests end exactly at the known size, then one READ there finds the end.
                if (job.next < job.size) {
                    const qint64 length = qMin(chunk, job.size - job.next);
                    ask(channel, job.next, length);
                    job.next += length;
                    continue;
                }
                if (job.probed)
                    return;
                job.probed = true;
            }
            // With an unknown size or a file that grew, full chunks are read forward until EOF
            // arrives; several may land past the end and return EOF.
            ask(channel, job.next, chunk);
            job.next += chunk;
        }
    };
    for (int channel = 0; channel < handles.size(); ++channel)
        refill(channel);
    const qint64 total = size;
    // With no known size, progress reports the bytes written as the total.
    const FtpFailure failure = wait([&] {
        reportProgress(job.written, total >= 0 ? total : job.written);
        return job.inFlight == 0;
    });
    if (!failure.ok())
        return failure;
    if (!job.failure.ok())
        return job.failure;
    // Success needs an EOF seen and everything before it written; a gap never filled shows as
    // written below end.
    if (job.end < 0 || job.written < job.end)
        return lost(ftpTr("the server's replies left part of %1 unread").arg(text(remote)));
    return {};
}

FtpFailure SftpSession::download(const QByteArray &remote, const QString &local,
                                 bool writeThroughSpecial, qint64 listedSize)
{
    Q_UNUSED(listedSize); // the file's own size comes with its handle
    // Cleared so a failed download leaves no time from the previous file.
    m_lastFileTime = QDateTime();
    LocalSink sink(local,
                   writeThroughSpecial ? LocalSink::Target::AllowSpecial
                                       : LocalSink::Target::RegularOnly,
                   m_callbacks.aborted);
    if (!sink.open())
        return sinkFailure(sink);
    // OPEN and STAT go out together: one round trip for the handle, the size and the time.
    SftpReply opened;
    SftpReply stated;
    int answers = 0;
    engine().request(
        Sftp::Open, [&](Sftp::Writer &w) { w.string(remote).u32(Sftp::OpenRead).attributes({}); },
        [&](const SftpReply &r) {
            opened = r;
            ++answers;
        });
    engine().request(
        Sftp::Stat, [&](Sftp::Writer &w) { w.string(remote); },
        [&](const SftpReply &r) {
            stated = r;
            ++answers;
        });
    // Both replies must be in before either is read.
    FtpFailure failure = wait([&] { return answers == 2; });
    QByteArray handle;
    if (failure.ok()) {
        if (opened.type == Sftp::Handle) {
            Sftp::Reader reader(opened.body());
            handle = reader.string();
            if (reader.failed() || handle.isEmpty())
                failure = malformed();
        } else if (opened.isStatus() && opened.statusCode() != Sftp::Ok) {
            failure = refusal(opened, remote);
        } else {
            failure = malformed();
        }
    }
    qint64 size = -1;
    // A failed STAT is not an error: the size stays unknown, and readInto() reads until EOF.
    if (failure.ok() && stated.type == Sftp::Attrs) {
        Sftp::Reader reader(stated.body());
        const Sftp::Attributes a = reader.attributes();
        if (a.flags & Sftp::Attributes::HasSize)
            size = qint64(a.size);
        if (a.flags & Sftp::Attributes::HasTimes)
            m_lastFileTime = fromSeconds(a.mtime);
    }
    if (!failure.ok()) {
        sink.discard();
        return failure;
    }
    QList<QByteArray> handles{handle};
    // From 8 MiB on, each channel after the first opens the file for itself; channels left from
    // earlier downloads are reused.
    if (size >= kMultiChannelSize) {
        // addChannels() reports success even when the server allows fewer channels.
        failure = addChannels(kDownloadChannels);
        // Every further channel opens the file for itself; one that cannot just stays idle.
        for (int channel = 1; failure.ok() && channel < int(m_channels.size()); ++channel) {
            QByteArray extra;
            SftpReply reply;
            failure = call(
                Sftp::Open,
                [&](Sftp::Writer &w) { w.string(remote).u32(Sftp::OpenRead).attributes({}); },
                &reply, channel);
            if (failure.ok() && reply.type == Sftp::Handle) {
                Sftp::Reader reader(reply.body());
                extra = reader.string();
                if (!reader.failed() && !extra.isEmpty())
                    handles.append(extra);
                else
                    break;
            } else {
                break;
            }
        }
    }
    if (failure.ok())
        failure = readInto(handles, size, sink, remote);
    // Unless the connection is lost, every channel that got a handle closes it, after success or
    // failure.
    if (!failure.connectionLost)
        for (int channel = 0; channel < handles.size(); ++channel)
            closeQuietly(handles[channel], channel);
    if (!failure.ok()) {
        sink.discard();
        return failure;
    }
    // Taken before commit(), for the final progress report.
    const qint64 written = sink.pos();
    if (!sink.commit())
        return sinkFailure(sink);
    reportProgress(written, written, true);
    return {};
}

FtpFailure SftpSession::openLocal(QFile &file, const QString &local)
{
    if (LocalPath::openRead(file, local))
        return {};
    return {FtpError::LocalFileError,
            ftpTr("The local file %1 could not be read: %2")
                .arg(LocalPath::displayText(local), qt_error_string(errno)),
            false};
}

FtpFailure SftpSession::uploadTo(const QString &local, const QByteArray &remote, int createMode,
                                 int keepMode, qint64 *sent, qint64 *acknowledged,
                                 QString *modeNote)
{
    *sent = 0;
    *acknowledged = 0;
    QFile file;
    FtpFailure failure = openLocal(file, local);
    if (!failure.ok())
        return failure;
    QByteArray handle;
    // Truncates an existing target; the mode applies only when the server creates the file.
    failure = openHandle(remote, Sftp::OpenWrite | Sftp::OpenCreate | Sftp::OpenTruncate,
                         createMode >= 0 ? createMode : 0644, &handle);
    if (!failure.ok())
        return failure;
    return writeAndClose(file, local, handle, remote, keepMode, sent, acknowledged, modeNote);
}

// Sends the file through WRITEs with about a megabyte in flight, then CLOSE. `keepMode` >= 0
// goes first (FSETSTAT): a file created on the server got the server's umask, and the bytes
// must never be readable by more people than the target allows.
FtpFailure SftpSession::writeAndClose(QFile &file, const QString &local, const QByteArray &handle,
                                      const QByteArray &remote, int keepMode, qint64 *sent,
                                      qint64 *acknowledged, QString *modeNote, bool sync)
{
    *sent = 0;
    *acknowledged = 0;
    // total is fixed when writing begins. If the file's size changes while it is read, sent
    // differs from it and localFileChanged() reports that.
    const qint64 total = file.size();
    const qint64 chunk = qint64(m_writeSize);
    qint64 inFlight = 0;
    int writes = 0;
    bool readFailed = false;
    bool atEnd = false;
    FtpFailure refused;
    SftpReply modeReply;
    // With no mode to keep, there is no FSETSTAT reply to wait for.
    bool modeAnswered = keepMode < 0;
    if (keepMode >= 0) {
        Sftp::Attributes attributes;
        attributes.flags = Sftp::Attributes::HasPermissions;
        attributes.permissions = quint32(keepMode & 07777);
        // Queued before any WRITE, with only the permission bits.
        engine().request(
            Sftp::Fsetstat, [&](Sftp::Writer &w) { w.string(handle).attributes(attributes); },
            [&](const SftpReply &reply) {
                modeReply = reply;
                modeAnswered = true;
            });
    }
    // Holds one chunk read from the file at a time.
    QByteArray buffer(int(chunk), Qt::Uninitialized);
    auto refill = [&] {
        // Stops at end of file, at the first refusal, or with 2 MiB unacknowledged. It is called
        // from the wait predicate, so each pump round tops the window up.
        while (!atEnd && refused.ok() && inFlight < kWriteBytesInFlight && !engine().failed()) {
            const qint64 got = file.read(buffer.data(), chunk);
            // 0 is end of file and a negative result is a read error. Both stop reading, and the
            // error is returned after CLOSE.
            if (got <= 0) {
                readFailed = got < 0;
                atEnd = true;
                break;
            }
            const qint64 offset = *sent;
            *sent += got;
            inFlight += got;
            ++writes;
            engine().request(
                Sftp::Write,
                [&, offset, got](Sftp::Writer &w) {
                    w.string(handle).u64(quint64(offset)).string(buffer.constData(), got);
                },
                [&, got](const SftpReply &reply) {
                    inFlight -= got;
                    --writes;
                    if (!reply.isStatus()) {
                        malformed();
                    } else if (reply.statusCode() == Sftp::Ok) {
                        *acknowledged += got;
                    } else if (refused.ok()) {
                        refused = refusal(reply, remote);
                    }
                });
        }
    };
    FtpFailure failure = wait([&] {
        refill();
        reportProgress(*acknowledged, total);
        // Done only when every WRITE and the FSETSTAT have answered and either the file is fully
        // read or the server refused.
        return writes == 0 && modeAnswered && (atEnd || !refused.ok());
    });
    if (!failure.ok()) {
        if (!failure.connectionLost)
            closeQuietly(handle);
        return failure;
    }
    // Only sent with no refusal and a complete read. A failing fsync status does not fail the
    // upload; only a failed wait does.
    if (sync && refused.ok() && !readFailed) {
        // Best effort: a server whose disk cannot sync still took the bytes.
        SftpReply syncReply;
        failure = call(
            Sftp::Extended,
            [&](Sftp::Writer &w) { w.string(QByteArray("fsync@openssh.com")).string(handle); },
            &syncReply);
        if (!failure.ok())
            return failure;
    }
    SftpReply closeReply;
    // CLOSE is sent even after a local read error or a refusal, so the handle is released before
    // the error is returned.
    failure = call(
        Sftp::Close, [&](Sftp::Writer &w) { w.string(handle); }, &closeReply);
    if (!failure.ok())
        return failure;
    // Errors are ranked in this order: the local read error, then a size change, then the server's
    // refusal, then CLOSE's own status.
    if (readFailed)
        return {FtpError::LocalFileError,
                ftpTr("The local file %1 could not be read: %2")
                    .arg(LocalPath::displayText(local), file.errorString()),
                false};
    if (*sent != total)
        return localFileChanged(local, *sent, total);
    if (!refused.ok())
        return refused;
    if (!closeReply.isStatus())
        return malformed();
    if (closeReply.statusCode() != Sftp::Ok)
        return refusal(closeReply, remote);
    // A refused FSETSTAT does not fail the upload; it only adds a note when the caller asked for
    // one.
    if (modeNote && modeReply.isStatus() && modeReply.statusCode() != Sftp::Ok)
        *modeNote = ftpTr("The permissions of %1 could not be kept: %2")
                        .arg(text(remote), refusal(modeReply, remote).text);
    reportProgress(total, total, true);
    return {};
}

FtpFailure SftpSession::upload(const QString &local, const QByteArray &remote)
{
    qint64 sent = 0;
    qint64 acknowledged = 0;
    // A new file is created with 0644, and no mode is set afterwards.
    return uploadTo(local, remote, -1, -1, &sent, &acknowledged, nullptr);
}

FtpFailure SftpSession::makeDir(const QByteArray &path)
{
    return simple(
        Sftp::Mkdir, [&](Sftp::Writer &w) { w.string(path).attributes({}); }, path);
}

FtpFailure SftpSession::removeDir(const QByteArray &path)
{
    return simple(
        Sftp::Rmdir, [&](Sftp::Writer &w) { w.string(path); }, path);
}

FtpFailure SftpSession::removeFile(const QByteArray &path)
{
    return simple(
        Sftp::Remove, [&](Sftp::Writer &w) { w.string(path); }, path);
}

FtpFailure SftpSession::rename(const QByteArray &from, const QByteArray &to)
{
    // Errors name the source path.
    return simple(
        Sftp::Rename, [&](Sftp::Writer &w) { w.string(from).string(to); }, from);
}

FtpFailure SftpSession::exists(const QByteArray &path, bool *found)
{
    RemoteFileInfo info;
    const FtpFailure failure = stat(path, &info);
    *found = info.exists;
    return failure;
}

FtpFailure SftpSession::setPermissions(const QByteArray &path, int mode)
{
    Sftp::Attributes attributes;
    attributes.flags = Sftp::Attributes::HasPermissions;
    attributes.permissions = quint32(mode & 07777);
    return simple(
        Sftp::Setstat, [&](Sftp::Writer &w) { w.string(path).attributes(attributes); }, path);
}

// STAT for what the path leads to and LSTAT for whether it is a link, sent together.
void SftpSession::askStat(const QByteArray &path, StatReplies *replies)
{
    // The handlers capture the replies pointer, so the caller's StatReplies must live until its
    // wait ends; answers reaches 2 when both replies are in.
    engine().request(
        Sftp::Stat, [&](Sftp::Writer &w) { w.string(path); },
        [replies](const SftpReply &r) {
            replies->stated = r;
            ++replies->answers;
        });
    engine().request(
        Sftp::Lstat, [&](Sftp::Writer &w) { w.string(path); },
        [replies](const SftpReply &r) {
            replies->linkStated = r;
            ++replies->answers;
        });
}

FtpFailure SftpSession::readStat(const StatReplies &replies, const QByteArray &path,
                                 RemoteFileInfo *info)
{
    *info = {};
    // An LSTAT success alone marks the path as existing, so a dangling link exists even though
    // STAT finds nothing.
    if (replies.linkStated.type == Sftp::Attrs) {
        Sftp::Reader reader(replies.linkStated.body());
        info->isLink = reader.attributes().isLink();
        info->exists = true;
    }
    if (replies.stated.isStatus()) {
        if (replies.stated.statusCode() == Sftp::NoSuchFile)
            return {}; // nothing there (or a link that leads nowhere)
        return refusal(replies.stated, path);
    }
    if (replies.stated.type != Sftp::Attrs)
        return malformed();
    Sftp::Reader reader(replies.stated.body());
    const Sftp::Attributes a = reader.attributes();
    if (reader.failed())
        return malformed();
    info->exists = true;
    if (a.flags & Sftp::Attributes::HasSize)
        info->size = qint64(a.size);
    if (a.flags & Sftp::Attributes::HasTimes)
        info->modified = fromSeconds(a.mtime);
    // Only the bits within 07777 are kept; the type bits are dropped.
    if (a.flags & Sftp::Attributes::HasPermissions)
        info->mode = int(a.permissions & 07777);
    return {};
}

FtpFailure SftpSession::stat(const QByteArray &path, RemoteFileInfo *info)
{
    *info = {};
    StatReplies replies;
    askStat(path, &replies);
    const FtpFailure failure = wait([&] { return replies.answers == 2; });
    if (!failure.ok())
        return failure;
    return readStat(replies, path, info);
}

FtpFailure SftpSession::replace(const QByteArray &from, const QByteArray &to, bool targetExists,
                                QString *note, bool *keepTemporary)
{
    // posix-rename replaces the target in one step, so nothing has to be moved aside.
    if (offers("posix-rename@openssh.com")) {
        return simple(
            Sftp::Extended,
            [&](Sftp::Writer &w) {
                w.string(QByteArray("posix-rename@openssh.com")).string(from).string(to);
            },
            from);
    }
    // Version 3 RENAME never replaces a file: the old one goes aside first.
    Placing placing;
    placing.renameOver = false;
    const FtpFailure failure = putInPlace(from, to, targetExists, &placing, note);
    // Whatever putInPlace left behind is queued for removeLeftovers().
    if (!placing.leftover.isEmpty())
        m_leftovers.append(placing.leftover);
    *keepTemporary = placing.keepTemporary;
    return failure;
}

void SftpSession::forget(const QByteArray &temporary)
{
    const FtpFailure removed = removeFile(temporary);
    // A removal lost to the connection or to an abort is retried later; any other failure drops
    // the path.
    if (removed.connectionLost || removed.code == FtpError::Aborted)
        m_leftovers.append(temporary);
}

void SftpSession::removeLeftovers()
{
    if (!m_ssh)
        return;
    // The list is taken first, so forget() can append retries without the loop seeing them.
    const QByteArrayList pending = std::exchange(m_leftovers, {});
    for (const QByteArray &path : pending)
        forget(path);
}

FtpFailure SftpSession::safeUpload(const QString &local, const QByteArray &remote,
                                   const RemoteFileInfo &listed, QString *note)
{
    // Temporary files left by earlier interrupted uploads are removed first.
    removeLeftovers();
    QFile file;
    FtpFailure failure = openLocal(file, local);
    if (!failure.ok())
        return failure;
    // The target's facts (unless the listing gave them) and the temporary file's OPEN go out
    // together: one round trip for both.
    RemoteFileInfo target = listed;
    // A listing that gave existence and mode saves the STAT and LSTAT round trip.
    const bool known = target.exists && target.mode >= 0;
    const QByteArray temporary = RemotePath::temporaryBeside(remote);
    StatReplies replies;
    if (!known)
        askStat(remote, &replies);
    SftpReply opened;
    bool openAnswered = false;
    // The temporary file is created with the target's mode when it is known, so the bytes are
    // never more readable than the target; otherwise with 0644.
    const int createMode = known ? target.mode : 0644;
    engine().request(
        Sftp::Open,
        [&](Sftp::Writer &w) {
            Sftp::Attributes attributes;
            attributes.flags = Sftp::Attributes::HasPermissions;
            attributes.permissions = quint32(createMode & 07777);
            w.string(temporary)
                .u32(Sftp::OpenWrite | Sftp::OpenCreate | Sftp::OpenTruncate)
                .attributes(attributes);
        },
        [&](const SftpReply &r) {
            opened = r;
            openAnswered = true;
        });
    failure = wait([&] { return openAnswered && (known || replies.answers == 2); });
    if (!failure.ok())
        return failure;
    QByteArray handle;
    FtpFailure openFailure;
    if (opened.type == Sftp::Handle) {
        Sftp::Reader reader(opened.body());
        handle = reader.string();
        if (reader.failed() || handle.isEmpty())
            return malformed();
    } else if (opened.isStatus() && opened.statusCode() != Sftp::Ok) {
        openFailure = refusal(opened, temporary);
    } else {
        return malformed();
    }
    if (!known) {
        failure = readStat(replies, remote, &target);
        if (!failure.ok()) {
            // A failed STAT discards the temporary file that was just opened.
            if (!handle.isEmpty()) {
                closeQuietly(handle);
                forget(temporary);
            }
            return failure;
        }
    }
    // A link is written through directly, so it stays a link instead of being replaced by a
    // regular file.
    if (target.isLink) {
        if (!handle.isEmpty()) {
            closeQuietly(handle);
            forget(temporary);
        }
        *note = ftpTr("%1 is a link; it was written directly, not through a temporary file.")
                    .arg(text(remote));
        return upload(local, remote);
    }
    // An OPEN refused for the temporary file is passed to directInstead() together with the
    // target's facts.
    if (!openFailure.ok())
        return directInstead(openFailure, local, remote, target.exists, note);

    qint64 sent = 0;
    qint64 acknowledged = 0;
    // Replacing a file: its new bytes are on the server's disk before the rename, so a crash of
    // the server cannot leave an empty file where the old one was. A new file skips the wait.
    const bool sync = target.exists && offers("fsync@openssh.com");
    // An existing target's mode is set again by FSETSTAT; a new file keeps its create mode.
    failure = writeAndClose(file, local, handle, temporary, target.exists ? target.mode : -1, &sent,
                            &acknowledged, note, sync);
    // Every byte sent must be acknowledged before the target is touched.
    if (failure.ok() && acknowledged != sent)
        failure = {FtpError::IncompleteUpload,
                   ftpTr("The server took %1 of the %2 bytes of %3; the file was not replaced.")
                       .arg(acknowledged)
                       .arg(sent)
                       .arg(text(remote)),
                   false};
    bool keepTemporary = false;
    if (failure.ok())
        failure = replace(temporary, remote, target.exists, note, &keepTemporary);
    // replace() asked to keep the temporary file, so it is neither removed nor queued.
    if (keepTemporary)
        return failure;
    if (failure.ok() || failure.code == FtpError::LocalFileError) {
        // A local read error leaves a partial temporary file, which is removed; success leaves
        // nothing to clean up.
        if (failure.code == FtpError::LocalFileError)
            forget(temporary);
        return failure;
    }
    // With the connection gone or an abort, removal waits for a later removeLeftovers().
    if (failure.connectionLost || failure.code == FtpError::Aborted) {
        m_leftovers.append(temporary);
        return failure;
    }
    forget(temporary);
    return failure;
}

FtpFailure SftpSession::uploadExclusive(const QString &local, const QByteArray &remote)
{
    RemoteFileInfo existing;
    FtpFailure failure = stat(remote, &existing);
    if (!failure.ok())
        return failure;
    const FtpFailure taken{FtpError::AlreadyExists, ftpTr("%1 exists already.").arg(text(remote)),
                           false};
    if (existing.exists)
        return taken;
    // A version 3 RENAME never replaces a file that exists, so the rename is the exclusive
    // step: of two clients, only the first gets the name.
    const QByteArray temporary = RemotePath::temporaryBeside(remote);
    qint64 sent = 0;
    qint64 acknowledged = 0;
    // Written under a temporary name with 0644; the target name is claimed only by the RENAME.
    failure = uploadTo(local, temporary, 0644, -1, &sent, &acknowledged, nullptr);
    if (failure.ok())
        failure = rename(temporary, remote);
    if (failure.ok())
        return failure;
    if (failure.connectionLost || failure.code == FtpError::Aborted) {
        m_leftovers.append(temporary);
        return failure;
    }
    forget(temporary);
    // After a failed upload or rename, a target that now exists means another client took the name
    // first.
    if (stat(remote, &existing).ok() && existing.exists)
        return taken;
    return failure;
}
