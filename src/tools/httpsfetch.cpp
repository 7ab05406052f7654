#include "tools/httpsfetch.h"

#include "tools/updatefile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

HttpsFetch::HttpsFetch(QNetworkAccessManager &network, const QSslConfiguration &tls,
                       QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_tls(tls)
{
    // Whatever configuration came in, the peer is verified.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

HttpsFetch::~HttpsFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QSslConfiguration HttpsFetch::tlsConfiguration(const QString &extraCaFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCaFile);
        // Setting a list ends Qt's loading of the system's authorities on demand, so they
        // are named here: the extra file adds to them, it never replaces them.
        if (!extra.isEmpty())
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    return tls;
}

bool HttpsFetch::start(const QUrl &url, Sink sink)
{
    if (running() || !UpdateFile::IsHttpsAddress(url))
        return false;
    QUrl address = url;
    address.setFragment(QString()); // never sent; the checksum stays with the caller
    QNetworkRequest request(address);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(StallTimeoutMs);
    m_sink = std::move(sink);
    m_error.clear();
    m_refused = false;
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpsFetch::readBody);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpsFetch::progress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpsFetch::done);
    return true;
}

void HttpsFetch::cancel()
{
    if (m_reply)
        m_reply->abort(); // finished() follows at once, reporting the abort
}

void HttpsFetch::readBody()
{
    if (!m_reply || m_refused)
        return;
    // Bodies of error pages are not the file asked for.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (!chunk.isEmpty() && !m_sink(chunk)) {
        m_refused = true;
        m_error = tr("The download was refused by its receiver.");
        m_reply->abort();
    }
}

void HttpsFetch::done()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError)
        readBody();
    const bool ok = reply->error() == QNetworkReply::NoError && !m_refused;
    if (!ok && m_error.isEmpty())
        m_error = reply->errorString();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    emit finished(ok);
}
