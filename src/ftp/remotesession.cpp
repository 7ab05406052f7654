/*
 * Holds the parts of RemoteSession that both protocols share: failure texts for local-file
 * problems, and the two steps that finish or rescue a safe upload. putInPlace and directInstead
 * run on the worker thread. They call back into the session's own renameBeside, removeFile and
 * upload, so what they do on the wire depends on the subclass.
 */
#include "ftp/remotesession.h"

#include "ftp/listparser.h"
#include "ftp/localpath.h"
#include "ftp/localsink.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>

FtpFailure RemoteSession::sinkFailure(const LocalSink &sink)
{
    // A target refused because it is a link, pipe or device gets its own error code. Any other
    // sink problem is reported from its errno and error text.
    if (sink.refusedSpecial())
        return {FtpError::LocalTargetSpecial,
                FtpErrorText(FtpError::LocalTargetSpecial, sink.path()), false};
    return LocalFileFailure(sink.lastErrno(), sink.path(), sink.errorString());
}

namespace {

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

bool broken(const FtpFailure &failure)
{
    // Both a lost connection and an abort count as broken. putInPlace then returns that failure at
    // once instead of trying another rename.
    return failure.connectionLost || failure.code == FtpError::Aborted;
}

} // namespace

FtpFailure RemoteSession::localFileChanged(const QString &local, qint64 read, qint64 size)
{
    return {FtpError::LocalFileChanged,
            ftpTr("The local file %1 changed size while it was uploaded (%2 bytes read, %3 "
                  "expected); the upload was not completed.")
                .arg(LocalPath::displayText(local))
                .arg(read)
                .arg(size),
            false};
}

FtpFailure RemoteSession::putInPlace(const QByteArray &temporary, const QByteArray &target,
                                     bool targetExists, Placing *placing, QString *note)
{
    const QString name = DecodeRemoteName(target);
    FtpFailure refused;
    // First a plain rename is tried, either into a free name or over the existing file. Success or
    // a broken connection ends the work here.
    if (!targetExists || placing->renameOver) {
        refused = renameBeside(temporary, target);
        if (refused.ok() || broken(refused))
            return refused;
        // With no target there is no other route, so the refused rename is the result.
        if (!targetExists) {
            refused.text = ftpTr("%1 was not created: %2\nThe uploaded copy was removed.")
                               .arg(name, refused.text);
            return refused;
        }
    }
    const auto keptOld = [&](FtpFailure failure) {
        failure.text =
            ftpTr("%1 was not replaced: %2\nThe server still holds the old file under that "
                  "name; the uploaded copy was removed.")
                .arg(name, failure.text);
        return failure;
    };
    // This point is reached when renameOver was false or the rename over the target was refused.
    // The old file is moved aside first. If that fails, the earlier refusal, when there was one,
    // is reported as the reason, and the old file still holds the name.
    const QByteArray aside = RemotePath::temporaryBeside(target, ".old");
    const FtpFailure set = renameBeside(target, aside);
    if (!set.ok())
        return broken(set) ? set : keptOld(refused.ok() ? set : refused);
    FtpFailure placed = renameBeside(temporary, target);
    if (placed.ok()) {
        // This is set only when a direct rename over the file was tried and refused while the
        // route through the aside name worked.
        placing->refusedOver = !refused.ok();
        const FtpFailure removed = removeFile(aside);
        // If the connection breaks while removing the ".old" file, it is kept in leftover for
        // later removal. A plain refusal keeps the file and adds a line to note, separated by a
        // newline from any earlier remark.
        if (broken(removed))
            placing->leftover = aside;
        else if (!removed.ok())
            *note += (note->isEmpty() ? QString() : QStringLiteral("\n")) +
                     ftpTr("%1 was replaced, but the old file could not be removed; it is kept as "
                           "%2.")
                         .arg(name, DecodeRemoteName(aside));
        return {};
    }
    // If the new file cannot take the name, the old one is renamed back. When that works the
    // server holds what it held before, and the failure says so.
    if (!broken(placed) && renameBeside(aside, target).ok())
        return keptOld(placed);
    // Otherwise each copy exists only under a temporary name, so the uploaded file must be kept,
    // and the text names both.
    placing->keepTemporary = true;
    const QString where = ftpTr("The old file is now %1, the new one %2.")
                              .arg(DecodeRemoteName(aside), DecodeRemoteName(temporary));
    if (broken(placed))
        placed.text =
            ftpTr("%1 was being replaced when this happened: %2\n%3").arg(name, placed.text, where);
    else
        placed.text = ftpTr("%1 is missing on the server: the new file could not be renamed to "
                            "it (%2), nor the old one back. %3")
                          .arg(name, placed.text, where);
    return placed;
}

FtpFailure RemoteSession::directInstead(const FtpFailure &failure, const QString &local,
                                        const QByteArray &remote, bool targetExists, QString *note)
{
    // Only a permission refusal on an existing target is retried as a direct upload. If that
    // upload also fails, the first failure is returned, not the second.
    if (failure.code != FtpError::PermissionDenied || !targetExists)
        return failure;
    const FtpFailure direct = upload(local, remote);
    if (!direct.ok())
        return failure;
    *note = QCoreApplication::translate(
                "FtpClient", "The folder of %1 does not allow new files, so it was written "
                             "directly: this save was not safe against a broken connection.")
                .arg(DecodeRemoteName(remote));
    return direct;
}
