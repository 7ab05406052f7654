#include "app/instanceguard.h"

#include "app/commandline.h"
#include "common/privatefolder.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A hand-over is small: a few file names. Anything bigger is not ours.
constexpr quint32 MaxMessageBytes = 1 << 20;
constexpr quint32 MaxFiles = 10000;

// Letters, digits, "_" and "-" only, so the name is safe in a socket path.
QString nameSafe(QString text)
{
    text.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'_' && c != u'-'; });
    return text.left(32);
}

QString userName()
{
    for (const char *name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = nameSafe(qEnvironmentVariable(name));
        if (!user.isEmpty())
            return user;
    }
    const QString home = nameSafe(QDir::home().dirName());
    return home.isEmpty() ? QStringLiteral("user") : home;
}

QString lockFileName(const QString &serverName)
{
    return serverName + QStringLiteral(".lock");
}

// The guard's socket and lock live only in a folder no other user can enter, so nobody else
// can listen in its place or hold its lock.
bool inPrivateFolder(const QString &serverName)
{
    return QDir::isAbsolutePath(serverName) &&
           PrivateFolder::isPrivate(QFileInfo(serverName).absolutePath());
}

#ifdef Q_OS_UNIX
// The socket file is a socket made by this user (a socket file keeps its maker as owner).
bool socketFileIsOurs(const QString &serverName)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(serverName).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// The process at the other end of a connected local socket runs as this user.
bool peerIsUs(const QLocalSocket &socket)
{
    struct ucred peer
    {};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::geteuid();
}
#else
bool socketFileIsOurs(const QString &)
{
    return true;
}
bool peerIsUs(const QLocalSocket &)
{
    return true;
}
#endif

QByteArray encode(const QStringList &files)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << InstanceGuard::MessageWord << quint32(files.size());
    for (const QString &file : files)
        out << file;
    QByteArray message;
    QDataStream frame(&message, QIODevice::WriteOnly);
    frame.setVersion(QDataStream::Qt_6_0);
    frame << quint32(body.size());
    return message + body;
}

// The file names of a complete message body, or nothing when it is not a hand-over.
std::optional<QStringList> decode(const QByteArray &body)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 word = 0;
    quint32 count = 0;
    in >> word >> count;
    if (in.status() != QDataStream::Ok || word != InstanceGuard::MessageWord || count > MaxFiles)
        return std::nullopt;
    QStringList files;
    for (quint32 i = 0; i < count; ++i) {
        QString file;
        in >> file;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        files << file;
    }
    return files;
}

} // namespace

QString InstanceGuard::ServerName(const QString &settingsFile)
{
    const QByteArray store = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    const QString name =
        QStringLiteral("quarnetix-") + userName() + u'-' +
        QString::fromLatin1(
            QCryptographicHash::hash(store, QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_UNIX
    // The user's private runtime folder keeps the socket away from other users altogether;
    // without one there is no guard (empty name) rather than one in a shared folder.
    const QString runtime = PrivateFolder::runtime();
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(name);
#else
    return name;
#endif
}

InstanceGuard::InstanceGuard(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::isListening() const
{
    return m_server && m_server->isListening();
}

InstanceGuard::Outcome InstanceGuard::Start(const QStringList &files)
{
    QStringList absolute;
    for (const QString &file : files) {
        if (CommandLine::isServerAddress(file))
            absolute << file;
        else if (!file.isEmpty())
            absolute << QFileInfo(file).absoluteFilePath();
    }

#ifdef Q_OS_UNIX
    if (!inPrivateFolder(m_serverName)) {
        m_error = tr("Quarnetix has no private folder for its instance guard and runs on its own.");
        return Outcome::Independent;
    }
#endif
    // Held while looking for a running instance and starting to listen, so two starts at
    // the same moment cannot both become the first.
    QLockFile lock(lockFileName(m_serverName));
    if (!lock.tryLock(WaitMs)) {
        m_error = tr("Another Quarnetix is starting and does not answer.");
        return Outcome::HandedOver;
    }
    switch (sendFiles(absolute)) {
    case Handover::Taken:
        return Outcome::HandedOver;
    case Handover::Refused:
        return Outcome::Independent;
    case Handover::NoServer:
        break;
    }
    return listen() ? Outcome::First : Outcome::Failed;
}

InstanceGuard::Handover InstanceGuard::sendFiles(const QStringList &files)
{
    // A socket someone else made is never spoken to; listen() replaces it.
    if (!socketFileIsOurs(m_serverName))
        return Handover::NoServer;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(WaitMs))
        return Handover::NoServer;
    if (!peerIsUs(socket))
        return Handover::NoServer;
    socket.write(encode(files));
    if (!socket.waitForBytesWritten(WaitMs))
        return Handover::Refused;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(WaitMs))
            return Handover::Refused;
    }
    char reply = 0;
    socket.getChar(&reply);
    socket.disconnectFromServer();
    return reply > 0 ? Handover::Taken : Handover::Refused;
}

bool InstanceGuard::listen()
{
    // Under the lock nobody answered, so a socket file left behind is from a crashed run.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnection);
    return true;
}

void InstanceGuard::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsUs(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void InstanceGuard::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    QDataStream frame(socket->peek(sizeof(quint32)));
    frame.setVersion(QDataStream::Qt_6_0);
    quint32 size = 0;
    frame >> size;
    if (size > MaxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
        return;
    socket->skip(sizeof(quint32));
    const std::optional<QStringList> files = decode(socket->read(size));
    if (!files) {
        socket->abort();
        return;
    }
    // Answer first: opening the files may ask the user questions, and the later start
    // would take a slow answer for a refusal and run on by itself.
    socket->putChar(1);
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(*files);
}
