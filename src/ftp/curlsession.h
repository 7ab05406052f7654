#pragma once
// One libcurl easy handle and the connection it keeps open between operations. Used by the FTP
// worker thread only. Each call runs one libcurl transfer with the current settings; FTP, FTPS
// and SFTP differ only in the URLs and quote commands built here.

#include "ftp/ftperrors.h"
#include "ftp/ftptypes.h"
#include "ftp/hosttrust.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QString>

#include <curl/curl.h>
#include <functional>

class QIODevice;
class LocalSink;

class CurlSession
{
public:
    struct Callbacks
    {
        std::function<bool()> aborted;                // polled during transfers
        std::function<void(qint64, qint64)> progress; // bytes done, total; throttled here
        std::function<TrustAnswer(const HostKeyInfo &)> askHostKey;
        std::function<TrustAnswer(const CertificateInfo &)> askCertificate;
    };

    explicit CurlSession(Callbacks callbacks);
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    void setSettings(const FtpSettings &settings);
    bool isSftp() const { return m_settings.protocol == 1; }

    // Logs in, learning the login directory; FTPS certificates and SFTP host keys that cannot
    // be verified are put to the user through the callbacks.
    FtpFailure login(QByteArray *loginDir);
    FtpFailure list(const QByteArray &dir, DirItems *items, QString *method);
    // FTP only: the names a plain LIST of `dir` shows as links. Some servers' MLSD follows
    // links and calls a link to a folder a folder; their LIST still tells them apart.
    FtpFailure listLinks(const QByteArray &dir, QSet<QByteArray> *links);
    FtpFailure download(const QByteArray &remote, const QString &local);
    FtpFailure upload(const QString &local, const QByteArray &remote);
    FtpFailure makeDir(const QByteArray &path);
    FtpFailure removeDir(const QByteArray &path);
    FtpFailure removeFile(const QByteArray &path);
    FtpFailure rename(const QByteArray &from, const QByteArray &to);
    FtpFailure setPermissions(const QByteArray &path, int mode);
    // Safe saving (curlsafeupload.cpp): see FtpClient::SafeUpload, GetFileInfo and
    // PutFileExclusive. `note` receives a remark when the upload could not be made safely.
    // `listed` describes the target as the client's last listing showed it (exists false: not
    // listed); SFTP takes its permissions from there instead of listing the folder again.
    FtpFailure safeUpload(const QString &local, const QByteArray &remote,
                          const RemoteFileInfo &listed, QString *note);
    FtpFailure uploadExclusive(const QString &local, const QByteArray &remote);
    FtpFailure stat(const QByteArray &path, RemoteFileInfo *info);
    // Removes temporary files that a broken connection left behind; quiet, best effort.
    void removeLeftovers();
    // The server's modification time of the file last downloaded (invalid when unknown).
    QDateTime lastFileTime() const { return m_lastFileTime; }
    // Ends the session (FTP sends QUIT); the next call connects afresh.
    void close();

private:
    struct Transfer
    {
        QByteArray urlPath; // already encoded, starting with "/"
        QByteArrayList quote;
        QByteArrayList postQuote; // after the transfer, on the same connection
        QByteArray customRequest;
        bool nobody = false;
        LocalSink *sink = nullptr;    // download target
        QByteArray *buffer = nullptr; // listing target
        QIODevice *source = nullptr;  // upload source
        qint64 uploadSize = -1;
        bool fileTime = false;   // ask for the file's time (and size) as well
        int newFilePerms = 0644; // SFTP: the mode a created file gets
        QString localFile;
        QByteArray remotePath;
    };

    CURL *handle();
    FtpFailure perform(const Transfer &transfer);
    FtpFailure performLogin(QByteArray *loginDir);
    FtpFailure loginWithCertificateCheck(QByteArray *loginDir);
    FtpFailure command(const QByteArrayList &commands, const QByteArray &path);
    FtpFailure listFtp(const QByteArray &dir, DirItems *items, QString *method);
    bool probeCertificate(CertificateInfo *info, HostTrust::TrustedCertificate *trusted);
    void applySettings(CURL *curl);
    void applyProxy(CURL *curl);
    void applySecurity(CURL *curl);
    QByteArray baseUrl() const;
    int port() const;
    QString knownHostsFile() const;
    QString trustFile() const;
    FtpFailure fail(int curlCode, const Transfer &transfer);
    bool asciiMode() const { return m_settings.asciiTransfers && !isSftp(); }
    FtpFailure uploadTo(const QString &local, const QByteArray &remote, int mode,
                        const QByteArrayList &quote, const QByteArrayList &postQuote, qint64 *sent);
    FtpFailure safeUploadFtp(const QString &local, const QByteArray &remote,
                             const QByteArray &temporary, QString *note);
    FtpFailure safeUploadSftp(const QString &local, const QByteArray &remote,
                              const QByteArray &temporary, RemoteFileInfo target, QString *note);
    FtpFailure directInstead(const FtpFailure &failure, const QString &local,
                             const QByteArray &remote, bool targetExists, QString *note);
    FtpFailure finish(const QByteArray &temporary, const QByteArray &remote,
                      const RemoteFileInfo &target, const RemoteFileInfo &uploaded, QString *note);
    FtpFailure quoteIn(const QByteArray &dir, const QByteArrayList &commands,
                       const QByteArray &path);
    FtpFailure statFtp(const QByteArray &path, RemoteFileInfo *info);
    FtpFailure statByTransfer(const QByteArray &path, RemoteFileInfo *info);
    FtpFailure statWithMode(const QByteArray &path, RemoteFileInfo *info);
    FtpFailure replace(const QByteArray &from, const QByteArray &to, bool targetExists);
    FtpFailure checkSize(const QByteArray &path, qint64 expected, RemoteFileInfo *info);
    void forget(const QByteArray &temporary);

    static size_t writeCallback(char *data, size_t size, size_t count, void *self);
    static size_t readCallback(char *data, size_t size, size_t count, void *self);
    static size_t headerCallback(char *data, size_t size, size_t count, void *self);
    static int progressCallback(void *self, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);
    static int hostKeyCallback(CURL *, const curl_khkey *known, const curl_khkey *found,
                               curl_khmatch match, void *self);
    int onHostKey(const QByteArray &keyBlob, bool changed);
    TrustAnswer askCertificate(const FtpFailure &refusal, bool changed);

    Callbacks m_callbacks;
    FtpSettings m_settings;
    CURL *m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    const Transfer *m_transfer = nullptr;
    QByteArrayList m_replies;
    int m_localError = 0;
    bool m_listingTooLarge = false; // the listing reply passed ListingLimits::maxReplyBytes
    bool m_askedDuringPerform = false;

    QElapsedTimer m_progressClock;
    bool m_mlsdRefused = false;
    bool m_mlsdOffered = true;
    bool m_mlstRefused = false;
    bool m_mlstFactsAsked = false;
    bool m_renameReplaces = true; // false once the server refused to rename over a file
    qint64 m_lastUploaded = 0;
    QDateTime m_lastFileTime;       // bytes the server took in the last upload
    QByteArrayList m_leftovers;     // temporary files a broken upload could not remove
    QSet<QByteArray> m_trustedKeys; // "host:port key" trusted for this run of the program
    QString m_pinnedHost;           // "host:port" that m_pin belongs to
    HostTrust::TrustedCertificate m_pin;
};
