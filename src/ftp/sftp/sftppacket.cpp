/*
 * Encodes and decodes SFTP packets. Writer appends big-endian fields after a four-byte
 * placeholder, and packet() fills that placeholder with the length. Reader walks one packet body
 * and latches a failure on the first read that would pass its end. PacketSplitter gathers stream
 * bytes and cuts whole packets off the front by their length prefix.
 */
#include "ftp/sftp/sftppacket.h"

#include <QtEndian>

namespace Sftp {

// Without permissions the type is unknown too, so all ten places stay dashes.
QString Attributes::permissionText() const
{
    if (!(flags & HasPermissions))
        return QStringLiteral("----------");
    QString text(10, QLatin1Char('-'));
    // The S_IFMT bits choose the type letter; regular files and unknown types keep '-'.
    switch (permissions & 0170000) {
    case 0040000:
        text[0] = QLatin1Char('d');
        break;
    case 0120000:
        text[0] = QLatin1Char('l');
        break;
    case 0020000:
        text[0] = QLatin1Char('c');
        break;
    case 0060000:
        text[0] = QLatin1Char('b');
        break;
    case 0010000:
        text[0] = QLatin1Char('p');
        break;
    case 0140000:
        text[0] = QLatin1Char('s');
        break;
    default:
        break;
    }
    static const char marks[] = "rwxrwxrwx";
    // Bit 8 (0400, owner read) maps to place 1 and bit 0 (0001, other execute) maps to place 9, so
    // 0755 gives "rwxr-xr-x" after the type.
    for (int i = 0; i < 9; ++i)
        if (permissions & (1u << (8 - i)))
            text[1 + i] = QLatin1Char(marks[i]);
    // Setuid, setgid and sticky replace the execute mark of their group: lowercase when execute is
    // set, uppercase when it is not. For example, 04644 gives "-rwSr--r--".
    auto special = [&](quint32 bit, int at, char set, char unset) {
        if (permissions & bit)
            text[at] = QLatin1Char(text[at] == QLatin1Char('-') ? unset : set);
    };
    special(04000, 3, 's', 'S');
    special(02000, 6, 's', 'S');
    special(01000, 9, 't', 'T');
    return text;
}

Writer::Writer(quint8 type)
{
    m_bytes.reserve(64);
    // Four zero bytes hold the length until packet() writes it, so fields can be appended without
    // knowing the total.
    m_bytes.append(4, '\0');
    m_bytes.append(char(type));
}

Writer &Writer::u8(quint8 value)
{
    m_bytes.append(char(value));
    return *this;
}

Writer &Writer::u32(quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    m_bytes.append(raw, 4);
    return *this;
}

Writer &Writer::u64(quint64 value)
{
    char raw[8];
    qToBigEndian(value, raw);
    m_bytes.append(raw, 8);
    return *this;
}

Writer &Writer::string(const char *data, qsizetype size)
{
    // Strings go on the wire as a 32-bit length followed by the raw bytes, with no terminator.
    u32(quint32(size));
    m_bytes.append(data, size);
    return *this;
}

Writer &Writer::string(const QByteArray &value)
{
    return string(value.constData(), value.size());
}

Writer &Writer::attributes(const Attributes &a)
{
    // The extended flag is masked off because no extension pairs are written; sending it would
    // announce a count that never follows.
    const quint32 flags = a.flags & ~quint32(Attributes::HasExtended);
    u32(flags);
    if (flags & Attributes::HasSize)
        u64(a.size);
    if (flags & Attributes::HasUidGid)
        u32(a.uid).u32(a.gid);
    if (flags & Attributes::HasPermissions)
        u32(a.permissions);
    if (flags & Attributes::HasTimes)
        u32(a.atime).u32(a.mtime);
    return *this;
}

// The length excludes its own four bytes: a type byte plus a u32 id gives 5.
QByteArray Writer::packet() const
{
    QByteArray out = m_bytes;
    qToBigEndian(quint32(out.size() - 4), out.data());
    return out;
}

bool Reader::need(qsizetype bytes)
{
    // Once failed, every later read fails too, so a caller can read several fields and check
    // failed() once. A negative size also counts as a failure.
    if (m_failed || bytes < 0 || m_data.size() - m_pos < bytes) {
        m_failed = true;
        return false;
    }
    return true;
}

quint8 Reader::u8()
{
    if (!need(1))
        return 0;
    return quint8(m_data[m_pos++]);
}

quint32 Reader::u32()
{
    if (!need(4))
        return 0;
    const quint32 value = qFromBigEndian<quint32>(m_data.data() + m_pos);
    m_pos += 4;
    return value;
}

quint64 Reader::u64()
{
    if (!need(8))
        return 0;
    const quint64 value = qFromBigEndian<quint64>(m_data.data() + m_pos);
    m_pos += 8;
    return value;
}

QByteArrayView Reader::stringView()
{
    // A length too large for the rest of the body fails in need() instead of slicing past the end.
    // The returned view shares the body's bytes and is valid only as long as they are.
    const quint32 size = u32();
    if (!need(qsizetype(size)))
        return {};
    const QByteArrayView value = m_data.sliced(m_pos, qsizetype(size));
    m_pos += qsizetype(size);
    return value;
}

QByteArray Reader::string()
{
    return stringView().toByteArray();
}

Attributes Reader::attributes()
{
    Attributes a;
    a.flags = u32();
    if (a.flags & Attributes::HasSize)
        a.size = u64();
    if (a.flags & Attributes::HasUidGid) {
        a.uid = u32();
        a.gid = u32();
    }
    if (a.flags & Attributes::HasPermissions)
        a.permissions = u32();
    if (a.flags & Attributes::HasTimes) {
        a.atime = u32();
        a.mtime = u32();
    }
    // Extension pairs are read and discarded. The loop stops on failure, so a huge count cannot
    // spin through empty reads.
    if (a.flags & Attributes::HasExtended) {
        const quint32 count = u32();
        for (quint32 i = 0; i < count && !m_failed; ++i) {
            stringView();
            stringView();
        }
    }
    return a;
}

char *PacketSplitter::tail(qsizetype size)
{
    // Remembers where the reserved room starts. commit() shrinks back to that mark plus what was
    // really read, so a negative count adds nothing.
    m_reserved = m_buffer.size();
    m_buffer.resize(m_reserved + size);
    return m_buffer.data() + m_reserved;
}

void PacketSplitter::commit(qsizetype used)
{
    m_buffer.resize(m_reserved + qMax<qsizetype>(0, used));
}

bool PacketSplitter::next(QByteArray *packet)
{
    if (m_broken || m_buffer.size() - m_pos < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    // A zero length cannot hold a type byte, and a length above the limit means the stream is out
    // of step. The splitter stays broken because the next packet start cannot be found.
    if (length == 0 || length > kMaxIncomingPacket) {
        m_broken = true;
        return false;
    }
    // An incomplete packet stays buffered with m_pos unmoved until more bytes arrive.
    if (m_buffer.size() - m_pos - 4 < qsizetype(length))
        return false;
    *packet = m_buffer.mid(m_pos + 4, qsizetype(length));
    m_pos += 4 + qsizetype(length);
    // Drop what was consumed once it is most of the buffer, so appends stay cheap.
    if (m_pos == m_buffer.size()) {
        m_buffer.resize(0); // keeps the capacity for the next read
        m_pos = 0;
    } else if (m_pos > 1024 * 1024 && m_pos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    return true;
}

} // namespace Sftp
