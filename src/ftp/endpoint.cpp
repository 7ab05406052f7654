#include "ftp/endpoint.h"

#include "ftp/ftpclient.h"

namespace {

// Indexed by the protocol number, so the order must stay 0 ftp, 1 sftp, 2 ftps.
const QString Schemes[] = {QStringLiteral("ftp"), QStringLiteral("sftp"), QStringLiteral("ftps")};

QString escapeUser(const QString &user)
{
    QString out;
    for (const QChar c : user) {
        // These four characters all have codes below 0x80, so two hex digits always suffice; "a@b"
        // becomes "a%40b".
        if (c == u'%' || c == u'@' || c == u'/' || c == u':')
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

QString unescapeUser(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool hex = false;
        // A "%" needs two characters after it to be decoded; a trailing "%4" or a "%zz" stays as
        // written.
        const int code =
            i + 2 < text.size() && text.at(i) == u'%' ? text.mid(i + 1, 2).toInt(&hex, 16) : 0;
        if (hex) {
            out += QChar(code);
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace

Endpoint Endpoint::OfClient(const FtpClient &client)
{
    Endpoint e;
    e.protocol = client.Protocol() >= 0 && client.Protocol() <= 2 ? quint8(client.Protocol()) : 0;
    e.host = client.HostName().trimmed();
    e.port = client.ServerPort() > 0 ? client.ServerPort() : DefaultPort(e.protocol);
    e.user = client.UserName();
    return e;
}

QString Endpoint::SitePortText(quint8 protocol, const QString &portText, quint16 optionsFtpPort)
{
    constexpr quint16 StandardFtpPort = 21;
    // SFTP never takes the Options port. For FTP with empty port text and an Options port of 2121
    // this returns "2121"; with 21 or 0 the text stays empty and the default port applies.
    if (portText.isEmpty() && protocol != 1 && optionsFtpPort != StandardFtpPort &&
        optionsFtpPort != 0)
        return QString::number(optionsFtpPort);
    return portText;
}

Endpoint Endpoint::OfSite(quint8 protocol, const QString &host, const QString &portText,
                          const QString &user, quint16 optionsFtpPort)
{
    Endpoint e;
    e.protocol = protocol <= 2 ? protocol : 0;
    e.host = host.trimmed();
    bool number = false;
    const int port = SitePortText(e.protocol, portText, optionsFtpPort).toInt(&number);
    e.port = number && port > 0 ? port : DefaultPort(e.protocol);
    // A login without a user name is made as "anonymous".
    e.user = user.isEmpty() ? QStringLiteral("anonymous") : user;
    return e;
}

QString Endpoint::Url() const
{
    // The brackets keep an IPv6 host's colons apart from the port's colon.
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return Schemes[protocol <= 2 ? protocol : 0] + QStringLiteral("://") + escapeUser(user) + u'@' +
           shownHost + u':' + QString::number(port);
}

std::optional<Endpoint> Endpoint::FromUrl(const QString &text, QString *rest)
{
    const qsizetype colon = text.indexOf(QStringLiteral("://"));
    if (colon <= 0)
        return std::nullopt;
    Endpoint e;
    const QString scheme = text.left(colon);
    bool known = false;
    for (quint8 p = 0; p <= 2; ++p) {
        if (scheme == Schemes[p]) {
            e.protocol = p;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    const qsizetype start = colon + 3;
    const qsizetype at = text.indexOf(u'@', start);
    const qsizetype slash = text.indexOf(u'/', start);
    if (at < 0 || (slash >= 0 && slash < at))
        return std::nullopt;
    e.user = unescapeUser(text.mid(start, at - start));
    const qsizetype end = slash < 0 ? text.size() : slash;
    const QString hostPort = text.mid(at + 1, end - at - 1);
    // The last colon is the port's, so "[::1]:21" splits into "[::1]" and "21" before the brackets
    // are removed.
    const qsizetype portColon = hostPort.lastIndexOf(u':');
    if (portColon < 0)
        return std::nullopt;
    bool number = false;
    e.port = hostPort.mid(portColon + 1).toInt(&number);
    e.host = hostPort.left(portColon);
    if (e.host.startsWith(u'[') && e.host.endsWith(u']'))
        e.host = e.host.mid(1, e.host.size() - 2);
    if (!number || e.port <= 0 || e.host.isEmpty())
        return std::nullopt;
    if (rest)
        *rest = text.mid(end);
    return e;
}
