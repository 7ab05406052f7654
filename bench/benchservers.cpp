/*
 * Starts the real test servers on demand and describes each as an Endpoint, and raises or lowers a
 * delayed network link through an external bash script. BenchServers creates at most one server
 * per protocol on the first start call and reuses it after that, keeping known_hosts in its own
 * temporary folder. WanLink::up stores the script path in a static buffer and installs signal
 * handlers before running 'up', so an interrupt during or after setup still runs 'down'. down,
 * which the destructor also calls, clears the buffer again.
 */
#include "benchservers.h"

#include "benchtable.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A fixed array, so the handler can read it without allocating. A zero first byte means there is
// nothing to take down.
char g_downScript[4096]; // the link's script while it is up; read by the signal handler

// Only async-signal-safe calls: take the link down, then end as the signal would.
void onSignal(int signal)
{
    // Runs "/bin/bash script down" in a forked child and waits for it; if exec fails, the child
    // ends with 127. The process then exits with 128 plus the signal number, as a shell reports a
    // signal death.
    if (g_downScript[0]) {
        const pid_t child = ::fork();
        if (child == 0) {
            char bash[] = "/bin/bash";
            char down[] = "down";
            char *argv[] = {bash, g_downScript, down, nullptr};
            ::execv(bash, argv);
            ::_exit(127);
        }
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
    ::_exit(128 + signal);
}

// Waits up to two minutes. The merged output is returned even on failure, so callers can report it
// or inspect it.
bool runScript(const QString &script, const QString &verb, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/bash"), {script, verb});
    const bool done = process.waitForFinished(120000);
    *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

BenchServers::BenchServers(const QString &address, const QStringList &prefix)
    : m_address(address)
    , m_prefix(prefix)
{}

BenchServers::~BenchServers() = default;

std::optional<Endpoint> BenchServers::start(Endpoint::Protocol protocol, QString *error)
{
    Endpoint endpoint;
    endpoint.protocol = protocol;
    endpoint.knownHostsFile = m_state.filePath(QStringLiteral("known_hosts"));
    // known_hosts is rewritten on every call with the current sshd's line. SFTP uses the served
    // folder itself as remoteRoot, while the FTP servers expose their home as "/".
    if (protocol == Endpoint::Sftp) {
        if (!m_sftp) {
            m_sftp = std::make_unique<SftpTestServer>(SftpTestServer::Options{m_address, m_prefix});
            if (!m_sftp->start(error))
                return std::nullopt;
        }
        QFile knownHosts(endpoint.knownHostsFile);
        if (!knownHosts.open(QIODevice::WriteOnly) ||
            knownHosts.write(m_sftp->knownHostsLine().toUtf8() + '\n') <= 0) {
            *error = QStringLiteral("cannot write %1").arg(endpoint.knownHostsFile);
            return std::nullopt;
        }
        endpoint.host = m_sftp->host();
        endpoint.port = m_sftp->port();
        endpoint.user = m_sftp->user();
        endpoint.home = m_sftp->home();
        endpoint.remoteRoot = m_sftp->home();
        endpoint.keyFile = m_sftp->privateKeyFile();
        endpoint.hostKeySha256 = m_sftp->hostKeySha256();
        return endpoint;
    }
    // A reference into m_ftps or m_ftp, so the server created below stays in the member for its
    // protocol and is reused by later calls.
    std::unique_ptr<FtpTestServer> &server = protocol == Endpoint::Ftps ? m_ftps : m_ftp;
    if (!server) {
        FtpTestServer::Options options;
        options.mode = protocol == Endpoint::Ftps ? FtpTestServer::Mode::ExplicitTls
                                                  : FtpTestServer::Mode::Plain;
        options.allowAnonymous = false;
        options.bindAddress = m_address;
        options.commandPrefix = m_prefix;
        server = std::make_unique<FtpTestServer>(options);
        if (!server->start(error))
            return std::nullopt;
    }
    endpoint.host = server->host();
    endpoint.port = server->port();
    endpoint.user = server->user();
    endpoint.password = server->password();
    endpoint.home = server->home();
    endpoint.remoteRoot = QStringLiteral("/");
    endpoint.caFile = server->certificateFile();
    return endpoint;
}

void BenchServers::handOver(Endpoint::Protocol protocol)
{
    if (protocol == Endpoint::Sftp && m_sftp)
        m_sftp->giveHomeToAccount();
}

WanLink::WanLink(const QString &script)
    : m_script(script)
{}

WanLink::~WanLink()
{
    down();
}

QStringList WanLink::commandPrefix()
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
            QStringLiteral("qxwan")};
}

bool WanLink::up(QString *error)
{
    const QByteArray path = m_script.toLocal8Bit();
    if (path.size() >= qsizetype(sizeof g_downScript)) {
        *error = QStringLiteral("script path too long");
        return false;
    }
    // Copies the path with its terminating NUL, which the size check above leaves room for. The
    // handlers are set before the script runs, so an interrupt during setup still takes the link
    // down.
    std::memcpy(g_downScript, path.constData(), size_t(path.size()) + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onSignal);
    QString output;
    m_up = runScript(m_script, QStringLiteral("up"), &output);
    if (!m_up) {
        // A half-made link of our own is taken down again; one that was up before is not ours.
        if (!output.contains(QLatin1String("File exists")))
            down();
        // Cleared as well when down was skipped, so a later signal does not run the script for a
        // link that is not ours.
        g_downScript[0] = 0;
        *error = output;
        return false;
    }
    say(output);
    return true;
}

void WanLink::down()
{
    // Returns early when the link was never raised and no script is pending, so the destructor
    // does nothing after a failed up or an earlier down. The script's result is not checked.
    if (!m_up && !g_downScript[0])
        return;
    QString output;
    runScript(m_script, QStringLiteral("down"), &output);
    say(output);
    m_up = false;
    g_downScript[0] = 0;
}
