#include "ftp/curlsession.h"

#include "ftp/hosttrust.h"

#include "ftp/listparser.h"
#include "ftp/localsink.h"

#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace {

// Large buffers keep a long link busy; downloads stay at 512 KiB, which was as fast as larger
// ones on every link measured.
constexpr long kDownloadBufferSize = 512 * 1024;
constexpr long kUploadBufferSize = 2 * 1024 * 1024;
constexpr int kProgressIntervalMs = 100;

void setLong(CURL *curl, CURLoption option, long value)
{
    curl_easy_setopt(curl, option, value);
}

void setText(CURL *curl, CURLoption option, const QString &value)
{
    curl_easy_setopt(curl, option, value.isEmpty() ? nullptr : value.toUtf8().constData());
}

} // namespace

CurlSession::CurlSession(Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{}

CurlSession::~CurlSession()
{
    close();
}

void CurlSession::setSettings(const FtpSettings &settings)
{
    // A handle keeps a CA file once set; only a fresh one goes back to the system store.
    if (settings.caCertificateFile.isEmpty() && !m_settings.caCertificateFile.isEmpty())
        close();
    m_settings = settings;
}

int CurlSession::timeLimit() const
{
    return m_settings.timeoutSeconds > 0 ? m_settings.timeoutSeconds : StallSeconds;
}

void CurlSession::close()
{
    if (m_multi)
        curl_multi_cleanup(m_multi); // ends the cached connection (QUIT)
    m_multi = nullptr;
    if (m_curl)
        curl_easy_cleanup(m_curl);
    m_curl = nullptr;
    m_statedPath.clear();
    m_mlsdRefused = false;
    m_mlsdOffered = true;
    m_renameReplaces = true;
    m_mlstRefused = false;
    m_mlstFactsAsked = false;
}

CURL *CurlSession::handle()
{
    if (m_curl)
        return m_curl;
    m_curl = curl_easy_init();
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSession::writeCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &CurlSession::readCallback);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlSession::headerCallback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlSession::progressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
    curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    return m_curl;
}

int CurlSession::port() const
{
    if (m_settings.serverPort > 0)
        return m_settings.serverPort;
    return 21;
}

QByteArray CurlSession::baseUrl() const
{
    QByteArray host = m_settings.hostName.trimmed().toUtf8();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    return "ftp://" + host + ':' + QByteArray::number(port());
}

QString CurlSession::trustFile() const
{
    return m_settings.trustFile.isEmpty() ? HostTrust::storeFile(QString(), "trusted_certificates")
                                          : m_settings.trustFile;
}

void CurlSession::applySettings(CURL *curl)
{
    setText(curl, CURLOPT_USERNAME, m_settings.userName);
    setText(curl, CURLOPT_PASSWORD, m_settings.loginPassword);
    // Every wait is bounded: connecting, each reply, a data connection the server is to open
    // (active mode) and a transfer on which nothing moves.
    const long limit = timeLimit();
    setLong(curl, CURLOPT_CONNECTTIMEOUT, limit);
    setLong(curl, CURLOPT_LOW_SPEED_LIMIT, 1);
    setLong(curl, CURLOPT_LOW_SPEED_TIME, limit);
    setLong(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    setLong(curl, CURLOPT_ACCEPTTIMEOUT_MS, limit * 1000);
    curl_easy_setopt(curl, CURLOPT_FTPPORT, m_settings.passive ? nullptr : "-");
    const bool tracing = m_settings.traceCommands && m_callbacks.trace;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, tracing ? &CurlSession::debugCallback : nullptr);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, tracing ? this : nullptr);
    setLong(curl, CURLOPT_VERBOSE, tracing ? 1 : 0);
    applyProxy(curl);
    applySecurity(curl);
}

void CurlSession::applyProxy(CURL *curl)
{
    if (m_settings.proxyKind == 0 || m_settings.proxyHostName.trimmed().isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    // SOCKS5 (names resolved by the proxy) unless the host names its scheme, as "http://".
    QString text = m_settings.proxyHostName.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("socks5h://"));
    QUrl proxy(text);
    if (proxy.port() < 0 && m_settings.proxyPortNumber > 0)
        proxy.setPort(m_settings.proxyPortNumber);
    setText(curl, CURLOPT_PROXY, proxy.toString(QUrl::RemoveUserInfo));
    setLong(curl, CURLOPT_HTTPPROXYTUNNEL,
            proxy.scheme().startsWith(QLatin1String("http")) ? 1 : 0);
    setText(curl, CURLOPT_PROXYUSERNAME, m_settings.proxyLogin);
    setText(curl, CURLOPT_PROXYPASSWORD, m_settings.proxyLoginPassword);
}

void CurlSession::applySecurity(CURL *curl)
{
    const bool tls = m_settings.protocol == 2;
    setLong(curl, CURLOPT_USE_SSL, tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    // TLS 1.2 exactly: over TLS 1.3 this libcurl closes an upload's data connection with the
    // server's session tickets unread, so the kernel resets it and the server may lose the
    // file's tail (it then answers 426). TLS 1.2 sends no tickets after the handshake.
    setLong(curl, CURLOPT_SSLVERSION,
            tls ? long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2)
                : long(CURL_SSLVERSION_DEFAULT));
    if (!m_settings.caCertificateFile.isEmpty())
        setText(curl, CURLOPT_CAINFO, m_settings.caCertificateFile);
    const QString hostPort = m_settings.hostName + QLatin1Char(':') + QString::number(port());
    // A certificate the user trusted is checked by its public key instead of by authorities.
    const bool pinned = tls && m_pin.isValid() && m_pinnedHost == hostPort;
    setLong(curl, CURLOPT_SSL_VERIFYPEER, pinned ? 0 : 1);
    setLong(curl, CURLOPT_SSL_VERIFYHOST, pinned ? 0 : 2);
    curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pinned ? m_pin.pin.constData() : nullptr);
}

FtpFailure CurlSession::perform(const Transfer &transfer)
{
    CURL *curl = handle();
    applySettings(curl);
    const QByteArray url = baseUrl() + transfer.urlPath;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_slist *quote = nullptr;
    for (const QByteArray &line : transfer.quote)
        quote = curl_slist_append(quote, line.constData());
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    curl_slist *postQuote = nullptr;
    for (const QByteArray &line : transfer.postQuote)
        postQuote = curl_slist_append(postQuote, line.constData());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, postQuote);
    setLong(curl, CURLOPT_NOBODY, transfer.nobody ? 1 : 0);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                     transfer.customRequest.isEmpty() ? nullptr
                                                      : transfer.customRequest.constData());
    setLong(curl, CURLOPT_UPLOAD, transfer.source ? 1 : 0);
    // ASCII: TYPE A, and libcurl converts line breaks itself (LF to CRLF going up, CRLF and
    // lone CR to LF coming down).
    setLong(curl, CURLOPT_TRANSFERTEXT, asciiMode() && (transfer.sink || transfer.source) ? 1 : 0);
    setLong(curl, CURLOPT_FILETIME, transfer.fileTime ? 1 : 0);
    setLong(curl, CURLOPT_IGNORE_CONTENT_LENGTH, transfer.sizeChecked ? 1 : 0);
    if (transfer.replySeconds > 0)
        setLong(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, qMin(transfer.replySeconds, timeLimit()));
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.uploadSize));

    m_transfer = &transfer;
    m_statedPath.clear(); // facts of an earlier stat() are no longer the latest
    m_replies.clear();
    m_localError = 0;
    m_listingTooLarge = false;
    m_listingTooMany = false;
    m_listingLines = 0;
    m_errorBuffer[0] = 0;
    m_progressClock.start();
    const CURLcode code = run(curl);
    m_transfer = nullptr;
    // Which MLST facts the server sends is a setting of the control connection: one made by
    // this transfer knows only what this transfer's commands asked for.
    const bool factsAsked =
        std::any_of(transfer.quote.cbegin(), transfer.quote.cend(),
                    [](const QByteArray &line) { return line.startsWith("*OPTS MLST "); });
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    if (connects > 0 || factsAsked)
        m_mlstFactsAsked = factsAsked && code == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(quote);
    curl_slist_free_all(postQuote);
    return fail(code, transfer);
}

// Our own loop over libcurl's multi interface in place of curl_easy_perform. When a reply
// arrives while libcurl is still setting up the request (EPSV answered at once, as on a near
// server), libcurl 7.88 does not watch the socket that would wake it and the easy loop only
// looks again after a second: one second lost on some 10% of small transfers. Looking again
// within milliseconds when nothing woke us costs little and keeps small files fast.
CURLcode CurlSession::run(CURL *curl)
{
    if (!m_multi)
        m_multi = curl_multi_init();
    if (!m_multi || curl_multi_add_handle(m_multi, curl) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    int waitMs = 1;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        int active = 0;
        if (curl_multi_poll(m_multi, nullptr, 0, waitMs, &active) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        waitMs = active > 0 ? 1 : qMin(waitMs * 2, 100);
    }
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            code = message->data.result;
    }
    curl_multi_remove_handle(m_multi, curl);
    return code;
}

FtpFailure CurlSession::fail(int curlCode, const Transfer &transfer)
{
    if (curlCode == CURLE_OK && !m_localError)
        return {};
    // Whatever libcurl made of it (a refused key, a broken read), an abort is an abort.
    if (m_callbacks.aborted && m_callbacks.aborted())
        curlCode = CURLE_ABORTED_BY_CALLBACK;
    else if (m_listingTooLarge)
        return {FtpError::ServerError, ListingTooLargeText(DecodeRemoteName(transfer.remotePath)),
                false};
    else if (m_listingTooMany)
        return {FtpError::ServerError, ListingTooManyText(DecodeRemoteName(transfer.remotePath)),
                false};
    CurlFacts facts;
    facts.curlCode = curlCode;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &facts.responseCode);
    facts.detail = m_errorBuffer[0] ? QByteArray(m_errorBuffer)
                                    : QByteArray(curl_easy_strerror(CURLcode(curlCode)));
    for (auto it = m_replies.crbegin(); it != m_replies.crend(); ++it) {
        if (!it->isEmpty() && std::isdigit(uchar(it->at(0)))) {
            facts.lastReply = *it;
            break;
        }
    }
    facts.localError = m_localError;
    facts.localFile = transfer.localFile;
    facts.remotePath = DecodeRemoteName(transfer.remotePath);
    facts.host = m_settings.hostName;
    facts.port = port();
    facts.timeoutSeconds =
        transfer.replySeconds > 0 ? qMin(transfer.replySeconds, timeLimit()) : timeLimit();
    if (m_settings.proxyKind != 0 && !m_settings.proxyHostName.trimmed().isEmpty()) {
        facts.proxyHost = m_settings.proxyHostName.trimmed();
        facts.proxyPort = m_settings.proxyPortNumber;
        long proxyError = 0;
        if (curl_easy_getinfo(m_curl, CURLINFO_PROXY_ERROR, &proxyError) == CURLE_OK)
            facts.proxyRefused = proxyError != CURLPX_OK;
        long proxyReply = 0;
        if (curl_easy_getinfo(m_curl, CURLINFO_HTTP_CONNECTCODE, &proxyReply) == CURLE_OK &&
            proxyReply >= 300)
            facts.proxyRefused = true;
    }
    return ClassifyCurlFailure(facts);
}

size_t CurlSession::writeCallback(char *data, size_t size, size_t count, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    const size_t bytes = size * count;
    const Transfer *transfer = session->m_transfer;
    if (!transfer)
        return bytes;
    if (transfer->buffer) {
        if (transfer->buffer->size() + qint64(bytes) > ListingLimits::maxReplyBytes.load()) {
            session->m_listingTooLarge = true;
            return 0;
        }
        session->m_listingLines += std::count(data, data + bytes, '\n');
        if (session->m_listingLines > ListingLimits::maxEntries.load()) {
            session->m_listingTooMany = true;
            return 0;
        }
        transfer->buffer->append(data, qsizetype(bytes));
    }
    if (transfer->sink && transfer->sink->write(data, qint64(bytes)) != qint64(bytes)) {
        session->m_localError = transfer->sink->lastErrno() ? transfer->sink->lastErrno() : EIO;
        return 0;
    }
    return bytes;
}

size_t CurlSession::readCallback(char *data, size_t size, size_t count, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    const Transfer *transfer = session->m_transfer;
    if (!transfer || !transfer->source)
        return 0;
    const qint64 read = transfer->source->read(data, qint64(size * count));
    if (read < 0) {
        session->m_localError = errno ? errno : EIO;
        return CURL_READFUNC_ABORT;
    }
    return size_t(read);
}

size_t CurlSession::headerCallback(char *data, size_t size, size_t count, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    const size_t bytes = size * count;
    QByteArray line(data, qsizetype(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (session->m_replies.size() < 500)
        session->m_replies.append(line);
    return bytes;
}

// Commands sent and replies received, one line each; what would reveal a secret is masked.
int CurlSession::debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    auto *session = static_cast<CurlSession *>(self);
    const QByteArrayList lines = QByteArray(data, qsizetype(size)).split('\n');
    for (QByteArray line : lines) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QByteArray upper = line.left(32).toUpper();
        if (upper.startsWith("PASS "))
            line = "PASS ****";
        else if (upper.startsWith("PROXY-AUTHORIZATION:") || upper.startsWith("AUTHORIZATION:"))
            line = line.left(line.indexOf(':') + 1) + " ****";
        // A server's reply is text for a person: no control characters reach the log.
        QString text = QString::fromUtf8(line);
        for (QChar &c : text) {
            if (c.category() == QChar::Other_Control)
                c = QChar::ReplacementCharacter;
        }
        session->m_callbacks.trace(text);
    }
    return 0;
}

int CurlSession::progressCallback(void *self, curl_off_t dlTotal, curl_off_t dlNow,
                                  curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *session = static_cast<CurlSession *>(self);
    if (session->m_callbacks.aborted && session->m_callbacks.aborted())
        return 1;
    const Transfer *transfer = session->m_transfer;
    if (!transfer || !(transfer->sink || transfer->source) || !session->m_callbacks.progress)
        return 0;
    if (session->m_progressClock.elapsed() < kProgressIntervalMs)
        return 0;
    session->m_progressClock.start();
    if (transfer->source) {
        session->m_callbacks.progress(ulNow, ulTotal);
        return 0;
    }
    // Without libcurl's SIZE the total is the listed size or the one MLST told.
    RemoteFileInfo facts;
    if (dlTotal <= 0 && session->m_downloadTotal < 0 && transfer->sizeChecked &&
        session->mlstFacts(transfer->remotePath, &facts))
        session->m_downloadTotal = facts.size;
    session->m_callbacks.progress(dlNow, dlTotal > 0 ? dlTotal
                                                     : qMax<qint64>(session->m_downloadTotal, 0));
    return 0;
}
