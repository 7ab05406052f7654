#pragma once
// Where the working copy of a server document lives. Each server file gets its own: the
// remote tree is mirrored by server account and remote path below the private temporary folder, or,
// with the site's local backup on, below the site's local folder. Every segment that comes
// from the server is made safe first, so no remote name places a file outside that folder.

#include <QString>

struct Endpoint;

namespace WorkingCopy {

// One path segment as a safe local name: "%" and the characters a local name cannot hold
// or that would change the path ("/", "\", control characters, DEL), and bytes the server
// sent that are not UTF-8, are written as "%XX";
// "." and ".." become "%2E" and "%2E%2E"; an empty name becomes "%00". A result longer than
// MaxSegmentBytes is shortened to its start, "~", a hash of the whole and the name's
// extension, so the temporary names written beside it (a few bytes more) stay within the
// file system's 255 bytes. The mapping is one-to-one (the hash aside), so two different
// remote names never share a local one.
constexpr int MaxSegmentBytes = 200;
QString SafeSegment(const QString &name);

// The folder name of a server account below the temporary folder ("ftp-user@host:21"): one
// per account, so two servers or users on one host never share a working copy.
QString AccountName(const Endpoint &account);

// The working-copy path of `remoteFolder` + `name`. With `backupFolder` empty the folder is
// `tempFolder`/<account>/<remote folder's segments>; else `backupFolder`/<remote folder's
// segments>. The result always lies inside the base folder.
QString PathFor(const QString &tempFolder, const QString &backupFolder, const QString &account,
                const QString &remoteFolder, const QString &name);

// True when `path` lies strictly inside `folder` (both made absolute and clean).
bool IsInside(const QString &folder, const QString &path);

} // namespace WorkingCopy
