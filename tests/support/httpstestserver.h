#pragma once
// A real HTTPS server for tests: Python's http.server wrapped in TLS, on 127.0.0.1 and a
// free port, serving the files below a fresh folder, with a self-signed certificate made
// when it starts. Clients trust it through certificateFile(); a server whose certificate
// names another host tests host-name verification. Stopped when the object goes.

#include <memory>
#include <QByteArray>
#include <QString>
#include <QUrl>

class HttpsTestServer
{
public:
    struct Options
    {
        // The names the certificate is issued for (an openssl subjectAltName value).
        QString certificateNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
        qint64 throttleBytesPerSecond = 0; // > 0 sends file bodies slowly
    };

    HttpsTestServer();
    explicit HttpsTestServer(const Options &options);
    ~HttpsTestServer();

    // Starts the server and waits until it accepts connections; false, with what went
    // wrong in `error`, when it did not.
    bool start(QString *error = nullptr);
    void stop();

    quint16 port() const;
    // https://127.0.0.1:port/ + `path` (without a leading "/").
    QUrl url(const QString &path) const;
    QString root() const; // the served folder
    bool writeFile(const QString &relativePath, const QByteArray &bytes);
    QString certificateFile() const; // PEM, usable as a CA file

private:
    struct Private;
    std::unique_ptr<Private> d;
};
