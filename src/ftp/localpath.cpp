/*
 * Converts local paths between Qt strings and the exact bytes they name on disk, and runs queries,
 * opening, folder creation and listing through POSIX calls on those bytes. Where keepsBytes()
 * holds, the conversion uses RemotePath's escapes; elsewhere it uses QFile's encodeName and
 * decodeName. Each disk call passes its path through toBytes first, so a name that is not UTF-8
 * reaches the disk unchanged.
 */
#include "ftp/localpath.h"

#include "ftp/remotepath.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name passes only when the stateless decoder reports no error and the decoded text encodes back
// through QFile::encodeName to the same bytes.
bool isUtf8(const QByteArray &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(name);
    return !decoder.hasError() && QFile::encodeName(text) == name;
}

} // namespace

bool LocalPath::keepsBytes()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

QByteArray LocalPath::toBytes(const QString &path)
{
    return keepsBytes() ? RemotePath::toBytes(path) : QFile::encodeName(path);
}

QString LocalPath::fromBytes(const QByteArray &bytes)
{
    return keepsBytes() ? RemotePath::fromBytes(bytes) : QFile::decodeName(bytes);
}

QString LocalPath::fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    if (!keepsBytes())
        return url.toLocalFile();
    // The fully encoded path is ASCII, so toLatin1 loses nothing. Decoding its percent escapes as
    // raw bytes turns %E9 into the single byte 0xE9, which fromBytes then carries as its escape
    // character.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A file URL of another host names a share (//host/path), as QUrl::toLocalFile has it.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        path = "//" + url.host().toUtf8() + path;
    return fromBytes(path);
}

QUrl LocalPath::toUrl(const QString &path)
{
    if (!keepsBytes())
        return QUrl::fromLocalFile(path);
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // Every byte but '/' and the unreserved ASCII characters is percent-encoded, so byte 0xE9
    // becomes %E9, which fromUrl turns back into that byte.
    url.setPath(QString::fromLatin1(toBytes(path).toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString LocalPath::displayText(const QString &path)
{
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path) {
        // An escape character is shown as the upper-case, two-digit hex of the one byte it stands
        // for, masked to 0..255, so that byte 0xE9 reads "\xE9".
        if (RemotePath::isEscape(c))
            shown += QLatin1String("\\x") +
                     QString::number(RemotePath::toBytes(QString(c)).at(0) & 0xFF, 16)
                         .toUpper()
                         .rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

bool LocalPath::exists(const QString &path)
{
    struct stat st;
    // lstat is used, so a dangling link still counts as existing; an empty path is false without a
    // system call.
    return !path.isEmpty() && ::lstat(toBytes(path).constData(), &st) == 0;
}

bool LocalPath::isSymLink(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(toBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool LocalPath::isFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(toBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

qint64 LocalPath::size(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(toBytes(path).constData(), &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
}

bool LocalPath::openRead(QFile &file, const QString &path)
{
    // A pipe must not hold the worker until someone writes to it.
    const int fd = ::open(toBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // errno is saved before close() can change it, and EIO stands in when the failed open left it
    // zero.
    const int error = errno;
    ::close(fd);
    errno = error ? error : EIO;
    return false;
}

bool LocalPath::makePath(const QString &path)
{
    const QByteArray bytes = toBytes(path);
    // The search starts at index 1 to skip the root slash: "/a/b" tries "/a", then "/a/b". Parts
    // that exist are left alone, and EEXIST from a folder made meanwhile is no failure. The
    // closing isFolder check catches a last part that exists as a file.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        struct stat st;
        if (!part.isEmpty() && ::stat(part.constData(), &st) != 0 &&
            ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return isFolder(path);
}

QList<LocalPath::Entry> LocalPath::entries(const QString &folder)
{
    struct Raw
    {
        QByteArray name;
        bool folder;
    };
    QList<Raw> raw;
    const QByteArray base = toBytes(folder);
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return {};
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        const bool folderEntry =
            ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        raw.append({name, folderEntry});
    }
    ::closedir(dir);
    // Sorting runs on the raw bytes before decoding: folders come first, then byte order, so
    // folder "z" precedes file "a".
    std::sort(raw.begin(), raw.end(), [](const Raw &a, const Raw &b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
    QList<Entry> result;
    result.reserve(raw.size());
    for (const Raw &entry : std::as_const(raw))
        result.append({fromBytes(entry.name), entry.folder});
    return result;
}

QList<QByteArray> LocalPath::undecodableNames(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(toBytes(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isUtf8(name))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}
