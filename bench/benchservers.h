#pragma once
// The real test servers (pyftpdlib FTP and FTPS, OpenSSH sshd) for one part of the benchmark,
// on loopback or inside the network namespace of the delayed link, described as Endpoints.

#include "benchpeers.h"

#include "testservers.h"

#include <QTemporaryDir>

#include <memory>

class BenchServers
{
public:
    // `address` and `prefix` as in FtpTestServer::Options (loopback: 127.0.0.1, no prefix).
    BenchServers(const QString &address, const QStringList &prefix);
    ~BenchServers();

    std::optional<Endpoint> start(Endpoint::Protocol protocol, QString *error);
    // Gives files placed in the SFTP home to the login account.
    void handOver(Endpoint::Protocol protocol);

private:
    QString m_address;
    QStringList m_prefix;
    QTemporaryDir m_state;
    std::unique_ptr<FtpTestServer> m_ftp;
    std::unique_ptr<FtpTestServer> m_ftps;
    std::unique_ptr<SftpTestServer> m_sftp;
};

// The delayed link of ../shared/tools/wan-delay: up while this object lives. SIGINT, SIGTERM
// and SIGHUP take it down too before the program ends.
class WanLink
{
public:
    explicit WanLink(const QString &script);
    ~WanLink();
    bool up(QString *error);
    void down();

    static QString serverAddress() { return QStringLiteral("10.213.1.2"); }
    static QStringList commandPrefix();

private:
    QString m_script;
    bool m_up = false;
};
