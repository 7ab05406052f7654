#pragma once
// Turns what libcurl reports about a failed transfer into an FtpError code, a message a person
// can act on, and whether the connection is gone.

#include "ftp/ftptypes.h"

#include <QByteArray>
#include <QString>

struct FtpFailure
{
    int code = FtpError::None;
    QString text;
    bool connectionLost = false;
    bool ok() const { return code == FtpError::None; }
};

// What is known about one failed libcurl call.
struct CurlFacts
{
    int curlCode = 0;
    long responseCode = 0;  // last FTP reply code
    QByteArray detail;      // libcurl's error buffer
    QByteArray lastReply;   // last FTP reply line
    int localError = 0;     // errno of a failed local read or write, 0 if none
    QString localFile;      // the local file being read or written
    QString remotePath;     // the remote path the operation was about
    bool loggingIn = false; // the failure happened while connecting and logging in
    QString host;
    int port = 0;
    int timeoutSeconds = 0; // the limit in force (never 0)
    QString proxyHost;      // empty: no proxy in use
    int proxyPort = 0;
    bool proxyRefused = false; // the proxy answered, but would not reach the server
};

FtpFailure ClassifyCurlFailure(const CurlFacts &facts);

// A server's words as they may reach a message or the log: the first MaxServerText characters,
// "…" marking a cut. A hostile server's megabyte must not freeze the window.
constexpr qsizetype MaxServerText = 4000;
QString CutServerText(const QString &said);

// A refusal by the server of the given kind (NoSuchFile, PermissionDenied, else ServerError)
// about `remotePath`, with the server's own words.
FtpFailure ServerRefusal(int kind, const QString &remotePath, const QString &said);

// A local file that could not be read or written (`localError` an errno; 0: see `detail`).
FtpFailure LocalFileFailure(int localError, const QString &localFile,
                            const QString &detail = QString());

// The message for a code that does not come from libcurl (aborted, not connected, ...).
QString FtpErrorText(int code, const QString &argument = QString());
