#pragma once
// Value types that cross between FtpClient (UI thread) and its worker thread: the settings
// snapshot, one request per operation, its result, error codes and the peer-trust questions.

#include "ftp/diritems.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// Error codes carried by OnConnected, OnDone and OnLoopError (0 = success).
namespace FtpError {
enum Code {
    None = 0,
    Aborted = 1,
    NotConnected = 2,
    HostNotFound = 3,
    ConnectionRefused = 4, // nothing listens on the port
    TimedOut = 5,
    LoginFailed = 6,
    RsaKeyUnsupported = 7, // no longer raised: RSA keys sign with rsa-sha2
    PermissionDenied = 8,
    NoSuchFile = 9,
    LocalFileError = 10,
    DiskFull = 11,
    CertificateRefused = 12,
    HostKeyRefused = 13,
    ConnectionLost = 14,
    KeyFileError = 15,
    ProxyError = 16,
    InvalidArgument = 17,
    ServerError = 18,        // any other refusal by the server; the text carries its reply
    ItemsFailed = 19,        // a tree operation finished, but some items failed (see OnLoopError)
    AlreadyExists = 20,      // an exclusive create found the file there already
    IncompleteUpload = 21,   // the server holds fewer or more bytes than were sent
    LocalTargetSpecial = 22, // the local target is a link, pipe or device: not written to
    LocalFileChanged = 23,   // the local file changed size while it was uploaded
};
}

// Everything an operation reads from the client's settings, copied when it starts.
struct FtpSettings
{
    QString hostName;
    int serverPort = 0; // 0: the protocol's default
    QString userName;
    QString loginPassword;
    int protocol = 0; // 0 FTP, 1 SFTP, 2 FTPS (explicit AUTH TLS)
    bool passive = true;
    int timeoutSeconds = 60;
    int compressionLevel = 0;
    int proxyKind = 0; // 0 none, 102 proxy in use
    QString proxyHostName;
    int proxyPortNumber = 0;
    QString proxyLogin;
    QString proxyLoginPassword;
    QString keyFile;
    QString keyPassphrase;
    QString knownHostsFile;
    // SFTP: the OpenSSH folder whose default keys ("id_ed25519", "id_ecdsa", "id_rsa") are
    // tried after the agent; empty: none.
    QString sshFolder;
    QString trustFile;
    QString caCertificateFile;
    // FTP and FTPS file transfers in ASCII mode (TYPE A, line breaks converted); SFTP has no
    // such mode and ignores it.
    bool asciiTransfers = false;
    // PutFile replaces an existing file only once the whole new file is on the server.
    bool safeUpload = true;
    // Seconds between keep-alive commands while the connection is idle; 0: none.
    int idleSeconds = 0;
    // FTP and FTPS: the commands sent and the server's replies are reported (passwords
    // masked), for people diagnosing a server.
    bool traceCommands = false;
};

// What the server says about one remote path (GetFileInfo).
struct RemoteFileInfo
{
    bool exists = false;
    qint64 size = -1;   // -1: unknown
    QDateTime modified; // UTC; invalid when the server gave none
    int mode = -1;      // permission bits; -1: unknown
    bool isLink = false;
    bool operator==(const RemoteFileInfo &) const = default;
};

struct FtpRequest
{
    enum Kind {
        Connect,
        Disconnect,
        ListDir,
        GetFile,
        PutFile,
        GetFolder,
        PutFolder,
        MakeDir,
        RemoveDir,
        RemoveFile,
        DeleteFolder,
        Rename,
        SetPermissions,
        GetFileInfo,
        PutFileExclusive
    };
    Kind kind = Connect;
    quint64 id = 0;
    FtpSettings settings;
    QString local;
    QString remote;                   // for Rename: the new path
    QString remote2;                  // for Rename: the old path
    int number = 0;                   // for SetPermissions: the mode
    RemoteFileInfo listed;            // PutFile: the target as the last listing showed it;
                                      // GetFile: the file's listed size, when known
    bool writeThroughSpecial = false; // GetFile: the user allowed a link, pipe or device
    bool markLinks = false;           // ListDir: links named as links, also where MLSD calls
                                      // them by what they lead to (a walk that must not follow)
};

struct FtpResult
{
    quint64 id = 0;
    FtpRequest::Kind kind = FtpRequest::Connect;
    int errorCode = FtpError::None;
    QString errorText;
    bool connected = false;   // the session is logged in after this operation
    bool closed = false;      // this operation ended a session that was open
    QString remotePath;       // Connect: the login directory; ListDir: the listed directory
    DirItems items;           // ListDir
    QString listOptions;      // ListDir: the listing command used
    QString localFile;        // GetFile: the file written
    RemoteFileInfo info;      // GetFileInfo
    QString note;             // a remark for the log (an upload that could not be made safely)
    bool linkRemoved = false; // DeleteFolder: the folder named was a link and went itself
    bool listedLink = false;  // ListDir with markLinks: the folder listed is itself a link
};

// The answer to a host-key or certificate question.
enum class TrustAnswer { Refuse, TrustOnce, TrustAlways };

// An SFTP server presented a host key that the known-hosts file does not hold, or holds
// with a different key for this host.
struct HostKeyInfo
{
    QString host;
    int port = 22;
    QString keyType;           // "ssh-ed25519", "ssh-rsa", ...
    QString sha256Fingerprint; // "SHA256:" + base64 without padding, as OpenSSH prints it
    bool changed = false;      // true: a different key is on record for this host
    QString message;           // a plain sentence (a warning for a changed key)
};

// SFTP needs a secret from the user: the passphrase of a key file, or the password once the
// agent and the keys did not log in.
struct SecretQuestion
{
    enum Kind { Passphrase, Password };
    Kind kind = Password;
    QString keyFile; // Passphrase: the key's file
    QString host;
    QString user;
    bool retry = false; // Passphrase: the one given before was wrong
};

// An FTPS server's certificate could not be verified against the trusted authorities.
struct CertificateInfo
{
    QString host;
    int port = 21;
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validUntil;
    QString sha256Fingerprint; // colon-separated upper-case hex
    QString message;
    bool changed = false;        // a different certificate was trusted for this host before
    QString previousFingerprint; // that one's fingerprint, when changed
};

Q_DECLARE_METATYPE(FtpRequest)
Q_DECLARE_METATYPE(FtpResult)
Q_DECLARE_METATYPE(HostKeyInfo)
Q_DECLARE_METATYPE(CertificateInfo)
Q_DECLARE_METATYPE(SecretQuestion)
