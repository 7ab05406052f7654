// Documents: opening a big PHP-like file in a tab of the real program against QScintilla
// alone taking the same bytes (with the same highlighter), the memory the open document
// adds, typing in the middle of it (with the recovery journal on and off) and the journal's
// write of it, and opening a 1 MB server file (download to text shown)
// against the raw client download plus the same local open, for FTP and SFTP.
//
// Usage: bench_documents [--mb N] [--runs N]

#include "fakedocumentframe.h"
#include "remotetestkit.h"
#include "scriptedprompter.h"

#include "app/mainform.h"
#include "app/startup.h"
#include "common/dialogrunner.h"
#include "common/registry.h"
#include "documents/documentmanager.h"
#include "documents/recoveryjournal.h"

#include <QApplication>
#include <QFile>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options
{
    // Default size of the generated file in MiB; main raises any value below 1 to 1.
    int megabytes = 100;
    int runs = 3;
};

// Takes the vector by value so sorting leaves the caller's samples in order; for an even count it
// returns the upper middle value (four samples give index 2), and 0 when there are no samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Fastest sample, or 0 when the vector is empty.
double best(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The second field of /proc/self/statm is the resident page count, turned into bytes at 4096 bytes
// a page; gives 0 when the file cannot be read or has fewer than two fields.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// Repeats the block until the text reaches `size` bytes, then cuts it back to exactly `size`; a
// size of 0 gives an empty array.
QByteArray phpLike(qint64 size)
{
    const QByteArray block =
        "<?php\n"
        "// Render one row of the price table.\n"
        "function row($item, array $opts = []) {\n"
        "    $price = number_format($item['price'] * 1.19, 2);\n"
        "    return \"<tr><td>\" . htmlspecialchars($item['name']) . "
        "\"</td><td>$price</td></tr>\";\n"
        "}\n"
        "?>\n"
        "<div class=\"product\" id=\"p-42\"><span>Caf\xC3\xA9 &amp; more</span></div>\n"
        "<script>var total = items.reduce(function (a, b) { return a + b.price; }, 0);</script>\n";
    QByteArray text;
    // The last append can overshoot by up to one block, so reserving one block more keeps the loop
    // from reallocating.
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    text.truncate(size);
    return text;
}

// The peer: QScintilla alone with the same highlighter, taking the file's bytes.
double scintillaAlone(const QString &path)
{
    // The editor lives on the stack and the lexer is parented to it, so both go when the function
    // returns.
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setLexer(new QsciLexerHTML(&editor));
    editor.resize(1000, 700);
    editor.show();
    (void)QTest::qWaitForWindowExposed(&editor);
    QElapsedTimer t;
    t.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                         bytes.constData());
    editor.viewport()->repaint();
    // elapsed() is in milliseconds, so this returns seconds.
    return t.elapsed() / 1000.0;
}

// Typing in the middle of `path` in QScintilla alone: median milliseconds per key.
double scintillaTyping(const QString &path)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setLexer(new QsciLexerHTML(&editor));
    editor.resize(1000, 700);
    editor.show();
    (void)QTest::qWaitForWindowExposed(&editor);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // The load is not timed here; only the key presses below are.
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                         bytes.constData());
    editor.setFocus();
    // Puts the caret at the middle byte of the text, the same place bigFile types into.
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                         static_cast<unsigned long>(bytes.size() / 2));
    std::vector<double> keys;
    // 51 samples, an odd count, so the median is the single middle key.
    for (int i = 0; i < 51; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&editor, Qt::Key_A);
        QCoreApplication::processEvents();
        keys.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(keys);
}

void row(const char *name, double ours, double peer, double target, const char *unit)
{
    // ours divided by peer, printed with the target; for example ours 1.2 s and peer 1.0 s give
    // 1.20x, which meets a 1.5x target.
    const double ratio = peer > 0 ? ours / peer : 0;
    std::printf("%-44s %10.3f %s  %10.3f %s  %6.2fx  (target <= %.2fx) %s\n", name, ours, unit,
                peer, unit, ratio, target, ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

void bigFile(const Options &options, const QString &dir)
{
    const QString path = dir + QStringLiteral("/big.php");
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(phpLike(qint64(options.megabytes) * 1024 * 1024));
    }
    const qint64 size = QFileInfo(path).size();

    // The program reads and writes settings in a file inside the bench's temporary folder.
    Registry registry(dir + QStringLiteral("/settings.conf"));
    registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"), false);
    ScriptedPrompter prompter;
    StartUp program;
    program.setRegistry(&registry);
    program.setPrompter(&prompter);
    // run() returning false ends this part with a message; the server parts in main still run.
    if (!program.run()) {
        std::printf("the program did not start\n");
        return;
    }
    (void)QTest::qWaitForWindowExposed(program.mainForm());
    program.mainForm()->resize(1200, 800);
    DocumentManager *docs = program.documents();

    std::vector<double> ours, peer, added;
    // Each run times QScintilla alone first and then the program's open of the same file, so both
    // read a file that was just read.
    for (int run = 0; run < options.runs; ++run) {
        peer.push_back(scintillaAlone(path));
        QCoreApplication::processEvents();
        // Resident memory is sampled just before the open, after pending events are handled, so
        // the difference below is what the open added.
        const qint64 before = residentBytes();
        QElapsedTimer t;
        t.start();
        program.mainForm()->OpenFiles({path});
        docs->ActiveEditor()->viewport()->repaint();
        ours.push_back(t.elapsed() / 1000.0);
        QCoreApplication::processEvents();
        // Memory added as a multiple of the file size: 300 MiB more resident for a 100 MiB file
        // gives 3.0.
        added.push_back(double(residentBytes() - before) / double(size));
        // Every run but the last closes its document; the last stays open for the typing and
        // journal measurements below.
        if (run + 1 < options.runs) {
            docs->CloseDocument(docs->ActiveDocument());
            // Deletes the objects queued with deleteLater now, so the closed document's memory is
            // freed before the next run samples residentBytes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::printf("\n%d MB PHP-like file (%lld bytes), best of %d runs\n", options.megabytes, size,
                options.runs);
    row("open to text shown (program vs QScintilla)", best(ours), best(peer), 1.5, "s ");
    std::printf("%-44s %10.3f s   (target <= 2 s) %s\n", "open to text shown, absolute", best(ours),
                best(ours) <= 2 ? "met" : "MISSED");
    std::printf("%-44s %10.2fx file size (target <= 3x) %s\n", "memory added by the open document",
                median(added), median(added) <= 3 ? "met" : "MISSED");

    // Typing mid-file: one character and the events it causes, keys 40 ms apart so the
    // journal's timer fires between them; without the journal (today) and with it.
    QsciScintilla *editor = docs->ActiveEditor();
    editor->setFocus();
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(size / 2));
    RecoveryJournal *journal = program.journal();
    // Times one key press with the events it triggers, then waits 40 ms; the wait is outside the
    // timed part.
    const auto typing = [&](int count) {
        std::vector<double> keys;
        for (int i = 0; i < count; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(editor, Qt::Key_A);
            QCoreApplication::processEvents();
            keys.push_back(t.nsecsElapsed() / 1e6);
            QTest::qWait(40);
        }
        return keys;
    };
    // Journal off first, then on, both typing into the same open document at the caret left by the
    // previous presses.
    journal->setEnabled(false);
    // 101 samples, an odd count, so the median is the middle key.
    const std::vector<double> keysOff = typing(101);

    journal->setEnabled(true);
    const std::vector<double> keysOn = typing(101);
    // The slowest key with the journal on is reported next to the median, since a key that
    // coincides with the journal's work can stand out.
    const double worstOn = *std::max_element(keysOn.begin(), keysOn.end());
    std::printf("%-44s %10.3f ms  (target <= 5 ms) %s; QScintilla alone %.3f ms\n",
                "typing mid-file, median per key, journal on", median(keysOn),
                median(keysOn) <= 5 ? "met" : "MISSED", scintillaTyping(path));
    std::printf("%-44s %10.3f ms  (journal off, today: %.3f ms)\n", "", median(keysOn),
                median(keysOff));
    std::printf("%-44s %10.3f ms  (journal off, today: %.3f ms)\n", "typing mid-file, slowest key",
                worstOn, *std::max_element(keysOff.begin(), keysOff.end()));

    // The journal of the whole document: the copy on the UI thread, then the write on the
    // journal's own thread (temporary file, flushed to disk, renamed into place).
    std::vector<double> copies, writes;
    for (int run = 0; run < options.runs; ++run) {
        // Each round types one key first, so the document has changed since the last journal
        // write.
        QTest::keyClick(editor, Qt::Key_A);
        QElapsedTimer t;
        t.start();
        // Timed up to WriteNow's return: the part done on the UI thread.
        journal->WriteNow();
        copies.push_back(t.nsecsElapsed() / 1e6);
        // The same timer keeps running, so this sample covers the UI-thread copy plus the write on
        // the journal's thread; the argument is a timeout, presumably in milliseconds.
        journal->WaitForWrites(60000);
        writes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s %10.3f ms  (best of %d)\n", "journal write, UI thread (copy of the text)",
                best(copies), options.runs);
    std::printf("%-44s %10.3f s   (target <= 1 s) %s\n", "journal write of the document, off UI",
                best(writes) / 1000, best(writes) <= 1000 ? "met" : "MISSED");
    editor->setModified(false); // nothing to save when the program closes
    docs->CloseDocuments(false);
    program.mainForm()->close();
}

// Answers every dialog as rejected without showing it.
class NoDialogs : public DialogRunner
{
public:
    int exec(QDialog &) override { return QDialog::Rejected; }
};

void serverFile(FtpTestKit::Kind kind, const char *name, const Options &options)
{
    using RemoteTestKit::Harness;
    Harness h(kind);
    QString error;
    bool skip = false;
    // A failure in either start or connect ends this protocol's part with the error text; the
    // other protocol still runs from main.
    if (!h.start(&error, &skip) || !h.connect()) {
        std::printf("%s: server not available: %s\n", name, qPrintable(error));
        return;
    }
    // The 1 MiB page is written into the server's home before the server account is given that
    // folder.
    const QByteArray page = phpLike(1024 * 1024);
    QFile out(h.server.home() + QStringLiteral("/page.php"));
    out.open(QIODevice::WriteOnly);
    out.write(page);
    out.close();
    h.server.giveHomeToAccount();
    const QString folder = h.path(QString());
    const QString remote = AddSlash(folder) + QStringLiteral("page.php");
    QTemporaryDir temp;

    // A bare tab widget and a fake frame stand in for the main window, so only the document
    // manager and the remote client are measured.
    QTabWidget pages;
    pages.resize(1000, 700);
    pages.show();
    NoDialogs dialogs;
    FakeDocumentFrame frame;
    DocumentManager docs(&pages, frame, h.client, h.state, h.log, h.prompter, dialogs, temp.path());
    h.followUps.setDocuments(&docs);

    std::vector<double> ours, peer;
    for (int run = 0; run < options.runs; ++run) {
        // The peer: the raw download, then QScintilla alone taking the file.
        h.followUps.setDocuments(nullptr);
        const QString local = temp.filePath(QStringLiteral("raw.php"));
        QElapsedTimer t;
        t.start();
        // The timer covers the whole GetFile run through the harness plus QScintilla taking the
        // downloaded file and repainting, the same path the program has to take.
        h.run([&] {
            h.state.SetBusy(true);
            h.state.FtpOperation = opDownload;
            h.client.GetFile(local, remote);
        });
        // Busy is cleared outside the harness run, before the local open, for the next run's
        // download.
        h.state.SetBusy(false);
        {
            QsciScintilla editor;
            editor.setUtf8(true);
            editor.setLexer(new QsciLexerHTML(&editor));
            editor.resize(1000, 700);
            editor.show();
            QFile file(local);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                                 static_cast<uintptr_t>(bytes.size()), bytes.constData());
            editor.viewport()->repaint();
            peer.push_back(t.elapsed() / 1000.0);
        }
        h.followUps.setDocuments(&docs);
        t.restart();
        // The program's open of the same server file, run through the harness, timed from the
        // restart up to the repaint.
        h.run([&] { docs.OpenDocument(folder, QStringLiteral("page.php"), true); });
        // Without an editor the open failed; the loop stops, and only the runs before it count
        // toward the best time.
        if (!docs.ActiveEditor())
            break;
        docs.ActiveEditor()->viewport()->repaint();
        ours.push_back(t.elapsed() / 1000.0);
        docs.CloseDocuments(false);
        // Flushes the deleteLater calls from closing, so the next run starts with no document left
        // over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    h.followUps.setDocuments(nullptr);
    std::printf("\n1 MB server file over %s, best of %d runs\n", name, options.runs);
    row("open (program vs raw download + local open)", best(ours), best(peer), 1.2, "s ");
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless QT_QPA_PLATFORM is already set.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    StartUp::initApplication();
    QStandardPaths::setTestModeEnabled(true);
    Options options;
    const QStringList args = app.arguments();
    // Only flags followed by a value are read: a trailing --mb with nothing after it is ignored; a
    // value that is not a number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb"))
            options.megabytes = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            options.runs = std::max(1, args[i + 1].toInt());
    }
    // The folder holds the generated file, the settings and the journal state, and is removed when
    // main returns.
    QTemporaryDir dir;
    // The journal keeps its text in the run's own folder, never the user's.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    bigFile(options, dir.path());
    serverFile(FtpTestKit::Kind::Ftp, "FTP", options);
    serverFile(FtpTestKit::Kind::SftpKey, "SFTP", options);
    return 0;
}
