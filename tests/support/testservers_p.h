#pragma once
// Plumbing for the test servers: bounded process runs, process trees, throwaway accounts.
// Linux only, like the servers themselves (sshd, /proc, useradd).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace TestServers {

// Every wait is bounded, so a broken server fails a test instead of hanging it.
constexpr int kStartTimeoutMs = 20000;
constexpr int kToolTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 5000;

enum class Stop { Terminate, Kill };

void setError(QString *error, const QString &text);
QString randomToken(int length); // letters and digits from the system's random source
QString logTail(const QString &logFile, qsizetype maxBytes = 4000);
quint16 freePort(); // a port free on 127.0.0.1 right now; 0 when none could be bound

// Runs a short tool to completion. False, with the tool's output in `error`, unless it exits 0.
bool runTool(const QString &program, const QStringList &arguments, QString *error,
             const QByteArray &input = {}, int *exitCode = nullptr);
// Runs several tools side by side; each command is the program followed by its arguments.
bool runTools(const QList<QStringList> &commands, QString *error);

// Starts a server process that receives SIGTERM if the test process dies, so no server
// outlives a crashed test.
bool startProcess(QProcess &process, const QString &program, const QStringList &arguments,
                  QString *error);
void stopProcess(QProcess &process, Stop how);
// Also ends every descendant: sshd serves each connection in processes of their own.
void stopProcessTree(QProcess &process, Stop how);

// Files below a server's home, parent folders included.
bool writeFileBelow(const QString &root, const QString &relativePath, const QByteArray &bytes);
bool makeFolderBelow(const QString &root, const QString &relativePath);
// Gives `root` and everything below it (links themselves, not their targets) to uid:gid.
bool chownTree(const QString &root, uint uid, uint gid);

// Template for a server's temporary folder, carrying our pid ("ftp", "sftp-home" ...).
QString folderTemplate(const QString &kind);
// Removes folders of earlier test processes that were killed before they could clean up.
void removeStaleFolders();

bool runningAsRoot();
QString currentUserName();

// Throwaway login accounts (root only) named after the owning process, so parallel tests
// never remove each other's account and accounts of dead processes are cleaned up.
struct Account
{
    QString name;
    uint uid = 0;
    uint gid = 0;
};
std::optional<Account> createAccount(const QString &home, const QString &password, QString *error,
                                     const char *shell = nullptr);
void removeAccount(const QString &name);

} // namespace TestServers
