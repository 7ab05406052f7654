#pragma once
// Local paths by their bytes. A Linux file name is any bytes, not always UTF-8 (a Latin-1
// "caf\xe9.txt" from an old archive), and Qt's file classes take a path as UTF-8, so such a
// name can be neither listed nor opened through them. Local paths that may hold such names
// carry them as remote paths do (RemotePath::fromBytes: each byte that is not UTF-8 as its
// escape character), and the transfers reach the disk through these calls, which turn the
// text back into the exact bytes. A path without escapes is the same path Qt would use.

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;
class QUrl;

namespace LocalPath {

// True where the local file system takes a name's bytes as they are (Linux): there remote
// names that are not UTF-8 land on disk under those same bytes.
bool keepsBytes();

QByteArray toBytes(const QString &path);
QString fromBytes(const QByteArray &bytes);

// The path of a file:// URL by the bytes its percent-encoding names; empty for another URL.
QString fromUrl(const QUrl &url);
QUrl toUrl(const QString &path);

// `path` as a person reads it: bytes that are not UTF-8 as "\xE9" escapes, so two names
// that differ only there stay apart.
QString displayText(const QString &path);

bool exists(const QString &path); // the entry itself, a link not followed
bool isSymLink(const QString &path);
bool isFolder(const QString &path); // a folder, or a link to one
qint64 size(const QString &path);   // a file's size, 0 for a folder, -1 when missing

// Opens `path` for reading into `file` (its fileName() stays empty); false with errno set.
bool openRead(QFile &file, const QString &path);

// Makes the folder `path` and its missing parents (0777 less the umask).
bool makePath(const QString &path);

struct Entry
{
    QString name;        // in the form above
    bool folder = false; // a folder, or a link to one
};
// The entries of `folder` but "." and "..", folders first, each group by name bytes.
QList<Entry> entries(const QString &folder);

// The names in `folder` whose bytes are not UTF-8: Qt's file classes cannot list them.
QList<QByteArray> undecodableNames(const QString &folder);

} // namespace LocalPath
