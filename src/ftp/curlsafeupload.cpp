// CurlSession: safe saving. A file is uploaded under a hidden temporary name beside its target,
// its size on the server is checked, it gets the target's permissions and only then replaces
// the target by a rename. However the upload ends, the target holds the old or the new bytes.
#include "ftp/curlsession.h"

#include "ftp/listparser.h"
#include "ftp/localpath.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// "YYYYMMDDHHMMSS[.sss]" (MLST "modify", MDTM), always UTC.
QDateTime parseFtpTime(const QByteArray &text)
{
    QDateTime time =
        QDateTime::fromString(QString::fromLatin1(text.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!time.isValid())
        return {};
    time.setTimeSpec(Qt::UTC);
    return time;
}

void applyFact(const QByteArray &key, const QByteArray &value, RemoteFileInfo *info)
{
    bool ok = false;
    if (key == "size") {
        const qint64 size = value.toLongLong(&ok);
        if (ok)
            info->size = size;
    } else if (key == "modify") {
        info->modified = parseFtpTime(value);
    } else if (key == "unix.mode") {
        // Octal; some servers write it the way Python prints it ("0o640").
        const QByteArray digits = value.toLower().startsWith("0o") ? value.mid(2) : value;
        const int mode = digits.toInt(&ok, 8);
        if (ok)
            info->mode = mode & 07777;
    } else if (key == "type") {
        info->isLink = value.toLower().contains("link");
    }
}

// The facts line of an MLST reply about `path` (" type=file;size=11;unix.mode=0640; /path");
// replies about other paths of the same command batch are skipped.
bool parseMlst(const QByteArrayList &replies, const QByteArray &path, RemoteFileInfo *info)
{
    for (const QByteArray &line : replies) {
        const qsizetype gap = line.indexOf(' ', 1);
        if (!line.startsWith(' ') || gap < 0)
            continue;
        const QByteArray named = line.mid(gap + 1);
        if (named != path && !named.endsWith('/' + baseName(path)) && named != baseName(path))
            continue;
        info->exists = true;
        for (const QByteArray &fact : line.mid(1, gap - 1).split(';')) {
            const qsizetype equals = fact.indexOf('=');
            if (equals > 0)
                applyFact(fact.left(equals).toLower(), fact.mid(equals + 1), info);
        }
        return true;
    }
    return false;
}

// LFs among the first `size` bytes of `local`: an ASCII upload sends each as CRLF.
qint64 lineFeeds(const QString &local, qint64 size)
{
    QFile file;
    if (!LocalPath::openRead(file, local))
        return 0;
    qint64 count = 0;
    while (size > 0) {
        const QByteArray chunk = file.read(qMin<qint64>(size, qint64(1) << 20));
        if (chunk.isEmpty())
            break;
        count += chunk.count('\n');
        size -= chunk.size();
    }
    return count;
}

} // namespace

FtpFailure CurlSession::stat(const QByteArray &path, RemoteFileInfo *info)
{
    *info = {};
    if (!RemotePath::isSafeForCommand(path))
        return {FtpError::InvalidArgument,
                FtpErrorText(FtpError::InvalidArgument, DecodeRemoteName(path)), false};
    const FtpFailure failure =
        m_mlsdOffered && !m_mlstRefused ? statFtp(path, info) : statByTransfer(path, info);
    if (failure.ok()) {
        m_statedPath = path;
        m_stated = *info;
    }
    return failure;
}

FtpFailure CurlSession::statFtp(const QByteArray &path, RemoteFileInfo *info)
{
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(RemotePath::parent(path), true, true);
    transfer.nobody = true;
    transfer.quote = {"MLST " + path};
    if (!m_mlstFactsAsked) // the mode is not among the facts a server sends unasked
        transfer.quote.prepend("*OPTS MLST type;size;modify;unix.mode;");
    transfer.remotePath = path;
    const FtpFailure failure = perform(transfer);
    if (failure.ok() && parseMlst(m_replies, path, info))
        return failure;
    if (failure.connectionLost || failure.code == FtpError::Aborted)
        return failure;
    long reply = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply);
    if (reply == 550 || failure.code == FtpError::NoSuchFile)
        return {}; // no such file
    // The server does not know MLST after all: SIZE and MDTM from here on.
    m_mlstRefused = true;
    return statByTransfer(path, info);
}

bool CurlSession::mlstFacts(const QByteArray &path, RemoteFileInfo *info) const
{
    return parseMlst(m_replies, path, info);
}

// Size and time without reading the file: SIZE and MDTM.
FtpFailure CurlSession::statByTransfer(const QByteArray &path, RemoteFileInfo *info)
{
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(path, true, false);
    transfer.nobody = true;
    transfer.fileTime = true;
    transfer.remotePath = path;
    const FtpFailure failure = perform(transfer);
    if (failure.code == FtpError::NoSuchFile)
        return {};
    if (!failure.ok())
        return failure;
    curl_off_t size = -1;
    curl_off_t time = -1;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    curl_easy_getinfo(m_curl, CURLINFO_FILETIME_T, &time);
    info->exists = true;
    info->size = size;
    if (time >= 0)
        info->modified = QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
    return failure;
}

FtpFailure CurlSession::uploadTo(const QString &local, const QByteArray &remote,
                                 const QByteArrayList &quote, const QByteArrayList &postQuote,
                                 qint64 *sent)
{
    QFile file;
    if (!LocalPath::openRead(file, local)) {
        return {FtpError::LocalFileError,
                ftpTr("The local file %1 could not be read: %2")
                    .arg(LocalPath::displayText(local), qt_error_string(errno)),
                false};
    }
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(remote, true, false);
    transfer.quote = quote;
    transfer.postQuote = postQuote;
    transfer.source = &file;
    transfer.uploadSize = asciiMode() ? -1 : file.size(); // ASCII changes the size on the wire
    transfer.localFile = local;
    transfer.remotePath = remote;
    const qint64 size = file.size();
    const FtpFailure failure = perform(transfer);
    *sent = file.pos();
    if (failure.code != FtpError::Aborted && (*sent != size || file.size() != size))
        return localFileChanged(local, *sent, size);
    if (failure.ok() && m_callbacks.progress)
        m_callbacks.progress(file.size(), file.size());
    return failure;
}

// Commands on the connection, with the URL in `dir` so that FTP stays in the folder of the file
// being saved (no CWD back and forth).
FtpFailure CurlSession::quoteIn(const QByteArray &dir, const QByteArrayList &commands,
                                const QByteArray &path)
{
    for (const QByteArray &line : commands) {
        if (!RemotePath::isSafeForCommand(line))
            return {FtpError::InvalidArgument,
                    FtpErrorText(FtpError::InvalidArgument, DecodeRemoteName(path)), false};
    }
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(dir, true, true);
    transfer.nobody = true;
    transfer.quote = commands;
    transfer.remotePath = path;
    return perform(transfer);
}

FtpFailure CurlSession::checkSize(const QByteArray &path, qint64 expected, qint64 converted,
                                  RemoteFileInfo *info)
{
    if (!info->exists) {
        const FtpFailure failure = stat(path, info);
        if (!failure.ok())
            return failure;
    }
    if (info->exists && (info->size < 0 || info->size == expected || info->size == converted))
        return {};
    return {FtpError::IncompleteUpload,
            ftpTr("The server holds %1 of the %2 bytes sent to %3; the file was not replaced.")
                .arg(info->exists ? info->size : 0)
                .arg(expected)
                .arg(DecodeRemoteName(path)),
            false};
}

FtpFailure CurlSession::renameBeside(const QByteArray &from, const QByteArray &to)
{
    return quoteIn(RemotePath::parent(to), {"RNFR " + from, "RNTO " + to}, from);
}

FtpFailure CurlSession::replace(const QByteArray &from, const QByteArray &to, bool targetExists,
                                QString *note)
{
    Placing placing;
    placing.renameOver = m_renameReplaces;
    const FtpFailure failure = putInPlace(from, to, targetExists, &placing, note);
    // Only a refusal proven by the rename aside that worked counts: not every failed rename
    // means the server never renames over a file.
    m_renameReplaces = m_renameReplaces && !placing.refusedOver;
    if (!placing.leftover.isEmpty())
        m_leftovers.append(placing.leftover);
    m_keepTemporary = placing.keepTemporary;
    return failure;
}

void CurlSession::forget(const QByteArray &temporary)
{
    const FtpFailure removed =
        quoteIn(RemotePath::parent(temporary), {QByteArray("DELE " + temporary)}, temporary);
    if (removed.connectionLost || removed.code == FtpError::Aborted)
        m_leftovers.append(temporary);
}

void CurlSession::removeLeftovers()
{
    const QByteArrayList pending = std::exchange(m_leftovers, {});
    for (const QByteArray &path : pending)
        forget(path);
}

FtpFailure CurlSession::safeUpload(const QString &local, const QByteArray &remote,
                                   const RemoteFileInfo &listed, QString *note)
{
    removeLeftovers();
    m_keepTemporary = false;
    const QByteArray temporary = RemotePath::temporaryBeside(remote);
    FtpFailure failure = safeUploadFtp(local, remote, listed, temporary, note);
    if (failure.ok() || failure.code == FtpError::LocalFileError || m_keepTemporary)
        return failure;
    // A local file that changed is no reason to keep the temporary file for later.
    if (failure.connectionLost || failure.code == FtpError::Aborted)
        m_leftovers.append(temporary);
    else
        forget(temporary);
    return failure;
}

// FTP: the target's facts come with the upload (MLST before STOR), the temporary file's after
// it; then RNFR/RNTO. Four round trips beyond the plain upload, three when the command just
// before was a stat of the target (a save's conflict check): its facts are as fresh as an MLST
// sent now would be.
FtpFailure CurlSession::safeUploadFtp(const QString &local, const QByteArray &remote,
                                      const RemoteFileInfo &listed, const QByteArray &temporary,
                                      QString *note)
{
    RemoteFileInfo target;
    QByteArrayList before;
    QByteArrayList after;
    const bool mlst = m_mlsdOffered && !m_mlstRefused;
    const bool stated = mlst && m_statedPath == remote && (m_stated.mode >= 0 || !m_stated.exists);
    if (stated)
        target = m_stated;
    if (!mlst) {
        // Without MLST the mode comes from a listing: the client's own, or one of the file.
        target = listed;
        if (!listed.exists || listed.mode < 0) {
            const FtpFailure failure = listFacts(remote, &target);
            if (!failure.ok())
                return failure;
        }
    }
    if (mlst) {
        if (!m_mlstFactsAsked)
            before << "*OPTS MLST type;size;modify;unix.mode;";
        if (!stated)
            before << "*MLST " + remote;
        after << "*MLST " + temporary;
    }
    qint64 sent = 0;
    FtpFailure failure = uploadTo(local, temporary, before, after, &sent);
    RemoteFileInfo uploaded;
    if (mlst) {
        if (!stated)
            parseMlst(m_replies, remote, &target);
        parseMlst(m_replies, temporary, &uploaded);
    }
    if (!failure.ok())
        return directInstead(failure, local, remote, target.exists, note);
    if (mlst && target.exists && !target.isLink) {
        // Many servers' MLST follows a link and calls it a file; a rename would replace the
        // link with a regular file. LIST shows the entry itself.
        RemoteFileInfo plain;
        failure = listFacts(remote, &plain);
        if (!failure.ok())
            return failure;
        target.isLink = plain.isLink;
    }
    if (target.isLink) {
        forget(temporary);
        *note = ftpTr("%1 is a link; it was written directly, not through a temporary file.")
                    .arg(DecodeRemoteName(remote));
        return upload(local, remote);
    }
    failure =
        checkSize(temporary, sent, asciiMode() ? sent + lineFeeds(local, sent) : sent, &uploaded);
    if (!failure.ok())
        return failure;
    return finish(temporary, remote, target, uploaded, note);
}

// The temporary file is on the server whole: its permissions, then the rename into place.
FtpFailure CurlSession::finish(const QByteArray &temporary, const QByteArray &remote,
                               const RemoteFileInfo &target, const RemoteFileInfo &uploaded,
                               QString *note)
{
    if (target.mode >= 0 && uploaded.mode != target.mode) {
        const QByteArray mode = QByteArray::number(target.mode, 8);
        const FtpFailure failure = quoteIn(RemotePath::parent(temporary),
                                           {"SITE CHMOD " + mode + ' ' + temporary}, temporary);
        if (failure.connectionLost || failure.code == FtpError::Aborted)
            return failure;
        if (!failure.ok()) {
            // The server's own reply says why; the temporary name it names means nothing.
            QString why = failure.text;
            for (auto it = m_replies.crbegin(); it != m_replies.crend(); ++it) {
                if (it->startsWith('5') || it->startsWith('4')) {
                    why = CutServerText(QString::fromUtf8(*it));
                    break;
                }
            }
            *note = ftpTr("The permissions of %1 could not be kept: %2")
                        .arg(DecodeRemoteName(remote), why);
        }
    }
    return replace(temporary, remote, target.exists, note);
}

// The facts a LIST of the file itself shows; a server that lists nothing for it, or refuses
// with 550, has no such file.
FtpFailure CurlSession::listFacts(const QByteArray &path, RemoteFileInfo *info)
{
    *info = {};
    const QByteArray name = baseName(path);
    if (name.startsWith('-') || name.contains(' '))
        return {}; // would read as an option or as two names: mode unknown
    QByteArray raw;
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(RemotePath::parent(path), true, true);
    transfer.customRequest = "LIST " + name;
    transfer.buffer = &raw;
    transfer.remotePath = path;
    const FtpFailure failure = perform(transfer);
    if (failure.connectionLost || failure.code == FtpError::Aborted)
        return failure;
    if (!failure.ok())
        return {};
    for (const DirItem &item : ParseListListing(raw)) {
        if (item.rawName != name && item.rawName != path)
            continue;
        info->exists = true;
        info->size = item.type == DirItem::Link ? -1 : item.size;
        info->isLink = item.type == DirItem::Link;
        info->mode = PermissionBits(item.permissions);
    }
    return {};
}

FtpFailure CurlSession::uploadExclusive(const QString &local, const QByteArray &remote)
{
    RemoteFileInfo existing;
    FtpFailure failure = stat(remote, &existing);
    if (!failure.ok())
        return failure;
    const FtpFailure taken{FtpError::AlreadyExists,
                           ftpTr("%1 exists already.").arg(DecodeRemoteName(remote)), false};
    if (existing.exists)
        return taken;
    // Up under a temporary name, then renamed: a rename replaces a link planted at the name
    // (one that points nowhere looks like no file) instead of writing through it.
    const QByteArray temporary = RemotePath::temporaryBeside(remote);
    qint64 sent = 0;
    failure = uploadTo(local, temporary, {}, {}, &sent);
    if (failure.ok())
        failure = renameBeside(temporary, remote);
    if (failure.ok() || failure.code == FtpError::LocalFileError)
        return failure;
    if (failure.connectionLost || failure.code == FtpError::Aborted)
        m_leftovers.append(temporary);
    else
        forget(temporary);
    return failure;
}
