// The instance guard against other local users: its socket lives only in a private folder,
// and file names go only to a socket this user made and listens on.

#include "app/instanceguard.h"

#include "common/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;

// A listening socket at `path` made as another user (root may take that user's identity for
// a moment); -1 when it could not be made.
int listenAsOtherUser(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    if (::seteuid(kOtherUser) != 0)
        return -1;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                    ::listen(fd, 8) == 0;
    if (::seteuid(0) != 0 || !ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What reached the planted listener: "" when nobody connected, otherwise the bytes sent.
QByteArray plantedReceived(int listener)
{
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    if (connection < 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::read(connection, buffer, sizeof buffer);
    ::close(connection);
    return got > 0 ? QByteArray(buffer, got) : QByteArray("connected");
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_shared; // a folder every user may write, like /tmp
    QTemporaryDir m_private;

    QString settingsFile() const { return m_private.filePath(QStringLiteral("settings.ini")); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_private.filePath(QStringLiteral("cache"))));
        QVERIFY(::chmod(QFile::encodeName(m_shared.path()).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_private.path()).constData(), 0700) == 0);
    }

    void socketOnlyInPrivateFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_private.path()));
        QCOMPARE(QFileInfo(InstanceGuard::ServerName(settingsFile())).absolutePath(),
                 m_private.path());

        // A runtime folder others may enter, or none at all: our own private folder, never
        // a predictable name in a shared one.
        for (const QByteArray &runtime : {QFile::encodeName(m_shared.path()), QByteArray()}) {
            qputenv("XDG_RUNTIME_DIR", runtime);
            const QString name = InstanceGuard::ServerName(settingsFile());
            const QString folder = QFileInfo(name).absolutePath();
            QVERIFY2(PrivateFolder::isPrivate(folder), qPrintable(folder));
            QCOMPARE(folder, m_private.filePath(QStringLiteral("cache/quarnetix-runtime")));
        }
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    void sharedFolderNotUsed()
    {
        if (::geteuid() != 0)
            QSKIP("planting another user's socket needs root");
        const QString name = m_shared.filePath(QStringLiteral("quarnetix-guard"));
        const int planted = listenAsOtherUser(name);
        QVERIFY(planted >= 0);
        InstanceGuard guard(name);
        QCOMPARE(guard.Start({QStringLiteral("/home/me/secret-plan.txt")}),
                 InstanceGuard::Outcome::Independent);
        QVERIFY(!guard.isListening());
        QCOMPARE(plantedReceived(planted), QByteArray());
        ::close(planted);
    }

    // Another user's socket in our folder (its file theirs, or its file ours but its listener
    // theirs) gets no file names; this start replaces it and listens itself.
    void plantedSocketGetsNoFiles_data()
    {
        QTest::addColumn<bool>("fileOwnedByUs");
        QTest::newRow("their socket file") << false;
        QTest::newRow("their listener") << true;
    }

    void plantedSocketGetsNoFiles()
    {
        if (::geteuid() != 0)
            QSKIP("planting another user's socket needs root");
        QFETCH(bool, fileOwnedByUs);
        const QString made = m_shared.filePath(QStringLiteral("planted"));
        const int planted = listenAsOtherUser(made);
        QVERIFY(planted >= 0);
        if (fileOwnedByUs)
            QVERIFY(::lchown(QFile::encodeName(made).constData(), 0, 0) == 0);
        const QString name = InstanceGuard::ServerName(settingsFile());
        QFile::remove(name);
        QVERIFY(::rename(QFile::encodeName(made).constData(),
                         QFile::encodeName(name).constData()) == 0);

        InstanceGuard guard(name);
        QCOMPARE(guard.Start({QStringLiteral("/home/me/secret-plan.txt")}),
                 InstanceGuard::Outcome::First);
        QVERIFY(guard.isListening());
        const QByteArray received = plantedReceived(planted);
        QVERIFY2(!received.contains("secret"), received.constData());
        ::close(planted);
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
