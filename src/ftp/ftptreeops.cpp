// FtpWorker: the tree operations. Each walks the tree itself, raising loopItem before every
// item and loopError for every item that fails; only a lost connection or an abort ends a walk.
#include "ftp/ftpworker.h"

#include "ftp/listparser.h"
#include "ftp/localname.h"
#include "ftp/localpath.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// Depth is 0 at the named folder; a folder at depth 65 is not entered but counted as a failed
// item, and its siblings go on.
constexpr int kMaxDepth = 64; // guards against link loops on the server or the local disk
constexpr int kFolder = 0;
constexpr int kFile = 1;

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

// Fatal failures skip the counting in itemFailed and are returned by every level, so they end the
// whole walk.
bool isFatal(const FtpFailure &failure)
{
    return failure.connectionLost || failure.code == FtpError::Aborted;
}

FtpFailure tooDeep(const QString &where)
{
    return {FtpError::InvalidArgument,
            ftpTr("Folders nested too deeply (a link loop?): %1").arg(where), false};
}

} // namespace

// Turns a non-fatal failure into a counted one: the first is kept in stats.first, each raises
// loopError, and an empty failure comes back so the caller's loop goes on. Three failing files
// leave stats.failures at 3 and stats.first holding the first file's failure. A success passes
// through unrecorded.
FtpFailure FtpWorker::itemFailed(const FtpFailure &failure, const QString &local,
                                 const QByteArray &remote, int itemType, TreeStats &stats)
{
    if (isFatal(failure))
        return failure;
    if (!failure.ok()) {
        if (stats.failures++ == 0)
            stats.first = failure;
        emit loopError(local, RemotePath::fromBytes(remote), itemType, failure.code, failure.text);
    }
    return {};
}

FtpFailure FtpWorker::getTree(const QString &local, const QByteArray &remote, int depth,
                              TreeStats &stats)
{
    if (depth > kMaxDepth)
        return itemFailed(tooDeep(DecodeRemoteName(remote)), local, remote, kFolder, stats);
    DirItems items;
    QString method;
    FtpFailure failure = m_session->list(remote, &items, &method);
    // Only the top item gets this retry, with no listed size (-1); if the download also fails
    // without being fatal, the listing's failure is the one returned.
    if (!failure.ok() && depth == 0 && !isFatal(failure)) {
        // Not a folder after all (a link to a file, say): fetch it as a file.
        const FtpFailure asFile = m_session->download(remote, local, false, -1);
        return asFile.ok() || isFatal(asFile) ? asFile : failure;
    }
    // At depth 0 failures go back to the caller uncounted; below it they are counted and the walk
    // continues.
    if (!failure.ok())
        return depth == 0 ? failure : itemFailed(failure, local, remote, kFolder, stats);
    // A link where a folder goes would take every file below it elsewhere.
    if (LocalPath::isSymLink(local)) {
        const FtpFailure link{FtpError::LocalTargetSpecial,
                              FtpErrorText(FtpError::LocalTargetSpecial, local), false};
        return depth == 0 ? link : itemFailed(link, local, remote, kFolder, stats);
    }
    if (!LocalPath::makePath(local)) {
        const FtpFailure noFolder{
            FtpError::LocalFileError,
            ftpTr("The local folder %1 could not be created.").arg(LocalPath::displayText(local)),
            false};
        return depth == 0 ? noFolder : itemFailed(noFolder, local, remote, kFolder, stats);
    }
    QSet<QString> localNames; // two remote names must not write one local file
    for (const DirItem &item : std::as_const(items)) {
        if (item.rawName == "." || item.rawName == "..")
            continue;
        if (aborted())
            return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
        const QByteArray childRemote = RemotePath::join(remote, item.rawName);
        const QString remoteName = RemotePath::fromBytes(item.rawName);
        const QString localName = LocalName::fromRemote(remoteName);
        const QString childLocal = local + QLatin1Char('/') + localName;
        const bool folder = item.type == DirItem::Folder;
        QString localProblem = LocalName::problem(localName);
        // The first remote name to claim a local name keeps it, and a later one is refused as a
        // collision; the name is inserted even when it is refused.
        if (localProblem.isEmpty() && localNames.contains(localName))
            localProblem = LocalName::collision(remoteName, localName);
        localNames.insert(localName);
        // A refused item raises loopError but no loopItem, and nothing is fetched; the message
        // uses item.name, not the raw bytes.
        if (!RemotePath::isPlainEntryName(item.rawName) || !localProblem.isEmpty()) {
            const QString why = localProblem.isEmpty()
                                    ? FtpErrorText(FtpError::InvalidArgument, item.name)
                                    : localProblem;
            failure = itemFailed({FtpError::InvalidArgument, why, false}, childLocal, childRemote,
                                 folder ? kFolder : kFile, stats);
        } else if (folder) {
            emit loopItem(childLocal, RemotePath::fromBytes(childRemote), kFolder);
            // A child folder's own failures are counted inside this call, which then returns an
            // empty failure unless the walk must end.
            failure = getTree(childLocal, childRemote, depth + 1, stats);
        } else {
            emit loopItem(childLocal, RemotePath::fromBytes(childRemote), kFile);
            // Links and any other non-Folder type are downloaded as files; only a File entry
            // passes its listed size, the others pass -1.
            const qint64 listed = item.type == DirItem::File ? item.size : -1;
            failure = itemFailed(m_session->download(childRemote, childLocal, false, listed),
                                 childLocal, childRemote, kFile, stats);
        }
        // Only a fatal failure (lost connection or abort) reaches here non-empty, since itemFailed
        // turns every other one into an empty failure.
        if (!failure.ok())
            return failure;
    }
    return {};
}

FtpFailure FtpWorker::putTree(const QString &local, const QByteArray &remote, int depth,
                              TreeStats &stats)
{
    if (depth > kMaxDepth)
        return itemFailed(tooDeep(local), local, remote, kFolder, stats);
    if (!LocalPath::isFolder(local)) {
        const FtpFailure missing{
            FtpError::LocalFileError,
            ftpTr("The local folder %1 does not exist.").arg(LocalPath::displayText(local)), false};
        return depth == 0 ? missing : itemFailed(missing, local, remote, kFolder, stats);
    }
    // The folder may exist already; if it cannot be made, the uploads into it say why. The
    // top folder must be there, though: without it every upload below would fail one by one.
    const FtpFailure made = m_session->makeDir(remote);
    if (isFatal(made))
        return made;
    // At the top, a listing that works shows the folder is there, so the refused MKD is passed
    // over; a listing that fails returns MKD's code and text.
    if (!made.ok() && depth == 0) {
        DirItems ignored;
        QString method;
        const FtpFailure listed = m_session->list(remote, &ignored, &method);
        if (isFatal(listed))
            return listed;
        if (!listed.ok())
            return {made.code,
                    ftpTr("The folder %1 could not be made: %2")
                        .arg(DecodeRemoteName(remote), made.text),
                    false};
    }
    // By the names' bytes: a name that is not UTF-8 goes up under those same bytes.
    const QList<LocalPath::Entry> entries = LocalPath::entries(local);
    for (const LocalPath::Entry &entry : entries) {
        if (aborted())
            return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
        const QByteArray childRemote = RemotePath::join(remote, LocalPath::toBytes(entry.name));
        const QString childLocal = local + QLatin1Char('/') + entry.name;
        FtpFailure failure;
        if (entry.folder) {
            emit loopItem(childLocal, RemotePath::fromBytes(childRemote), kFolder);
            failure = putTree(childLocal, childRemote, depth + 1, stats);
        } else {
            emit loopItem(childLocal, RemotePath::fromBytes(childRemote), kFile);
            failure = itemFailed(putTreeFile(childLocal, childRemote, stats), childLocal,
                                 childRemote, kFile, stats);
        }
        if (!failure.ok())
            return failure;
    }
    return {};
}

// A file of a folder upload goes up as PutFile would take it: under a temporary name, checked
// and renamed into place, when the site asks for safe uploads.
FtpFailure FtpWorker::putTreeFile(const QString &local, const QByteArray &remote, TreeStats &stats)
{
    if (!stats.safeUpload)
        return m_session->upload(local, remote);
    QString note;
    const FtpFailure failure = m_session->safeUpload(local, remote, {}, &note);
    constexpr int kMaxNotes = 5;
    // At most five notes are kept per walk; later ones are dropped, while the upload's failure is
    // still returned.
    if (!note.isEmpty() && stats.notes.size() < kMaxNotes)
        stats.notes << note;
    return failure;
}

// Deletion has no local side, so every loopItem and loopError here carries an empty local path.
FtpFailure FtpWorker::deleteTree(const QByteArray &remote, int depth, TreeStats &stats)
{
    if (depth > kMaxDepth)
        return itemFailed(tooDeep(DecodeRemoteName(remote)), QString(), remote, kFolder, stats);
    DirItems items;
    QString method;
    FtpFailure failure = m_session->list(remote, &items, &method);
    if (!failure.ok())
        return depth == 0 ? failure : itemFailed(failure, QString(), remote, kFolder, stats);
    // Items from other listing methods keep the types the listing gave them.
    if (method == QLatin1String("MLSD")) {
        // This server's MLSD may call a link to a folder a folder: ask LIST which are links.
        if (depth == 0) {
            bool link = false;
            failure = isLinkByList(remote, &link);
            if (!failure.ok())
                return failure;
            // The named path is itself a link: it is removed as a file, m_rootLinkRemoved records
            // whether that worked, and nothing below it is touched.
            if (link) {
                failure = m_session->removeFile(remote);
                m_rootLinkRemoved = failure.ok();
                return failure;
            }
        }
        // Folders that LIST shows as links are retyped as Link, so the loop below removes them
        // with removeFile.
        failure = markLinksByList(remote, items);
        if (!failure.ok())
            return depth == 0 ? failure : itemFailed(failure, QString(), remote, kFolder, stats);
    }
    for (const DirItem &item : std::as_const(items)) {
        if (item.rawName == "." || item.rawName == "..")
            continue;
        if (aborted())
            return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
        const QByteArray child = RemotePath::join(remote, item.rawName);
        // Links are removed themselves, never followed: a link to a folder must not empty it.
        const bool folder = item.type == DirItem::Folder;
        if (!RemotePath::isPlainEntryName(item.rawName)) {
            failure = itemFailed({FtpError::InvalidArgument,
                                  FtpErrorText(FtpError::InvalidArgument, item.name), false},
                                 QString(), child, folder ? kFolder : kFile, stats);
        } else if (folder) {
            // Depth-first: the folder's contents go before RMD. A child walk returns empty even
            // when items inside it failed, so RMD is still tried then, and its refusal is counted
            // as one more failure.
            failure = deleteTree(child, depth + 1, stats);
            if (failure.ok()) {
                emit loopItem(QString(), RemotePath::fromBytes(child), kFolder);
                failure = itemFailed(m_session->removeDir(child), QString(), child, kFolder, stats);
            }
        } else {
            // Files, links and any other non-Folder type are removed by removeFile.
            emit loopItem(QString(), RemotePath::fromBytes(child), kFile);
            failure = itemFailed(m_session->removeFile(child), QString(), child, kFile, stats);
        }
        if (!failure.ok())
            return failure;
    }
    return {};
}

FtpFailure FtpWorker::markLinksByList(const QByteArray &remote, DirItems &items, bool anyKind)
{
    const bool anyFolder = std::any_of(items.cbegin(), items.cend(), [](const DirItem &item) {
        return item.type == DirItem::Folder;
    });
    // Without folders there is nothing to retype unless anyKind is set, so no LIST is sent.
    if (!anyFolder && !anyKind)
        return {};
    QSet<QByteArray> links;
    const FtpFailure failure = m_session->listLinks(remote, &links);
    if (!failure.ok())
        return failure;
    for (DirItem &item : items) {
        // Matches by raw name bytes; unless anyKind is set, only Folder entries change, so a file
        // that is a link stays a File.
        if ((anyKind || item.type == DirItem::Folder) && links.contains(item.rawName))
            item.type = DirItem::Link;
    }
    return {};
}

FtpFailure FtpWorker::isLinkByList(const QByteArray &remote, bool *link)
{
    *link = false;
    const QByteArray parent = RemotePath::parent(remote);
    // A path that is its own parent has no parent listing to ask, so it counts as no link.
    if (parent == remote)
        return {};
    QSet<QByteArray> links;
    const FtpFailure failure = m_session->listLinks(parent, &links);
    *link = failure.ok() && links.contains(remote.mid(remote.lastIndexOf('/') + 1));
    // A non-fatal listing failure is treated as "not a link" and swallowed; only a fatal one is
    // returned.
    return isFatal(failure) ? failure : FtpFailure{};
}
