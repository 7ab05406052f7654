#include "ftp/localname.h"

#include "ftp/remotepath.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Device names that Windows opens as devices in any folder, with or without an extension.
bool isReservedName(const QString &name)
{
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

QString LocalName::fromRemote(const QString &name)
{
    return RemotePath::displayText(name);
}

QString LocalName::problem(const QString &name)
{
    const auto refused = [&name](const char *why) {
        return QCoreApplication::translate("LocalName", "Refused the remote name \"%1\": %2")
            .arg(name, QCoreApplication::translate("LocalName", why));
    };
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return refused("it names no file of its own.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return refused("it contains a path separator.");
    if (hasControlCharacter(name))
        return refused("it contains control characters.");
    if (isReservedName(name) || name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        return refused("it is a reserved device name or ends in a blank or a dot.");
    return QString();
}
