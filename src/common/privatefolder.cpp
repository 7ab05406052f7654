/*
 * Creates and checks per-user folders that only their owner may use, and stops the process from
 * leaving core files. runtime takes XDG_RUNTIME_DIR when isPrivate accepts it, and otherwise makes
 * a folder under the cache folder through ensurePrivate, which ends by checking again with
 * isPrivate. Outside Unix the checks reduce to a folder existing.
 */
#include "common/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace PrivateFolder {

bool isPrivate(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {};
    // lstat, not stat, so a symbolic link, even one to a private folder, fails the S_ISDIR test.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // 077 covers all group and other permission bits; ownership is checked against the effective
    // user.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    return !path.isEmpty() && QFileInfo(path).isDir();
#endif
}

bool ensurePrivate(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No folder was given."));
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // Parents are made with default permissions; only the last element is made 0700. EEXIST is
    // tolerated so that an existing folder goes on to the checks.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {};
    if (::lstat(name.constData(), &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return fail(QStringLiteral("%1 is not a folder of this user.").arg(path));
    // An owned folder with looser bits is set to exactly 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // A final check, so the result rests on what is actually on disk.
    return isPrivate(path) ? true : fail(QStringLiteral("%1 is not private.").arg(path));
#else
    return QDir().mkpath(path) ? true : fail(QStringLiteral("%1 cannot be made.").arg(path));
#endif
}

QString runtime()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative or unset XDG_RUNTIME_DIR is ignored.
    if (QDir::isAbsolutePath(xdg) && isPrivate(xdg))
        return QDir::cleanPath(xdg);
    // The cache folder as the desktop names it, not QStandardPaths' (whose test mode would
    // give a test and the program it starts different guards).
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".cache"));
    const QString own = QDir(base).filePath(QStringLiteral("quarnetix-runtime"));
    return ensurePrivate(own) ? own : QString();
}

void disableCoreDumps()
{
#ifdef Q_OS_UNIX
    const struct rlimit none
    {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
#endif
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace PrivateFolder
