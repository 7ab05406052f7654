/*
 * Runs queued FTP, FTPS and SFTP requests on the worker thread and reports each outcome through
 * signals. execute() picks the session on Connect, applies the request's settings and sends the
 * request to connectSession, a disconnect, run() for single items, or runTree() for tree walks;
 * every path ends in finished(). Aborts work through an atomic mark that abortUpTo() raises from
 * any thread and aborted() compares with the id of the running request. A single-shot idle timer
 * is armed after each request that leaves a session open, and keepAlive() either re-arms it or
 * closes the session and emits sessionLost().
 */
#include "ftp/ftpworker.h"

#include "ftp/listparser.h"
#include "ftp/localpath.h"
#include "ftp/questionbox.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>

namespace {

// Uses the "FtpClient" translation context, the same one the listing messages use.
QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

} // namespace

RemoteSession::Callbacks FtpWorker::callbacks()
{
    // Built once for each session object in the constructor; the lambdas fill Callbacks by
    // position, and the question callbacks block in QuestionBox until an answer comes or the
    // request is aborted.
    return {[this] { return aborted(); },
            [this](qint64 done, qint64 total) { emit progress(done, total); },
            [this](const HostKeyInfo &info) {
                // `info` is captured by value, so the posted lambda holds its own copy.
                return ask([this, info] { emit hostKeyQuestion(info); });
            },
            [this](const CertificateInfo &info) {
                return ask([this, info] { emit certificateQuestion(info); });
            },
            [this](const QString &line) { emit trace(line); },
            [this](const SecretQuestion &question) {
                // Secret questions go through askSecret rather than ask, with the same abort
                // check.
                return m_questions->askSecret([this, question] { emit secretQuestion(question); },
                                              [this] { return aborted(); });
            }};
}

// Both sessions are built from callbacks() capturing `this`; the timer is parented to the worker,
// so it is deleted with it and runs on its thread.
FtpWorker::FtpWorker(QuestionBox *questions)
    : m_questions(questions)
    , m_curl(callbacks())
    , m_sftp(callbacks())
    , m_idleTimer(new QTimer(this))
{
    // Single-shot: only a successful keep-alive or the end of a request re-arms it, so a failed
    // keep-alive leaves it stopped.
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &FtpWorker::keepAlive);
}

FtpWorker::~FtpWorker() = default;

bool FtpWorker::aborted() const
{
    // While m_current is 0 no request has started yet, so nothing counts as aborted. Example:
    // after abortUpTo(7), request 5 is aborted, but request 8 is not.
    return m_current != 0 && m_current <= m_abortUpTo.load();
}

void FtpWorker::abortUpTo(quint64 id)
{
    quint64 previous = m_abortUpTo.load();
    // The mark only ever rises: a late call with a smaller id leaves a higher mark alone.
    // compare_exchange_weak reloads `previous` when it fails, so the loop checks again.
    while (previous < id && !m_abortUpTo.compare_exchange_weak(previous, id)) {
    }
    // Wakes a thread waiting on a question so it can see the abort.
    m_questions->wake();
}

TrustAnswer FtpWorker::ask(const std::function<void()> &post)
{
    return m_questions->ask(post, [this] { return aborted(); });
}

void FtpWorker::stopKeepAlive()
{
    m_idleTimer->stop();
}

// Runs only while no request does; a session found gone takes the lost-connection path.
void FtpWorker::keepAlive()
{
    // The timer can still fire after the session was closed.
    if (!m_loggedIn)
        return;
    const FtpFailure failure = m_session->keepAlive();
    if (failure.ok()) {
        m_idleTimer->start();
        return;
    }
    m_session->close();
    m_loggedIn = false;
    emit sessionLost();
}

void FtpWorker::execute(const FtpRequest &request)
{
    m_idleTimer->stop();
    // Set before the aborted() check, so an abort raised before this request started still applies
    // to it.
    m_current = request.id;
    if (request.kind == FtpRequest::Connect) {
        // The old session closes before the pointer may switch to the other session object.
        m_session->close();
        m_loggedIn = false;
        m_session = request.settings.protocol == 1 ? static_cast<RemoteSession *>(&m_sftp)
                                                   : static_cast<RemoteSession *>(&m_curl);
    }
    // Settings are applied for every request, not only for Connect.
    m_session->setSettings(request.settings);
    FtpResult result;
    result.id = request.id;
    result.kind = request.kind;
    FtpFailure failure;
    if (aborted()) {
        failure = {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
    } else if (request.kind == FtpRequest::Connect) {
        failure = connectSession(&result);
    } else if (request.kind == FtpRequest::Disconnect) {
        // Reports whether a session was actually open.
        result.closed = m_loggedIn;
        m_session->close();
        m_loggedIn = false;
    } else if (!m_loggedIn) {
        failure = {FtpError::NotConnected, FtpErrorText(FtpError::NotConnected), false};
    } else {
        failure = run(request, &result);
    }
    // A failed Connect always reports the session as closed.
    if (request.kind == FtpRequest::Connect && !failure.ok())
        result.closed = true;
    // libcurl drops the control connection after an abort and would log in again unasked on
    // the next call, without our login steps; the session ends here instead, so the program
    // shows it as disconnected and reconnects the ordinary way. An abort is always taken so:
    // libcurl may not have torn the connection down yet when the abort is noticed.
    const bool gone = failure.connectionLost || failure.code == FtpError::Aborted;
    if (gone && m_loggedIn && request.kind != FtpRequest::Connect) {
        m_session->close();
        m_loggedIn = false;
        result.closed = true;
    }
    result.errorCode = failure.code;
    result.errorText = failure.text;
    result.connected = m_loggedIn;
    // An idleSeconds of 0 or less means no keep-alives. The interval comes from the settings of
    // the request just run.
    if (m_loggedIn && request.settings.idleSeconds > 0) {
        m_idleTimer->setInterval(std::chrono::seconds(request.settings.idleSeconds));
        m_idleTimer->start();
    }
    // Sent for every request, including aborted and refused ones.
    emit finished(result);
}

FtpFailure FtpWorker::connectSession(FtpResult *result)
{
    // A new login replaces the old session.
    m_session->close();
    m_loggedIn = false;
    QByteArray loginDir;
    // On failure m_loginDir keeps its old value and m_loggedIn stays false.
    const FtpFailure failure = m_session->login(&loginDir);
    if (!failure.ok()) {
        m_session->close();
        return failure;
    }
    m_loggedIn = true;
    // absolute() resolves relative paths against this folder.
    m_loginDir = loginDir;
    m_session->removeLeftovers();
    result->remotePath = RemotePath::fromBytes(loginDir);
    return failure;
}

QByteArray FtpWorker::absolute(const QString &path) const
{
    return RemotePath::normalize(RemotePath::toBytes(path), m_loginDir);
}

FtpFailure FtpWorker::run(const FtpRequest &request, FtpResult *result)
{
    const bool needsPath = request.kind != FtpRequest::ListDir;
    if (needsPath && request.remote.trimmed().isEmpty())
        return {FtpError::InvalidArgument, ftpTr("No remote path was given."), false};
    // Only ListDir may have an empty remote path here.
    const QByteArray remote = absolute(request.remote);
    switch (request.kind) {
    case FtpRequest::ListDir: {
        FtpFailure failure = m_session->list(remote, &result->items, &result->listOptions);
        if (failure.ok() && request.markLinks)
            failure = markLinks(remote, result);
        result->remotePath = RemotePath::fromBytes(remote);
        // Checked only after a successful listing: a name over the byte limit clears the items and
        // turns the result into a ServerError.
        const QString problem =
            failure.ok() ? ListingProblem(result->items, DecodeRemoteName(remote)) : QString();
        if (!problem.isEmpty()) {
            result->items.clear();
            return {FtpError::ServerError, problem, false};
        }
        return failure;
    }
    case FtpRequest::GetFile: {
        result->localFile = request.local;
        const FtpFailure failure =
            m_session->download(remote, request.local, request.writeThroughSpecial,
                                request.listed.exists ? request.listed.size : -1);
        result->info.exists = failure.ok();
        // The size is what lies on the local disk, never below 0, and is reported whether or not
        // the download succeeded.
        result->info.size = qMax<qint64>(0, LocalPath::size(request.local));
        result->info.modified = m_session->lastFileTime();
        return failure;
    }
    case FtpRequest::PutFile:
        if (!request.settings.safeUpload)
            return m_session->upload(request.local, remote);
        // A safe upload may leave a remark in result->note.
        return m_session->safeUpload(request.local, remote, request.listed, &result->note);
    case FtpRequest::PutFileExclusive:
        return m_session->uploadExclusive(request.local, remote);
    case FtpRequest::GetFileInfo:
        return m_session->stat(remote, &result->info);
    case FtpRequest::MakeDir:
        return m_session->makeDir(remote);
    case FtpRequest::RemoveDir:
        return m_session->removeDir(remote);
    case FtpRequest::RemoveFile:
        return m_session->removeFile(remote);
    case FtpRequest::Rename:
        // run() checked only the first path at its start.
        if (request.remote2.trimmed().isEmpty())
            return {FtpError::InvalidArgument, ftpTr("No remote path was given."), false};
        // The entry at remote2 takes the name `remote`.
        return renameNoReplace(absolute(request.remote2), remote);
    case FtpRequest::SetPermissions:
        return m_session->setPermissions(remote, request.number);
    default:
        // Every kind not named above goes to runTree, where anything other than GetFolder or
        // PutFolder deletes the tree.
        return runTree(request, result);
    }
}

// RNTO, and a rename on many SFTP servers, replaces what has the new name without a word: the
// name is looked up just before, and a taken one is refused. A change of case alone is let
// through: on a server that ignores case the name is the entry's own.
FtpFailure FtpWorker::renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    // Compares byte-wise in lower case. Example: "/a/Report.txt" to "/a/report.txt" skips the
    // lookup and renames at once.
    if (from.toLower() != to.toLower()) {
        bool taken = false;
        const FtpFailure looked = m_session->exists(to, &taken);
        // When the lookup fails, its failure is returned and no rename is tried.
        if (!looked.ok())
            return looked;
        if (taken)
            return {FtpError::AlreadyExists,
                    ftpTr("%1 already exists on the server; it was not replaced.")
                        .arg(DecodeRemoteName(to)),
                    false};
    }
    return m_session->rename(from, to);
}

// An MLSD listing may call a link by what it leads to: LIST tells the links apart, in the folder
// and for the folder itself. Other listings name links already.
FtpFailure FtpWorker::markLinks(const QByteArray &remote, FtpResult *result)
{
    // For other listing commands the result is returned unchanged, with a success.
    if (result->listOptions != QLatin1String("MLSD"))
        return {};
    // First finds out whether the folder itself is a link, then retypes the entries of any kind.
    const FtpFailure failure = isLinkByList(remote, &result->listedLink);
    if (!failure.ok())
        return failure;
    return markLinksByList(remote, result->items, true);
}

FtpFailure FtpWorker::runTree(const FtpRequest &request, FtpResult *result)
{
    // Reset for each walk; deleteTree sets it when the root proves to be a link.
    m_rootLinkRemoved = false;
    const QByteArray remote = absolute(request.remote);
    TreeStats stats;
    stats.safeUpload = request.settings.safeUpload;
    FtpFailure failure;
    if (request.kind == FtpRequest::GetFolder)
        failure = getTree(request.local, remote, 0, stats);
    else if (request.kind == FtpRequest::PutFolder)
        failure = putTree(request.local, remote, 0, stats);
    else
        failure = deleteTree(remote, 0, stats);
    result->linkRemoved = m_rootLinkRemoved;
    // Notes are kept even when the walk failed.
    result->note = stats.notes.join(QLatin1Char('\n'));
    // A fatal failure takes precedence. Otherwise item failures become one ItemsFailed with their
    // count, for example "3 item(s) failed; the first: …".
    if (!failure.ok() || stats.failures == 0)
        return failure;
    return {FtpError::ItemsFailed,
            ftpTr("%1 item(s) failed; the first: %2").arg(stats.failures).arg(stats.first.text),
            false};
}
