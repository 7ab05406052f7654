#pragma once
// The rule for turning a name a server listed into a local file name. A remote name is
// outside input: it may carry path separators, "..", control characters or a device name
// that would make a local path point somewhere the user did not choose. Such names are
// refused, never rewritten, so what lands on disk is always what the server called it.

#include <QString>

namespace LocalName {

// The local name for a remote `name` (in the lossless form of RemotePath::fromBytes): the
// name as the user reads it, so bytes that are not UTF-8 become their Latin-1 characters.
QString fromRemote(const QString &name);

// Empty when `name` can be created inside a local folder as it is; otherwise the reason,
// as a sentence naming it.
QString problem(const QString &name);

inline bool isSafe(const QString &name)
{
    return problem(name).isEmpty();
}

} // namespace LocalName
