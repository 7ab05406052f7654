/*
 * Opens and stats paths as raw bytes through POSIX calls, so no text encoding changes a name.
 */
#include "rawdisk.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

QByteArray diskBytes(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY);
    // QFile takes over the descriptor and closes it.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<missing>";
    return file.readAll();
}

int diskMode(const QByteArray &path)
{
    struct stat st;
    // Keeps the permission, setuid, setgid and sticky bits, e.g. 0100644 becomes 0644.
    return ::lstat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool diskExists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}
