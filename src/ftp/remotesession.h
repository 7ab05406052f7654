#pragma once
// What the FTP worker asks of a connection to a server, whatever the protocol: CurlSession
// speaks FTP and FTPS through libcurl, SftpSession SFTP over libssh. Both are used by the
// worker thread only; every path is an absolute remote path in the server's own bytes.

#include "ftp/ftperrors.h"
#include "ftp/ftptypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class LocalSink;

class RemoteSession
{
public:
    struct Callbacks
    {
        std::function<bool()> aborted;                // polled during transfers
        std::function<void(qint64, qint64)> progress; // bytes done, total; throttled here
        std::function<TrustAnswer(const HostKeyInfo &)> askHostKey;
        std::function<TrustAnswer(const CertificateInfo &)> askCertificate;
        // A command sent or a reply received, when the settings ask for a trace (FTP, FTPS).
        std::function<void(const QString &)> trace;
        // A passphrase or password from the user (SFTP); std::nullopt when cancelled.
        std::function<std::optional<QString>(const SecretQuestion &)> askSecret;
    };

    virtual ~RemoteSession() = default;

    virtual void setSettings(const FtpSettings &settings) = 0;
    // Logs in, learning the login directory; peers that cannot be verified are put to the user
    // through the callbacks.
    virtual FtpFailure login(QByteArray *loginDir) = 0;
    // `method` names how the listing was made ("MLSD", "LIST", "SFTP").
    virtual FtpFailure list(const QByteArray &dir, DirItems *items, QString *method) = 0;
    // The names in `dir` that are links (FTP: as a plain LIST shows them, where MLSD may follow
    // links and call a link to a folder a folder).
    virtual FtpFailure listLinks(const QByteArray &dir, QSet<QByteArray> *links) = 0;
    // `writeThroughSpecial`: the user allowed a local target that is a link, pipe or device
    // (otherwise such a target fails with FtpError::LocalTargetSpecial). `listedSize`: the
    // file's size as a listing showed it (-1: unknown); a transfer that brings exactly that
    // many bytes needs no further check (lastFileTime is then unknown).
    virtual FtpFailure download(const QByteArray &remote, const QString &local,
                                bool writeThroughSpecial, qint64 listedSize) = 0;
    virtual FtpFailure upload(const QString &local, const QByteArray &remote) = 0;
    virtual FtpFailure makeDir(const QByteArray &path) = 0;
    virtual FtpFailure removeDir(const QByteArray &path) = 0;
    virtual FtpFailure removeFile(const QByteArray &path) = 0;
    virtual FtpFailure rename(const QByteArray &from, const QByteArray &to) = 0;
    // Whether anything (a file, a folder, a link) has the name `path`.
    virtual FtpFailure exists(const QByteArray &path, bool *found) = 0;
    virtual FtpFailure setPermissions(const QByteArray &path, int mode) = 0;
    // See FtpClient::SafeUpload, GetFileInfo and PutFileExclusive. `note` receives a remark
    // when the upload could not be made safely. `listed` describes the target as the client's
    // last listing showed it (exists false: not listed).
    virtual FtpFailure safeUpload(const QString &local, const QByteArray &remote,
                                  const RemoteFileInfo &listed, QString *note) = 0;
    virtual FtpFailure uploadExclusive(const QString &local, const QByteArray &remote) = 0;
    virtual FtpFailure stat(const QByteArray &path, RemoteFileInfo *info) = 0;
    // Removes temporary files that a broken connection left behind; quiet, best effort.
    virtual void removeLeftovers() = 0;
    // The server's modification time of the file last downloaded (invalid when unknown).
    virtual QDateTime lastFileTime() const = 0;
    // One cheap exchange that proves the connection is alive.
    virtual FtpFailure keepAlive() = 0;
    // Ends the session; the next call connects afresh.
    virtual void close() = 0;

protected:
    // The local file of an upload changed size while it went up (`read` of `size` bytes).
    static FtpFailure localFileChanged(const QString &local, qint64 read, qint64 size);
    // Why a download's local file could not be opened or completed.
    static FtpFailure sinkFailure(const LocalSink &sink);
    // The temporary file of a safe upload could not be written. Where the folder refuses new
    // files but the file itself is there, writes it directly and says in `note` that this save
    // was not safe; otherwise `failure` stands.
    FtpFailure directInstead(const FtpFailure &failure, const QString &local,
                             const QByteArray &remote, bool targetExists, QString *note);

    // How a safe upload's file went into place.
    struct Placing
    {
        bool renameOver = true;     // in: try renaming over the existing target first
        bool refusedOver = false;   // out: the server proved that it does not rename over a file
        bool keepTemporary = false; // out: the uploaded file holds the only new copy: keep it
        QByteArray leftover;        // out: an old file to remove once the connection is back
    };
    // Renames the uploaded `temporary` to `target`. Where the server does not rename over a
    // file, the old one goes aside under a hidden name first and is removed once the new one is
    // in place, or renamed back when that fails: the target is never removed before the new
    // file has its name. A failure's text says what the server holds at `target` now.
    FtpFailure putInPlace(const QByteArray &temporary, const QByteArray &target, bool targetExists,
                          Placing *placing, QString *note);
    // The rename used by putInPlace (FTP stays in the file's folder).
    virtual FtpFailure renameBeside(const QByteArray &from, const QByteArray &to)
    {
        return rename(from, to);
    }
};
