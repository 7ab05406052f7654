/*
 * Decides whether a listed remote name may become a local file name. fromRemote picks the
 * byte-preserving or the displayed form. problem runs its checks in order and returns the first
 * refusal as a translated sentence, or an empty string when none applies. collision words the
 * refusal for two remote names that reach one local name.
 */
#include "ftp/localname.h"

#include "ftp/localpath.h"
#include "ftp/remotepath.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Device names that Windows opens as devices in any folder, with or without an extension,
// and the trailing blank or dot it drops; other systems keep such names as they are.
bool isReservedName(const QString &name)
{
#ifdef Q_OS_WIN
    // Static, so the pattern is compiled once; the optional group makes "com1.txt" match, while
    // the anchors let "CONSOLE" pass.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch() || name.endsWith(QLatin1Char(' ')) ||
           name.endsWith(QLatin1Char('.'));
#else
    Q_UNUSED(name);
    return false;
#endif
}

bool hasControlCharacter(const QString &name)
{
    // Only C0 controls and DEL count; characters above 0x7f pass.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

QString LocalName::fromRemote(const QString &name)
{
    return LocalPath::keepsBytes() ? name : RemotePath::displayText(name);
}

QString LocalName::problem(const QString &name)
{
    const auto refused = [&name](const char *why) {
        return QCoreApplication::translate("LocalName", "Refused the remote name \"%1\": %2")
            .arg(LocalPath::displayText(name), QCoreApplication::translate("LocalName", why));
    };
    // Names such as "..." or ".hidden" pass here; only the exact names for the folder itself or
    // its parent are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return refused("it names no file of its own.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return refused("it contains a path separator.");
    if (hasControlCharacter(name))
        return refused("it contains control characters.");
    if (isReservedName(name))
        return refused("it is a reserved device name or ends in a blank or a dot.");
    return QString();
}

QString LocalName::collision(const QString &remoteName, const QString &localName)
{
    return QCoreApplication::translate("LocalName",
                                       "Refused the remote name \"%1\": another name in this "
                                       "folder also becomes the local file \"%2\".")
        .arg(RemotePath::displayText(remoteName), LocalPath::displayText(localName));
}
