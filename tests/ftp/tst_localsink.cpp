// The local side of a download: what happens at the target's name between the start of a
// download and its end, and targets that are not regular files.
#include "ftp/localsink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool plant(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int mode(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestLocalSink : public QObject
{
    Q_OBJECT

private slots:
    void linkPlantedDuringDownload_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a file") << true;
    }

    // The link appears after the download started: the file it names stays as it was.
    void linkPlantedDuringDownload()
    {
        QFETCH(bool, existing);
        QTemporaryDir shared;
        QTemporaryDir victim;
        const QString profile = victim.filePath(QStringLiteral(".profile"));
        QVERIFY(plant(profile, "victim's own\n"));
        const QString target = shared.filePath(QStringLiteral("data.bin"));
        if (existing)
            QVERIFY(plant(target, "old"));

        LocalSink sink(target);
        QVERIFY2(sink.open(), qPrintable(sink.errorString()));
        QCOMPARE(sink.write("downloaded"), 10);
        QFile::remove(target);
        QVERIFY(QFile::link(profile, target));
        // Replacing: the link itself is replaced. A new file: the name is taken meanwhile, so
        // the download fails rather than replacing it.
        QCOMPARE(sink.commit(), existing);
        QCOMPARE(contents(profile), QByteArray("victim's own\n"));
        if (existing) {
            QVERIFY(!QFileInfo(target).isSymLink());
            QCOMPARE(contents(target), QByteArray("downloaded"));
        } else {
            QCOMPARE(sink.lastErrno(), EEXIST);
        }
        QCOMPARE(
            QDir(shared.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            QStringList{QStringLiteral("data.bin")});
    }

    // A replaced file keeps its permission bits; a new one follows the umask.
    void permissions()
    {
        QTemporaryDir folder;
        const QString kept = folder.filePath(QStringLiteral("script.sh"));
        QVERIFY(plant(kept, "old"));
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0750) == 0);
        LocalSink replace(kept);
        QVERIFY(replace.open());
        replace.write("new");
        QVERIFY(replace.commit());
        QCOMPARE(mode(kept), 0750);

        const mode_t mask = ::umask(022);
        LocalSink fresh(folder.filePath(QStringLiteral("new.txt")));
        QVERIFY(fresh.open());
        QVERIFY(fresh.commit());
        ::umask(mask);
        QCOMPARE(mode(folder.filePath(QStringLiteral("new.txt"))), 0644);
    }

    // The user allowed a pipe, but its reader stopped reading: abort ends the write.
    void stalledPipeEndsOnAbort()
    {
        QTemporaryDir folder;
        const QString fifo = folder.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        LocalSink refused(fifo);
        QVERIFY(!refused.open());
        QVERIFY(refused.refusedSpecial());

        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        std::atomic<bool> aborted = false;
        LocalSink sink(fifo, LocalSink::Target::AllowSpecial, [&] { return aborted.load(); });
        QVERIFY2(sink.open(), qPrintable(sink.errorString()));
        const QByteArray chunk(16 * 1024, 'x');
        QCOMPARE(sink.write(chunk), chunk.size()); // fits in the pipe
        aborted = true;
        qint64 written = 0;
        for (int i = 0; i < 64 && written >= 0; ++i) // more than any pipe holds
            written = sink.write(chunk);
        QCOMPARE(written, qint64(-1));
        sink.discard();
        ::close(reader);
        QVERIFY(!QFileInfo(fifo).isFile());
    }
};

QTEST_GUILESS_MAIN(TestLocalSink)
#include "tst_localsink.moc"
