/*
 * Turns the facts gathered about a failed libcurl call into an FtpFailure: an error code, a
 * translated text for the user, and a flag that is true for the failures treated as ending the
 * connection. ClassifyCurlFailure tries the cases in a fixed order: abort, local file error,
 * login, malformed name, then the security, proxy and connect classifiers. After those come a
 * partial transfer the server reported, a lost link, and a full remote disk. What is left is a
 * refusal whose kind is guessed from the server's words. The public helpers build texts that other
 * code can share, with server text cut to MaxServerText.
 */
#include "ftp/ftperrors.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <curl/curl.h>

namespace {

// Translated in the "FtpClient" context, so these texts share their translations with the client.
QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

// The last reply is used only when it exists and the code is 400 or more. For example, 550 with
// "550 No such file" uses the reply, while 226 falls back to libcurl's detail.
QString serverSaid(const CurlFacts &f)
{
    const QByteArray said =
        !f.lastReply.isEmpty() && f.responseCode >= 400 ? f.lastReply : f.detail;
    return CutServerText(QString::fromUtf8(said).trimmed());
}

// The server refused a command: decide from its words what kind of refusal it was.
int refusalKind(const CurlFacts &f)
{
    // libcurl's own not-found code settles the case before any text is read.
    if (f.curlCode == CURLE_REMOTE_FILE_NOT_FOUND)
        return FtpError::NoSuchFile;
    const QString text = serverSaid(f).toLower();
    static const char *const missing[] = {"no such",       "not found",  "not exist",
                                          "doesn't exist", "can't find", "cannot find",
                                          "unknown file"};
    static const char *const denied[] = {"permission", "denied",    "not permitted", "not allowed",
                                         "access",     "read-only", "read only"};
    // The "missing" words are checked first and match as lowercase substrings. For example, "not
    // found: access denied" gives NoSuchFile, and any text containing "access" gives
    // PermissionDenied.
    for (const char *word : missing)
        if (text.contains(QLatin1String(word)))
            return FtpError::NoSuchFile;
    for (const char *word : denied)
        if (text.contains(QLatin1String(word)))
            return FtpError::PermissionDenied;
    return FtpError::ServerError;
}

FtpFailure refused(const CurlFacts &f)
{
    return ServerRefusal(refusalKind(f), f.remotePath, serverSaid(f));
}

FtpFailure localFailure(const CurlFacts &f)
{
    return LocalFileFailure(f.localError, f.localFile, QString::fromUtf8(f.detail));
}

FtpFailure loginFailure(const CurlFacts &f)
{
    QString text = ftpTr("Login failed: the server did not accept the user name, password or key.");
    const QString said = serverSaid(f);
    // The server's words are added in parentheses only when it said something.
    if (!said.isEmpty())
        text += QLatin1String(" (") + said + QLatin1Char(')');
    return {FtpError::LoginFailed, text, false};
}

// Failures that mean the link to the server is gone, whatever the operation.
bool isLinkFailure(int code)
{
    switch (code) {
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSH:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_FTP_CANT_GET_HOST:
        return true;
    default:
        return false;
    }
}

// With a proxy in use, libcurl's connection is to the proxy: its failures are the proxy's.
FtpFailure proxyFailure(const CurlFacts &f)
{
    // Without a proxy, this returns an ok() failure so the next classifier runs.
    if (f.proxyHost.isEmpty())
        return {};
    // The port is appended unless the host already has a colon. For example, "proxy.lan" with port
    // 3128 gives "proxy.lan:3128", and port 0 leaves the host alone.
    const QString proxy = f.proxyPort > 0 && !f.proxyHost.contains(QLatin1Char(':'))
                              ? f.proxyHost + QLatin1Char(':') + QString::number(f.proxyPort)
                              : f.proxyHost;
    const QString detail = QString::fromUtf8(f.detail).trimmed();
    if (f.proxyRefused || f.curlCode == CURLE_PROXY)
        return {FtpError::ProxyError,
                ftpTr("The proxy server %1 refused to connect to %2 on port %3: %4")
                    .arg(proxy, f.host, QString::number(f.port), detail),
                true};
    switch (f.curlCode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {FtpError::ProxyError,
                ftpTr("The proxy server %1 could not be found. Check the proxy in the Options.")
                    .arg(proxy),
                true};
    // Through a proxy, a failed connect is the proxy's. This case is tried before connectFailure
    // would blame the target host.
    case CURLE_COULDNT_CONNECT:
        return {FtpError::ProxyError,
                ftpTr("Could not connect to the proxy server %1: nothing answers there. Check "
                      "the proxy in the Options.")
                    .arg(proxy),
                true};
    default:
        return {};
    }
}

// Codes not listed here give an ok() failure, and classification goes on.
FtpFailure connectFailure(const CurlFacts &f)
{
    const QString port = QString::number(f.port);
    switch (f.curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return {FtpError::HostNotFound, FtpErrorText(FtpError::HostNotFound, f.host), true};
    case CURLE_COULDNT_CONNECT:
        return {FtpError::ConnectionRefused,
                ftpTr("Could not connect to %1 on port %2: nothing answers there. Check the port "
                      "number and that the server is running.")
                    .arg(f.host, port),
                true};
    case CURLE_OPERATION_TIMEDOUT:
        return {FtpError::TimedOut,
                ftpTr("The server %1 did not answer within %2 seconds.")
                    .arg(f.host)
                    .arg(f.timeoutSeconds),
                true};
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_ACCEPT_FAILED:
        return {FtpError::TimedOut,
                ftpTr("The server %1 did not open the data connection within %2 seconds (active "
                      "mode). Tick \"Use Passive Mode\" for this site, or let this computer "
                      "accept connections from the server.")
                    .arg(f.host)
                    .arg(f.timeoutSeconds),
                true};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return {FtpError::ProxyError,
                ftpTr("The proxy server failed: %1").arg(QString::fromUtf8(f.detail)), true};
    default:
        return {};
    }
}

FtpFailure securityFailure(const CurlFacts &f)
{
    switch (f.curlCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return {FtpError::CertificateRefused,
                ftpTr("The server's certificate was refused: %1").arg(QString::fromUtf8(f.detail)),
                true};
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return {FtpError::CertificateRefused,
                ftpTr("The server's certificate has changed since it was trusted; the connection "
                      "was refused."),
                true};
    case CURLE_USE_SSL_FAILED:
        return {FtpError::ServerError,
                ftpTr("The server does not offer a secure (TLS) connection."), true};
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return {
            FtpError::LocalFileError,
            ftpTr("The certificate file could not be read: %1").arg(QString::fromUtf8(f.detail)),
            true};
    default:
        return {};
    }
}

} // namespace

// Order matters: each classifier returns an ok() failure for codes it does not know. Security
// comes first, so a certificate failure behind a proxy is not reported as a proxy fault.
FtpFailure ClassifyCurlFailure(const CurlFacts &f)
{
    // Success maps to an ok() failure.
    if (f.curlCode == CURLE_OK)
        return {};
    if (f.curlCode == CURLE_ABORTED_BY_CALLBACK)
        return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), false};
    // A local errno or a read or write callback error is blamed on the local file before any
    // server-side reading.
    if (f.localError || f.curlCode == CURLE_WRITE_ERROR || f.curlCode == CURLE_READ_ERROR)
        return localFailure(f);
    if (f.curlCode == CURLE_LOGIN_DENIED)
        return loginFailure(f);
    // A name libcurl will not put on the wire (control characters, say) never reached the
    // server: say so, and the connection stays as it was.
    if (f.curlCode == CURLE_URL_MALFORMAT)
        return {FtpError::InvalidArgument,
                FtpErrorText(FtpError::InvalidArgument, f.remotePath) + QLatin1String(" (") +
                    QString::fromUtf8(f.detail).trimmed() + QLatin1Char(')'),
                false};
    FtpFailure failure = securityFailure(f);
    if (failure.ok())
        failure = proxyFailure(f);
    if (failure.ok())
        failure = connectFailure(f);
    if (!failure.ok())
        return failure;
    // The server answered that the transfer failed (426 after a broken data connection, say):
    // the control connection is still there.
    if (f.curlCode == CURLE_PARTIAL_FILE && f.lastReply.size() > 3 &&
        (f.lastReply.startsWith('4') || f.lastReply.startsWith('5')))
        return {FtpError::ServerError,
                ftpTr("The transfer of %1 failed: %2")
                    .arg(f.remotePath, QString::fromUtf8(f.lastReply)),
                false};
    // Listed link failures end the session, and libcurl's detail is added in parentheses when
    // present.
    if (isLinkFailure(f.curlCode)) {
        QString text = FtpErrorText(FtpError::ConnectionLost);
        if (!f.detail.isEmpty())
            text += QLatin1String(" (") + QString::fromUtf8(f.detail) + QLatin1Char(')');
        return {FtpError::ConnectionLost, text, true};
    }
    if (f.curlCode == CURLE_REMOTE_DISK_FULL)
        return {FtpError::ServerError, ftpTr("The server's disk is full."), false};
    // Whatever is left is read as the server refusing the command.
    return refused(f);
}

QString CutServerText(const QString &said)
{
    // Longer text keeps MaxServerText characters plus one ellipsis character.
    return said.size() <= MaxServerText ? said : said.left(MaxServerText) + QChar(0x2026);
}

FtpFailure ServerRefusal(int kind, const QString &remotePath, const QString &serverText)
{
    // Any kind other than NoSuchFile or PermissionDenied is reported as ServerError.
    const QString said = CutServerText(serverText);
    if (kind == FtpError::NoSuchFile)
        return {kind, ftpTr("No such file or folder: %1 (%2)").arg(remotePath, said), false};
    if (kind == FtpError::PermissionDenied)
        return {kind, ftpTr("Permission denied on %1 (%2)").arg(remotePath, said), false};
    return {FtpError::ServerError,
            ftpTr("The server refused the command on %1: %2").arg(remotePath, said), false};
}

FtpFailure LocalFileFailure(int localError, const QString &localFile, const QString &detail)
{
    // Both a full disk and an exceeded quota are reported as DiskFull.
    if (localError == ENOSPC || localError == EDQUOT)
        return {FtpError::DiskFull,
                ftpTr("The local disk is full: %1 could not be written.").arg(localFile), false};
    // The errno text is used when there is one; with localError 0, libcurl's detail is used
    // instead.
    const QString reason = localError ? QString::fromLocal8Bit(std::strerror(localError)) : detail;
    return {FtpError::LocalFileError,
            ftpTr("The local file %1 could not be read or written: %2").arg(localFile, reason),
            false};
}

QString FtpErrorText(int code, const QString &argument)
{
    // An unlisted code returns the argument itself as the text.
    switch (code) {
    case FtpError::Aborted:
        return ftpTr("The operation was aborted.");
    case FtpError::NotConnected:
        return ftpTr("Not connected to a server.");
    case FtpError::HostNotFound:
        return ftpTr("The host name %1 could not be found. Check the spelling and the network "
                     "connection.")
            .arg(argument);
    case FtpError::HostKeyRefused:
        return ftpTr("The server's host key was not trusted; the connection was refused.");
    case FtpError::CertificateRefused:
        return ftpTr("The server's certificate was not trusted; the connection was refused.");
    case FtpError::ConnectionLost:
        return ftpTr("The connection to the server was lost.");
    case FtpError::KeyFileError:
        return ftpTr("The private key file %1 cannot be read.").arg(argument);
    case FtpError::InvalidArgument:
        return ftpTr("The name %1 cannot be sent to the server.").arg(argument);
    case FtpError::LocalTargetSpecial:
        return ftpTr("%1 is not a regular file but a link, a pipe or a device; nothing was "
                     "written to it.")
            .arg(argument);
    default:
        return argument;
    }
}
