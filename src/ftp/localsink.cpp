#include "ftp/localsink.h"

#include "ftp/localpath.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 200; // how often a blocked pipe looks at the abort flag

QByteArray encoded(const QString &path)
{
    return LocalPath::toBytes(path);
}

// Moves `from` to `to` only when nothing is there: a file that turned up meanwhile is not
// replaced, and a link there is not followed.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // A file system without the flag: link(2) fails as well when the name is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

} // namespace

LocalSink::LocalSink(const QString &path, Target target, std::function<bool()> aborted)
    : m_path(path)
    , m_target(target)
    , m_aborted(std::move(aborted))
{}

LocalSink::~LocalSink()
{
    discard();
}

bool LocalSink::fail(int error)
{
    m_errno = error ? error : EIO;
    setErrorString(QString::fromLocal8Bit(std::strerror(m_errno)));
    return false;
}

bool LocalSink::open()
{
    m_errno = 0;
    m_refusedSpecial = false;
    struct stat st
    {};
    if (::lstat(encoded(m_path).constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(errno);
        return openRegular(m_path, false, 0);
    }
    if (S_ISREG(st.st_mode))
        return openRegular(m_path, true, int(st.st_mode & 0777));
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (m_target != Target::AllowSpecial) {
        m_refusedSpecial = true;
        setErrorString(QStringLiteral("not a regular file"));
        m_errno = EEXIST;
        return false;
    }
    if (!S_ISLNK(st.st_mode))
        return openInPlace(m_path);
    // The user chose to write through the link: to the file it names, by its real name.
    char *real = ::realpath(encoded(m_path).constData(), nullptr);
    if (!real)
        return fail(errno);
    const QString target = LocalPath::fromBytes(real);
    std::free(real);
    if (::stat(encoded(target).constData(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    return S_ISREG(st.st_mode) ? openRegular(target, true, int(st.st_mode & 0777))
                               : openInPlace(target);
}

// A new file of our own beside `target`: O_EXCL and O_NOFOLLOW, so a name someone planted
// (a link to another file) makes us pick another name instead of writing through it.
bool LocalSink::openRegular(const QString &target, bool replacing, int mode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = target + QStringLiteral(".part") +
                             QString::number(QRandomGenerator::global()->generate(), 36);
        // A new file gets the usual bits (umask applies); a replaced one keeps its own.
        const int fd =
            ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP)
                continue;
            return fail(errno);
        }
        if (replacing && ::fchmod(fd, mode_t(mode)) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(encoded(name).constData());
            return fail(error);
        }
        m_fd = fd;
        m_temporary = name;
        m_final = target;
        m_replacing = replacing;
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    return fail(EEXIST);
}

// A pipe or device the user chose: written where it is, never blocking the worker. A pipe
// that nobody reads fails here with ENXIO rather than waiting for a reader.
bool LocalSink::openInPlace(const QString &target)
{
    const int fd =
        ::open(encoded(target).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_fd = fd;
    m_final = target;
    m_temporary.clear();
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool LocalSink::waitWritable()
{
    for (;;) {
        if (m_aborted && m_aborted())
            return fail(EINTR);
        pollfd wanted{m_fd, POLLOUT, 0};
        const int ready = ::poll(&wanted, 1, kPollMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return fail(errno);
    }
}

qint64 LocalSink::writeData(const char *data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(m_fd, data + done, size_t(size - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitWritable())
                return -1;
        } else {
            fail(written < 0 ? errno : EIO);
            return -1;
        }
    }
    return done;
}

bool LocalSink::commit()
{
    if (m_fd < 0)
        return fail(EBADF);
    bool ok = true;
    int error = 0;
    // Only a replaced file pays for the sync: without it a crash could cost the old copy.
    if (!m_temporary.isEmpty() && m_replacing && ::fsync(m_fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    m_fd = -1;
    if (ok && !m_temporary.isEmpty()) {
        const QByteArray from = encoded(m_temporary);
        const QByteArray to = encoded(m_final);
        // rename(2) replaces the name itself: a link planted there meanwhile is replaced,
        // never followed, and nothing is ever copied.
        const int renamed =
            m_replacing ? ::rename(from.constData(), to.constData()) : renameNoReplace(from, to);
        if (renamed != 0) {
            ok = false;
            error = errno;
        }
    }
    if (!ok) {
        if (!m_temporary.isEmpty())
            ::unlink(encoded(m_temporary).constData());
        fail(error);
    }
    m_temporary.clear();
    QIODevice::close();
    return ok;
}

void LocalSink::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
    if (isOpen())
        QIODevice::close();
}
