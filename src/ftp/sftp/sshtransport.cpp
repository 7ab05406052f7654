/*
 * Carries an SFTP connection over libssh. `connect` makes a TCP socket unless it is given one;
 * `openSocket` builds it directly or through an HTTP CONNECT or SOCKS5 proxy. `connect` then hands
 * that socket to a libssh session. `authenticate` must follow, and it tries "none", the site's
 * key, the agent, key files, a password and keyboard-interactive in that order. `openSftpChannel`
 * then opens SFTP subsystem channels wrapped as `ChannelIo`, which the transport owns until
 * `close`. `forward` opens a tunnel through this session for a further connection, and a `pump`
 * thread copies bytes between the tunnel and a socket pair until `close` stops it.
 */
#include "ftp/sftp/sshtransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libssh/libssh.h>
#include <libssh/server.h> // ssh_send_keepalive, which clients use as well

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Polling step: waits are cut into 100 ms slices so that the abort callback, the deadline or the
// pump's stop flag is seen within that time.
constexpr int kStepMs = 100;

// Signature algorithms we accept for user keys, strongest first. RSA keys sign with SHA-2
// only: servers since OpenSSH 8.8 refuse "ssh-rsa" (SHA-1) signatures, and a server that
// offers only rsa-sha2-256 still finds it here.
const char kAcceptedKeyTypes[] = "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,"
                                 "ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256";

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

// Returns true only when poll reports the descriptor ready; a timeout and a poll error both give
// false.
bool waitFd(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Sends all of `data` on a connecting socket within the deadline.
bool sendAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        if (deadline.hasExpired() || !waitFd(fd, POLLOUT, kStepMs))
            continue;
        // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE; the loss shows up as
        // an error return instead.
        const ssize_t n =
            ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

// Reads exactly `size` bytes (or up to `stop` for a header) from a connecting socket.
bool receive(int fd, QByteArray *out, qsizetype size, const QDeadlineTimer &deadline,
             const QByteArray &stop = QByteArray())
{
    char byte;
    // Reads one byte at a time so that nothing past the proxy's reply is taken from the socket,
    // because the bytes after it belong to the SSH stream. With a non-empty `stop`, `size` is
    // ignored. A reply longer than 16 KiB is treated as a failure.
    while (stop.isEmpty() ? out->size() < size : !out->endsWith(stop)) {
        if (deadline.hasExpired() || out->size() > 16 * 1024)
            return false;
        if (!waitFd(fd, POLLIN, kStepMs))
            continue;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n == 1)
            out->append(byte);
    }
    return true;
}

} // namespace

// `SftpIo` over one libssh channel. A write or read that returns 0 means "try again later", and -1
// means the channel is unusable, with the reason available from `lastError`. The transport owns
// and frees these objects.
class SshTransport::ChannelIo : public SftpIo
{
public:
    ChannelIo(ssh_session session, ssh_channel channel)
        : m_session(session)
        , m_channel(channel)
    {}
    ~ChannelIo() override { ssh_channel_free(m_channel); }

    qint64 write(const char *data, qint64 size) override
    {
        if (!ssh_channel_is_open(m_channel))
            return gone();
        // What the server's window takes; the rest waits for its window adjustment.
        const qint64 room = qMin<qint64>(size, ssh_channel_window_size(m_channel));
        if (room <= 0)
            return 0;
        const int written =
            ssh_channel_write(m_channel, data, uint32_t(qMin<qint64>(room, 1 << 20)));
        if (written == SSH_ERROR)
            return gone();
        return written;
    }

    qint64 read(char *data, qint64 size) override
    {
        // A timeout of 0 returns at once, giving 0 when nothing has arrived yet.
        const int got =
            ssh_channel_read_nonblocking(m_channel, data, uint32_t(qMin<qint64>(size, 1 << 20)), 0);
        if (got == SSH_EOF) {
            m_error = ftpTr("the server closed the SFTP channel");
            return -1;
        }
        if (got < 0)
            return gone();
        return got;
    }

    QString lastError() const override { return m_error; }
    // Only closes the channel. Freeing it is left to the destructor, which runs when `close`
    // clears `m_channels`.
    void closeChannel()
    {
        if (ssh_channel_is_open(m_channel))
            ssh_channel_close(m_channel);
    }

private:
    qint64 gone()
    {
        // libssh's session error text when there is one, otherwise a generic message.
        const char *why = ssh_get_error(m_session);
        m_error = why && *why ? QString::fromUtf8(why) : ftpTr("the SSH connection closed");
        return -1;
    }

    ssh_session m_session;
    ssh_channel m_channel;
    QString m_error;
};

QString SshTransport::version()
{
    return QStringLiteral("libssh/%1, SFTP 3 (own client)")
        .arg(QString::fromLatin1(ssh_version(0)));
}

SshTransport::SshTransport() = default;

// Shuts down the pump thread, the channels, the session and the socket, in the order that `close`
// keeps.
SshTransport::~SshTransport()
{
    close();
}

bool SshTransport::isConnected() const
{
    return m_session && ssh_is_connected(m_session);
}

QString SshTransport::lastError() const
{
    const char *why = m_session ? ssh_get_error(m_session) : nullptr;
    return why ? QString::fromUtf8(why) : QString();
}

void SshTransport::close()
{
    // The pump thread uses the session, so it must be stopped before the session is freed. The
    // flag is cleared again so that a later `forward` can start a new pump.
    if (m_pump.joinable()) {
        m_stopPump = true;
        m_pump.join();
        m_stopPump = false;
    }
    // The channels are closed while the session still exists, and `clear` then frees them through
    // their destructors.
    for (auto &channel : m_channels)
        channel->closeChannel();
    m_channels.clear();
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
    }
    m_session = nullptr;
    // A socket handed to libssh stays ours to close.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A fresh session starts blocking; `openSftpChannel` reads this flag to restore the mode
    // afterwards.
    m_blocking = true;
}

FtpFailure SshTransport::openSocket(const FtpSettings &settings, int port, int limitSeconds,
                                    const std::function<bool()> &aborted, int *fd)
{
    // A proxy is used only when a proxy kind is set and a proxy host is given.
    const bool proxied = settings.proxyKind != 0 && !settings.proxyHostName.trimmed().isEmpty();
    QUrl proxy;
    if (proxied) {
        // SOCKS5 (the proxy resolves the name) unless the host names its scheme, as "http://".
        QString text = settings.proxyHostName.trimmed();
        if (!text.contains(QLatin1String("://")))
            text.prepend(QLatin1String("socks5://"));
        proxy = QUrl(text);
        if (proxy.port() < 0)
            proxy.setPort(settings.proxyPortNumber > 0 ? settings.proxyPortNumber : 1080);
    }
    const QString host = settings.hostName.trimmed();
    // With a proxy, only the proxy's address is resolved here; the target name is sent to the
    // proxy as text for it to resolve.
    const QByteArray dialHost = (proxied ? proxy.host() : host).toUtf8();
    const QByteArray dialPort = QByteArray::number(proxied ? proxy.port() : port);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(dialHost.constData(), dialPort.constData(), &hints, &found) != 0 || !found) {
        if (proxied)
            return {FtpError::ProxyError,
                    ftpTr("The proxy server failed: %1 could not be found.").arg(proxy.host()),
                    true};
        return {FtpError::HostNotFound, FtpErrorText(FtpError::HostNotFound, host), true};
    }
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    int lastErrno = ECONNREFUSED;
    int sock = -1;
    // Each resolved address is tried in turn with a non-blocking connect. The loop stops at the
    // first socket that connects or when the user aborts, and every deadline is measured from the
    // single timer above.
    for (addrinfo *a = found; a && sock < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            while (!waitFd(s, POLLOUT, kStepMs)) {
                if (aborted() || deadline.hasExpired())
                    break;
            }
            int error = 0;
            socklen_t length = sizeof error;
            // A zero-timeout poll tells whether the wait ended because the socket became writable.
            // If it did not, the attempt counts as timed out; otherwise SO_ERROR gives the connect
            // result. `errno` is set to that result so that `lastErrno` records it.
            if (!waitFd(s, POLLOUT, 0))
                error = ETIMEDOUT;
            else
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
            rc = error ? -1 : 0;
            errno = error;
        }
        if (rc == 0) {
            sock = s;
        } else {
            lastErrno = errno;
            ::close(s);
        }
        if (aborted())
            break;
    }
    ::freeaddrinfo(found);
    if (aborted()) {
        if (sock >= 0)
            ::close(sock);
        return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), true};
    }
    // Error precedence: abort, then proxy failure, then timeout. Any other errno from the last
    // address is reported as a refused connection.
    if (sock < 0) {
        if (proxied)
            return {FtpError::ProxyError,
                    ftpTr("The proxy server failed: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(lastErrno))),
                    true};
        if (lastErrno == ETIMEDOUT)
            return {FtpError::TimedOut,
                    ftpTr("The server %1 did not answer within %2 seconds.")
                        .arg(host)
                        .arg(limitSeconds),
                    true};
        return {FtpError::ConnectionRefused,
                ftpTr("Could not connect to %1 on port %2: nothing answers there. Check the port "
                      "number and that the server is running.")
                    .arg(host)
                    .arg(port),
                true};
    }
    // The socket stays non-blocking when it is handed to libssh.
    const int on = 1;
    // Small SFTP requests must not wait for the acknowledgement of the previous ones.
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (proxied) {
        bool ok = false;
        const QByteArray target = host.toUtf8();
        // An HTTP proxy is sent CONNECT host:port, with Basic credentials when a proxy login is
        // set. The extra CRLF below ends the header block. Success needs a status starting with
        // "2"; in "HTTP/1.1 200 Connection established" the second space-separated token is "200".
        if (proxy.scheme().startsWith(QLatin1String("http"))) {
            QByteArray request = "CONNECT " + target + ':' + QByteArray::number(port) +
                                 " HTTP/1.1\r\nHost: " + target + ':' + QByteArray::number(port) +
                                 "\r\n";
            if (!settings.proxyLogin.isEmpty())
                request += "Proxy-Authorization: Basic " +
                           (settings.proxyLogin + QLatin1Char(':') + settings.proxyLoginPassword)
                               .toUtf8()
                               .toBase64() +
                           "\r\n";
            QByteArray reply;
            ok = sendAll(sock, request + "\r\n", deadline) &&
                 receive(sock, &reply, 0, deadline, "\r\n\r\n") &&
                 reply.split(' ').value(1).startsWith('2');
        } else {
            // SOCKS5 greeting: version 5 and one method on offer, 2 (user name and password) when
            // a login is set and 0 (none) otherwise. The reply is [version, chosen method].
            const bool login = !settings.proxyLogin.isEmpty();
            QByteArray reply;
            ok =
                sendAll(sock, login ? QByteArray("\x05\x01\x02", 3) : QByteArray("\x05\x01\x00", 3),
                        deadline) &&
                receive(sock, &reply, 2, deadline) && reply[0] == 5;
            // User name and password sub-negotiation: version 1, then the length-prefixed user and
            // password, each cut to 255 bytes so the length fits one byte. A status of 0 in the
            // reply means success.
            if (ok && reply[1] == 2) {
                const QByteArray user = settings.proxyLogin.toUtf8().left(255);
                const QByteArray pass = settings.proxyLoginPassword.toUtf8().left(255);
                reply.clear();
                ok = sendAll(sock,
                             '\x01' + QByteArray(1, char(user.size())) + user +
                                 QByteArray(1, char(pass.size())) + pass,
                             deadline) &&
                     receive(sock, &reply, 2, deadline) && reply[1] == 0;
            } else if (ok) {
                ok = reply[1] == 0;
            }
            // CONNECT request: version 5, command 1 (connect), a reserved 0, and address type 3 (a
            // domain name). The name is length-prefixed and the port follows big-endian; port 22
            // is sent as 0x00 0x16.
            QByteArray connectRequest("\x05\x01\x00\x03", 4);
            connectRequest += char(target.left(255).size()) + target.left(255);
            connectRequest += char((port >> 8) & 0xff);
            connectRequest += char(port & 0xff);
            reply.clear();
            ok = ok && sendAll(sock, connectRequest, deadline) &&
                 receive(sock, &reply, 5, deadline) && reply[1] == 0;
            // The bound address that follows: its length depends on its kind.
            const int rest = !ok             ? 0
                             : reply[3] == 1 ? 4 + 2 - 1
                             : reply[3] == 4 ? 16 + 2 - 1
                                             : quint8(reply[4]) + 2;
            reply.clear();
            ok = ok && receive(sock, &reply, rest, deadline);
        }
        if (!ok) {
            ::close(sock);
            return {FtpError::ProxyError,
                    ftpTr("The proxy server failed: it did not connect to %1.").arg(host), true};
        }
    }
    *fd = sock;
    return {};
}

FtpFailure SshTransport::connect(const FtpSettings &settings, int port, int limitSeconds,
                                 const std::function<bool()> &aborted, int fd)
{
    // Any previous session is torn down first. A caller can pass an already connected `fd`, such
    // as the tunnel end that `forward` returns.
    close();
    if (fd < 0) {
        FtpFailure failure = openSocket(settings, port, limitSeconds, aborted, &fd);
        if (!failure.ok())
            return failure;
    }
    m_fd = fd;
    m_session = ssh_new();
    const QByteArray host = settings.hostName.trimmed().toUtf8();
    const QByteArray user = settings.userName.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(settings.knownHostsFile);
    // With an SSH folder, its known_hosts file is the user file and `knownHostsFile` is the global
    // one; without a folder, both point at `knownHostsFile`.
    const QByteArray userKnownHosts =
        settings.sshFolder.isEmpty()
            ? knownHosts
            : QFile::encodeName(settings.sshFolder + QLatin1String("/known_hosts"));
    unsigned int portNumber = unsigned(port);
    long seconds = limitSeconds;
    int nodelay = 1;
    bool processConfig = false;
    // Stops libssh from reading the OpenSSH configuration files itself; the values it needs are
    // set explicitly here.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &portNumber);
    if (!user.isEmpty())
        ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    // The SSH timeout takes the same number of seconds as the TCP connect limit.
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(m_session, SSH_OPTIONS_NODELAY, &nodelay);
    ssh_options_set(m_session, SSH_OPTIONS_COMPRESSION,
                    settings.compressionLevel > 0 ? "yes" : "no");
    ssh_options_set(m_session, SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, kAcceptedKeyTypes);
    // The known-hosts files (the user's and ours) only order the host-key algorithms, a key
    // type on record first; the verdict on the key is ours.
    if (!knownHosts.isEmpty()) {
        ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, userKnownHosts.constData());
        ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData());
    }
    socket_t socket = fd;
    ssh_options_set(m_session, SSH_OPTIONS_FD, &socket);
    if (ssh_connect(m_session) != SSH_OK) {
        // The error text is taken before `close`, which frees the session it comes from.
        const QString why = lastError();
        close();
        // The substring matches both "Timeout" and "timeout" in libssh's message.
        if (why.contains(QLatin1String("imeout")))
            return {FtpError::TimedOut,
                    ftpTr("The server %1 did not answer within %2 seconds.")
                        .arg(settings.hostName)
                        .arg(limitSeconds),
                    true};
        QString text = FtpErrorText(FtpError::ConnectionLost);
        if (!why.isEmpty())
            text += QLatin1String(" (") + why + QLatin1Char(')');
        return {FtpError::ConnectionLost, text, true};
    }
    return {};
}

// The server's host key as raw key bytes, obtained by decoding libssh's base64 export. It is empty
// when there is no session or the export fails.
QByteArray SshTransport::hostKeyBlob() const
{
    ssh_key key = nullptr;
    if (!m_session || ssh_get_server_publickey(m_session, &key) != SSH_OK)
        return {};
    char *base64 = nullptr;
    QByteArray blob;
    if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK && base64)
        blob = QByteArray::fromBase64(QByteArray(base64));
    ssh_string_free_char(base64);
    ssh_key_free(key);
    return blob;
}

// Answers every prompt of every round with the password, for at most 8 rounds. Only SSH_AUTH_ERROR
// is returned as a failure; a refusal or partial success leaves `*accepted` false with an ok
// result.
FtpFailure SshTransport::tryKeyboardInteractive(const QString &password, bool *accepted)
{
    *accepted = false;
    const QByteArray answer = password.toUtf8();
    int rc = ssh_userauth_kbdint(m_session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(m_session);
        for (int i = 0; i < prompts; ++i)
            ssh_userauth_kbdint_setanswer(m_session, unsigned(i), answer.constData());
        rc = ssh_userauth_kbdint(m_session, nullptr, nullptr);
    }
    if (rc == SSH_AUTH_ERROR)
        return {FtpError::ConnectionLost,
                FtpErrorText(FtpError::ConnectionLost) + QLatin1String(" (") + lastError() +
                    QLatin1Char(')'),
                true};
    *accepted = rc == SSH_AUTH_SUCCESS;
    return {};
}

namespace {

// libssh asks here for the passphrase of an encrypted key; `userdata` is the passphrase to
// give, or null to learn only that the key is encrypted.
int passphraseCallback(const char *, char *buffer, size_t length, int, int, void *userdata)
{
    // Records in `first` that libssh asked. It fails when no passphrase is given, or when the
    // passphrase plus its terminating NUL does not fit in `buffer`; the copy includes the NUL that
    // `constData` provides.
    auto *asked = static_cast<std::pair<bool, const QByteArray *> *>(userdata);
    asked->first = true;
    if (!asked->second || size_t(asked->second->size()) >= length)
        return -1;
    std::memcpy(buffer, asked->second->constData(), size_t(asked->second->size()) + 1);
    return 0;
}

} // namespace

// Reads a private key; an encrypted one takes `stored` first, then asks the user, three
// times at most. `cancelled` says the user gave no passphrase.
FtpFailure SshTransport::loadKey(const QString &file, const QString &stored, const SecretAsker &ask,
                                 const FtpSettings &settings, ssh_key_struct **key, bool *cancelled)
{
    *cancelled = false;
    const QByteArray path = QFile::encodeName(file);
    std::pair<bool, const QByteArray *> asked{false, nullptr};
    // The first attempt offers no passphrase. An unencrypted key loads at once; an encrypted one
    // fails with `asked.first` set.
    if (ssh_pki_import_privkey_file(path.constData(), nullptr, passphraseCallback, &asked, key) ==
        SSH_OK)
        return {};
    // The key failed without asking for a passphrase, so the problem is the file itself.
    if (!asked.first)
        return {FtpError::KeyFileError, FtpErrorText(FtpError::KeyFileError, file), false};
    SecretQuestion question;
    question.kind = SecretQuestion::Passphrase;
    question.keyFile = file;
    question.host = settings.hostName;
    question.user = settings.userName;
    QByteArray passphrase = stored.toUtf8();
    // The stored passphrase is tried first when there is one, and each round after that tries the
    // passphrase just typed. A failed try sets `retry` for the next prompt, and an empty answer is
    // asked for again without a try. The user is asked at most three times, and the third typed
    // answer is still tried before the loop gives up.
    for (int asks = 0;; ++asks) {
        if (!passphrase.isEmpty()) {
            asked = {false, &passphrase};
            const int rc = ssh_pki_import_privkey_file(path.constData(), nullptr,
                                                       passphraseCallback, &asked, key);
            // The passphrase is wiped right after use, whether or not the try succeeded.
            passphrase.fill('\0');
            if (rc == SSH_OK)
                return {};
            question.retry = true;
        }
        if (asks == 3)
            break;
        const std::optional<QString> typed = ask ? ask(question) : std::nullopt;
        if (!typed) {
            *cancelled = true;
            return {FtpError::LoginFailed,
                    ftpTr("Login failed: no passphrase was given for the key %1.").arg(file),
                    false};
        }
        passphrase = typed->toUtf8();
        question.retry = passphrase.isEmpty();
    }
    return {FtpError::KeyFileError,
            ftpTr("The passphrase for the key %1 was wrong three times.").arg(file), false};
}

FtpFailure SshTransport::authenticate(const FtpSettings &settings, const SshHostConfig &config,
                                      const SecretAsker &ask)
{
    auto linkFailed = [this] {
        return FtpFailure{FtpError::ConnectionLost,
                          FtpErrorText(FtpError::ConnectionLost) + QLatin1String(" (") +
                              lastError() + QLatin1Char(')'),
                          true};
    };
    // A server that allows "none" needs nothing more. Otherwise the refusal makes the list of
    // allowed methods available.
    int rc = ssh_userauth_none(m_session, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return {};
    if (rc == SSH_AUTH_ERROR)
        return linkFailed();
    const int methods = ssh_userauth_list(m_session, nullptr);
    // Signs in with a loaded key; false when the server did not take it.
    auto signIn = [&](ssh_key key, FtpFailure *failure) {
        rc = ssh_userauth_publickey(m_session, nullptr, key);
        ssh_key_free(key);
        if (rc == SSH_AUTH_ERROR)
            *failure = linkFailed();
        return rc == SSH_AUTH_SUCCESS;
    };
    // Any failure to load this key, including a cancelled passphrase, ends the login, because no
    // other way in is tried.
    if (!settings.keyFile.isEmpty()) {
        // The site's own key, and only it: its passphrase is never taken for a password.
        ssh_key key = nullptr;
        bool cancelled = false;
        FtpFailure failure =
            loadKey(settings.keyFile, settings.keyPassphrase, ask, settings, &key, &cancelled);
        if (!failure.ok())
            return failure;
        if (signIn(key, &failure))
            return {};
        if (!failure.ok())
            return failure;
        return {FtpError::LoginFailed,
                ftpTr("Login failed: the server did not accept the key %1.").arg(settings.keyFile),
                false};
    }
    // Keys before a password, as ssh does: first the agent's, then the configured key files
    // or else the default ones.
    const QString agent =
        config.identityAgent == QLatin1String("SSH_AUTH_SOCK") ? QString() : config.identityAgent;
    // The agent is used unless IdentitiesOnly is set or IdentityAgent is "none". It also needs
    // either an explicit socket or a non-empty `$SSH_AUTH_SOCK`.
    const bool useAgent = !config.identitiesOnly && agent.toLower() != QLatin1String("none") &&
                          (!agent.isEmpty() || !qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK"));
    QStringList keyFiles = config.identityFiles;
    if (keyFiles.isEmpty() && !settings.sshFolder.isEmpty())
        for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"})
            keyFiles << settings.sshFolder + QLatin1Char('/') + QLatin1String(name);
    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        if (useAgent) {
            if (!agent.isEmpty())
                ssh_options_set(m_session, SSH_OPTIONS_IDENTITY_AGENT,
                                QFile::encodeName(agent).constData());
            rc = ssh_userauth_agent(m_session, nullptr);
            if (rc == SSH_AUTH_SUCCESS)
                return {};
            // An agent error ends the login only if the connection itself is gone; otherwise the
            // key files are still tried.
            if (rc == SSH_AUTH_ERROR && !ssh_is_connected(m_session))
                return linkFailed();
        }
        for (const QString &file : std::as_const(keyFiles)) {
            if (!QFileInfo(file).isFile())
                continue;
            // The public half tells whether the server takes the key before its passphrase is
            // asked for.
            ssh_key publicKey = nullptr;
            const QByteArray publicFile = QFile::encodeName(file + QLatin1String(".pub"));
            // Without a `.pub` file the key is loaded directly, which may ask for its passphrase.
            if (ssh_pki_import_pubkey_file(publicFile.constData(), &publicKey) == SSH_OK) {
                rc = ssh_userauth_try_publickey(m_session, nullptr, publicKey);
                ssh_key_free(publicKey);
                if (rc == SSH_AUTH_ERROR)
                    return linkFailed();
                if (rc != SSH_AUTH_SUCCESS)
                    continue;
            }
            ssh_key key = nullptr;
            bool cancelled = false;
            FtpFailure failure = loadKey(file, QString(), ask, settings, &key, &cancelled);
            if (!failure.ok())
                continue; // a key the user did not unlock: on to the next way in
            if (signIn(key, &failure))
                return {};
            if (!failure.ok())
                return failure;
        }
    }
    // A password is asked for only when none is stored and the server offers a password or
    // keyboard-interactive login. Cancelling the prompt ends the login.
    QString password = settings.loginPassword;
    if (password.isEmpty() &&
        (methods & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE))) {
        SecretQuestion question;
        question.kind = SecretQuestion::Password;
        question.host = settings.hostName;
        question.user = settings.userName;
        const std::optional<QString> typed = ask ? ask(question) : std::nullopt;
        if (!typed)
            return {FtpError::LoginFailed,
                    ftpTr("Login failed: the server did not accept the user name, password or "
                          "key."),
                    false};
        password = *typed;
    }
    if (!password.isEmpty()) {
        // The password method is tried before keyboard-interactive, and both use the same
        // password.
        if (methods & SSH_AUTH_METHOD_PASSWORD) {
            rc = ssh_userauth_password(m_session, nullptr, password.toUtf8().constData());
            if (rc == SSH_AUTH_SUCCESS)
                return {};
            if (rc == SSH_AUTH_ERROR)
                return linkFailed();
        }
        if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
            bool accepted = false;
            const FtpFailure failure = tryKeyboardInteractive(password, &accepted);
            if (!failure.ok() || accepted)
                return failure;
        }
    }
    return {FtpError::LoginFailed,
            ftpTr("Login failed: the server did not accept the user name, password or key."),
            false};
}

FtpFailure SshTransport::forward(const QString &host, int port, int *fd)
{
    ssh_channel channel = ssh_channel_new(m_session);
    const QByteArray target = host.toUtf8();
    if (!channel ||
        ssh_channel_open_forward(channel, target.constData(), port, "127.0.0.1", 0) != SSH_OK) {
        const QString why = lastError();
        if (channel)
            ssh_channel_free(channel);
        return {FtpError::ConnectionRefused,
                ftpTr("The jump host did not connect to %1 on port %2 (%3).")
                    .arg(host)
                    .arg(port)
                    .arg(why),
                true};
    }
    int pair[2];
    // One end of the pair is returned for a further SSH connection to use as its socket, and the
    // other is owned by the pump thread, which closes it when it ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ssh_channel_free(channel);
        return {FtpError::ConnectionLost, FtpErrorText(FtpError::ConnectionLost), true};
    }
    *fd = pair[0];
    m_pump = std::thread([this, channel, end = pair[1]] { pump(channel, end); });
    return {};
}

// Carries bytes between the tunnel's channel and our end of the socket pair until either
// side ends or the transport closes. From here on only this thread uses the jump session.
void SshTransport::pump(ssh_channel channel, int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Data from the channel is buffered in `toSocket` while the socket cannot take it. Reading
    // stops once a full buffer's worth is waiting, so a slow reader holds back the tunnel rather
    // than growing memory.
    char buffer[32 * 1024];
    QByteArray toSocket;
    bool ended = false;
    while (!m_stopPump && !ended) {
        // POLLOUT is watched only while there is data waiting. The session's own descriptor is
        // watched too, so channel data wakes the loop; either way, every loop ends within 100 ms
        // so that `m_stopPump` is seen.
        pollfd watched[2] = {{fd, short(POLLIN | (toSocket.isEmpty() ? 0 : POLLOUT)), 0},
                             {ssh_get_fd(m_session), POLLIN, 0}};
        ::poll(watched, 2, kStepMs);
        // Channel to socket: what the channel holds, kept while the socket is full.
        if (toSocket.size() < qsizetype(sizeof buffer)) {
            const int available = ssh_channel_poll_timeout(channel, 0, 0);
            if (available == SSH_EOF || available == SSH_ERROR) {
                ended = true;
            } else if (available > 0) {
                const int got = ssh_channel_read(
                    channel, buffer, uint32_t(qMin<int>(available, int(sizeof buffer))), 0);
                if (got < 0)
                    ended = true;
                else
                    toSocket.append(buffer, got);
            }
        }
        while (!toSocket.isEmpty()) {
            const ssize_t sent =
                ::send(fd, toSocket.constData(), size_t(toSocket.size()), MSG_NOSIGNAL);
            // A full socket (EAGAIN) just leaves the rest for the next round; any other error ends
            // the pump.
            if (sent <= 0) {
                if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    ended = true;
                break;
            }
            toSocket.remove(0, sent);
        }
        // Socket to channel.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero from `recv` means the other end of the pair closed. A short write to the channel is
        // treated as the end of the tunnel too.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            ended = true;
        else if (got > 0 && ssh_channel_write(channel, buffer, uint32_t(got)) != int(got))
            ended = true;
    }
    ::close(fd); // the session over the tunnel sees it end
    if (ssh_channel_is_open(channel))
        ssh_channel_close(channel);
    ssh_channel_free(channel);
}

SftpIo *SshTransport::openSftpChannel(FtpFailure *failure)
{
    // Opening the channel and requesting the subsystem run in blocking mode. The earlier mode is
    // restored afterwards, so the call also works after `setNonBlocking`.
    const bool wasBlocking = m_blocking;
    ssh_set_blocking(m_session, 1);
    ssh_channel channel = ssh_channel_new(m_session);
    SftpIo *io = nullptr;
    if (channel && ssh_channel_open_session(channel) == SSH_OK &&
        ssh_channel_request_subsystem(channel, "sftp") == SSH_OK) {
        // The transport owns the channel, and the returned pointer stays valid until `close`.
        m_channels.push_back(std::make_unique<ChannelIo>(m_session, channel));
        io = m_channels.back().get();
    } else {
        const QString why = lastError();
        if (channel)
            ssh_channel_free(channel);
        // A dropped connection is reported as lost; a live session that refuses "sftp" is reported
        // as a server error with libssh's reason.
        const bool lost = !ssh_is_connected(m_session);
        *failure = {lost ? FtpError::ConnectionLost : FtpError::ServerError,
                    lost ? FtpErrorText(FtpError::ConnectionLost) + QLatin1String(" (") + why +
                               QLatin1Char(')')
                         : ftpTr("The server refused the SFTP subsystem: %1").arg(why),
                    lost};
    }
    if (!wasBlocking)
        ssh_set_blocking(m_session, 0);
    return io;
}

// From here on, `ChannelIo` reads and writes return at once; `wait` is how a caller sleeps until
// the session can make progress.
void SshTransport::setNonBlocking()
{
    ssh_set_blocking(m_session, 0);
    m_blocking = false;
}

void SshTransport::wait(int ms)
{
    if (!m_session)
        return;
    // There is no descriptor to poll without a connected session, so the call returns at once.
    const socket_t fd = ssh_get_fd(m_session);
    if (fd < 0)
        return;
    short events = POLLIN;
    // Write readiness is watched only while libssh has output pending, so that an always-writable
    // socket does not end the wait at once.
    if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
        events |= POLLOUT;
    waitFd(fd, events, ms);
}

bool SshTransport::sendKeepAlive()
{
    return m_session && ssh_send_keepalive(m_session) == SSH_OK;
}
