#pragma once
// One SSH connection on libssh: our own TCP socket (so connecting can be aborted and its
// failures named), key exchange, the server's host key for the caller to judge,
// authentication, and the "sftp" subsystem channels the SFTP engines run on. Connecting and
// logging in block (bounded by the time-out); afterwards the session is non-blocking and
// wait() is the only place that sleeps.

#include "ftp/ftperrors.h"
#include "ftp/ftptypes.h"
#include "ftp/sftp/sftpengine.h"
#include "ftp/sftp/sshconfig.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_key_struct;

class SshTransport
{
public:
    // "libssh/0.10.6/openssl/zlib, SFTP 3 (own client)": what SFTP runs on.
    static QString version();

    SshTransport();
    ~SshTransport();
    SshTransport(const SshTransport &) = delete;
    SshTransport &operator=(const SshTransport &) = delete;

    // TCP connection, key exchange. `limitSeconds` bounds every wait until logged in. With
    // `fd` set the connection runs over that socket (the far end of a jump host's tunnel,
    // which the transport closes) instead of one of its own.
    FtpFailure connect(const FtpSettings &settings, int port, int limitSeconds,
                       const std::function<bool()> &aborted, int fd = -1);
    // A jump host's part, once logged in: a "direct-tcpip" channel to host:port, carried
    // to `*fd` (one end of a socket pair) by a thread of this transport until it closes.
    FtpFailure forward(const QString &host, int port, int *fd);
    // The server's host key as an SSH public-key blob.
    QByteArray hostKeyBlob() const;
    // A passphrase or password from the user; std::nullopt when cancelled.
    using SecretAsker = std::function<std::optional<QString>(const SecretQuestion &)>;
    // The site's key file when it names one; else the agent, the configured key files (or the
    // default keys of settings.sshFolder), then the password (asked for when none is set).
    // `config`: the OpenSSH configuration's agent and key files for this host.
    FtpFailure authenticate(const FtpSettings &settings, const SshHostConfig &config,
                            const SecretAsker &ask);
    // Opens one more "sftp" subsystem channel; nullptr with `failure` filled when refused.
    SftpIo *openSftpChannel(FtpFailure *failure);
    // From here on nothing blocks.
    void setNonBlocking();
    // Sleeps until the socket has something to read (or can take pending output), or `ms` pass.
    void wait(int ms);
    bool sendKeepAlive();
    bool isConnected() const;
    QString lastError() const;
    void close();

private:
    class ChannelIo;
    FtpFailure openSocket(const FtpSettings &settings, int port, int limitSeconds,
                          const std::function<bool()> &aborted, int *fd);
    FtpFailure tryKeyboardInteractive(const QString &password, bool *accepted);
    FtpFailure loadKey(const QString &file, const QString &stored, const SecretAsker &ask,
                       const FtpSettings &settings, ssh_key_struct **key, bool *cancelled);

    void pump(ssh_channel_struct *channel, int fd);

    ssh_session_struct *m_session = nullptr;
    std::thread m_pump;
    std::atomic<bool> m_stopPump{false};
    std::vector<std::unique_ptr<ChannelIo>> m_channels;
    int m_fd = -1;
    bool m_blocking = true;
};
