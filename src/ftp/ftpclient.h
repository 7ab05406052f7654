#pragma once
// FtpClient: the program's FTP, SFTP and FTPS client (settings, operations, events), built on
// libcurl. It lives on the UI thread; the protocol work runs on one worker thread it owns.
//
// Threading and event contract:
// - Every operation returns at once and is queued to the worker, which runs one at a time in
//   the order they were called. Settings are copied when the operation is called.
// - `Connect` ends with exactly one OnConnected; every other operation (Disconnect too) with
//   exactly one OnDone. AbortOperation is immediate and raises no event of its own.
// - Events are delivered on the UI thread through the event loop, in the order they happened:
//   OnProgress and OnLoopItem/OnLoopError of an operation come before its OnDone.
// - When an operation finds the connection gone (reset, closed by the server, time-out), its
//   OnDone carries the error and OnDisconnected follows; a failed Connect likewise raises
//   OnConnected(error) and then OnDisconnected. Disconnect raises OnDone, then OnDisconnected
//   if a session was open. `ConnectionState` is no longer 4 while that OnDone is delivered.
// - While `WaitForCompletion` is true, an operation call runs a local event loop (user input
//   excluded) until its final event has been delivered; queued events, including those of
//   earlier operations, are delivered inside that loop. Do not destroy the client from a
//   handler while such a call is waiting.
// - An SFTP host key not in the known-hosts file (or a changed one) raises OnHostKey; an FTPS
//   certificate that fails verification raises OnCertificate. The worker waits for the answer
//   (AnswerHostKey / AnswerCertificate); the UI thread never blocks. Without a receiver, or
//   on AbortOperation, the question is refused. "Trust once" holds for the life of this
//   client; "trust always" is written to the known-hosts or trust file.
// - OnProgress reports the bytes of the file in transfer (in tree operations, of each file),
//   about ten times a second at most, and once more when a file is complete.
// - ListOptions names the listing command of the last listing: "MLSD", "LIST" (servers that
//   refuse MLSD) or "SFTP".
// - OnLoopItem has no Skip out-parameter: a queued event cannot return a value to the worker.
//   A tree operation is stopped as a whole with AbortOperation.
// - Passwords and passphrases never appear in any event text.
// - No wait is unbounded: with TimeoutSeconds 0 a connection on which nothing moves for
//   60 seconds (connecting, a reply, a transfer, an active-mode data connection) fails.
// - An operation that leaves the connection closed (an abort, a broken transfer) ends the
//   session: its OnDone is followed by OnDisconnected, and the next operation needs Connect.

#include "ftp/diritems.h"
#include "ftp/ftptypes.h"

#include <QObject>
#include <QString>

#include <memory>

class FtpWorker;
class QThread;
class QuestionBox;

class FtpClient : public QObject
{
    Q_OBJECT
public:
    // `ConnectionState` values.
    enum State { StateDisconnected = 0, StateConnecting = 1, StateBusy = 3, StateConnected = 4 };

    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    // Settings.
    QString HostName() const { return m_settings.hostName; }
    void setHostName(const QString &value) { m_settings.hostName = value; }
    int ServerPort() const { return m_settings.serverPort; }
    void setServerPort(int value) { m_settings.serverPort = value; }
    QString UserName() const { return m_settings.userName; }
    void setUserName(const QString &value) { m_settings.userName = value; }
    void setLoginPassword(const QString &value) { m_settings.loginPassword = value; }
    int Protocol() const { return m_settings.protocol; }
    void setProtocol(int value) { m_settings.protocol = value; }
    bool Passive() const { return m_settings.passive; }
    void setPassive(bool value) { m_settings.passive = value; }
    int TimeoutSeconds() const { return m_settings.timeoutSeconds; }
    void setTimeoutSeconds(int value) { m_settings.timeoutSeconds = value; }
    int CompressionLevel() const { return m_settings.compressionLevel; }
    void setCompressionLevel(int value) { m_settings.compressionLevel = value; }
    int ProxyKind() const { return m_settings.proxyKind; }
    void setProxyKind(int value) { m_settings.proxyKind = value; }
    QString ProxyHostName() const { return m_settings.proxyHostName; }
    void setProxyHostName(const QString &value) { m_settings.proxyHostName = value; }
    int ProxyPortNumber() const { return m_settings.proxyPortNumber; }
    void setProxyPortNumber(int value) { m_settings.proxyPortNumber = value; }
    QString ProxyLogin() const { return m_settings.proxyLogin; }
    void setProxyLogin(const QString &value) { m_settings.proxyLogin = value; }
    void setProxyLoginPassword(const QString &value) { m_settings.proxyLoginPassword = value; }
    QString RemotePath() const { return m_remotePath; }
    void setRemotePath(const QString &value) { m_remotePath = value; }
    bool WaitForCompletion() const { return m_waitForCompletion; }
    void setWaitForCompletion(bool value) { m_waitForCompletion = value; }
    // SFTP: private key (ed25519 or ECDSA) and its passphrase; with neither a password nor a
    // key file the SSH agent is asked.
    QString KeyFile() const { return m_settings.keyFile; }
    void setKeyFile(const QString &value) { m_settings.keyFile = value; }
    void setKeyPassphrase(const QString &value) { m_settings.keyPassphrase = value; }
    // PutFile, and PutFolder for each file, uploads to a hidden temporary name beside the
    // target, checks the size the server holds and then renames it over the target (with the
    // target's permissions), so the target is never a partial file. Where the folder refuses new
    // files, it writes the file directly and says so in UploadNote(). On by default.
    bool SafeUpload() const { return m_settings.safeUpload; }
    void setSafeUpload(bool value) { m_settings.safeUpload = value; }
    // Where trusted peers are remembered; empty: files in the application data folder.
    QString KnownHostsFile() const { return m_settings.knownHostsFile; }
    void setKnownHostsFile(const QString &value) { m_settings.knownHostsFile = value; }
    QString SshFolder() const { return m_settings.sshFolder; }
    void setSshFolder(const QString &value) { m_settings.sshFolder = value; }
    QString TrustFile() const { return m_settings.trustFile; }
    void setTrustFile(const QString &value) { m_settings.trustFile = value; }
    // FTPS: extra certificate authorities (PEM); empty: the system's store only.
    QString CaCertificateFile() const { return m_settings.caCertificateFile; }
    void setCaCertificateFile(const QString &value) { m_settings.caCertificateFile = value; }

    // While the connection is idle, a keep-alive goes to the server every `seconds` (FTP:
    // NOOP); a session found gone raises OnDisconnected. 0: no keep-alive.
    int IdleSeconds() const { return m_settings.idleSeconds; }
    void setIdleSeconds(int seconds) { m_settings.idleSeconds = qMax(0, seconds); }
    // FTP and FTPS: every command sent and reply received comes as OnTrace (passwords
    // masked). SFTP reports nothing.
    bool ShowServerReplies() const { return m_settings.traceCommands; }
    void setShowServerReplies(bool on) { m_settings.traceCommands = on; }

    // How files travel: Binary (byte for byte, the default) or Ascii (FTP and FTPS: TYPE A,
    // local LF sent as CRLF, CRLF received as LF). SFTP ignores it. Copied at each call like
    // every setting, so set it back to Binary after starting an ASCII transfer.
    enum TransferType { Binary = 0, Ascii = 1 };
    TransferType transferType() const { return m_settings.asciiTransfers ? Ascii : Binary; }
    void setTransferType(TransferType type) { m_settings.asciiTransfers = type == Ascii; }

    // Read-only state.
    int ConnectionState() const;
    QString EngineVersion() const;
    QString ListOptions() const { return m_listOptions; }
    // The listing command the last ListDir sent ("MLSD", "LIST", "SFTP"), also when it failed.
    QString ListCommand() const { return m_listCommand; }
    QString LastLocalFile() const { return m_lastLocalFile; }
    const ::DirItems &DirItems() const { return m_dirItems; }
    // The result of the last GetFileInfo that succeeded; after a GetFile, the size and time of
    // the server's copy that was downloaded.
    RemoteFileInfo FileInfo() const { return m_fileInfo; }
    // A remark about the last PutFile or PutFolder (empty when it went as asked), for the log.
    QString UploadNote() const { return m_uploadNote; }
    // The error code of the last operation whose OnDone was delivered (0: it succeeded).
    int LastErrorCode() const { return m_lastErrorCode; }
    // The last DeleteFolder was given a link to a folder (a listing may call it a folder) and
    // removed the link itself, leaving its target alone: no folder is left to remove.
    bool LastDeleteRemovedLink() const { return m_lastDeleteRemovedLink; }
    // The last ListDirMarkingLinks listed a link to a folder.
    bool LastListingWasLink() const { return m_lastListingWasLink; }

    // Operations.
    void Connect();
    void Disconnect();
    void ListDir();
    // ListDir for a walk that must not follow links: every link is named a link, and
    // LastListingWasLink tells whether the folder listed is one itself.
    void ListDirMarkingLinks();
    // A local target that is a link, pipe or device fails with FtpError::LocalTargetSpecial
    // unless `writeThroughSpecial` says the user confirmed writing through it. `listedSize`
    // (the size a listing showed, -1: unknown) spares a question per file on FTP; FileInfo's
    // time is then unknown, so a download for editing leaves it out.
    void GetFile(const QString &localFile, const QString &remoteFile,
                 bool writeThroughSpecial = false, qint64 listedSize = -1);
    void PutFile(const QString &localFile, const QString &remoteFile);
    void GetFolder(const QString &localFolder, const QString &remoteFolder);
    // Makes the remote folder first; fails when it can neither be made nor found there.
    void PutFolder(const QString &localFolder, const QString &remoteFolder);
    void MakeDir(const QString &remotePath);
    void RemoveDir(const QString &remotePath);
    void RemoveFile(const QString &remotePath);
    void DeleteFolder(const QString &remoteFolder);
    void Rename(const QString &newPath, const QString &oldPath);
    void SetPermissions(const QString &remotePath, int permissions);
    // Size, modification time and permissions of one remote file; a missing file is no
    // error (FileInfo().exists is false).
    void GetFileInfo(const QString &remoteFile);
    // Uploads a file that must not exist yet. The server is asked first; on SFTP the file is
    // also created exclusively, so of two clients racing for the name only one gets it. Fails
    // with FtpError::AlreadyExists when the file is there.
    void PutFileExclusive(const QString &localFile, const QString &remoteFile);
    void AbortOperation();

    // Answers to OnHostKey and OnCertificate.
    void AnswerHostKey(TrustAnswer answer);
    void AnswerCertificate(TrustAnswer answer);
    // The answer to OnSecret; std::nullopt: the user cancelled.
    void AnswerSecret(const std::optional<QString> &secret);

signals:
    void OnConnected(int errorCode, const QString &errorText);
    void OnDisconnected();
    void OnDone(int errorCode, const QString &errorText);
    void OnProgress(qint64 position, qint64 total);
    void OnLoopItem(const QString &localFile, const QString &remoteFile, int itemType);
    void OnLoopError(const QString &localFile, const QString &remoteFile, int itemType,
                     int errorCode, const QString &errorText);
    void OnHostKey(const HostKeyInfo &info);
    void OnCertificate(const CertificateInfo &info);
    // SFTP asks for a key's passphrase or the password; answer with AnswerSecret.
    void OnSecret(const SecretQuestion &question);
    void OnTrace(const QString &line);
    // Internal: the final event of request `id` has been delivered.
    void requestFinished(quint64 id);

private:
    void submit(FtpRequest::Kind kind, const QString &local = QString(),
                const QString &remote = QString(), const QString &remote2 = QString(),
                int number = 0, const RemoteFileInfo &listed = {});
    void send(const FtpRequest &request);
    RemoteFileInfo listedEntry(const QString &remoteFile) const;
    void waitFor(quint64 id);
    void onFinished(const FtpResult &result);
    void onHostKeyQuestion(const HostKeyInfo &info);
    void onCertificateQuestion(const CertificateInfo &info);
    void onSecretQuestion(const SecretQuestion &question);
    void onSessionLost();

    FtpSettings m_settings;
    QString m_remotePath;
    bool m_waitForCompletion = false;
    QString m_listOptions;
    QString m_listCommand;
    QString m_lastLocalFile;
    ::DirItems m_dirItems;
    RemoteFileInfo m_fileInfo;
    QString m_uploadNote;
    int m_lastErrorCode = 0;
    bool m_lastDeleteRemovedLink = false;
    bool m_lastListingWasLink = false;

    bool m_connected = false;
    bool m_lostWhileQueued = false; // a keep-alive found the session gone with work queued
    int m_pending = 0;              // operations queued whose final event is not delivered yet
    int m_connectsPending = 0;
    quint64 m_lastId = 0;
    quint64 m_finishedId = 0;

    std::unique_ptr<QuestionBox> m_questions;
    QThread *m_thread = nullptr;
    FtpWorker *m_worker = nullptr;
};
