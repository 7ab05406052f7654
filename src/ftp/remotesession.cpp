#include "ftp/remotesession.h"

#include "ftp/listparser.h"
#include "ftp/localsink.h"

#include <QCoreApplication>

FtpFailure RemoteSession::sinkFailure(const LocalSink &sink)
{
    if (sink.refusedSpecial())
        return {FtpError::LocalTargetSpecial,
                FtpErrorText(FtpError::LocalTargetSpecial, sink.path()), false};
    return LocalFileFailure(sink.lastErrno(), sink.path(), sink.errorString());
}

FtpFailure RemoteSession::directInstead(const FtpFailure &failure, const QString &local,
                                        const QByteArray &remote, bool targetExists, QString *note)
{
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
