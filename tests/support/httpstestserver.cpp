/*
 * Runs a Python HTTPS server script as a child process and drives it. Private holds the options, a
 * state folder for the key, certificate and log, and a separate served root folder. start() makes
 * the certificate with openssl only when none exists yet and launches the script with the
 * certificate, key, root and port. It then reads the first line the script prints on stdout as the
 * port it listens on. stop() terminates the process, and the destructor calls it; a later start()
 * asks for the same port and reuses the same certificate.
 */
#include "httpstestserver.h"

#include "testservers_p.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace TestServers;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kHttpsScript = QStringLiteral(QUARNETIX_TEST_SERVERS_DIR "/httpsserver.py");

} // namespace

// Both folders are QTemporaryDir, so they are removed together with this object.
struct HttpsTestServer::Private
{
    Options options;
    QTemporaryDir state{folderTemplate(QStringLiteral("https"))};
    QTemporaryDir root{folderTemplate(QStringLiteral("https-root"))};
    std::unique_ptr<QProcess> process;
    // Stays 0 until a start succeeds. After a stop it keeps the old value, which the next start
    // passes back with --port.
    quint16 port = 0;

    QString logFile() const { return state.filePath(QStringLiteral("httpsserver.log")); }
    QString certificate() const { return state.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return state.filePath(QStringLiteral("key.pem")); }
    bool makeCertificate(QString *error) const;
};

bool HttpsTestServer::Private::makeCertificate(QString *error) const
{
    const QStringList arguments =
        QStringLiteral("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                       "-days 30 -subj /CN=quarnetix-test -addext")
            .split(QLatin1Char(' '))
        << QStringLiteral("subjectAltName=") + options.certificateNames << QStringLiteral("-keyout")
        << key() << QStringLiteral("-out") << certificate();
    return runTool(QStringLiteral("openssl"), arguments, error);
}

HttpsTestServer::HttpsTestServer()
    : HttpsTestServer(Options())
{}

HttpsTestServer::HttpsTestServer(const Options &options)
    : d(std::make_unique<Private>())
{
    removeStaleFolders();
    d->options = options;
}

HttpsTestServer::~HttpsTestServer()
{
    stop();
}

bool HttpsTestServer::start(QString *error)
{
    // A running server is left as it is and reported as started; options are not re-read.
    if (d->process && d->process->state() != QProcess::NotRunning)
        return true;
    if (!d->state.isValid() || !d->root.isValid()) {
        setError(error, QStringLiteral("cannot create temporary folders"));
        return false;
    }
    // Made only when missing, so after a stop and start, clients that already loaded
    // certificateFile() keep trusting the server.
    if (!QFile::exists(d->certificate()) && !d->makeCertificate(error))
        return false;
    QStringList arguments{QStringLiteral("-I"),     kHttpsScript,
                          QStringLiteral("--root"), d->root.path(),
                          QStringLiteral("--cert"), d->certificate(),
                          QStringLiteral("--key"),  d->key(),
                          QStringLiteral("--port"), QString::number(d->port)};
    if (d->options.throttleBytesPerSecond > 0)
        arguments << QStringLiteral("--throttle")
                  << QString::number(d->options.throttleBytesPerSecond);
    d->process = std::make_unique<QProcess>();
    // Appended rather than truncated, so the log keeps every run's errors, and logTail can show
    // them when startup fails.
    d->process->setStandardErrorFile(d->logFile(), QIODevice::Append);
    if (!startProcess(*d->process, kPython, arguments, error))
        return false;
    // Polls in 100 ms steps for one complete stdout line. It leaves early when a wait brings no
    // data and the process has already exited.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!d->process->canReadLine() && !deadline.hasExpired()) {
        if (!d->process->waitForReadyRead(100) && d->process->state() == QProcess::NotRunning)
            break;
    }
    bool ok = false;
    // The line must be a decimal port, e.g. "8443\n" gives 8443. An empty line, text, "0" or
    // "70000" (too big for quint16, so ok stays false) all count as failure.
    const quint16 port =
        d->process->canReadLine() ? d->process->readLine().trimmed().toUShort(&ok) : 0;
    if (!ok || port == 0) {
        setError(error,
                 QStringLiteral("the HTTPS server did not start\n%1").arg(logTail(d->logFile())));
        // Killed rather than terminated, since it never reported being ready.
        stopProcess(*d->process, Stop::Kill);
        return false;
    }
    d->port = port;
    return true;
}

void HttpsTestServer::stop()
{
    // The port is kept, so url() still names the old port while the server is stopped.
    if (d->process)
        stopProcess(*d->process, Stop::Terminate);
}

quint16 HttpsTestServer::port() const
{
    return d->port;
}

QUrl HttpsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(d->port).arg(path));
}

QString HttpsTestServer::root() const
{
    return d->root.path();
}

bool HttpsTestServer::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    return writeFileBelow(d->root.path(), relativePath, bytes);
}

QString HttpsTestServer::certificateFile() const
{
    return d->certificate();
}
