#pragma once
// HttpsFetch: one GET over HTTPS with the peer's certificate and host name verified, its
// bytes handed to a sink as they arrive. Nothing but https is ever fetched, verification is
// never switched off, and a redirect never leads to a less safe scheme. It runs on the
// event loop: the window stays alive and the fetch can be cancelled.

#include <functional>
#include <QByteArrayView>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

class QNetworkAccessManager;

class HttpsFetch : public QObject
{
    Q_OBJECT
public:
    // Takes the next chunk of the body; false stops the fetch as failed.
    using Sink = std::function<bool(QByteArrayView chunk)>;

    // A transfer that sends nothing for this long fails.
    static constexpr int StallTimeoutMs = 30000;

    // `network` must outlive the fetch.
    HttpsFetch(QNetworkAccessManager &network, const QSslConfiguration &tls,
               QObject *parent = nullptr);
    ~HttpsFetch() override;

    // Starts the GET. False, with nothing sent, when `url` is not an https address.
    bool start(const QUrl &url, Sink sink);
    // Stops a running fetch; finished(false) follows.
    void cancel();
    bool running() const { return m_reply != nullptr; }
    // Why the fetch failed, for logs and tests.
    QString errorString() const { return m_error; }

    // The verification the program uses: the system's trusted authorities, plus those in
    // `extraCaFile` (PEM) when it names a readable file; peers are always verified.
    static QSslConfiguration tlsConfiguration(const QString &extraCaFile = QString());

signals:
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void readBody();
    void done();

    QNetworkAccessManager &m_network;
    QSslConfiguration m_tls;
    QPointer<QNetworkReply> m_reply;
    Sink m_sink;
    QString m_error;
    bool m_refused = false; // the sink stopped the fetch
};
