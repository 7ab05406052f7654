// CurlSession: safe saving. A file is uploaded under a hidden temporary name beside its target,
// its size on the server is checked, it gets the target's permissions and only then replaces
// the target by a rename. However the upload ends, the target holds the old or the new bytes.
#include "ftp/curlsession.h"

#include "ftp/listparser.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

namespace {

constexpr int kMaxNameBytes = 255;

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// ".name.qx1a2b3c4d.tmp" beside `target`: hidden, unique, and within the name limit.
QByteArray temporaryBeside(const QByteArray &target)
{
    const QByteArray suffix =
        ".qx" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
    QByteArray name = baseName(target);
    name.truncate(kMaxNameBytes - 1 - suffix.size());
    return RemotePath::join(RemotePath::parent(target), '.' + name + suffix);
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

// "rwxr-x---" (the nine characters after the type) as a mode; -1 when unreadable.
int modeFromText(const QString &permissions)
{
    if (permissions.size() < 10)
        return -1;
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = permissions.at(1 + i);
        if (c == QLatin1Char('-'))
            continue;
        if (c != QLatin1Char("rwx"[i % 3]))
            return -1; // setuid, sticky or an unknown mark: leave the mode alone
        mode |= 1 << (8 - i);
    }
    return mode;
}

} // namespace

FtpFailure CurlSession::stat(const QByteArray &path, RemoteFileInfo *info)
{
    *info = {};
    if (!RemotePath::isSafeForCommand(path))
        return {FtpError::InvalidArgument,
                FtpErrorText(FtpError::InvalidArgument, DecodeRemoteName(path)), false};
    if (!isSftp() && m_mlsdOffered && !m_mlstRefused)
        return statFtp(path, info);
    return statByTransfer(path, info);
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
    m_mlstFactsAsked = m_mlstFactsAsked || !failure.connectionLost;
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

// Size and time without reading the file (FTP: SIZE and MDTM; SFTP: a stat).
FtpFailure CurlSession::statByTransfer(const QByteArray &path, RemoteFileInfo *info)
{
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(path, !isSftp(), false);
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

// As stat(), with the permissions too: SFTP reads them from the folder's listing.
FtpFailure CurlSession::statWithMode(const QByteArray &path, RemoteFileInfo *info)
{
    FtpFailure failure = stat(path, info);
    if (!failure.ok() || !info->exists || info->mode >= 0)
        return failure;
    DirItems items;
    QString method;
    failure = list(RemotePath::parent(path), &items, &method);
    if (!failure.ok())
        return failure.connectionLost || failure.code == FtpError::Aborted ? failure : FtpFailure{};
    const QByteArray name = baseName(path);
    for (const DirItem &item : std::as_const(items)) {
        if (item.rawName == name) {
            info->mode = modeFromText(item.permissions);
            info->isLink = item.type == DirItem::Link;
            break;
        }
    }
    return {};
}

FtpFailure CurlSession::uploadTo(const QString &local, const QByteArray &remote, int mode,
                                 const QByteArrayList &quote, const QByteArrayList &postQuote,
                                 qint64 *sent)
{
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) {
        return {FtpError::LocalFileError,
                ftpTr("The local file %1 could not be read: %2").arg(local, file.errorString()),
                false};
    }
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(remote, !isSftp(), false);
    transfer.quote = quote;
    transfer.postQuote = postQuote;
    transfer.source = &file;
    transfer.uploadSize = asciiMode() ? -1 : file.size(); // ASCII changes the size on the wire
    if (mode >= 0)
        transfer.newFilePerms = mode;
    transfer.localFile = local;
    transfer.remotePath = remote;
    const FtpFailure failure = perform(transfer);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(m_curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    m_lastUploaded = qint64(uploaded);
    *sent = file.pos();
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
    transfer.urlPath = isSftp() ? QByteArray("/") : RemotePath::urlPath(dir, true, true);
    transfer.nobody = true;
    transfer.quote = commands;
    transfer.remotePath = path;
    return perform(transfer);
}

FtpFailure CurlSession::checkSize(const QByteArray &path, qint64 expected, RemoteFileInfo *info)
{
    if (!info->exists) {
        const FtpFailure failure = stat(path, info);
        if (!failure.ok())
            return failure;
    }
    if (info->exists && (info->size < 0 || info->size == expected))
        return {};
    return {FtpError::IncompleteUpload,
            ftpTr("The server holds %1 of the %2 bytes sent to %3; the file was not replaced.")
                .arg(info->exists ? info->size : 0)
                .arg(expected)
                .arg(DecodeRemoteName(path)),
            false};
}

FtpFailure CurlSession::replace(const QByteArray &from, const QByteArray &to, bool targetExists)
{
    const QByteArray dir = RemotePath::parent(to);
    const QByteArrayList renaming = isSftp()
                                        ? QByteArrayList{"rename " + RemotePath::sftpQuoted(from) +
                                                         ' ' + RemotePath::sftpQuoted(to)}
                                        : QByteArrayList{"RNFR " + from, "RNTO " + to};
    if (!targetExists || m_renameReplaces) {
        const FtpFailure failure = quoteIn(dir, renaming, from);
        if (failure.ok() || !targetExists || failure.connectionLost ||
            failure.code == FtpError::Aborted)
            return failure;
        // SFTP before version 5 does not rename over a file (OpenSSH refuses), nor do some FTP
        // servers: remove the target first, the only way left to them.
        m_renameReplaces = false;
    }
    const QByteArray removing =
        isSftp() ? "*rm " + RemotePath::sftpQuoted(to) : QByteArray("*DELE " + to);
    return quoteIn(dir, QByteArrayList{removing} + renaming, from);
}

void CurlSession::forget(const QByteArray &temporary)
{
    const FtpFailure removed = quoteIn(
        RemotePath::parent(temporary),
        {isSftp() ? "rm " + RemotePath::sftpQuoted(temporary) : QByteArray("DELE " + temporary)},
        temporary);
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
    const QByteArray temporary = temporaryBeside(remote);
    FtpFailure failure = isSftp() ? safeUploadSftp(local, remote, temporary, listed, note)
                                  : safeUploadFtp(local, remote, temporary, note);
    if (failure.ok() || failure.code == FtpError::LocalFileError)
        return failure;
    if (failure.connectionLost || failure.code == FtpError::Aborted)
        m_leftovers.append(temporary);
    else
        forget(temporary);
    return failure;
}

// FTP: the target's facts come with the upload (MLST before STOR), the temporary file's after
// it; then RNFR/RNTO. Four round trips beyond the plain upload.
FtpFailure CurlSession::safeUploadFtp(const QString &local, const QByteArray &remote,
                                      const QByteArray &temporary, QString *note)
{
    RemoteFileInfo target;
    QByteArrayList before;
    QByteArrayList after;
    const bool mlst = m_mlsdOffered && !m_mlstRefused;
    if (mlst) {
        if (!m_mlstFactsAsked)
            before << "*OPTS MLST type;size;modify;unix.mode;";
        before << "*MLST " + remote;
        after << "*MLST " + temporary;
    }
    qint64 sent = 0;
    FtpFailure failure = uploadTo(local, temporary, -1, before, after, &sent);
    m_mlstFactsAsked = m_mlstFactsAsked || mlst;
    RemoteFileInfo uploaded;
    if (mlst) {
        parseMlst(m_replies, remote, &target);
        parseMlst(m_replies, temporary, &uploaded);
    }
    if (!failure.ok())
        return directInstead(failure, local, remote, target.exists, note);
    if (target.isLink) {
        forget(temporary);
        *note = ftpTr("%1 is a link; it was written directly, not through a temporary file.")
                    .arg(DecodeRemoteName(remote));
        return upload(local, remote);
    }
    failure = checkSize(temporary, sent, &uploaded);
    if (!failure.ok())
        return failure;
    return finish(temporary, remote, target, uploaded, note);
}

// SFTP: the permissions come from the last listing (else from listing the folder now), the
// size check from the server's acknowledgement of every write, checked against the file's
// size; then chmod and rename.
FtpFailure CurlSession::safeUploadSftp(const QString &local, const QByteArray &remote,
                                       const QByteArray &temporary, RemoteFileInfo target,
                                       QString *note)
{
    if (!target.exists || target.mode < 0) {
        const FtpFailure failure = statWithMode(remote, &target);
        if (!failure.ok())
            return failure;
    }
    if (target.isLink) {
        *note = ftpTr("%1 is a link; it was written directly, not through a temporary file.")
                    .arg(DecodeRemoteName(remote));
        return upload(local, remote);
    }
    qint64 sent = 0;
    const FtpFailure failure = uploadTo(local, temporary, target.mode, {}, {}, &sent);
    if (!failure.ok())
        return directInstead(failure, local, remote, target.exists, note);
    if (m_lastUploaded != sent)
        return {FtpError::IncompleteUpload,
                ftpTr("The server took %1 of the %2 bytes of %3; the file was not replaced.")
                    .arg(m_lastUploaded)
                    .arg(sent)
                    .arg(DecodeRemoteName(remote)),
                false};
    RemoteFileInfo uploaded;
    uploaded.exists = true;
    uploaded.size = sent;
    return finish(temporary, remote, target, uploaded, note);
}

// The temporary file is on the server whole: its permissions, then the rename into place.
FtpFailure CurlSession::finish(const QByteArray &temporary, const QByteArray &remote,
                               const RemoteFileInfo &target, const RemoteFileInfo &uploaded,
                               QString *note)
{
    if (target.mode >= 0 && uploaded.mode != target.mode) {
        const QByteArray mode = QByteArray::number(target.mode, 8);
        const FtpFailure failure =
            quoteIn(RemotePath::parent(temporary),
                    {isSftp() ? "chmod " + mode + ' ' + RemotePath::sftpQuoted(temporary)
                              : "SITE CHMOD " + mode + ' ' + temporary},
                    temporary);
        if (failure.connectionLost || failure.code == FtpError::Aborted)
            return failure;
        if (!failure.ok())
            *note = ftpTr("The permissions of %1 could not be kept: %2")
                        .arg(DecodeRemoteName(remote), failure.text);
    }
    return replace(temporary, remote, target.exists);
}

// The temporary file could not be written. Where the folder refuses new files but the file
// itself is there, write it directly, and say that this save was not safe.
FtpFailure CurlSession::directInstead(const FtpFailure &failure, const QString &local,
                                      const QByteArray &remote, bool targetExists, QString *note)
{
    if (failure.code != FtpError::PermissionDenied || !targetExists)
        return failure;
    const FtpFailure direct = upload(local, remote);
    if (!direct.ok())
        return failure;
    *note = ftpTr("The folder of %1 does not allow new files, so it was written directly: this "
                  "save was not safe against a broken connection.")
                .arg(DecodeRemoteName(remote));
    return direct;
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
    if (!isSftp())
        return upload(local, remote);
    // An SFTP rename never replaces a file that exists (version 3), so the rename is the
    // exclusive step: of two clients, only the first gets the name.
    const QByteArray temporary = temporaryBeside(remote);
    qint64 sent = 0;
    failure = uploadTo(local, temporary, 0644, {}, {}, &sent);
    if (failure.ok())
        failure = quoteIn(
            RemotePath::parent(remote),
            {"rename " + RemotePath::sftpQuoted(temporary) + ' ' + RemotePath::sftpQuoted(remote)},
            temporary);
    if (failure.ok())
        return failure;
    if (failure.connectionLost || failure.code == FtpError::Aborted) {
        m_leftovers.append(temporary);
        return failure;
    }
    forget(temporary);
    if (stat(remote, &existing).ok() && existing.exists)
        return taken;
    return failure;
}
