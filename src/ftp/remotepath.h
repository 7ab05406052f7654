#pragma once
// Remote path helpers for the FTP worker: absolute, normalised paths as raw bytes, their URL
// form for libcurl and their quoted form for SFTP quote commands.

#include <QByteArray>

namespace RemotePath {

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

// SFTP quote-command argument: double quotes around it, with '"' and '\' escaped.
QByteArray sftpQuoted(const QByteArray &path);

// A name or path may be sent in a command only without line breaks and NULs.
bool isSafeForCommand(const QByteArray &path);

// A listed entry name we may create locally or recurse into: not ".", "..", and no "/".
bool isPlainEntryName(const QByteArray &name);

// ".name.qx1a2b3c4d.tmp" beside `target`: hidden, unique, and within the name limit.
QByteArray temporaryBeside(const QByteArray &target);

} // namespace RemotePath
