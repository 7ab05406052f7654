#pragma once
// TFTPFile: one remote directory entry as the program keeps it, shared by the listing store,
// the remote list's rows and the work lists; plus the extension rules that pick its icon.
//
// Records are handed around as FTPFilePtr (shared ownership): a record stays valid as long as
// any row or work list holds it, even after a newer listing replaced the store.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The kind words, compared literally everywhere.
namespace RemoteKind {
inline const QString Folder = QStringLiteral("folder");
inline const QString File = QStringLiteral("file");
inline const QString Link = QStringLiteral("link");
} // namespace RemoteKind

// Positions in the main window's shared image list that remote rows use.
namespace RemoteIcon {
enum : int {
    Folder = 0,
    TextFile = 1,
    ParentEntry = 5,
    Link = 6,
    BinaryFile = 10,
    ImageFile = 35,
    LockedFile = 37,
};
} // namespace RemoteIcon

struct TFTPFile
{
    // As the server gives it, no path (a full path for lock-release entries), in the lossless
    // form of RemotePath::fromBytes; VisibleName shows it.
    QString ItemName;
    QString Attributes; // "drwxr-xr-x" as listed; may be empty; "l..." marks a link
    QString Kind;       // RemoteKind::Folder, File or Link
    QString ItemGroup;
    QString ItemOwner;
    QString LinkTarget; // links only
    int ImageIndex = RemoteIcon::TextFile;
    QString Directory; // the listed directory as the remote directory box showed it

    // What the display texts are made from. The byte count is 64-bit, so sizes above 2 GiB
    // stay right; -1 when the server gave none. Modified is invalid when it gave no date.
    qint64 Size = 0;
    QDateTime Modified;
    QByteArray RawName; // the name's bytes on the wire, to address the entry again

    // `FormatFileSize` of the byte count without unit; empty for a negative count.
    QString SizeText() const;
    // System short date, a blank, system long time (without zone); the date alone at exactly
    // midnight; empty without a date.
    QString DateText() const;
    // The byte count as decimal text.
    QString ByteSize() const { return QString::number(Size); }
    // AddSlash(Directory) + ItemName.
    QString FullPath() const;
};

using FTPFilePtr = std::shared_ptr<TFTPFile>;

// The part of `name` from its last "." on, dot included; empty without a dot.
QString ExtractFileExt(const QString &name);

// True when `extension` equals an entry of `binaryExtensions`, both lower-cased. An empty
// extension or list never matches.
bool IsBinaryExtension(QStringView extension, const QStringList &binaryExtensions);
// ".jpg", ".png", ".bmp", ".ico", ".gif", compared lower-cased.
bool IsImageExtension(QStringView extension);
// The icon of a file row: image 35, else binary 10, else text 1.
int FileIcon(QStringView name, const QStringList &binaryExtensions);

// `name` for display: bytes that are not UTF-8 as their Latin-1 characters
// (RemotePath::displayText), control characters (and the line separators and bidirectional
// overrides that would rearrange the row) as visible escapes such as "\x0A" or "\u202E".
// Other text comes back unchanged.
QString VisibleName(const QString &name);
