// The SFTP request engine fed with bytes of our own: replies in any order and in any slicing
// reach the right handler; malformed, truncated and unasked-for replies end the engine with an
// error, never a crash, a wrong handler or a wait for ever.
#include "ftp/sftp/sftpengine.h"

#include <QtEndian>
#include <QTest>

namespace {

// A stream whose server side the test writes: every byte the engine sends is kept, every byte
// queued in `incoming` is handed over `slice` bytes at a time.
class ScriptedIo : public SftpIo
{
public:
    qint64 write(const char *data, qint64 size) override
    {
        if (closed)
            return -1;
        sent.append(data, size);
        return size;
    }
    qint64 read(char *data, qint64 size) override
    {
        if (incoming.isEmpty())
            return closed ? -1 : 0;
        const qint64 n = qMin<qint64>(qMin<qint64>(size, slice), incoming.size());
        memcpy(data, incoming.constData(), size_t(n));
        incoming.remove(0, n);
        return n;
    }
    QString lastError() const override { return QStringLiteral("stream closed"); }

    QByteArray sent;
    QByteArray incoming;
    qint64 slice = 1 << 20;
    bool closed = false;
};

QByteArray version(quint32 number = 3)
{
    return Sftp::Writer(Sftp::Version)
        .u32(number)
        .string(QByteArray("posix-rename@openssh.com"))
        .string(QByteArray("1"))
        .packet();
}

QByteArray status(quint32 id, quint32 code, const QByteArray &message = "")
{
    return Sftp::Writer(Sftp::Status).u32(id).u32(code).string(message).string("").packet();
}

QByteArray data(quint32 id, const QByteArray &bytes)
{
    return Sftp::Writer(Sftp::Data).u32(id).string(bytes).packet();
}

// A raw packet: length as given, then whatever bytes.
QByteArray raw(quint32 length, const QByteArray &rest)
{
    QByteArray out(4, '\0');
    qToBigEndian(length, out.data());
    return out + rest;
}

void pumpAll(SftpEngine &engine, int rounds = 200)
{
    for (int i = 0; i < rounds && engine.pump(); ++i) {
    }
}

} // namespace

class TestSftpEngine : public QObject
{
    Q_OBJECT

private slots:
    void repliesReachTheirHandlers_data();
    void repliesReachTheirHandlers();
    void malformedStreamsFail_data();
    void malformedStreamsFail();
    void truncatedReplyThenClosedStream();
    void cancelledRepliesAreDropped();
    void readerNeverReadsPastTheEnd();
    void permissionText();
};

void TestSftpEngine::repliesReachTheirHandlers_data()
{
    QTest::addColumn<qint64>("slice");
    QTest::newRow("whole packets") << qint64(1 << 20);
    QTest::newRow("one byte at a time") << qint64(1);
    QTest::newRow("seven bytes at a time") << qint64(7);
}

// Two requests answered in reverse order, delivered in slices: each handler gets its own reply.
void TestSftpEngine::repliesReachTheirHandlers()
{
    QFETCH(qint64, slice);
    ScriptedIo io;
    io.slice = slice;
    SftpEngine engine(&io);
    engine.start();
    io.incoming = version();
    pumpAll(engine);
    QVERIFY(engine.ready());
    QVERIFY(engine.hasExtension("posix-rename@openssh.com"));
    QVERIFY(io.sent.startsWith(Sftp::Writer(Sftp::Init).u32(3).packet()));

    QByteArray first;
    QByteArray second;
    const quint32 a = engine.request(
        Sftp::Read, [](Sftp::Writer &w) { w.string(QByteArray("h")).u64(0).u32(10); },
        [&](const SftpReply &r) { first = Sftp::Reader(r.body()).string(); });
    const quint32 b = engine.request(
        Sftp::Stat, [](Sftp::Writer &w) { w.string(QByteArray("/x")); },
        [&](const SftpReply &r) { second = r.statusMessage().toUtf8(); });
    io.incoming = status(b, Sftp::NoSuchFile, "No such file") + data(a, "0123456789");
    pumpAll(engine);
    QVERIFY(!engine.failed());
    QCOMPARE(first, QByteArray("0123456789"));
    QCOMPARE(second, QByteArray("No such file"));
    QCOMPARE(engine.pending(), 0);
}

void TestSftpEngine::malformedStreamsFail_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("handshake");
    const QByteArray ok = status(1, Sftp::Ok);
    QTest::newRow("length zero") << raw(0, QByteArray(8, 'x')) << true;
    QTest::newRow("length beyond any packet") << raw(0x7fffffff, "abc") << true;
    QTest::newRow("reply to an id never asked") << status(99, Sftp::Ok) << true;
    QTest::newRow("unknown reply type") << raw(5, QByteArray("\x63\0\0\0\x01", 5)) << true;
    QTest::newRow("id cut short") << raw(3, QByteArray("\x65\0\0", 3)) << true;
    QTest::newRow("a second VERSION") << version() << true;
    QTest::newRow("reply before VERSION") << ok << false;
    QTest::newRow("VERSION below 3") << version(2) << false;
    QTest::newRow("VERSION with a cut extension") << raw(11, QByteArray("\x02\0\0\0\x03\0\0\0\x09"
                                                                        "ab",
                                                                        11))
                                                  << false;
}

void TestSftpEngine::malformedStreamsFail()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, handshake);
    ScriptedIo io;
    SftpEngine engine(&io);
    engine.start();
    if (handshake) {
        io.incoming = version();
        pumpAll(engine);
        QVERIFY(engine.ready());
    }
    int called = 0;
    engine.request(
        Sftp::Stat, [](Sftp::Writer &w) { w.string(QByteArray("/")); },
        [&](const SftpReply &) { ++called; });
    io.incoming = reply + status(1, Sftp::Ok); // a good reply after the bad one must not count
    pumpAll(engine);
    QVERIFY(engine.failed());
    QVERIFY(!engine.error().isEmpty());
    QCOMPARE(called, 0);
    QCOMPARE(engine.pending(), 0);
    // A failed engine stays failed and sends nothing more.
    const qsizetype sentBefore = io.sent.size();
    engine.request(
        Sftp::Stat, [](Sftp::Writer &w) { w.string(QByteArray("/")); }, nullptr);
    QVERIFY(!engine.pump());
    QCOMPARE(io.sent.size(), sentBefore);
}

// Half a reply waits for the rest; a stream that closes instead fails the engine.
void TestSftpEngine::truncatedReplyThenClosedStream()
{
    ScriptedIo io;
    SftpEngine engine(&io);
    engine.start();
    io.incoming = version();
    pumpAll(engine);
    bool called = false;
    engine.request(Sftp::Read, nullptr, [&](const SftpReply &) { called = true; });
    io.incoming = data(1, QByteArray(1000, 'd')).left(600);
    pumpAll(engine);
    QVERIFY(!engine.failed());
    QVERIFY(!called);
    io.closed = true;
    engine.pump();
    QVERIFY(engine.failed());
    QCOMPARE(engine.error(), QStringLiteral("stream closed"));
    QVERIFY(!called);
}

void TestSftpEngine::cancelledRepliesAreDropped()
{
    ScriptedIo io;
    SftpEngine engine(&io);
    engine.start();
    io.incoming = version();
    pumpAll(engine);
    bool called = false;
    const quint32 id =
        engine.request(Sftp::Close, nullptr, [&](const SftpReply &) { called = true; });
    engine.cancelAll();
    io.incoming = status(id, Sftp::Ok);
    pumpAll(engine);
    QVERIFY(!engine.failed());
    QVERIFY(!called);
    // Only once: the same id again is an answer to nothing.
    io.incoming = status(id, Sftp::Ok);
    pumpAll(engine);
    QVERIFY(engine.failed());
}

void TestSftpEngine::readerNeverReadsPastTheEnd()
{
    // A NAME reply that promises more than it holds: a string length far past the end, then
    // attributes with every flag set but no fields.
    const QByteArray body = QByteArray("\0\0\0\x05\xff\xff\xff\xf0name", 12);
    Sftp::Reader reader(body);
    QCOMPARE(reader.u32(), 5u);
    QVERIFY(reader.string().isEmpty());
    QVERIFY(reader.failed());
    Sftp::Reader attributes(QByteArray("\x80\0\0\x0f\0\0", 6));
    attributes.attributes();
    QVERIFY(attributes.failed());
    // Extended attributes claiming four billion pairs end at the first missing one.
    Sftp::Reader extended(QByteArray("\x80\0\0\0\xff\xff\xff\xff", 8));
    extended.attributes();
    QVERIFY(extended.failed());
}

void TestSftpEngine::permissionText()
{
    auto text = [](quint32 mode) {
        Sftp::Attributes a;
        a.flags = Sftp::Attributes::HasPermissions;
        a.permissions = mode;
        return a.permissionText();
    };
    QCOMPARE(text(0040755), QStringLiteral("drwxr-xr-x"));
    QCOMPARE(text(0100640), QStringLiteral("-rw-r-----"));
    QCOMPARE(text(0120777), QStringLiteral("lrwxrwxrwx"));
    QCOMPARE(text(0104755), QStringLiteral("-rwsr-xr-x"));
    QCOMPARE(text(0041770), QStringLiteral("drwxrwx--T"));
    QCOMPARE(Sftp::Attributes().permissionText(), QStringLiteral("----------"));
}

QTEST_GUILESS_MAIN(TestSftpEngine)
#include "tst_sftpengine.moc"
