/*
 * Puts a UI-thread front on an FtpWorker that runs on a thread this object owns. Each operation
 * becomes an FtpRequest that carries a rising id and a copy of the current settings. The request
 * is counted as pending and queued to the worker. The worker's results come back through
 * onFinished, which updates the cached state first, then emits OnConnected or OnDone (and
 * OnDisconnected where due), and last emits requestFinished, which waitFor listens to. Trust and
 * secret questions are passed on as signals when something receives them; otherwise they are
 * refused through the shared QuestionBox.
 */
#include "ftp/ftpclient.h"

#include "ftp/ftpworker.h"
#include "ftp/listparser.h"
#include "ftp/questionbox.h"
#include "ftp/remotepath.h"
#include "ftp/sftp/sshtransport.h"

#include <QEventLoop>
#include <QMetaMethod>
#include <QThread>

#include <curl/curl.h>
#include <mutex>
#include <utility>

namespace {

// curl_global_init must run once per process before libcurl is used, so call_once covers any
// number of clients. The metatypes are registered because queued signals between threads carry
// these types.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        qRegisterMetaType<FtpRequest>();
        qRegisterMetaType<FtpResult>();
        qRegisterMetaType<HostKeyInfo>();
        qRegisterMetaType<CertificateInfo>();
        qRegisterMetaType<SecretQuestion>();
    });
}

} // namespace

// The worker is created without a parent because it is moved to another thread and is deleted by
// hand in the destructor. It gets a raw pointer to the QuestionBox, which stays alive until after
// that deletion.
FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
    , m_questions(std::make_unique<QuestionBox>())
{
    initCurlOnce();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("FtpClient worker"));
    m_worker = new FtpWorker(m_questions.get());
    m_worker->moveToThread(m_thread);
    connect(m_worker, &FtpWorker::finished, this, &FtpClient::onFinished);
    connect(m_worker, &FtpWorker::progress, this, &FtpClient::OnProgress);
    connect(m_worker, &FtpWorker::loopItem, this, &FtpClient::OnLoopItem);
    connect(m_worker, &FtpWorker::loopError, this, &FtpClient::OnLoopError);
    connect(m_worker, &FtpWorker::hostKeyQuestion, this, &FtpClient::onHostKeyQuestion);
    connect(m_worker, &FtpWorker::certificateQuestion, this, &FtpClient::onCertificateQuestion);
    connect(m_worker, &FtpWorker::secretQuestion, this, &FtpClient::onSecretQuestion);
    connect(m_worker, &FtpWorker::trace, this, &FtpClient::OnTrace);
    connect(m_worker, &FtpWorker::sessionLost, this, &FtpClient::onSessionLost);
    // The thread starts only after every connection is made.
    m_thread->start();
}

FtpClient::~FtpClient()
{
    // The blocking call below can run only when the worker thread gets back to its event loop. So
    // the requests issued so far are aborted and the question box is shut before it.
    m_worker->abortUpTo(m_lastId);
    m_questions->shut();
    // The idle timer lives on the worker's thread and is stopped there.
    QMetaObject::invokeMethod(m_worker, &FtpWorker::stopKeepAlive, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The thread has stopped, so the session can be closed (FTP: QUIT) from here.
    delete m_worker;
}

// A queued Connect outranks everything else. For example, when connected with two ListDirs queued,
// the state is 3 (StateBusy). The value 2 is never returned.
int FtpClient::ConnectionState() const
{
    if (m_connectsPending > 0)
        return StateConnecting;
    if (!m_connected)
        return StateDisconnected;
    return m_pending > 0 ? StateBusy : StateConnected;
}

// Protocol 1 reports the SSH transport's version; any other protocol reports libcurl's.
QString FtpClient::EngineVersion() const
{
    if (m_settings.protocol == 1)
        return SshTransport::version();
    return QString::fromLatin1(curl_version());
}

void FtpClient::submit(FtpRequest::Kind kind, const QString &local, const QString &remote,
                       const QString &remote2, int number, const RemoteFileInfo &listed)
{
    FtpRequest request;
    request.kind = kind;
    // Ids start at 1 and only rise, so the initial m_finishedId of 0 is below every issued id.
    request.id = ++m_lastId;
    request.settings = m_settings;
    request.local = local;
    request.remote = remote;
    request.remote2 = remote2;
    request.number = number;
    request.listed = listed;
    send(request);
}

void FtpClient::send(const FtpRequest &request)
{
    const FtpRequest::Kind kind = request.kind;
    // The counts change here on the UI thread, before the worker sees the request, so
    // ConnectionState reflects the call at once.
    ++m_pending;
    if (kind == FtpRequest::Connect)
        ++m_connectsPending;
    // The request is captured by value, so it lives until the worker runs it. Queued calls from
    // one thread run in call order.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request] { worker->execute(request); }, Qt::QueuedConnection);
    if (m_waitForCompletion)
        waitFor(request.id);
}

// Returns at once when the result was already delivered, for example inside the nested loop of an
// earlier call. Results arrive in id order, so any finished id at or above `id` means this one is
// done.
void FtpClient::waitFor(quint64 id)
{
    if (m_finishedId >= id)
        return;
    QEventLoop loop;
    connect(this, &FtpClient::requestFinished, &loop, [&loop, id](quint64 finished) {
        if (finished >= id)
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// State is updated before any signal is emitted, so handlers read the new values. m_finishedId and
// requestFinished come last, so a waiting loop ends only after OnDone or OnDisconnected has been
// delivered.
void FtpClient::onFinished(const FtpResult &result)
{
    --m_pending;
    if (result.kind == FtpRequest::Connect) {
        --m_connectsPending;
        // A successful Connect adopts the server's starting folder as the remote path.
        m_connected = result.errorCode == FtpError::None;
        if (m_connected)
            m_remotePath = result.remotePath;
    } else if (result.closed || !result.connected) {
        m_connected = false;
    }
    // The listing command is kept even when the listing failed; the items and options are kept
    // only on success.
    if (result.kind == FtpRequest::ListDir)
        m_listCommand = result.listOptions;
    if (result.errorCode == FtpError::None) {
        if (result.kind == FtpRequest::ListDir) {
            m_dirItems = result.items;
            m_remotePath = result.remotePath;
            m_listOptions = result.listOptions;
        } else if (result.kind == FtpRequest::GetFile) {
            m_lastLocalFile = result.localFile;
            m_fileInfo = result.info;
        } else if (result.kind == FtpRequest::GetFileInfo) {
            m_fileInfo = result.info;
        }
    }
    if (result.kind == FtpRequest::PutFile || result.kind == FtpRequest::PutFolder)
        m_uploadNote = result.note;
    // Set from every result, Connect included.
    m_lastErrorCode = result.errorCode;
    if (result.kind == FtpRequest::DeleteFolder)
        m_lastDeleteRemovedLink = result.linkRemoved;
    if (result.kind == FtpRequest::ListDir)
        m_lastListingWasLink = result.listedLink;
    if (result.kind == FtpRequest::Connect)
        emit OnConnected(result.errorCode, result.errorText);
    else
        emit OnDone(result.errorCode, result.errorText);
    // A Connect that was queued replaced the lost session; nothing is left to report.
    const bool lostBefore =
        std::exchange(m_lostWhileQueued, false) && result.kind != FtpRequest::Connect;
    // exchange clears the flag on every result. A Connect result consumes the flag without
    // reporting it. For example, if a keep-alive loses the session while a ListDir is queued, that
    // ListDir's OnDone is followed by OnDisconnected.
    if (result.closed || lostBefore)
        emit OnDisconnected();
    m_finishedId = result.id;
    emit requestFinished(result.id);
}

void FtpClient::onHostKeyQuestion(const HostKeyInfo &info)
{
    // With no receiver nobody could ever answer, so the question is refused at once and the
    // waiting worker gets a reply.
    if (isSignalConnected(QMetaMethod::fromSignal(&FtpClient::OnHostKey)))
        emit OnHostKey(info);
    else
        m_questions->answer(TrustAnswer::Refuse);
}

void FtpClient::onCertificateQuestion(const CertificateInfo &info)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&FtpClient::OnCertificate)))
        emit OnCertificate(info);
    else
        m_questions->answer(TrustAnswer::Refuse);
}

void FtpClient::onSecretQuestion(const SecretQuestion &question)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&FtpClient::OnSecret)))
        emit OnSecret(question);
    else
        m_questions->answerSecret(std::nullopt);
}

void FtpClient::AnswerSecret(const std::optional<QString> &secret)
{
    m_questions->answerSecret(secret);
}

void FtpClient::onSessionLost()
{
    // Does nothing when no session is known, so a loss after a Disconnect or a failed Connect
    // raises nothing more.
    if (!m_connected)
        return;
    m_connected = false;
    // An operation queued meanwhile fails for want of a session; its OnDone comes first.
    if (m_pending > 0)
        m_lostWhileQueued = true;
    else
        emit OnDisconnected();
}

void FtpClient::AnswerHostKey(TrustAnswer answer)
{
    m_questions->answer(answer);
}

void FtpClient::AnswerCertificate(TrustAnswer answer)
{
    m_questions->answer(answer);
}

void FtpClient::Connect()
{
    submit(FtpRequest::Connect);
}

void FtpClient::Disconnect()
{
    submit(FtpRequest::Disconnect);
}

void FtpClient::ListDir()
{
    submit(FtpRequest::ListDir, QString(), m_remotePath);
}

void FtpClient::ListDirMarkingLinks()
{
    // Built by hand because submit has no parameter for markLinks.
    FtpRequest request;
    request.kind = FtpRequest::ListDir;
    request.id = ++m_lastId;
    request.settings = m_settings;
    request.remote = m_remotePath;
    request.markLinks = true;
    send(request);
}

void FtpClient::GetFile(const QString &localFile, const QString &remoteFile,
                        bool writeThroughSpecial, qint64 listedSize)
{
    // Without either option, the plain submit path is used. Otherwise listed.exists follows the
    // size. For example, writeThroughSpecial with -1 gives exists false and size -1.
    if (!writeThroughSpecial && listedSize < 0) {
        submit(FtpRequest::GetFile, localFile, remoteFile);
        return;
    }
    FtpRequest request;
    request.kind = FtpRequest::GetFile;
    request.id = ++m_lastId;
    request.settings = m_settings;
    request.local = localFile;
    request.remote = remoteFile;
    request.writeThroughSpecial = writeThroughSpecial;
    request.listed.exists = listedSize >= 0;
    request.listed.size = listedSize;
    send(request);
}

void FtpClient::PutFile(const QString &localFile, const QString &remoteFile)
{
    // Passes the target's entry from the last listing, or an empty RemoteFileInfo when the target
    // is not in that listing.
    submit(FtpRequest::PutFile, localFile, remoteFile, QString(), 0, listedEntry(remoteFile));
}

// The entry of the last listing for `remoteFile`, when that listing was of its folder.
RemoteFileInfo FtpClient::listedEntry(const QString &remoteFile) const
{
    // A path with no slash cannot be matched to a listed folder.
    const qsizetype slash = remoteFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QString folder = remoteFile.left(slash);
    QString listed = m_remotePath;
    // Trailing slashes are dropped but the root stays: "/pub/" becomes "/pub", and "/" stays "/".
    while (listed.size() > 1 && listed.endsWith(QLatin1Char('/')))
        listed.chop(1);
    // A file at the root, such as "/a.txt", leaves an empty folder, which stands for "/".
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    if (folder != listed)
        return {};
    // Listing names are compared as raw bytes, so the name is converted the same way before the
    // comparison. The first matching item wins.
    const QByteArray name = RemotePath::toBytes(remoteFile.mid(slash + 1));
    for (const DirItem &item : m_dirItems) {
        if (item.rawName != name)
            continue;
        RemoteFileInfo info;
        info.exists = true;
        info.size = item.size;
        info.isLink = item.type == DirItem::Link;
        info.mode = PermissionBits(item.permissions); // -1: ask the server instead
        return info;
    }
    return {};
}

void FtpClient::GetFolder(const QString &localFolder, const QString &remoteFolder)
{
    submit(FtpRequest::GetFolder, localFolder, remoteFolder);
}

void FtpClient::PutFolder(const QString &localFolder, const QString &remoteFolder)
{
    submit(FtpRequest::PutFolder, localFolder, remoteFolder);
}

void FtpClient::MakeDir(const QString &remotePath)
{
    submit(FtpRequest::MakeDir, QString(), remotePath);
}

void FtpClient::RemoveDir(const QString &remotePath)
{
    submit(FtpRequest::RemoveDir, QString(), remotePath);
}

void FtpClient::RemoveFile(const QString &remotePath)
{
    submit(FtpRequest::RemoveFile, QString(), remotePath);
}

void FtpClient::DeleteFolder(const QString &remoteFolder)
{
    submit(FtpRequest::DeleteFolder, QString(), remoteFolder);
}

void FtpClient::Rename(const QString &newPath, const QString &oldPath)
{
    // The new path goes in `remote` and the old path in `remote2`, following this method's
    // argument order.
    submit(FtpRequest::Rename, QString(), newPath, oldPath);
}

void FtpClient::SetPermissions(const QString &remotePath, int permissions)
{
    // The permission bits travel in the request's number field.
    submit(FtpRequest::SetPermissions, QString(), remotePath, QString(), permissions);
}

void FtpClient::GetFileInfo(const QString &remoteFile)
{
    submit(FtpRequest::GetFileInfo, QString(), remoteFile);
}

void FtpClient::PutFileExclusive(const QString &localFile, const QString &remoteFile)
{
    submit(FtpRequest::PutFileExclusive, localFile, remoteFile);
}

void FtpClient::AbortOperation()
{
    // Called directly on the worker rather than queued, so it does not wait behind the running
    // request. It passes the last id issued.
    m_worker->abortUpTo(m_lastId);
}
