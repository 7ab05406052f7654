#include "documents/workingcopy.h"

#include "ftp/endpoint.h"
#include "ftp/remotepath.h"

#include <QDir>
#include <QFileInfo>

namespace WorkingCopy {

QString SafeSegment(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("%00");
    if (name == u'.')
        return QStringLiteral("%2E");
    if (name == QLatin1String(".."))
        return QStringLiteral("%2E%2E");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'%' || u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F)
            out += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else if (RemotePath::isEscape(c)) // a byte that is not UTF-8: its own %XX, never merged
            out += u'%' + QString::number(0x80 + (u - RemotePath::EscapeFirst), 16).toUpper();
        else
            out += c;
    }
    return out;
}

QString AccountName(const Endpoint &account)
{
    // The user part of Url() holds no "@", so the name stays one-to-one.
    return account.Url().replace(QStringLiteral("://"), QStringLiteral("-"));
}

QString PathFor(const QString &tempFolder, const QString &backupFolder, const QString &account,
                const QString &remoteFolder, const QString &name)
{
    QString path = QDir::cleanPath(backupFolder.isEmpty() ? tempFolder : backupFolder);
    if (backupFolder.isEmpty())
        path += u'/' + SafeSegment(account);
    for (const QString &segment : remoteFolder.split(u'/', Qt::SkipEmptyParts))
        path += u'/' + SafeSegment(segment);
    return path + u'/' + SafeSegment(name);
}

bool IsInside(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return full.startsWith(base) && full.size() > base.size();
}

} // namespace WorkingCopy
