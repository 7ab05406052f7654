// The differences Compare shows before a save overwrites someone else's change: line by line,
// removals before additions, line-break styles ignored, a few unchanged lines for orientation.
#include "documents/savediff.h"

#include <QTest>
#include <QTextEdit>

namespace {

// One line per entry: "  same", "- removed", "+ added", "... 4" (unchanged lines left out).
QStringList render(const QList<SaveDiff::Line> &lines)
{
    QStringList out;
    for (const SaveDiff::Line &line : lines) {
        // Each kind gets a fixed prefix, so an expected list can be written as plain strings.
        switch (line.kind) {
        case SaveDiff::Line::Same:
            out << QStringLiteral("  ") + line.text;
            break;
        case SaveDiff::Line::Removed:
            out << QStringLiteral("- ") + line.text;
            break;
        case SaveDiff::Line::Added:
            out << QStringLiteral("+ ") + line.text;
            break;
        case SaveDiff::Line::Skipped:
            out << QStringLiteral("... ") + line.text;
            break;
        }
    }
    return out;
}

} // namespace

class TestSaveDiff : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void dialogSaysWhatDiffers_data();
    void dialogSaysWhatDiffers();
};

void TestSaveDiff::lines_data()
{
    // Rows give the server's bytes, our bytes and the rendered lines expected; an empty list means
    // no difference at all.
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("insertion") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\nnew\nc\n")
                               << QStringList{"  a", "  b", "+ new", "  c"};
    QTest::newRow("deletion") << QByteArray("a\nb\nc\n") << QByteArray("a\nc\n")
                              << QStringList{"  a", "- b", "  c"};
    // A changed block lists every removed line before every added one instead of pairing them line
    // by line.
    QTest::newRow("change") << QByteArray("a\nb\nc\nd\n") << QByteArray("a\nB\nC\nd\n")
                            << QStringList{"  a", "- b", "- c", "+ B", "+ C", "  d"};
    QTest::newRow("first and last line") << QByteArray("x\nm\ny") << QByteArray("X\nm\nY")
                                         << QStringList{"- x", "+ X", "  m", "- y", "+ Y"};
    // CRLF, LF and a lone CR count as the same line break, and a missing final break is no change:
    // "a\rb\r" against "a\r\nb" shows nothing.
    QTest::newRow("CRLF against LF is no change")
        << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n") << QStringList{};
    QTest::newRow("CR against CRLF is no change")
        << QByteArray("a\rb\r") << QByteArray("a\r\nb") << QStringList{};
    QTest::newRow("CRLF with a change")
        << QByteArray("<p>\r\nold\r\n</p>\r\n") << QByteArray("<p>\nnew\n</p>\n")
        << QStringList{"  <p>", "- old", "+ new", "  </p>"};
    QTest::newRow("empty server file")
        << QByteArray() << QByteArray("a\nb\n") << QStringList{"+ a", "+ b"};
    QTest::newRow("emptied") << QByteArray("a\n") << QByteArray() << QStringList{"- a"};
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QStringList{};
    QTest::newRow("same") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << QStringList{};
    // An added empty line renders as "+ " with nothing after it.
    QTest::newRow("blank line added")
        << QByteArray("a\nb\n") << QByteArray("a\n\nb\n") << QStringList{"  a", "+ ", "  b"};
    QTest::newRow("three lines of context, the rest counted")
        << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n")
        << QByteArray("1\n2\n3\n4\n5\nsix\n7\n8\n9\n10\n")
        << QStringList{"... 2", "  3", "  4", "  5", "- 6", "+ six", "  7", "  8", "  9", "... 1"};
    // Moves aren't detected: the moved line is removed at its old place and added at its new one.
    QTest::newRow("moved line") << QByteArray("a\nb\nc\n") << QByteArray("b\nc\na\n")
                                << QStringList{"- a", "  b", "  c", "+ a"};
}

void TestSaveDiff::lines()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, ours);
    QFETCH(QStringList, expected);
    QCOMPARE(render(SaveDiff::lines(server, ours)), expected);
}

void TestSaveDiff::dialogSaysWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QString>("shown");

    // Identical bytes, and text that differs only in line breaks, each get a sentence instead of
    // an empty view.
    QTest::newRow("same bytes") << QByteArray("a\n") << QByteArray("a\n")
                                << QStringLiteral("The server's copy and your text are the same.");
    QTest::newRow("only line breaks")
        << QByteArray("a\r\nb") << QByteArray("a\nb\n")
        << QStringLiteral("The server's copy and your text differ only in their line breaks.");
    // Markup must come out literally, so the view shows text and does not render it as HTML.
    QTest::newRow("markup is text") << QByteArray("<b>x</b>\n") << QByteArray("<b>y</b>\n")
                                    << QStringLiteral("- <b>x</b>\n+ <b>y</b>");
}

void TestSaveDiff::dialogSaysWhatDiffers()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, ours);
    QFETCH(QString, shown);
    SaveDiffDialog dialog(QStringLiteral("index.php"), server, ours);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Changes to index.php"));
    // trimmed drops the whitespace around the view's text before comparing.
    QCOMPARE(dialog.view()->toPlainText().trimmed(), shown);
}

QTEST_MAIN(TestSaveDiff)
#include "tst_savediff.moc"
