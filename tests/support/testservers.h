#pragma once
// Real servers for tests: pyftpdlib for FTP and explicit FTPS, OpenSSH sshd for SFTP.
// Each server listens on 127.0.0.1 on a free port, serves a fresh home folder of its own
// and is stopped (and its throwaway account removed) when the object is destroyed.
// Benchmarks may bind another address inside a network namespace of their own (`bindAddress`
// with a `commandPrefix` such as "ip netns exec NAME").

#include <memory>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

// Renames a server refuses, as some servers and failing file systems do. A refusal is FTP's 550
// or SFTP's SSH_FX_FAILURE.
struct RenameFaults
{
    bool refuseAll = false;
    // FTP: no rename over an existing file. (SFTP without posix-rename never does one.)
    bool refuseOverFiles = false;
    // > 0: the Nth rename is refused as well, counted from the server's start (FTP) or the
    // SFTP session's
    int refuseNumber = 0;
    int refusalTextBytes = 0; // SFTP: > 0 pads each refusal's text by this many bytes
    bool any() const { return refuseAll || refuseOverFiles || refuseNumber > 0; }
};

class FtpTestServer
{
public:
    enum class Mode { Plain, ExplicitTls };

    // ExplicitTls requires AUTH TLS before login and PROT P for data. It speaks TLS 1.3, over
    // which libcurl 7.88 resets the data connection after an upload; the server then answers
    // 426 (never 226 for a possibly cut file), so uploading clients cap TLS at 1.2.
    struct Options
    {
        Mode mode = Mode::Plain;
        bool allowAnonymous = true;        // anonymous logins see the same home, read-only
        bool mlsd = true;                  // false: the server refuses MLSD (500), as vsftpd does
        qint64 throttleBytesPerSecond = 0; // > 0 slows data transfers (abort tests)
        // Listings of a folder named "hostile" also carry "../escape.txt", "a/b.txt",
        // "back\\slash.txt", "ctl\x01name.txt" and "CON", each standing for its "payload.txt".
        bool hostileNames = false;
        // Listings and downloads get "150" and then nothing; in active mode the server never
        // connects back (a stuck server, a firewall eating data connections).
        bool stallTransfers = false;
        // Downloads send the first half of the file and still answer "226".
        bool shortDownloads = false;
        bool siteChmod = true;     // false: SITE CHMOD is refused (550)
        bool asciiAsSent = false;  // ASCII uploads are stored with CRLF, as vsftpd does
        bool factsOfLinks = false; // MLST describes a link itself (its own size), as proftpd does
        RenameFaults renames = {};
        // ExplicitTls only: plain FTP logins are served too, on the same port and home.
        bool tlsOptional = false;
        QString bindAddress = QStringLiteral("127.0.0.1");
        QStringList commandPrefix = {}; // the server runs as commandPrefix + its own command line
    };

    FtpTestServer();
    explicit FtpTestServer(const Options &options);
    ~FtpTestServer();

    // Starts the server and waits until it accepts connections. On failure returns false
    // and fills `error` with what the server printed. A start after stop() or kill() serves
    // the same home on the same port.
    bool start(QString *error = nullptr);
    void stop(); // orderly stop
    void kill(); // abrupt stop (SIGKILL), for "server vanished" tests

    QString host() const;
    quint16 port() const;
    QString user() const; // the one real account
    QString password() const;
    QString home() const; // the served folder on the local disk
    // Places a file (parent folders included) or a folder below home().
    bool writeFile(const QString &relativePath, const QByteArray &bytes);
    bool makeFolder(const QString &relativePath);
    // FTPS only: the PEM certificate (usable as a CA file) and its SHA-256 fingerprint
    // as colon-separated upper-case hex.
    QString certificateFile() const;
    QString certificateSha256() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class SftpTestServer
{
public:
    struct Options
    {
        QString bindAddress = QStringLiteral("127.0.0.1");
        QStringList commandPrefix = {}; // sshd runs as commandPrefix + its own command line
        // false: the server does not offer posix-rename@openssh.com, so it never renames over
        // a file. This and `renames` put OpenSSH's sftp-server behind tests/servers/sftpfaults.py
        // instead of sshd's internal-sftp.
        bool posixRename = true;
        RenameFaults renames = {};
        // true: a jump host, which forwards connections to 127.0.0.1 (and nowhere else).
        bool jumpHost = false;
    };

    SftpTestServer();
    explicit SftpTestServer(const Options &options);
    ~SftpTestServer();

    // As FtpTestServer::start(). The throwaway account lives as long as this object.
    bool start(QString *error = nullptr);
    void stop(); // also ends the sessions of connected clients
    void kill();

    QString host() const;
    quint16 port() const;
    QString user() const; // the throwaway account as root, else the current user
    // Password logins need a real account, which only root can create; without it the
    // password is empty and passwordLoginAvailable() is false.
    bool passwordLoginAvailable() const;
    QString password() const;
    QString home() const;
    // Places a file (parent folders included) or a folder below home() owned by the login
    // account. Use these rather than QFile: as root, a root-owned file or folder is read-only
    // to the SFTP account. After creating files in home() directly, call giveHomeToAccount().
    bool writeFile(const QString &relativePath, const QByteArray &bytes);
    bool makeFolder(const QString &relativePath);
    bool giveHomeToAccount();

    QString privateKeyFile() const;          // ed25519, no passphrase
    QString encryptedPrivateKeyFile() const; // ed25519 protected by keyPassphrase()
    QString keyPassphrase() const;
    QString rsaPrivateKeyFile() const; // RSA key, also authorised (libssh2 limits)

    // The server's host key: a known_hosts line for host() with this port, the
    // base64 SHA-256 fingerprint as OpenSSH prints it (without "SHA256:").
    QString knownHostsLine() const;
    QString hostKeySha256() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
