#pragma once
// One libcurl easy handle and the FTP or FTPS connection it keeps open between operations. Used
// by the FTP worker thread only. Each call runs one libcurl transfer with the current settings.

#include "ftp/hosttrust.h"
#include "ftp/remotesession.h"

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

class CurlSession : public RemoteSession
{
public:
    // How long nothing may move on a connection when the user set no time-out of their own.
    static constexpr int StallSeconds = 60;
    // A keep-alive's reply may take this long (or the user's shorter time-out).
    static constexpr int KeepAliveReplySeconds = 20;

    explicit CurlSession(Callbacks callbacks);
    ~CurlSession() override;
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    void setSettings(const FtpSettings &settings) override;
    // FTPS certificates that cannot be verified are put to the user through the callbacks.
    FtpFailure login(QByteArray *loginDir) override;
    // `method` names the listing command sent last ("MLSD" or "LIST"), also when the
    // listing failed.
    FtpFailure list(const QByteArray &dir, DirItems *items, QString *method) override;
    FtpFailure listLinks(const QByteArray &dir, QSet<QByteArray> *links) override;
    FtpFailure exists(const QByteArray &path, bool *found) override;
    FtpFailure download(const QByteArray &remote, const QString &local, bool writeThroughSpecial,
                        qint64 listedSize) override;
    FtpFailure upload(const QString &local, const QByteArray &remote) override;
    FtpFailure makeDir(const QByteArray &path) override;
    FtpFailure removeDir(const QByteArray &path) override;
    FtpFailure removeFile(const QByteArray &path) override;
    FtpFailure rename(const QByteArray &from, const QByteArray &to) override;
    FtpFailure setPermissions(const QByteArray &path, int mode) override;
    // Safe saving (curlsafeupload.cpp).
    FtpFailure safeUpload(const QString &local, const QByteArray &remote,
                          const RemoteFileInfo &listed, QString *note) override;
    FtpFailure uploadExclusive(const QString &local, const QByteArray &remote) override;
    FtpFailure stat(const QByteArray &path, RemoteFileInfo *info) override;
    void removeLeftovers() override;
    QDateTime lastFileTime() const override { return m_lastFileTime; }
    // Keeps an idle session open: FTP sends NOOP. A failure means the session is gone.
    FtpFailure keepAlive() override;
    // Ends the session (FTP sends QUIT); the next call connects afresh.
    void close() override;
    // The time-out in force: the user's, or StallSeconds when they set none.
    int timeLimit() const;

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
        bool fileTime = false;    // ask for the file's time (and size) as well
        bool sizeChecked = false; // the caller checks the size: libcurl sends no SIZE
        int replySeconds = 0;     // > 0: the server must answer within this time
        QString localFile;
        QByteArray remotePath;
    };

    CURL *handle();
    FtpFailure perform(const Transfer &transfer);
    CURLcode run(CURL *curl);
    FtpFailure performLogin(QByteArray *loginDir);
    FtpFailure loginWithCertificateCheck(QByteArray *loginDir);
    FtpFailure command(const QByteArrayList &commands, const QByteArray &path);
    FtpFailure listFtp(const QByteArray &dir, DirItems *items, QString *method);
    // A plain LIST of `dir`, parsed (no MLSD: links show as links).
    FtpFailure listPlain(const QByteArray &dir, DirItems *items);
    bool probeCertificate(CertificateInfo *info, HostTrust::TrustedCertificate *trusted);
    void applySettings(CURL *curl);
    void applyProxy(CURL *curl);
    void applySecurity(CURL *curl);
    QByteArray baseUrl() const;
    int port() const;
    QString trustFile() const;
    FtpFailure fail(int curlCode, const Transfer &transfer);
    bool asciiMode() const { return m_settings.asciiTransfers; }
    FtpFailure uploadTo(const QString &local, const QByteArray &remote, const QByteArrayList &quote,
                        const QByteArrayList &postQuote, qint64 *sent);
    FtpFailure safeUploadFtp(const QString &local, const QByteArray &remote,
                             const RemoteFileInfo &listed, const QByteArray &temporary,
                             QString *note);
    FtpFailure listFacts(const QByteArray &path, RemoteFileInfo *info);
    FtpFailure finish(const QByteArray &temporary, const QByteArray &remote,
                      const RemoteFileInfo &target, const RemoteFileInfo &uploaded, QString *note);
    FtpFailure quoteIn(const QByteArray &dir, const QByteArrayList &commands,
                       const QByteArray &path);
    FtpFailure statFtp(const QByteArray &path, RemoteFileInfo *info);
    FtpFailure statByTransfer(const QByteArray &path, RemoteFileInfo *info);
    // The facts of `path` among the replies of the last command batch (false: none).
    bool mlstFacts(const QByteArray &path, RemoteFileInfo *info) const;
    FtpFailure replace(const QByteArray &from, const QByteArray &to, bool targetExists,
                       QString *note);
    FtpFailure renameBeside(const QByteArray &from, const QByteArray &to) override;
    // `converted`: the size after ASCII's line-break conversion (the server may keep either).
    FtpFailure checkSize(const QByteArray &path, qint64 expected, qint64 converted,
                         RemoteFileInfo *info);
    void forget(const QByteArray &temporary);

    static size_t writeCallback(char *data, size_t size, size_t count, void *self);
    static size_t readCallback(char *data, size_t size, size_t count, void *self);
    static size_t headerCallback(char *data, size_t size, size_t count, void *self);
    static int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int progressCallback(void *self, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);
    // `previous`: the fingerprint trusted before for this host, empty when none was.
    TrustAnswer askCertificate(const FtpFailure &refusal, const QString &previous);

    Callbacks m_callbacks;
    FtpSettings m_settings;
    CURL *m_curl = nullptr;
    CURLM *m_multi = nullptr;    // holds the connection between transfers
    qint64 m_downloadTotal = -1; // the running download's size, when libcurl does not know it
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    const Transfer *m_transfer = nullptr;
    QByteArrayList m_replies;
    int m_localError = 0;
    bool m_listingTooLarge = false; // the listing reply passed ListingLimits::maxReplyBytes
    bool m_listingTooMany = false;  // it passed ListingLimits::maxEntries lines
    qint64 m_listingLines = 0;

    QElapsedTimer m_progressClock;
    bool m_mlsdRefused = false;
    bool m_mlsdOffered = true;
    bool m_mlstRefused = false;
    bool m_mlstFactsAsked = false;
    bool m_renameReplaces = true; // false once the server refused to rename over a file
    bool m_keepTemporary = false; // the last safe upload's temporary file holds the new bytes
    QDateTime m_lastFileTime;
    QByteArrayList m_leftovers; // temporary files a broken upload could not remove
    QByteArray m_statedPath;    // stat() was the last command, of this path,
    RemoteFileInfo m_stated;    // and found this
    QString m_pinnedHost;       // "host:port" that m_pin belongs to
    HostTrust::TrustedCertificate m_pin;
};
