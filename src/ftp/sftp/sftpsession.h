#pragma once
// SFTP for the FTP worker: an SSH session (SshTransport) with SFTP version 3 engines on its
// "sftp" channels. Many requests stay in flight: a listing keeps 64 READDIRs going, transfers
// keep about a megabyte of READs or WRITEs in flight per channel, sized by the server's
// limits@openssh.com, and a large download spreads its reads over several channels, since one
// libssh channel's receive window caps what a single channel carries over a long link.
// Every wait ends when nothing moved for the time-out (60 s when none is set), at an abort, or
// when the connection breaks.

#include "ftp/remotesession.h"
#include "ftp/sftp/sftpengine.h"
#include "ftp/sftp/sshconfig.h"

#include <QElapsedTimer>
#include <QList>

#include <memory>
#include <vector>

class SshTransport;
class LocalSink;
class QFile;

class SftpSession : public RemoteSession
{
public:
    explicit SftpSession(Callbacks callbacks);
    ~SftpSession() override;
    SftpSession(const SftpSession &) = delete;
    SftpSession &operator=(const SftpSession &) = delete;

    void setSettings(const FtpSettings &settings) override;
    FtpFailure login(QByteArray *loginDir) override;
    FtpFailure list(const QByteArray &dir, DirItems *items, QString *method) override;
    FtpFailure listLinks(const QByteArray &dir, QSet<QByteArray> *links) override;
    FtpFailure exists(const QByteArray &path, bool *found) override;
    FtpFailure download(const QByteArray &remote, const QString &local, bool writeThroughSpecial,
                        qint64 listedSize) override;
    FtpFailure upload(const QString &local, const QByteArray &remote) override;
    FtpFailure makeDir(const QByteArray &path) override;
    FtpFailure removeDir(const QByteArray &path) override;
    FtpFailure removeFile(const QByteArray &path) override;
    FtpFailure rename(const QByteArray &from, const QByteArray &to) override;
    FtpFailure setPermissions(const QByteArray &path, int mode) override;
    FtpFailure safeUpload(const QString &local, const QByteArray &remote,
                          const RemoteFileInfo &listed, QString *note) override;
    FtpFailure uploadExclusive(const QString &local, const QByteArray &remote) override;
    FtpFailure stat(const QByteArray &path, RemoteFileInfo *info) override;
    void removeLeftovers() override;
    QDateTime lastFileTime() const override { return m_lastFileTime; }
    FtpFailure keepAlive() override;
    void close() override;

    // Replaces the file at `to` in one step where the server offers posix-rename, else by
    // RemoteSession::putInPlace. The way safe uploads put a file in place; `keepTemporary`
    // becomes true when `from` holds the only new copy.
    FtpFailure replace(const QByteArray &from, const QByteArray &to, bool targetExists,
                       QString *note, bool *keepTemporary);
    // Whether the server announced this extension in its VERSION reply.
    bool offers(const QByteArray &extension) const;

    // The READ and WRITE sizes in use (the server's limits, else 32 KiB).
    quint32 readSize() const { return m_readSize; }
    quint32 writeSize() const { return m_writeSize; }
    // Asks for other request sizes. WRITEs never exceed the server's limit, whatever is asked;
    // READs may, and a server that answers them short gets asked for the rest.
    void requestSizes(quint32 read, quint32 write);

private:
    struct Channel
    {
        SftpIo *io = nullptr;
        std::unique_ptr<SftpEngine> engine;
    };
    struct ReadJob;
    struct StatReplies
    {
        SftpReply stated;
        SftpReply linkStated;
        int answers = 0;
    };
    using Fields = std::function<void(Sftp::Writer &)>;

    int port() const;
    int limitSeconds() const;
    QString knownHostsFile() const;
    // The user's OpenSSH known-hosts files; none without an OpenSSH folder.
    QStringList openSshKnownHosts(const SshHostConfig &config) const;
    SftpEngine &engine(int channel = 0) { return *m_channels[channel].engine; }
    bool isAborted() const { return m_callbacks.aborted && m_callbacks.aborted(); }

    // The verdict on the host key `ssh` was shown by host:port (the server or a jump host).
    FtpFailure checkHostKey(const SshTransport &ssh, const QString &host, int port,
                            const SshHostConfig &config);
    FtpFailure startChannel(FtpFailure *failure);
    FtpFailure addChannels(int wanted);
    FtpFailure wait(const std::function<bool()> &done);
    qint64 unsent() const;
    FtpFailure lost(const QString &why) const;
    FtpFailure malformed(int channel = 0);
    FtpFailure refusal(const SftpReply &reply, const QByteArray &path) const;
    FtpFailure call(quint8 type, const Fields &fields, SftpReply *reply, int channel = 0);
    FtpFailure simple(quint8 type, const Fields &fields, const QByteArray &path);
    FtpFailure openHandle(const QByteArray &path, quint32 flags, int mode, QByteArray *handle);
    void closeQuietly(const QByteArray &handle, int channel = 0);
    FtpFailure readInto(const QList<QByteArray> &handles, qint64 size, LocalSink &sink,
                        const QByteArray &remote);
    void askStat(const QByteArray &path, StatReplies *replies);
    FtpFailure readStat(const StatReplies &replies, const QByteArray &path, RemoteFileInfo *info);
    FtpFailure openLocal(QFile &file, const QString &local);
    // `sync`: ask the server to put the bytes on its disk before the handle closes.
    FtpFailure writeAndClose(QFile &file, const QString &local, const QByteArray &handle,
                             const QByteArray &remote, int keepMode, qint64 *sent,
                             qint64 *acknowledged, QString *modeNote, bool sync = false);
    FtpFailure uploadTo(const QString &local, const QByteArray &remote, int createMode,
                        int keepMode, qint64 *sent, qint64 *acknowledged, QString *modeNote);
    void forget(const QByteArray &temporary);
    void reportProgress(qint64 done, qint64 total, bool force = false);

    Callbacks m_callbacks;
    FtpSettings m_settings;
    std::unique_ptr<SshTransport> m_ssh;
    std::vector<std::unique_ptr<SshTransport>> m_jumps; // ProxyJump hops, the first dialled first
    std::vector<Channel> m_channels;
    quint32 m_serverMaxRead = 0; // 0: the server gave no limits
    quint32 m_serverMaxWrite = 0;
    quint32 m_readSize = 32768;
    quint32 m_writeSize = 32768;
    quint32 m_askedRead = 0;
    quint32 m_askedWrite = 0;
    QDateTime m_lastFileTime;
    QByteArrayList m_leftovers;
    QSet<QByteArray> m_trustedKeys; // "host:port key" trusted for this run of the program
    SshHostConfig m_config;         // the OpenSSH configuration of the last login's host
    QString m_host;                 // the host dialled: the configuration's HostName, if any
    int m_port = 0;
    QElapsedTimer m_progressClock;
};
