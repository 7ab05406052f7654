#pragma once
// Helpers for the FtpClient tests: a real server of each kind behind one face, a recorder of
// the client's events in arrival order, and small file helpers.

#include "ftp/ftpclient.h"
#include "testservers.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace FtpTestKit {

enum class Kind { Ftp, Ftps, SftpKey, SftpPassword };

// One running server and the client settings that reach it.
class Server
{
public:
    explicit Server(Kind kind, FtpTestServer::Options options = {});
    // A server that refuses the renames `faults` names; an SFTP one also lacks
    // posix-rename@openssh.com, so it never renames over a file.
    Server(Kind kind, const RenameFaults &faults);

    // Starts the server; false with `error` filled (or skip = true when the platform lacks it).
    bool start(QString *error, bool *skip);
    // Points the client at the server. `trustPeer`: known-hosts line or CA file in place, so
    // no trust question comes up.
    void configure(FtpClient &client, bool trustPeer = true) const;
    QString home() const;
    void giveHomeToAccount() const;
    void kill();
    Kind kind() const { return m_kind; }
    bool isSftp() const { return m_kind == Kind::SftpKey || m_kind == Kind::SftpPassword; }
    FtpTestServer *ftp() const { return m_ftp.get(); }
    SftpTestServer *sftp() const { return m_sftp.get(); }
    QString knownHostsFile() const { return m_state.filePath(QStringLiteral("known_hosts")); }
    QString trustFile() const { return m_state.filePath(QStringLiteral("trusted")); }

private:
    Kind m_kind;
    FtpTestServer::Options m_options;
    std::unique_ptr<FtpTestServer> m_ftp;
    std::unique_ptr<SftpTestServer> m_sftp;
    QTemporaryDir m_state;
};

// Records every event of a client as a short line ("done 0", "disconnected", "item 0 /x").
class EventLog : public QObject
{
public:
    explicit EventLog(FtpClient &client);

    // Waits (bounded) until `count` OnConnected/OnDone events in all have arrived.
    bool waitForFinals(int count, int timeoutMs = 60000);
    int finals() const { return m_finals; }
    int count(const QString &prefix) const;
    QStringList events;
    QString lastErrorText;
    int lastErrorCode = 0;
    int progressEvents = 0;
    qint64 lastPosition = -1;
    qint64 lastTotal = -1;
    int stateAtLastFinal = -1; // ConnectionState while the last OnDone/OnConnected was handled

private:
    int m_finals = 0;
};

// Runs one operation and waits for its OnDone/OnConnected; returns its error code.
template<typename Operation> int run(EventLog &log, Operation operation)
{
    const int before = log.finals();
    operation();
    if (!log.waitForFinals(before + 1))
        return -1;
    return log.lastErrorCode;
}

QByteArray testBytes(int size, int seed);
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Every file below `root` as relative path -> contents; folders as relative path + "/".
QMap<QString, QByteArray> tree(const QString &root);

} // namespace FtpTestKit

// Starts a FtpTestKit::Server inside a test function: fails the test when the server cannot
// start, skips it when the platform lacks what the server needs. A macro because QFAIL and
// QSKIP return from the calling test function.
#define START_SERVER(server)                                                                       \
    do {                                                                                           \
        QString error;                                                                             \
        bool skip = false;                                                                         \
        if (!(server).start(&error, &skip)) {                                                      \
            if (skip)                                                                              \
                QSKIP(qPrintable(error));                                                          \
            QFAIL(qPrintable(error));                                                              \
        }                                                                                          \
    } while (false)
