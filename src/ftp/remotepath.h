#pragma once
// Remote path helpers for the FTP worker: absolute, normalised paths as raw bytes and their URL
// form for libcurl; and the one conversion between the bytes a server uses and the QString
// paths the rest of the program handles.

#include <QByteArray>
#include <QString>

namespace RemotePath {

// Servers name entries in bytes, not always UTF-8 (a Latin-1 server lists "r\xe9p"). The
// program's QString paths carry those bytes losslessly: valid UTF-8 is decoded, and every
// other byte 0x80-0xFF becomes the private-use character U+F780 + (byte - 0x80). The UTF-8
// form of those 128 characters is itself escaped byte by byte, so fromBytes and toBytes are
// exact inverses for any byte string. Only the FTP worker turns paths back into bytes.
constexpr char16_t EscapeFirst = 0xF780;
constexpr char16_t EscapeLast = 0xF7FF;
inline bool isEscape(QChar c)
{
    return c.unicode() >= EscapeFirst && c.unicode() <= EscapeLast;
}
QString fromBytes(const QByteArray &bytes);
QByteArray toBytes(const QString &text);

// `text` (a path or name in the form above) as a person reads it: each byte that is not UTF-8
// as its Latin-1 character, so "r\xe9p" shows as "rép". Not for addressing: the result may
// name another entry.
QString displayText(const QString &text);

// `path` made absolute against `base` (itself absolute), with "//", "." and ".." resolved;
// no trailing "/" except for the root.
QByteArray normalize(const QByteArray &path, const QByteArray &base);

// `dir` + "/" + `name`, without doubling the slash at the root.
QByteArray join(const QByteArray &dir, const QByteArray &name);

// The parent directory of a normalised path ("/" for top-level entries and the root).
QByteArray parent(const QByteArray &path);

// The URL path of an absolute remote path: every byte but unreserved ones and "/" is
// percent-encoded. FTP marks the path as absolute with a leading "%2F"; a directory gets a
// trailing "/" (but the FTP root is "/%2F", so that libcurl sees the folder a root file names).
QByteArray urlPath(const QByteArray &absolutePath, bool ftp, bool directory);

// A name or path may be sent in a command only without line breaks and NULs.
bool isSafeForCommand(const QByteArray &path);

// A listed entry name we may create locally or recurse into: not ".", "..", and no "/".
bool isPlainEntryName(const QByteArray &name);

// ".name.qx1a2b3c4d.tmp" beside `target`: hidden, unique, and within the name limit.
// `ending` replaces ".tmp" (".old": a replaced file set aside).
QByteArray temporaryBeside(const QByteArray &target, const QByteArray &ending = ".tmp");

} // namespace RemotePath
