#pragma once
// SshConfig: what the OpenSSH client configuration (~/.ssh/config, then the system's
// ssh_config) says for one host, read the way ssh reads it: "Host" patterns (with "!"
// negation) and "Match host/originalhost/all" blocks, the first value of each keyword wins,
// IdentityFile adds up, Include takes files and globs (relative ones below the OpenSSH
// folder). Only what an SFTP connection uses is kept. We read the files ourselves: libssh
// 0.10's reader gives most of these values back to no one, and would turn ProxyJump into a
// command that starts the external ssh.

#include <QString>
#include <QStringList>

struct SshHostConfig
{
    QString hostName; // HostName, "%h" expanded; empty: the name asked for
    int port = 0;     // 0: not set
    QString user;
    QStringList identityFiles; // "~" and "%d", "%h", "%u", "%r" expanded
    bool identitiesOnly = false;
    QString identityAgent;  // empty: not set; "none", "SSH_AUTH_SOCK" or a socket path
    QStringList proxyJumps; // "[user@]host[:port]" hops, the first to be dialled first
    int serverAliveInterval = 0;
    int connectTimeout = 0;
    QStringList userKnownHostsFiles;
    QString strictHostKeyChecking; // "yes", "no", "accept-new", "ask" or empty

    // Whether any keyword applied at all.
    bool found = false;
};

namespace SshConfig {

// OpenSSH's host patterns: "*" any run of characters, "?" any one; case as given.
bool wildcardMatch(const QString &pattern, const QString &text);

// The system-wide file read after the user's (empty: none). Set once at start-up.
void setSystemFile(const QString &file);
QString systemFile();

// The configuration for `host` from `sshFolder`/config, then the system file. `localUser`
// expands "%u"; `user` (the site's, may be empty) expands "%r".
SshHostConfig resolve(const QString &host, const QString &sshFolder, const QString &user = {});

// The concrete names after "Host" in the user's file (no patterns), for completion.
QStringList hostAliases(const QString &sshFolder);

// The name of the user running the program.
QString localUser();

} // namespace SshConfig
