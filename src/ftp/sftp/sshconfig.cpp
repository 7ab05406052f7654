/*
 * Works out what the OpenSSH client configuration says for one host. `resolve` drives a `Reader`
 * over the user's `config` file and then the system file. `readFile` splits each line into words
 * with `words`. It follows `Host` and `Match` blocks to decide which lines count, and it recurses
 * through `include` into further files. Each counting keyword goes to `apply`, which writes into
 * one shared `SshHostConfig` and keeps only the first value, so the user's file takes precedence
 * over the system file. `hostAliases` scans the user's file on its own to list concrete host
 * names.
 */
#include "ftp/sftp/sshconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// Path of the system-wide file. It stays empty until `setSystemFile` is called, and while it is
// empty `resolve` reads only the user's file.
QString g_systemFile;

// A comma- or blank-separated pattern list: any match, and no negated match.
bool patternListMatches(const QStringList &patterns, const QString &name)
{
    // A negated pattern that matches rejects the name at once, even if an earlier pattern matched.
    // For example "*.lan !nas.lan" gives false for "nas.lan" and true for "pc.lan". Both sides are
    // lowercased because `wildcardMatch` itself compares case as given.
    bool matched = false;
    for (const QString &item : patterns) {
        for (const QString &pattern : item.split(u',', Qt::SkipEmptyParts)) {
            const bool negated = pattern.startsWith(u'!');
            if (SshConfig::wildcardMatch((negated ? pattern.mid(1) : pattern).toLower(),
                                         name.toLower())) {
                if (negated)
                    return false;
                matched = true;
            }
        }
    }
    return matched;
}

// Splits a line into its words; double quotes keep blanks, "=" may join keyword and value.
QStringList words(const QString &line)
{
    QStringList out;
    QString word;
    // A quote counts as content, so `""` still yields an empty word rather than being dropped.
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c.isSpace() || (c == u'=' && out.isEmpty()))) {
            if (any)
                out << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        out << word;
    return out;
}

// State for one resolution. `host` is the name as asked for, `user` is the site's user (it may be
// empty), `config` is the result being filled, and `depth` counts nested `Include` reads.
struct Reader
{
    QString host; // as asked for
    QString sshFolder;
    QString user;
    SshHostConfig *config;
    int depth = 0;

    // Replaces a leading "~/" with the home folder, then expands %-tokens. %h uses a HostName
    // already applied, or else the asked name. %p falls back to 22 while no Port is set. An
    // unknown token such as "%x" is copied unchanged, and so is a lone trailing "%".
    QString expand(QString value) const
    {
        if (value.startsWith(QLatin1String("~/")))
            value = QDir::homePath() + value.mid(1);
        QString out;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] != u'%' || i + 1 == value.size()) {
                out += value[i];
                continue;
            }
            const QChar token = value[++i];
            if (token == u'%')
                out += u'%';
            else if (token == u'd')
                out += QDir::homePath();
            else if (token == u'h')
                out += config->hostName.isEmpty() ? host : config->hostName;
            else if (token == u'n')
                out += host;
            else if (token == u'u')
                out += SshConfig::localUser();
            else if (token == u'r')
                out += user.isEmpty() ? SshConfig::localUser() : user;
            else if (token == u'p')
                out += QString::number(config->port > 0 ? config->port : 22);
            else
                out += u'%' + token;
        }
        return out;
    }

    void readFile(const QString &file)
    {
        // `readFile` and `include` recurse into each other, so a file that includes itself stops
        // after 17 nested levels.
        if (depth > 16)
            return; // an Include loop
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        ++depth;
        // This is reset for each file, so an included file starts out active for its own leading
        // lines.
        bool active = true; // lines before the first Host apply to every host
        for (const QByteArray &raw : in.readAll().split('\n')) {
            const QStringList w = words(QString::fromUtf8(raw).trimmed());
            if (w.isEmpty() || w[0].startsWith(u'#'))
                continue;
            const QString key = w[0].toLower();
            const QStringList args = w.mid(1);
            if (key == QLatin1String("host")) {
                active = patternListMatches(args, host);
                continue;
            }
            if (key == QLatin1String("match")) {
                active = matchLine(args);
                continue;
            }
            // `Include` is honoured only inside an active block, just like any other keyword.
            if (!active || args.isEmpty())
                continue;
            if (key == QLatin1String("include")) {
                for (const QString &pattern : args)
                    include(pattern);
                continue;
            }
            apply(key, args);
        }
        --depth;
    }

    // "Match" with host, originalhost, user and all; anything else (exec, ...) never matches.
    bool matchLine(const QStringList &args) const
    {
        bool all = true;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString criterion = args[i].toLower();
            if (criterion == QLatin1String("all"))
                continue;
            const bool negated = criterion.startsWith(u'!');
            const QString name = negated ? criterion.mid(1) : criterion;
            if (i + 1 >= args.size())
                return false;
            const QStringList value{args[++i]};
            bool hit = false;
            if (name == QLatin1String("host"))
                hit =
                    patternListMatches(value, config->hostName.isEmpty() ? host : config->hostName);
            else if (name == QLatin1String("originalhost"))
                hit = patternListMatches(value, host);
            else if (name == QLatin1String("user"))
                hit = patternListMatches(value, user.isEmpty() ? SshConfig::localUser() : user);
            else if (name == QLatin1String("localuser"))
                hit = patternListMatches(value, SshConfig::localUser());
            else
                return false;
            all = all && (hit != negated);
        }
        return all;
    }

    void include(const QString &pattern)
    {
        // Relative paths are resolved below `sshFolder`. Wildcards are honoured only in the final
        // file name, not in folder parts. Matching files are read in name order.
        QString path = expand(pattern);
        if (QDir::isRelativePath(path))
            path = sshFolder + u'/' + path;
        const QFileInfo info(path);
        const QString name = info.fileName();
        if (!name.contains(u'*') && !name.contains(u'?')) {
            readFile(path);
            return;
        }
        const QDir dir = info.absoluteDir();
        const QStringList entries = dir.entryList({name}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &entry : entries)
            readFile(dir.filePath(entry));
    }

    // Every keyword is first come, first served. Some check for an empty or zero field, others
    // check `m_seen`; IdentityFile instead accumulates without duplicates. `found` is set even for
    // keywords that are not kept here.
    void apply(const QString &key, const QStringList &args)
    {
        SshHostConfig &c = *config;
        c.found = true;
        const QString value = args[0];
        bool number = false;
        if (key == QLatin1String("hostname") && c.hostName.isEmpty()) {
            c.hostName = expand(value);
        } else if (key == QLatin1String("port") && c.port == 0) {
            const int port = value.toInt(&number);
            if (number && port > 0 && port <= 65535)
                c.port = port;
        } else if (key == QLatin1String("user") && c.user.isEmpty()) {
            c.user = value;
        } else if (key == QLatin1String("identityfile")) {
            const QString file = expand(value);
            if (!c.identityFiles.contains(file))
                c.identityFiles << file;
        } else if (key == QLatin1String("identitiesonly") && !m_seen.contains(key)) {
            c.identitiesOnly = value.toLower() == QLatin1String("yes");
        } else if (key == QLatin1String("identityagent") && c.identityAgent.isEmpty()) {
            // "SSH_AUTH_SOCK" and "none" are markers and are stored verbatim; only a socket path
            // is expanded.
            c.identityAgent =
                value == QLatin1String("SSH_AUTH_SOCK") || value.toLower() == QLatin1String("none")
                    ? value
                    : expand(value);
        } else if (key == QLatin1String("proxyjump") && !m_seen.contains(key)) {
            // "ProxyJump none" still counts as the first value, which keeps any later ProxyJump
            // lines from applying.
            if (value.toLower() != QLatin1String("none"))
                c.proxyJumps = value.split(u',', Qt::SkipEmptyParts);
        } else if (key == QLatin1String("serveraliveinterval") && c.serverAliveInterval == 0) {
            c.serverAliveInterval = qMax(0, value.toInt());
        } else if (key == QLatin1String("connecttimeout") && c.connectTimeout == 0) {
            c.connectTimeout = qMax(0, value.toInt());
        } else if (key == QLatin1String("userknownhostsfile") && !m_seen.contains(key)) {
            for (const QString &file : args)
                if (file.toLower() != QLatin1String("none"))
                    c.userKnownHostsFiles << expand(file);
        } else if (key == QLatin1String("stricthostkeychecking") &&
                   c.strictHostKeyChecking.isEmpty()) {
            c.strictHostKeyChecking = value.toLower();
        }
        m_seen << key;
    }

    // Keywords already applied, used for fields where an empty or false value cannot tell "not
    // set" apart from "set".
    QStringList m_seen;
};

} // namespace

namespace SshConfig {

void setSystemFile(const QString &file)
{
    g_systemFile = file;
}

QString systemFile()
{
    return g_systemFile;
}

QString localUser()
{
    // Uses the password database entry for the real user id, and falls back to `$USER` when there
    // is none.
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

SshHostConfig resolve(const QString &host, const QString &sshFolder, const QString &user)
{
    SshHostConfig config;
    // The user's file comes first, so under first-value-wins its settings override the system
    // file's.
    Reader reader{host, sshFolder, user, &config, 0, {}};
    if (!sshFolder.isEmpty())
        reader.readFile(sshFolder + QStringLiteral("/config"));
    if (!g_systemFile.isEmpty())
        reader.readFile(g_systemFile);
    return config;
}

// Reads only the top-level user file and does not follow `Include`. Names that contain "*" or "?"
// or start with "!" are skipped, as are repeats.
QStringList hostAliases(const QString &sshFolder)
{
    QStringList aliases;
    if (sshFolder.isEmpty())
        return aliases;
    QFile in(sshFolder + QStringLiteral("/config"));
    if (!in.open(QIODevice::ReadOnly))
        return aliases;
    for (const QByteArray &raw : in.readAll().split('\n')) {
        const QStringList w = words(QString::fromUtf8(raw).trimmed());
        if (w.size() < 2 || w[0].toLower() != QLatin1String("host"))
            continue;
        for (const QString &name : w.mid(1))
            if (!name.contains(u'*') && !name.contains(u'?') && !name.startsWith(u'!') &&
                !aliases.contains(name))
                aliases << name;
    }
    return aliases;
}

} // namespace SshConfig

// Greedy matcher with one backtrack point at the last "*". Tracing "a*c" against "abbc": the "a"
// matches, then "*" records star=1 and resume=1. The "b" at 1 fails against "c", so the matcher
// retries from text position 2, which fails again, and then from position 3, where "c" matches.
// The pattern is used up, so the result is true.
bool SshConfig::wildcardMatch(const QString &pattern, const QString &text)
{
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so "ab*" still matches "ab".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
