#pragma once
// ServerAddress: a server as people type it into the Host box or hand it to the program —
// "host", "host:port", "user@host:port", "[::1]:2222", a bare IPv6 address, or a URL
// "sftp://user@host:port/path" (also ftp:// and ftps://, the latter explicit TLS). What the
// text leaves out stays unset, so the site's own values fill it.

#include <QString>
#include <QtGlobal>

#include <optional>

struct ServerAddress
{
    std::optional<quint8> protocol; // 0 FTP, 1 SFTP, 2 FTPS; set only by a URL's scheme
    QString user;                   // empty: none given
    QString host;                   // without brackets
    int port = 0;                   // 0: none given
    QString path;                   // a URL's path, decoded; empty: none given

    // Reads `text`; std::nullopt with `error` saying what is wrong with it.
    static std::optional<ServerAddress> parse(const QString &text, QString *error);
    // Whether `text` names more than a host: a port, a user or a URL.
    static bool carriesMore(const QString &text);
};
