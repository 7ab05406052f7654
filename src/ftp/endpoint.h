#pragma once
// Endpoint: the server account a remote path belongs to — protocol, host, port and user. Two
// documents, working copies or recently used files are the same server's only when their
// endpoints are equal; the Host box's text alone says nothing (two sites may share a host).

#include <QString>
#include <QtGlobal>

#include <optional>

class FtpClient;

struct Endpoint
{
    quint8 protocol = 0; // 0 standard FTP, 1 SFTP, 2 FTPS
    QString host;        // as the connection used it, without blanks around it
    int port = 0;        // never 0 once resolved: the protocol's default filled in
    QString user;

    bool isValid() const { return !host.isEmpty(); }

    // Host names compare without regard to case, as the name service does; all else exactly.
    friend bool operator==(const Endpoint &a, const Endpoint &b)
    {
        return a.protocol == b.protocol && a.port == b.port && a.user == b.user &&
               a.host.compare(b.host, Qt::CaseInsensitive) == 0;
    }
    friend bool operator!=(const Endpoint &a, const Endpoint &b) { return !(a == b); }

    static int DefaultPort(quint8 protocol) { return protocol == 1 ? 22 : 21; }
    // The account of the client's present settings (those of its last Connect).
    static Endpoint OfClient(const FtpClient &client);
    // A site's account: `portText` as the Site Manager holds it; without a port of its own an
    // FTP or FTPS site uses the Options "Port:" when set (`optionsFtpPort`, 0 or 21: unset).
    static Endpoint OfSite(quint8 protocol, const QString &host, const QString &portText,
                           const QString &user, quint16 optionsFtpPort);
    // The port text a connection to a site uses, by the rule above; empty: the default.
    static QString SitePortText(quint8 protocol, const QString &portText, quint16 optionsFtpPort);

    // "ftp://user@host:21": shown to the user and stored before a remote path in the recently
    // used list. "%", "@", "/" and ":" of the user name are written as %XX; an IPv6 host is
    // put in brackets.
    QString Url() const;
    // Reads an Url() at the start of `text`; `rest` gets what follows it (the remote path).
    static std::optional<Endpoint> FromUrl(const QString &text, QString *rest = nullptr);
};
