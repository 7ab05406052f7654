#pragma once
// Folders and process settings that keep one user's secrets away from other local users.

#include <QString>

namespace PrivateFolder {

// True when `path` is a real folder (not a link) owned by this user that nobody else may
// enter, read or write (no group or other bits).
bool isPrivate(const QString &path);

// Makes `path` (and its parents) when missing, then checks it is private. A folder of ours
// with looser bits is tightened to 0700; a folder of someone else, or a link, is refused.
bool ensurePrivate(const QString &path, QString *error = nullptr);

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is private, otherwise
// "quarnetix-runtime" made 0700 in the user's cache folder ($XDG_CACHE_HOME or ~/.cache). Never a
// shared folder such as /tmp. Empty when none could be made.
QString runtime();

// No core file and no ptrace attach by other processes of the user: the process holds
// passwords in memory.
void disableCoreDumps();

} // namespace PrivateFolder
