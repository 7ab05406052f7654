#pragma once
// The contenders of the FtpClient benchmark: our own client and the command-line peers (curl,
// OpenSSH scp and sftp, lftp), each doing one transfer or listing against the same server.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One running server as every contender reaches it.
struct Endpoint
{
    enum Protocol { Ftp, Ftps, Sftp };

    Protocol protocol = Ftp;
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    QString home;       // the served folder on the local disk
    QString remoteRoot; // home as a remote path: "/" for FTP, the folder itself for SFTP
    QString caFile;     // FTPS: the server's certificate
    QString keyFile;    // SFTP: the login key
    QString knownHostsFile;
    QString hostKeySha256; // base64, as OpenSSH prints it

    QString protocolName() const;
    QString remotePath(const QString &relative) const;
};

enum class Operation { Download, Upload, List };

struct Job
{
    Operation operation = Operation::Download;
    QString local;    // file written by a download or read by an upload
    QString relative; // remote file or folder below the server's home
};

struct Command
{
    QString program;
    QStringList arguments;
    QByteArray input; // written to the tool's standard input
};

class FtpClient;

enum class Peer { Curl, Scp, Sftp, Lftp };

QString peerName(Peer peer);
Command peerCommand(Peer peer, const Endpoint &endpoint, const Job &job);
// lftp logged in to `endpoint` (the same settings as its transfers), then `commands`.
Command lftpScript(const Endpoint &endpoint, const QStringList &commands);

// Points `client` at `endpoint` (host, login, peer trust) with WaitForCompletion on.
void configureClient(FtpClient &client, const Endpoint &endpoint);
// Seconds the whole run took (connect, log in, the job, log out), or nothing with `error` set.
std::optional<double> runPeer(const Command &command, QString *error);
// Our FtpClient from a fresh client: Connect, `work` (operations waited for one by one; it
// may stop at client.LastErrorCode()), Disconnect. Seconds of the whole run, or nothing with
// `error` set from the first failure.
std::optional<double> runOurs(const Endpoint &endpoint,
                              const std::function<void(FtpClient &)> &work, QString *error);
// The same with one job. `entries` receives the number of DirItems a listing produced.
std::optional<double> runOurs(const Endpoint &endpoint, const Job &job, QString *error,
                              qsizetype *entries = nullptr);

// Test data on the local disk: `bytes` of seeded random bytes; a folder of `entries` small
// files named "entry NNNNNN.txt" of varied sizes; and "" when `path` holds `bytes`, else why not.
bool writeRandomFile(const QString &path, qint64 bytes, quint32 seed = 20261213);
bool makeListingFolder(const QString &folder, int entries);
QString sizeCheck(const QString &path, qint64 bytes);
