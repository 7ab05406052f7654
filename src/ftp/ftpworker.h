#pragma once
// The FTP client's worker: lives on the thread FtpClient owns, holds the sessions (libcurl for
// FTP and FTPS, our own SFTP on libssh) and runs one request at a time, in the order they were
// queued. Everything it reports leaves as queued signals, so the UI thread sees events in the order
// they happened.

#include "ftp/curlsession.h"
#include "ftp/ftptypes.h"
#include "ftp/sftp/sftpsession.h"

#include <QObject>
#include <QTimer>

#include <atomic>

class QuestionBox;

class FtpWorker : public QObject
{
    Q_OBJECT
public:
    explicit FtpWorker(QuestionBox *questions);
    ~FtpWorker() override;

    // Worker thread: runs one request and emits finished() for it.
    void execute(const FtpRequest &request);
    // Any thread: the request with this id and all before it stop as soon as they can.
    void abortUpTo(quint64 id);
    // Worker thread: no more keep-alives (the client is going away).
    void stopKeepAlive();

signals:
    void progress(qint64 done, qint64 total);
    void loopItem(const QString &localFile, const QString &remoteFile, int itemType);
    void loopError(const QString &localFile, const QString &remoteFile, int itemType, int errorCode,
                   const QString &errorText);
    void hostKeyQuestion(const HostKeyInfo &info);
    void certificateQuestion(const CertificateInfo &info);
    void secretQuestion(const SecretQuestion &question);
    void finished(const FtpResult &result);
    // A command sent or a reply received, when the settings ask for them.
    void trace(const QString &line);
    // An idle session was found gone (a keep-alive failed); no request was running.
    void sessionLost();

private:
    struct TreeStats
    {
        int failures = 0;
        FtpFailure first;
        bool safeUpload = false; // files go up as PutFile's safe upload takes them
        QStringList notes;       // the first remarks of those uploads
    };

    RemoteSession::Callbacks callbacks();
    bool aborted() const;
    void keepAlive();
    FtpFailure connectSession(FtpResult *result);
    FtpFailure run(const FtpRequest &request, FtpResult *result);
    FtpFailure runTree(const FtpRequest &request, FtpResult *result);
    FtpFailure renameNoReplace(const QByteArray &from, const QByteArray &to);
    QByteArray absolute(const QString &path) const;
    TrustAnswer ask(const std::function<void()> &post);

    // Tree walks (ftptreeops.cpp): a fatal failure ends the walk; item failures are
    // reported through loopError and counted in `stats`.
    FtpFailure getTree(const QString &local, const QByteArray &remote, int depth, TreeStats &stats);
    FtpFailure putTree(const QString &local, const QByteArray &remote, int depth, TreeStats &stats);
    FtpFailure putTreeFile(const QString &local, const QByteArray &remote, TreeStats &stats);
    FtpFailure deleteTree(const QByteArray &remote, int depth, TreeStats &stats);
    // Retypes as links the folders (with `anyKind` every entry) of an MLSD listing that LIST
    // shows as links.
    FtpFailure markLinksByList(const QByteArray &remote, DirItems &items, bool anyKind = false);
    // A listing for a walk: links in it, and the folder itself being one (result->listedLink).
    FtpFailure markLinks(const QByteArray &remote, FtpResult *result);
    // Whether LIST of the parent shows `remote` as a link (a failed LIST: not known, false).
    FtpFailure isLinkByList(const QByteArray &remote, bool *link);
    FtpFailure itemFailed(const FtpFailure &failure, const QString &local, const QByteArray &remote,
                          int itemType, TreeStats &stats);

    QuestionBox *m_questions;
    CurlSession m_curl;
    SftpSession m_sftp;
    RemoteSession *m_session = &m_curl; // the one the last Connect chose
    QTimer *m_idleTimer; // runs on this worker's thread while a session is open and idle
    std::atomic<quint64> m_abortUpTo{0};
    bool m_rootLinkRemoved = false; // the folder of the DeleteFolder running was a link
    quint64 m_current = 0;
    bool m_loggedIn = false;
    QByteArray m_loginDir = "/";
};
