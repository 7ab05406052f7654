/*
 * Shared plumbing for the test servers: bounded runs of short tools (alone, side by side, or
 * retried while account files are locked), start and stop of server processes together with the
 * per-connection children found through /proc, files and folders below a server's home, and
 * throwaway root-only login accounts. Temporary folders and account names both carry the owning
 * pid, which is how removeStaleFolders() and removeStaleAccounts() tell leftovers of dead
 * processes from live ones. createAccount() runs the stale-account sweep once per process before
 * its first useradd, and removeAccount() undoes an account, forcing userdel when a plain one fails
 * for a reason other than the account being gone.
 */
#include "testservers_p.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ftw.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace TestServers {

namespace {

// Account names are this prefix, the owning pid, a dash and a per-process counter, e.g.
// "qxsftp-4242-0"; removeStaleAccounts() reads the pid back as the text between the first and
// second dash.
const QString kAccountPrefix = QStringLiteral("qxsftp-");
const QString kAccountComment = QStringLiteral("Quarnetix test account");

// Parent pid and state of a process from /proc/<pid>/stat; the name field may hold blanks.
bool readStat(pid_t pid, pid_t *parent, char *state)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    // The command name in parentheses may itself hold blanks and ')', so fields are taken after
    // the last ')': "12 (a b) S 1 ..." leaves "S 1 ..." once ") " is skipped, giving state 'S' and
    // parent 1.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    *state = fields[0].at(0);
    *parent = fields[1].toInt();
    return true;
}

// Zombies ('Z') and dead entries ('X') still have a /proc entry but run nothing, so they count as
// gone; a pid whose stat cannot be read counts as gone as well.
bool alive(pid_t pid)
{
    pid_t parent = 0;
    char state = 0;
    return readStat(pid, &parent, &state) && state != 'Z' && state != 'X';
}

// Reads every numeric /proc entry once into a parent-to-children map, then walks it breadth first
// from `root`, so grandchildren are included; `root` itself is not in the result, and processes
// that exit during the scan are simply skipped.
QList<pid_t> descendantsOf(pid_t root)
{
    QMultiHash<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        pid_t parent = 0;
        char state = 0;
        if (ok && readStat(pid, &parent, &state))
            children.insert(parent, pid);
    }
    QList<pid_t> result;
    QList<pid_t> pending{root};
    while (!pending.isEmpty()) {
        const QList<pid_t> next = children.values(pending.takeFirst());
        result += next;
        pending += next;
    }
    return result;
}

// Waits until none of `pids` runs any more; false when some outlived the timeout.
bool waitUntilGone(const QList<pid_t> &pids, int timeoutMs)
{
    // The deadline is checked only after a scan, so even a zero timeout scans once; polling every
    // 20 ms keeps the overshoot small.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const bool anyAlive = std::any_of(pids.begin(), pids.end(), alive);
        if (!anyAlive)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

// useradd, chpasswd and userdel fail with 1 or 10 while another process holds the password
// or group file lock, and userdel with 8 while the account's last processes are ending.
bool runAccountTool(const QString &program, const QStringList &arguments, QString *error,
                    const QByteArray &input = {}, int *exitCode = nullptr)
{
    int code = 0;
    // Up to 20 attempts with a random pause of 100 to 299 ms, so parallel test processes waiting
    // on the same lock drift apart instead of retrying in step; any other exit code ends the loop
    // at once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (runTool(program, arguments, error, input, &code))
            return true;
        // The last failing code is passed out even when the retries run out, which lets
        // removeAccount() recognise userdel's exit code 6.
        if (exitCode)
            *exitCode = code;
        if (code != 1 && code != 8 && code != 10)
            return false;
        QThread::msleep(100 + QRandomGenerator::global()->bounded(200));
    }
    return false;
}

// Accounts of this fixture whose owning process is gone (a crashed or killed test run).
// Called before this process makes its first account, so accounts carrying our own pid
// can only be leftovers of an earlier process that had the same pid.
void removeStaleAccounts()
{
    // Collected first and removed only after endpwent(), so the account database is not changed
    // while getpwent() is still walking it.
    QList<QPair<QString, QString>> stale; // name, home
    setpwent();
    while (const passwd *entry = getpwent()) {
        const QString name = QString::fromLocal8Bit(entry->pw_name);
        if (!name.startsWith(kAccountPrefix))
            continue;
        // For "qxsftp-4242-0" the second dash-separated section gives 4242; a name without a
        // number there gives 0, which the owner > 0 test skips. kill() failing with EPERM means
        // the process exists under another user, so that account is kept.
        const pid_t owner = name.section(QLatin1Char('-'), 1, 1).toInt();
        const bool ownerGone = owner == getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
        if (owner > 0 && ownerGone)
            stale.append({name, QString::fromLocal8Bit(entry->pw_dir)});
    }
    endpwent();
    // Only homes below the fixture's own temporary prefix are deleted, and none containing "/..",
    // so an account whose home points elsewhere keeps its folder.
    const QString tempHomes = QDir::tempPath() + QStringLiteral("/quarnetix-sftp-home-");
    for (const auto &[name, home] : stale) {
        removeAccount(name);
        if (home.startsWith(tempHomes) && !home.contains(QStringLiteral("/..")))
            QDir(home).removeRecursively();
    }
}

} // namespace

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString randomToken(int length)
{
    // The alphabet leaves out l, I, O, 0 and 1, which are easily confused; sizeof minus one keeps
    // the terminating NUL from ever being drawn.
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString token;
    for (int i = 0; i < length; ++i)
        token += QLatin1Char(
            alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof(alphabet) - 1))]);
    return token;
}

// Keeps only the last maxBytes bytes: with the default 4000 and a 10000-byte log, reading starts
// at offset 6000. A missing or unreadable log gives an empty string.
QString logTail(const QString &logFile, qsizetype maxBytes)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > maxBytes)
        file.seek(file.size() - maxBytes);
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Listening on port 0 lets the kernel choose a port; the probe closes when it goes out of scope,
// leaving that port for the server to bind.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool runTool(const QString &program, const QStringList &arguments, QString *error,
             const QByteArray &input, int *exitCode)
{
    QProcess process;
    // Merged channels put stderr into the output that readAll() quotes in the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        setError(error, QStringLiteral("cannot run %1: %2").arg(program, process.errorString()));
        return false;
    }
    // Closing the write channel after the input lets tools that read stdin, such as chpasswd, see
    // end of input; with empty input the channel is just closed.
    process.write(input);
    process.closeWriteChannel();
    // A tool that hangs is killed and reaped within kStopTimeoutMs, so the QProcess is not
    // destroyed with its process still running.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
        setError(error, QStringLiteral("%1 did not finish in time").arg(program));
        return false;
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (!ok)
        setError(error, QStringLiteral("%1 %2 failed (exit code %3): %4")
                            .arg(program, arguments.join(QLatin1Char(' ')))
                            .arg(process.exitCode())
                            .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    return ok;
}

bool runTools(const QList<QStringList> &commands, QString *error)
{
    // All commands are started before any is waited for, so the total time is about that of the
    // slowest command rather than the sum.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &command : commands) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(command.first(), command.mid(1));
        processes.push_back(std::move(process));
    }
    bool ok = true;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess &process = *processes[i];
        const bool finished = process.waitForFinished(kToolTimeoutMs);
        if (!finished)
            process.kill();
        // Only the first failure fills `error`; later ones are still killed and waited for.
        if (ok && (!finished || process.exitStatus() != QProcess::NormalExit ||
                   process.exitCode() != 0)) {
            ok = false;
            setError(error,
                     QStringLiteral("%1 failed: %2 %3")
                         .arg(commands[qsizetype(i)].join(QLatin1Char(' ')), process.errorString(),
                              QString::fromLocal8Bit(process.readAll()).trimmed()));
        }
    }
    // Reaps the processes killed above before their QProcess objects are destroyed.
    for (auto &process : processes)
        process->waitForFinished(kStopTimeoutMs);
    return ok;
}

bool startProcess(QProcess &process, const QString &program, const QStringList &arguments,
                  QString *error)
{
    // The modifier runs in the child between fork and exec, so the parent-death signal is set on
    // the server process itself.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program, arguments);
    if (process.waitForStarted(kStartTimeoutMs))
        return true;
    setError(error, QStringLiteral("cannot run %1: %2").arg(program, process.errorString()));
    return false;
}

void stopProcess(QProcess &process, Stop how)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Whichever signal is sent first, a process still running after kStopTimeoutMs gets SIGKILL.
    how == Stop::Kill ? process.kill() : process.terminate();
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

void stopProcessTree(QProcess &process, Stop how)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Descendants are listed before the root is signalled: once the root exits, its children are
    // reparented and could no longer be found under its pid.
    const pid_t root = static_cast<pid_t>(process.processId());
    const QList<pid_t> descendants = descendantsOf(root);
    const int signal = how == Stop::Kill ? SIGKILL : SIGTERM;
    for (pid_t pid : descendants)
        ::kill(pid, signal);
    stopProcess(process, how);
    // Descendants that outlive SIGTERM past kStopTimeoutMs are killed outright.
    if (!waitUntilGone(descendants, kStopTimeoutMs)) {
        for (pid_t pid : descendants)
            ::kill(pid, SIGKILL);
        waitUntilGone(descendants, kStopTimeoutMs);
    }
}

// Missing parent folders are made first; success also needs the whole buffer written and flushed,
// and opening WriteOnly truncates an existing file.
bool writeFileBelow(const QString &root, const QString &relativePath, const QByteArray &bytes)
{
    const QString path = QDir(root).filePath(relativePath);
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size() && file.flush();
}

bool makeFolderBelow(const QString &root, const QString &relativePath)
{
    return QDir(root).mkpath(relativePath);
}

bool chownTree(const QString &root, uint uid, uint gid)
{
    // On the raw bytes of each name (nftw, links not followed): QDirIterator would hand back
    // names that are not UTF-8 altered, and those would stay the wrong owner's.
    static uint treeUid = 0;
    // nftw's callback takes no user data, so uid, gid and the result reach the capture-free lambda
    // through these statics, which are reset on every call.
    static uint treeGid = 0;
    static bool treeOk = true;
    treeUid = uid;
    treeGid = gid;
    treeOk = true;
    const auto give = [](const char *path, const struct stat *, int, struct FTW *) {
        // Returning 0 keeps the walk going past a failed lchown; the failure is remembered in
        // treeOk instead.
        treeOk = ::lchown(path, treeUid, treeGid) == 0 && treeOk;
        return 0;
    };
    // 32 is the most file descriptors nftw keeps open at once; FTW_PHYS reports links themselves
    // rather than following them.
    return ::nftw(QFile::encodeName(root).constData(), give, 32, FTW_PHYS) == 0 && treeOk;
}

QString folderTemplate(const QString &kind)
{
    // E.g. kind "ftp" and pid 4242 give "<temp>/quarnetix-ftp-4242-XXXXXX", a template whose
    // XXXXXX a temporary folder fills in.
    return QStringLiteral("%1/quarnetix-%2-%3-XXXXXX").arg(QDir::tempPath(), kind).arg(getpid());
}

void removeStaleFolders()
{
    // The sweep runs only once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    QDir temp(QDir::tempPath());
    const QStringList patterns{QStringLiteral("quarnetix-ftp-*"),
                               QStringLiteral("quarnetix-sftp-*"),
                               QStringLiteral("quarnetix-https-*")};
    for (const QString &name : temp.entryList(patterns, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The pid is the second-last dash section, which also holds for multi-word kinds: in
        // "quarnetix-sftp-home-4242-ab12cd" it is 4242. Folders of this process or of any process
        // that still exists are kept.
        const pid_t owner = name.section(QLatin1Char('-'), -2, -2).toInt();
        if (owner > 0 && owner != getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
            QDir(temp.filePath(name)).removeRecursively();
    }
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

QString currentUserName()
{
    const passwd *entry = getpwuid(geteuid());
    // Falls back to $USER when the effective uid has no password entry.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}

std::optional<Account> createAccount(const QString &home, const QString &password, QString *error,
                                     const char *shell)
{
    // The sweep runs once, before this process's first useradd, as removeStaleAccounts() requires.
    static bool cleaned = false;
    if (!cleaned) {
        removeStaleAccounts();
        cleaned = true;
    }
    static int counter = 0;
    Account account;
    // The counter keeps several accounts of one process apart, e.g. "-4242-0" and "-4242-1".
    account.name = QStringLiteral("%1%2-%3").arg(kAccountPrefix).arg(getpid()).arg(counter++);
    // No home is made (-M) and no group (-N): the fixture owns the home folder. Without a
    // `shell` none is run: internal-sftp serves the account inside sshd.
    if (!runAccountTool(QStringLiteral("useradd"),
                        {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-d"), home,
                         QStringLiteral("-s"),
                         shell ? QString::fromLatin1(shell) : QStringLiteral("/usr/sbin/nologin"),
                         QStringLiteral("-c"), kAccountComment, account.name},
                        error))
        return std::nullopt;

    // chpasswd reads "name:password" lines from stdin, so the password never appears on a command
    // line.
    const QByteArray credentials = (account.name + QLatin1Char(':') + password + '\n').toUtf8();
    const passwd *entry = nullptr;
    if (runAccountTool(QStringLiteral("chpasswd"), {}, error, credentials))
        entry = getpwnam(account.name.toLocal8Bit().constData());
    // A failing chpasswd and an entry missing afterwards both undo the useradd, so no half-made
    // account remains.
    if (!entry) {
        removeAccount(account.name);
        return std::nullopt;
    }
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    // Only the home folder itself is handed over; anything placed in it later needs chownTree() to
    // belong to the account.
    if (::chown(QFile::encodeName(home).constData(), account.uid, account.gid) != 0) {
        setError(error, QStringLiteral("cannot hand %1 to %2").arg(home, account.name));
        removeAccount(account.name);
        return std::nullopt;
    }
    return account;
}

void removeAccount(const QString &name)
{
    if (name.isEmpty())
        return;
    int code = 0;
    QString ignored;
    // 6: the account is gone already (a parallel clean-up got there first); otherwise force
    // it, a lingering session process must not leave the account behind.
    if (!runAccountTool(QStringLiteral("userdel"), {name}, &ignored, {}, &code) && code != 6)
        runAccountTool(QStringLiteral("userdel"), {QStringLiteral("-f"), name}, &ignored);
}

} // namespace TestServers
