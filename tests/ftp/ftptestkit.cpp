/*
 * Implements the test kit: Server holds one of an FTP or an SFTP test server, chosen by kind in
 * the constructor, and forwards start, home and kill to whichever exists, while configure copies
 * its address, account and trust material into a client. EventLog turns the client's signals into
 * short lines and counts OnConnected and OnDone as finals, which waitForFinals and run poll. The
 * file helpers make seeded data and snapshot folders for comparison.
 */
#include "ftptestkit.h"

#include <QDirIterator>
#include <QRandomGenerator>

namespace FtpTestKit {

Server::Server(Kind kind, FtpTestServer::Options options)
    : m_kind(kind)
    , m_options(options)
{
    if (isSftp()) {
        m_sftp = std::make_unique<SftpTestServer>();
    } else {
        // The mode always follows the kind; a mode set in the passed options is replaced.
        m_options.mode =
            kind == Kind::Ftps ? FtpTestServer::Mode::ExplicitTls : FtpTestServer::Mode::Plain;
        m_ftp = std::make_unique<FtpTestServer>(m_options);
    }
}

Server::Server(Kind kind, const RenameFaults &faults)
    : m_kind(kind)
{
    m_options.renames = faults;
    if (isSftp()) {
        SftpTestServer::Options options;
        options.posixRename = false;
        options.renames = faults;
        m_sftp = std::make_unique<SftpTestServer>(options);
    } else {
        m_options.mode =
            kind == Kind::Ftps ? FtpTestServer::Mode::ExplicitTls : FtpTestServer::Mode::Plain;
        m_ftp = std::make_unique<FtpTestServer>(m_options);
    }
}

bool Server::start(QString *error, bool *skip)
{
    *skip = false;
    if (m_ftp)
        return m_ftp->start(error);
    if (!m_sftp->start(error))
        return false;
    // The server can run yet lack password logins; that is reported as a skip, not a failure.
    if (m_kind == Kind::SftpPassword && !m_sftp->passwordLoginAvailable()) {
        *skip = true;
        *error = QStringLiteral("password logins need root to create an account");
        return false;
    }
    return true;
}

void Server::configure(FtpClient &client, bool trustPeer) const
{
    client.setKnownHostsFile(knownHostsFile());
    client.setTrustFile(trustFile());
    client.setTimeoutSeconds(20);
    if (m_ftp) {
        client.setHostName(m_ftp->host());
        client.setServerPort(m_ftp->port());
        client.setUserName(m_ftp->user());
        client.setLoginPassword(m_ftp->password());
        // 2 selects FTPS and 0 plain FTP here; SFTP gets 1 below.
        client.setProtocol(m_kind == Kind::Ftps ? 2 : 0);
        // The CA file is set only for a trusted FTPS peer; otherwise it is cleared.
        client.setCaCertificateFile(trustPeer && m_kind == Kind::Ftps ? m_ftp->certificateFile()
                                                                      : QString());
        return;
    }
    client.setHostName(m_sftp->host());
    client.setServerPort(m_sftp->port());
    client.setUserName(m_sftp->user());
    client.setProtocol(1);
    if (m_kind == Kind::SftpKey) {
        client.setKeyFile(m_sftp->privateKeyFile());
        // Cleared so a key login is not mixed with a password left from an earlier configure.
        client.setLoginPassword(QString());
    } else {
        client.setKeyFile(QString());
        client.setLoginPassword(m_sftp->password());
    }
    // Removed on every call, so without trustPeer the host is unknown to the client; with it the
    // server's single line is written.
    QFile::remove(knownHostsFile());
    if (trustPeer) {
        QFile file(knownHostsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(m_sftp->knownHostsLine().toUtf8() + '\n');
    }
}

QString Server::home() const
{
    return m_ftp ? m_ftp->home() : m_sftp->home();
}

void Server::giveHomeToAccount() const
{
    if (m_sftp)
        m_sftp->giveHomeToAccount();
}

void Server::kill()
{
    if (m_ftp)
        m_ftp->kill();
    else
        m_sftp->kill();
}

EventLog::EventLog(FtpClient &client)
{
    connect(&client, &FtpClient::OnConnected, this, [this, &client](int code, const QString &text) {
        events << QStringLiteral("connected %1").arg(code);
        lastErrorCode = code;
        lastErrorText = text;
        // Read inside the handler, so it records the state while the event is delivered.
        stateAtLastFinal = client.ConnectionState();
        ++m_finals;
    });
    connect(&client, &FtpClient::OnDone, this, [this, &client](int code, const QString &text) {
        events << QStringLiteral("done %1").arg(code);
        lastErrorCode = code;
        lastErrorText = text;
        stateAtLastFinal = client.ConnectionState();
        ++m_finals;
    });
    connect(&client, &FtpClient::OnDisconnected, this,
            [this] { events << QStringLiteral("disconnected"); });
    connect(&client, &FtpClient::OnProgress, this, [this](qint64 position, qint64 total) {
        ++progressEvents;
        lastPosition = position;
        lastTotal = total;
    });
    connect(&client, &FtpClient::OnLoopItem, this,
            [this](const QString &, const QString &remote, int type) {
                events << QStringLiteral("item %1 %2").arg(type).arg(remote);
            });
    connect(&client, &FtpClient::OnLoopError, this,
            [this](const QString &, const QString &remote, int type, int code, const QString &) {
                events << QStringLiteral("error %1 %2 %3").arg(type).arg(code).arg(remote);
            });
}

bool EventLog::waitForFinals(int count, int timeoutMs)
{
    // qWaitFor keeps the event loop running, so the signals that raise m_finals can arrive.
    return QTest::qWaitFor([&] { return m_finals >= count; }, timeoutMs);
}

int EventLog::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &event : events)
        n += event.startsWith(prefix) ? 1 : 0;
    return n;
}

QByteArray testBytes(int size, int seed)
{
    // Seeded, so the same size and seed always give the same bytes.
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first; the result reports only the open and a full write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as a marker text, so it never equals an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // Folders get a trailing slash and no content, so empty folders appear; hidden entries are
        // included too.
        if (it.fileInfo().isDir())
            entries.insert(relative + QLatin1Char('/'), QByteArray());
        else
            entries.insert(relative, readFile(path));
    }
    return entries;
}

} // namespace FtpTestKit
