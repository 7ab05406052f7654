#pragma once
// SFTP version 3 wire format: packet types, status codes, file attributes, a writer that builds
// request packets and a reader that takes replies apart with every length checked, so a short
// or lying packet is an error and never a read past the end.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace Sftp {

enum Type : quint8 {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Setstat = 9,
    Fsetstat = 10,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Readlink = 19,
    Symlink = 20,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

enum StatusCode : quint32 {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
    BadMessage = 5,
    NoConnection = 6,
    ConnectionLost = 7,
    OpUnsupported = 8,
};

enum OpenFlag : quint32 {
    OpenRead = 0x01,
    OpenWrite = 0x02,
    OpenAppend = 0x04,
    OpenCreate = 0x08,
    OpenTruncate = 0x10,
    OpenExclusive = 0x20,
};

// The largest packet we accept from a server. OpenSSH never sends more than 256 KiB; anything
// far beyond is a broken stream, not a reply.
constexpr quint32 kMaxIncomingPacket = 4 * 1024 * 1024;

struct Attributes
{
    enum Flag : quint32 {
        HasSize = 0x1,
        HasUidGid = 0x2,
        HasPermissions = 0x4,
        HasTimes = 0x8,
        HasExtended = 0x80000000u,
    };
    quint32 flags = 0;
    quint64 size = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 permissions = 0; // type bits (S_IFMT) and mode
    quint32 atime = 0;
    quint32 mtime = 0;

    bool isDir() const { return (flags & HasPermissions) && (permissions & 0170000) == 0040000; }
    bool isLink() const { return (flags & HasPermissions) && (permissions & 0170000) == 0120000; }
    // "drwxr-xr-x" with setuid, setgid and sticky marks; "-" for the type when unknown.
    QString permissionText() const;
};

struct NameEntry
{
    QByteArray name;
    QByteArray longName; // the server's "ls -l" line (version 3), may be empty
    Attributes attributes;
};

// Builds one packet: length, type, then fields. The id goes first for requests.
class Writer
{
public:
    explicit Writer(quint8 type);
    Writer &u8(quint8 value);
    Writer &u32(quint32 value);
    Writer &u64(quint64 value);
    Writer &string(const QByteArray &value);
    Writer &string(const char *data, qsizetype size);
    Writer &attributes(const Attributes &attributes);
    // The finished packet with its length in front.
    QByteArray packet() const;

private:
    QByteArray m_bytes;
};

// Reads fields from the body of one packet (after its length and type). Every read past the
// end sets failed() and yields zero or empty values.
class Reader
{
public:
    explicit Reader(QByteArrayView body)
        : m_data(body)
    {}
    quint8 u8();
    quint32 u32();
    quint64 u64();
    QByteArray string();
    QByteArrayView stringView();
    Attributes attributes();
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool failed() const { return m_failed; }

private:
    bool need(qsizetype bytes);
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Cuts complete packets off the front of a byte stream. Stays stuck with an error once the
// stream announced an impossible length.
class PacketSplitter
{
public:
    void append(const char *data, qsizetype size) { m_buffer.append(data, size); }
    // Room for `size` more bytes at the end, to read into directly; then commit what came.
    char *tail(qsizetype size);
    void commit(qsizetype used);
    // The next whole packet (type byte first, length removed), or false if none is complete yet.
    bool next(QByteArray *packet);
    bool broken() const { return m_broken; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_reserved = 0;
    bool m_broken = false;
};

} // namespace Sftp
