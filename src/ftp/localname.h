#pragma once
// The rule for turning a name a server listed into a local file name. A remote name is
// outside input: it may carry path separators, "..", control characters or (where the local
// file system has them, on Windows) a device name that would make a local path point somewhere
// the user did not choose. Such names are refused, never rewritten, so what lands on disk is
// always what the server called it. Two remote names that become one local name (a Latin-1
// and a UTF-8 "rép") are a refusal too: the second would overwrite the first.

#include <QByteArray>
#include <QString>

namespace LocalName {

// The local name for a remote `name` (in the lossless form of RemotePath::fromBytes): where the
// local file system keeps a name's bytes (LocalPath::keepsBytes) the same bytes, else the name
// as the user reads it, so bytes that are not UTF-8 become their Latin-1 characters.
QString fromRemote(const QString &name);

// Empty when `name` can be created inside a local folder as it is; otherwise the reason,
// as a sentence naming it.
QString problem(const QString &name);

inline bool isSafe(const QString &name)
{
    return problem(name).isEmpty();
}

// The refusal of `remoteName` whose local name `localName` another entry already takes.
QString collision(const QString &remoteName, const QString &localName);

} // namespace LocalName
