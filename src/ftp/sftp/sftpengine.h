#pragma once
// The SFTP request engine of one channel: requests go out with ids of their own, many may be
// in flight, and each reply is handed to the handler of its id, in whatever order the server
// answers. Nothing here waits: pump() moves what can move now and the session decides how long
// to wait for more. A malformed reply or a dead stream puts the engine into a failed state that
// it never leaves; pending handlers are dropped, not called.

#include "ftp/sftp/sftppacket.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

// One byte stream to the server (an SSH channel; tests use bytes of their own).
class SftpIo
{
public:
    virtual ~SftpIo() = default;
    // Takes as much of `data` as the stream accepts now; -1 when the stream is gone.
    virtual qint64 write(const char *data, qint64 size) = 0;
    // Bytes that have arrived, without waiting: 0 when none, -1 when the stream is gone.
    virtual qint64 read(char *data, qint64 size) = 0;
    // Why the stream is gone, for the user.
    virtual QString lastError() const = 0;
};

struct SftpReply
{
    quint8 type = 0;
    quint32 id = 0;
    QByteArray packet; // the whole packet: type, id, then the body

    // What follows the id (shares the packet's bytes: no copy).
    QByteArrayView body() const
    {
        return QByteArrayView(packet).sliced(qMin<qsizetype>(5, packet.size()));
    }

    bool isStatus() const { return type == Sftp::Status; }
    // For a status reply: its code and the server's message (empty when it sent none).
    quint32 statusCode() const;
    QString statusMessage() const;
};

class SftpEngine
{
public:
    using Handler = std::function<void(const SftpReply &)>;

    explicit SftpEngine(SftpIo *io);

    // Sends INIT; ready() once the server's VERSION arrived.
    void start();
    bool ready() const { return m_ready; }
    quint32 version() const { return m_version; }
    // The extensions the server announced in VERSION, by name ("posix-rename@openssh.com").
    bool hasExtension(const QByteArray &name) const { return m_extensions.contains(name); }

    // Queues one request; `fields` writes what follows the id. Returns the id.
    quint32 request(quint8 type, const std::function<void(Sftp::Writer &)> &fields,
                    Handler handler);
    // The reply to `id` will be dropped when it comes.
    void cancel(quint32 id);
    void cancelAll();

    // Hands queued bytes to the stream and dispatches the replies that are complete. True when
    // anything moved.
    bool pump();

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    // Ends the engine: a reply did not make sense, so nothing after it can be trusted.
    void fail(const QString &why);

    int pending() const { return int(m_handlers.size()); }
    qint64 unsent() const { return m_unsent; }

private:
    bool flush();
    bool receive();
    void dispatch(const QByteArray &packet);

    SftpIo *m_io;
    quint32 m_nextId = 1;
    QHash<quint32, Handler> m_handlers;
    QSet<quint32> m_cancelled;
    QList<QByteArray> m_outbound;
    qsizetype m_outboundOffset = 0;
    qint64 m_unsent = 0;
    Sftp::PacketSplitter m_splitter;
    bool m_ready = false;
    bool m_started = false;
    quint32 m_version = 0;
    QHash<QByteArray, QByteArray> m_extensions;
    bool m_failed = false;
    QString m_error;
};
