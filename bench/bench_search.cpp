// Search and replace in big documents: Replace All of 100,000 hits in a 10 MB document beside
// sed on the same file, and Find Next in a 100 MB document whose only hit is near the end.
// Each figure is the best of three runs.

#include "documents/editorsearch.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// A text of about `bytes` bytes in lines of 100 characters; every line holds `hitsPerLine`
// times "needle" when `hits` is set, else none.
QByteArray makeText(qint64 bytes, int hitsPerLine)
{
    QByteArray line = "    $value = compute($input, $factor); // some ordinary php code ";
    for (int i = 0; i < hitsPerLine; ++i)
        line += "needle ";
    line = line.leftJustified(99, '.') + '\n';
    QByteArray text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

double best(int runs, const std::function<double()> &run)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i)
        fastest = qMin(fastest, run());
    return fastest;
}

void load(QsciScintilla &editor, const QByteArray &text)
{
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)text.size(),
                         text.constData());
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
}

void row(const char *name, double ours, const char *peer, double peerSeconds, double target)
{
    std::printf("%-44s %8.3f s  %-6s %8s  target <= %.1f s  %s\n", name, ours, peer,
                peerSeconds >= 0 ? qPrintable(QString::number(peerSeconds, 'f', 3) + " s") : "-",
                target, ours <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.resize(900, 700);
    editor.show();

    // Replace All: 10 MB, one hit per line (100,000 lines of 100 bytes).
    const QByteArray tenMb = makeText(10'000'000, 1);
    using namespace EditorSearch;
    int hits = 0;
    const double replaceAll = best(3, [&] {
        load(editor, tenMb);
        QElapsedTimer timer;
        timer.start();
        hits = SearchReplace(editor, QStringLiteral("needle"), QStringLiteral("pin"),
                             Options(Option::Replace) | ReplaceAll | EntireScope)
                   .hits;
        return timer.nsecsElapsed() / 1e9;
    });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ten.txt"));
    const double sed = best(3, [&] {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(tenMb);
        out.close();
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(QStringLiteral("sed"),
                          {QStringLiteral("-i"), QStringLiteral("s/needle/pin/g"), file});
        return timer.nsecsElapsed() / 1e9;
    });
    std::printf("Replace All: %d hits in %lld bytes\n", hits, qint64(tenMb.size()));
    row("Replace All, 100,000 hits, 10 MB", replaceAll, "sed", sed, 1.0);

    // Find Next: 100 MB without hits, one hit in the last line.
    QByteArray hundredMb = makeText(100'000'000, 0);
    hundredMb += "the needle is here\n";
    load(editor, hundredMb);
    hundredMb.clear();
    for (const auto &[name, options] :
         {std::pair{"Find Next, 100 MB, hit at the end", Options(EntireScope)},
          std::pair{"Find Next, 100 MB, match case", Options(EntireScope) | MatchCase},
          std::pair{"Find Next, 100 MB, whole words", Options(EntireScope) | WholeWord}}) {
        const double find = best(3, [&] {
            editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
            QElapsedTimer timer;
            timer.start();
            SearchReplace(editor, QStringLiteral("needle"), QString(), options);
            return timer.nsecsElapsed() / 1e9;
        });
        row(name, find, "", -1, 0.3);
    }
    return 0;
}
