/*
 * Parses a server as a user types it into a ServerAddress, working from left to right. The steps
 * are: an optional scheme together with its path, a user up to the last "@", and then a bracketed
 * host, a bare IPv6 address, or a host with an optional port. Each step either fills a field or
 * stops through fail with a translated message in error. Fields the text does not mention keep
 * their defaults. carriesMore only looks for ":", "@" or "/" and validates nothing.
 */
#include "ftp/serveraddress.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ServerAddress", text);
}

// A port of 1 to 65535 from `text`; 0 when it is none.
int portNumber(const QString &text)
{
    bool number = false;
    const int port = text.toInt(&number);
    // A leading "+" is refused, so "+21" is no port. "0", "65536" and "21x" also give 0.
    return number && port > 0 && port <= 65535 && !text.startsWith(u'+') ? port : 0;
}

bool validHost(const QString &host)
{
    // Whitespace, control characters, "/", "@", "\" and square brackets cannot appear in a host.
    // This catches what is left over from a malformed address. An empty host also fails.
    for (const QChar c : host)
        if (c.isSpace() || c.unicode() < 0x20 || c == u'/' || c == u'@' || c == u'\\' ||
            c == u'[' || c == u']')
            return false;
    return !host.isEmpty();
}

} // namespace

bool ServerAddress::carriesMore(const QString &text)
{
    const QString t = text.trimmed();
    return t.contains(u':') || t.contains(u'@') || t.contains(u'/');
}

std::optional<ServerAddress> ServerAddress::parse(const QString &input, QString *error)
{
    const QString text = input.trimmed();
    ServerAddress address;
    auto fail = [&](const QString &why) -> std::optional<ServerAddress> {
        *error = why;
        return std::nullopt;
    };
    if (text.isEmpty())
        return fail(tr("No host name is given."));

    QString rest = text;
    // Only text containing "://" is read as a URL. Without it no protocol or path is ever set.
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QString scheme = text.left(schemeEnd).toLower();
        if (scheme == QLatin1String("ftp"))
            address.protocol = 0;
        else if (scheme == QLatin1String("sftp"))
            address.protocol = 1;
        else if (scheme == QLatin1String("ftps"))
            address.protocol = 2;
        else
            return fail(tr("The address %1 names the protocol \"%2\"; Quarnetix connects with "
                           "sftp://, ftp:// and ftps:// addresses.")
                            .arg(text, text.left(schemeEnd)));
        rest = text.mid(schemeEnd + 3);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash >= 0) {
            address.path = QUrl::fromPercentEncoding(rest.mid(slash).toUtf8());
            rest.truncate(slash);
        }
    }
    // The user ends at the last "@": a user name may hold one (mail addresses do).
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        address.user =
            schemeEnd >= 0 ? QUrl::fromPercentEncoding(rest.left(at).toUtf8()) : rest.left(at);
        // "user:password@" is not taken: a password does not belong in an address.
        if (schemeEnd >= 0 && address.user.contains(u':'))
            return fail(
                tr("The address %1 holds a password; enter the password when asked "
                   "for it, or store it in the Site Manager.")
                    .arg(text.left(schemeEnd + 3) + QStringLiteral("…@") + rest.mid(at + 1)));
        // An "@" with nothing before it, as in "@host", is an error rather than an empty user.
        if (address.user.isEmpty())
            return fail(tr("The address %1 names no user before \"@\".").arg(text));
        rest = rest.mid(at + 1);
    }
    QString portText;
    // A bracketed host ends at the first "]", and only ":port" may follow it. So "[::1]:2222"
    // gives host "::1" and port 2222, while "[::1]x" fails.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return fail(tr("The address %1 opens \"[\" without closing it.").arg(text));
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return fail(tr("The address %1 has \"%2\" after the host.").arg(text, after));
            portText = after.mid(1);
            if (portText.isEmpty())
                return fail(tr("The address %1 names no port after \":\".").arg(text));
        }
    } else if (rest.count(u':') > 1) {
        address.host = rest; // a bare IPv6 address: its last group is no port
    } else {
        // With at most one colon, the host ends at that colon. "host:21" gives host "host" with
        // port text "21", and "host:" fails because its port text is empty.
        const qsizetype colon = rest.indexOf(u':');
        address.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return fail(tr("The address %1 names no port after \":\".").arg(text));
        }
    }
    if (!portText.isEmpty()) {
        address.port = portNumber(portText);
        // portNumber returns 0 for any text it rejects, so 0 serves as the failure signal here.
        if (!address.port)
            return fail(
                tr("The port \"%1\" in %2 is not a number from 1 to 65535.").arg(portText, text));
    }
    // These checks apply to the host from every branch, so "user@" and "[]" both fail for naming
    // no host.
    if (address.host.isEmpty())
        return fail(tr("The address %1 names no host.").arg(text));
    if (!validHost(address.host))
        return fail(
            tr("The host name \"%1\" in %2 cannot be a server's name.").arg(address.host, text));
    return address;
}
