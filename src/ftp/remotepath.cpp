#include "ftp/remotepath.h"

#include <QRandomGenerator>

#include <QByteArrayList>

namespace RemotePath {

QByteArray normalize(const QByteArray &path, const QByteArray &base)
{
    const QByteArray full = path.startsWith('/') ? path : base + '/' + path;
    QByteArrayList parts;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray join(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

QByteArray parent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray urlPath(const QByteArray &absolutePath, bool ftp, bool directory)
{
    QByteArray encoded;
    for (const char c : absolutePath) {
        const uchar u = uchar(c);
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~' ||
                          u == '/';
        if (keep)
            encoded.append(c);
        else
            encoded.append('%').append(QByteArray::number(u, 16).rightJustified(2, '0').toUpper());
    }
    if (ftp)
        encoded = "/%2F" + encoded.mid(1);
    // FTP's root stays "/%2F": libcurl skips the CWD only when a transfer's folder is spelled
    // as the last one's, and for a file in the root that is "/", never "//".
    const bool ftpRoot = ftp && absolutePath == "/";
    if (directory && !ftpRoot && !encoded.endsWith('/'))
        encoded.append('/');
    return encoded;
}

QByteArray sftpQuoted(const QByteArray &path)
{
    QByteArray quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\')
            quoted.append('\\');
        quoted.append(c);
    }
    return quoted + '"';
}

bool isSafeForCommand(const QByteArray &path)
{
    return !path.contains('\r') && !path.contains('\n') && !path.contains('\0');
}

bool isPlainEntryName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           isSafeForCommand(name);
}

QByteArray temporaryBeside(const QByteArray &target)
{
    constexpr int maxNameBytes = 255;
    const QByteArray suffix =
        ".qx" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
    QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    name.truncate(maxNameBytes - 1 - suffix.size());
    return join(parent(target), '.' + name + suffix);
}

} // namespace RemotePath
