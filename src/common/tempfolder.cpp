#include "common/tempfolder.h"

#include "common/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QLatin1String kPrefix("quarnetix-");

// QTemporaryDir makes the folder owner-only and removes it (recursively) when destroyed.
std::unique_ptr<QTemporaryDir> makeDir(const QString &base)
{
    TempFolder::RemoveStale(base);
    return std::make_unique<QTemporaryDir>(base + QLatin1String("/quarnetix-XXXXXX"));
}

#ifdef Q_OS_UNIX
// Holds an exclusive lock on the owner file of `folder` (not following links), or -1 when it
// is missing, not ours or held by a live process.
int lockOwnerFile(const QString &folder)
{
    const QByteArray file = QFile::encodeName(folder + u'/' + TempFolder::OwnerFileName());
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
#endif

} // namespace

QString TempFolder::defaultBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && PrivateFolder::isPrivate(runtime))
        return QDir::cleanPath(runtime);
    return QDir::tempPath();
}

QString TempFolder::OwnerFileName()
{
    return QStringLiteral("quarnetix.owner");
}

int TempFolder::RemoveStale(const QString &base)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    const QStringList names =
        QDir(base).entryList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = QDir(base).filePath(name);
        if (!PrivateFolder::isPrivate(folder))
            continue;
        const int fd = lockOwnerFile(folder);
        if (fd < 0)
            continue;
        // Still locked by us while it goes, so no other start removes it at the same time.
        if (QDir(folder).removeRecursively())
            ++removed;
        ::close(fd);
    }
#else
    Q_UNUSED(base)
#endif
    return removed;
}

TempFolder::TempFolder(const QString &base)
    : m_dir(makeDir(base.isEmpty() ? defaultBase() : base))
{
    if (!m_dir->isValid() && base.isEmpty() && defaultBase() != QDir::tempPath())
        m_dir = makeDir(QDir::tempPath());
    claim();
}

TempFolder::~TempFolder()
{
    m_dir.reset(); // removes the folder before the lock goes
#ifdef Q_OS_UNIX
    if (m_ownerFd >= 0)
        ::close(m_ownerFd);
#endif
}

// The owner file is made and locked under a name of its own and only then given its real
// name, so a folder never shows an owner file that nobody holds.
void TempFolder::claim()
{
#ifdef Q_OS_UNIX
    if (!m_dir->isValid())
        return;
    const QString pending = m_dir->filePath(
        QStringLiteral(".owner-") + QString::number(QRandomGenerator::global()->generate(), 36));
    const QByteArray name = QFile::encodeName(pending);
    const int fd =
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(name.constData());
        return;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::write(fd, pid.constData(), size_t(pid.size())) != pid.size() ||
        ::rename(name.constData(), QFile::encodeName(m_dir->filePath(OwnerFileName()))) != 0) {
        ::close(fd);
        ::unlink(name.constData());
        return;
    }
    m_ownerFd = fd;
#endif
}

bool TempFolder::isValid() const
{
    return m_dir->isValid();
}

QString TempFolder::errorString() const
{
    return m_dir->errorString();
}

QString TempFolder::path() const
{
    return m_dir->isValid() ? m_dir->path() : QString();
}

QString TempFolder::filePath(const QString &name) const
{
    return m_dir->isValid() ? m_dir->filePath(name) : QString();
}
