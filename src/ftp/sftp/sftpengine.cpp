/*
 * Runs an SFTP version 3 conversation over an SftpIo without blocking. request encodes a packet
 * and queues it. pump writes as much as the IO accepts and reads what has arrived, and each
 * complete reply is matched by id to the handler stored with its request. start queues INIT, and
 * any other reply is treated as malformed until VERSION has been read. Every protocol or IO error
 * goes through fail, which keeps the first reason and drops all queued data and handlers, after
 * which pump does nothing.
 */
#include "ftp/sftp/sftpengine.h"

#include <QCoreApplication>

namespace {

constexpr qint64 kReadChunk = 256 * 1024;
// Bytes taken in per pump, so replies get handled (and new requests sent) while a fast
// stream keeps delivering.
constexpr qint64 kReadPerPump = 4 * 1024 * 1024;

QString sftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

QString malformed()
{
    return sftpTr("the server sent a malformed SFTP reply");
}

} // namespace

quint32 SftpReply::statusCode() const
{
    Sftp::Reader reader(body());
    const quint32 code = reader.u32();
    // A STATUS body too short to hold a code reads as BadMessage rather than as a made-up value.
    return reader.failed() ? quint32(Sftp::BadMessage) : code;
}

QString SftpReply::statusMessage() const
{
    Sftp::Reader reader(body());
    reader.u32();
    const QByteArray message = reader.string(); // absent in some old servers' replies
    return reader.failed() ? QString() : QString::fromUtf8(message).trimmed();
}

SftpEngine::SftpEngine(SftpIo *io)
    : m_io(io)
{}

void SftpEngine::start()
{
    // Only the first call queues INIT with version 3. m_unsent counts bytes that are queued but
    // not yet written, which here is the whole packet.
    if (m_started)
        return;
    m_started = true;
    const QByteArray init = Sftp::Writer(Sftp::Init).u32(3).packet();
    m_outbound.append(init);
    m_unsent += init.size();
}

quint32 SftpEngine::request(quint8 type, const std::function<void(Sftp::Writer &)> &fields,
                            Handler handler)
{
    // Ids count up and skip 0 when they wrap. After a failure an id is still handed out, but
    // nothing is queued and the handler is never stored, so it never runs.
    const quint32 id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    if (m_failed)
        return id;
    Sftp::Writer writer(type);
    writer.u32(id);
    if (fields)
        fields(writer);
    const QByteArray packet = writer.packet();
    m_outbound.append(packet);
    m_unsent += packet.size();
    m_handlers.insert(id, std::move(handler));
    return id;
}

void SftpEngine::cancel(quint32 id)
{
    // A cancelled id is remembered so that its late reply is dropped quietly instead of being
    // taken as an answer to nothing.
    if (m_handlers.remove(id))
        m_cancelled.insert(id);
}

void SftpEngine::cancelAll()
{
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        m_cancelled.insert(it.key());
    m_handlers.clear();
}

void SftpEngine::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = why;
    m_handlers.clear();
    // Clearing the handlers means no pending callback runs after a failure.
    m_cancelled.clear();
    m_outbound.clear();
    m_unsent = 0;
}

bool SftpEngine::pump()
{
    if (m_failed)
        return false;
    // Sending comes first so that queued requests leave before replies are read. Receiving is
    // skipped if the write failed. The result tells whether any bytes moved in either direction.
    const bool sent = flush();
    const bool received = !m_failed && receive();
    return sent || received;
}

bool SftpEngine::flush()
{
    bool moved = false;
    while (!m_outbound.isEmpty()) {
        const QByteArray &front = m_outbound.first();
        // The front packet may go out in pieces, with m_outboundOffset marking how much of it is
        // written. A 100-byte packet written as 60 and then 40 bytes is removed after the second
        // write. A write of 0 means the IO takes nothing more for now.
        const qint64 written =
            m_io->write(front.constData() + m_outboundOffset, front.size() - m_outboundOffset);
        if (written < 0) {
            fail(m_io->lastError());
            return moved;
        }
        if (written == 0)
            break;
        moved = true;
        m_unsent -= written;
        m_outboundOffset += written;
        if (m_outboundOffset == front.size()) {
            m_outbound.removeFirst();
            m_outboundOffset = 0;
        }
    }
    return moved;
}

bool SftpEngine::receive()
{
    bool moved = false;
    qint64 taken = 0;
    while (taken < kReadPerPump) {
        // Each read goes straight into the splitter's tail, up to kReadChunk bytes at a time. A
        // pump stops after kReadPerPump bytes, for example after 16 full reads of 256 KiB.
        const qint64 got = m_io->read(m_splitter.tail(kReadChunk), kReadChunk);
        m_splitter.commit(qsizetype(got));
        if (got < 0) {
            fail(m_io->lastError());
            return moved;
        }
        if (got == 0)
            break;
        moved = true;
        taken += got;
        QByteArray packet;
        // Complete packets are dispatched after every read, so handlers can queue new requests
        // while data is still streaming in.
        while (!m_failed && m_splitter.next(&packet))
            dispatch(packet);
        // A stream the splitter cannot frame fails the session as malformed.
        if (m_splitter.broken())
            fail(malformed());
        if (m_failed)
            return moved;
    }
    return moved;
}

void SftpEngine::dispatch(const QByteArray &packet)
{
    Sftp::Reader reader(packet);
    const quint8 type = reader.u8();
    // VERSION is accepted only once. Its extension name/data pairs run to the end of the packet,
    // and a version below 3 fails the session.
    if (type == Sftp::Version) {
        if (m_ready) {
            fail(malformed());
            return;
        }
        m_version = reader.u32();
        while (!reader.atEnd() && !reader.failed()) {
            const QByteArray name = reader.string();
            const QByteArray data = reader.string();
            if (!reader.failed())
                m_extensions.insert(name, data);
        }
        if (reader.failed() || m_version < 3) {
            fail(reader.failed() ? malformed()
                                 : sftpTr("the server speaks SFTP version %1 only; version 3 "
                                          "is needed")
                                       .arg(m_version));
            return;
        }
        m_ready = true;
        return;
    }
    // Every other reply starts with its request id. Only the six reply types listed are accepted,
    // and only after VERSION.
    const quint32 id = reader.u32();
    const bool known = type == Sftp::Status || type == Sftp::Handle || type == Sftp::Data ||
                       type == Sftp::Name || type == Sftp::Attrs || type == Sftp::ExtendedReply;
    if (reader.failed() || !known || !m_ready) {
        fail(malformed());
        return;
    }
    const auto it = m_handlers.find(id);
    // An unknown id is accepted only once, for a cancelled request, and that id is then forgotten.
    if (it == m_handlers.end()) {
        if (!m_cancelled.remove(id))
            fail(malformed()); // an answer to nothing we asked
        return;
    }
    // The entry is removed before the handler runs, so a handler can queue new requests or cancel
    // others while its own id is already gone.
    const Handler handler = std::move(it.value());
    m_handlers.erase(it);
    SftpReply reply;
    reply.type = type;
    reply.id = id;
    reply.packet = packet;
    if (handler)
        handler(reply);
}
