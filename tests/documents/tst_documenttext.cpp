// The byte-exact text layer, working-copy paths, the highlighter choice and the zoom steps.

#include "documents/documenttext.h"
#include "documents/highlighters.h"
#include "documents/imageview.h"
#include "documents/mytab.h"
#include "documents/workingcopy.h"
#include "ftp/remotepath.h"

#include <QRandomGenerator>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QTest>

class TestDocumentText : public QObject
{
    Q_OBJECT

    // A tab whose editor holds `bytes` as a loaded file would.
    static void load(TMyTab &tab, const QByteArray &bytes)
    {
        // The editor is parented to the tab, so it is deleted together with it.
        tab.Editor = new QsciScintilla(&tab);
        // Follows the load path: decode sets the encoding, the breaks are detected in the decoded
        // body, and both go into the editor.
        const DocumentText::Decoded d = DocumentText::decode(bytes);
        tab.Encoding = d.encoding;
        tab.LineBreaks = DocumentText::DetectLineBreaks(d.body);
        DocumentText::setEditorBytes(*tab.Editor, d.body, d.encoding, tab.LineBreaks);
    }

private slots:
    void unchangedBytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        // Seed 42 gives the same 4096 bytes every run; random bytes are expected to come out as
        // Latin1.
        QByteArray random(4096, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (char &c : random)
            c = char(gen.bounded(256));
        QTest::newRow("random bytes") << random << int(DocumentEncoding::Latin1);
        // An invalid UTF-8 sequence makes the whole file Latin1.
        QTest::newRow("invalid utf-8")
            << QByteArray("caf\xE9 \xC3\x28 ok\r\n") << int(DocumentEncoding::Latin1);
        // The explicit size keeps the bytes after the first NUL, which a plain char-pointer
        // constructor would cut off.
        QTest::newRow("nul") << QByteArray("a\0b\r\nc\0", 7) << int(DocumentEncoding::Utf8);
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFh\xC3\xA9llo\n")
                             << int(DocumentEncoding::Utf8Bom);
        QTest::newRow("bom only") << QByteArray("\xEF\xBB\xBF") << int(DocumentEncoding::Utf8Bom);
        // A BOM is not enough: a following byte that is invalid in UTF-8 still gives Latin1.
        QTest::newRow("bom then latin-1")
            << QByteArray("\xEF\xBB\xBF\xE9") << int(DocumentEncoding::Latin1);
        // A UTF-16 BOM is not recognised; the bytes load as Latin1 and must still come back
        // unchanged.
        QTest::newRow("utf-16 bom")
            << QByteArray("\xFF\xFEh\0i\0", 6) << int(DocumentEncoding::Latin1);
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << int(DocumentEncoding::Utf8);
        QTest::newRow("lf") << QByteArray("a\nb\n") << int(DocumentEncoding::Utf8);
        QTest::newRow("cr") << QByteArray("a\rb\r") << int(DocumentEncoding::Utf8);
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re") << int(DocumentEncoding::Utf8);
        QTest::newRow("no final break")
            << QByteArray("<?php\necho 1;") << int(DocumentEncoding::Utf8);
        QTest::newRow("empty") << QByteArray() << int(DocumentEncoding::Utf8);
    }
    // Loading and writing back without edits must return the input exactly and leave the editor
    // unmodified.
    void unchangedBytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        TMyTab tab;
        load(tab, bytes);
        QCOMPARE(int(tab.Encoding), encoding);
        QCOMPARE(DocumentText::bytesToWrite(tab), bytes);
        QVERIFY(!tab.Editor->isModified());
    }

    // Typing on one line changes that line alone; other lines keep their own breaks.
    void editingOneLineChangesOnlyIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mixed breaks")
            << QByteArray("one\r\ntwo\nthree\rfour") << QByteArray("one\r\nXtwo\nthree\rfour");
        QTest::newRow("latin-1") << QByteArray("\xE9t\xE9\r\nd\xE9j\xE0\r\n")
                                 << QByteArray("\xE9t\xE9\r\nXd\xE9j\xE0\r\n");
        // Sizes 6 and 7 differ by exactly the typed X; the NUL bytes keep their places.
        QTest::newRow("nul") << QByteArray("a\0\nb\0\n", 6) << QByteArray("a\0\nXb\0\n", 7);
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF"
                                           "a\nb")
                             << QByteArray("\xEF\xBB\xBF"
                                           "a\nXb");
    }
    void editingOneLineChangesOnlyIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        TMyTab tab;
        load(tab, bytes);
        tab.Editor->setCursorPosition(1, 0);
        QTest::keyClicks(tab.Editor, QStringLiteral("X"));
        QVERIFY(tab.Editor->isModified());
        QCOMPARE(DocumentText::bytesToWrite(tab), expected);
    }

    // A new line gets the document's style, whatever the neighbours use.
    void newLinesTakeTheDocumentStyle()
    {
        TMyTab tab;
        // The first break is LF, so the document's style is Unix even though a CRLF follows.
        load(tab, "a\nb\r\nc");
        QCOMPARE(tab.LineBreaks, lbUnix);
        tab.Editor->setCursorPosition(1, 1);
        // Return after "b" inserts "\n", the document's style, and the old "\r\n" moves down:
        // "a\nb\n\r\nc".
        QTest::keyClick(tab.Editor, Qt::Key_Return);
        QCOMPARE(DocumentText::bytesToWrite(tab), QByteArray("a\nb\n\r\nc"));
    }

    // The Linebreaks menu converts the whole text on the next write.
    void chosenStyleConvertsEveryBreak()
    {
        TMyTab tab;
        load(tab, "a\r\nb\nc\rd\n");
        tab.LineBreaks = lbMac;
        tab.ConvertLineBreaksOnWrite = true;
        // Four breaks of three kinds all become "\r"; a CRLF counts as one break, not two.
        QCOMPARE(DocumentText::bytesToWrite(tab), QByteArray("a\rb\rc\rd\r"));
        // Each of the two consecutive LFs becomes its own CRLF, and the existing CRLF stays a
        // single one.
        QCOMPARE(DocumentText::convertAllLineBreaks("x\n\ny\r\n", lbWindows),
                 QByteArray("x\r\n\r\ny\r\n"));
    }

    void detectLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("style");
        QTest::newRow("crlf then lf") << QByteArray("a\r\nb\nc") << int(lbWindows);
        QTest::newRow("lf first char") << QByteArray("\nb\r\n") << int(lbUnix);
        // A lone CR before the first LF still gives Unix, while "a\rb" alone gives Mac.
        QTest::newRow("cr then lf later") << QByteArray("a\rb\nc") << int(lbUnix);
        QTest::newRow("cr only") << QByteArray("a\rb") << int(lbMac);
        QTest::newRow("none") << QByteArray("abc") << int(lbUnknown);
    }
    void detectLineBreaks()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, style);
        QCOMPARE(int(DocumentText::DetectLineBreaks(text)), style);
    }

    // Names from a server never lead out of the working-copy folder, and two different
    // remote paths never share a working copy.
    void hostileNamesStayInside_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("dotdot name") << "/var/www"
                                     << "../x";
        QTest::newRow("dotdot folder") << "/../../../etc"
                                       << "passwd";
        QTest::newRow("only dotdot") << "/"
                                     << "..";
        QTest::newRow("slash in name") << "/a"
                                       << "b/../../c";
        QTest::newRow("backslash") << "/a"
                                   << "..\\..\\c";
        QTest::newRow("control") << "/a\n/b\x01"
                                 << "c\r\x7F";
        QTest::newRow("empty name") << "/a"
                                    << "";
        QTest::newRow("absolute name") << "/a"
                                       << "/etc/passwd";
    }
    void hostileNamesStayInside()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        // Each name is checked twice, once without a backup folder (base /tmp/q) and once with
        // /srv/backup, where the path must land inside the backup folder instead; the host
        // "../host" is hostile too.
        for (const QString &backup : {QString(), QStringLiteral("/srv/backup")}) {
            const QString base = backup.isEmpty() ? QStringLiteral("/tmp/q") : backup;
            const QString path = WorkingCopy::PathFor(QStringLiteral("/tmp/q"), backup,
                                                      QStringLiteral("../host"), folder, name);
            QVERIFY2(WorkingCopy::IsInside(base, path), qPrintable(path));
            // No control character below 0x20 and no DEL may survive anywhere in the path.
            for (const QChar c : path)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(path));
            // The path must end in the cleaned name as one segment, so a name can never add
            // folders.
            const QString safeName = WorkingCopy::SafeSegment(name);
            QVERIFY(path.endsWith(u'/' + safeName));
            QVERIFY(!safeName.contains(u'/'));
        }
    }
    // All nine paths must differ: escaped and raw forms ("a%2Fb" and "a/b", "/a/.." and
    // "/a/%2E%2E") and the two encodings of the same-looking name.
    void workingCopiesDoNotCollide()
    {
        const QString t = QStringLiteral("/tmp/q");
        const QStringList paths = {
            WorkingCopy::PathFor(t, {}, "h1", "/a", "index.php"),
            WorkingCopy::PathFor(t, {}, "h1", "/b", "index.php"),
            WorkingCopy::PathFor(t, {}, "h2", "/a", "index.php"),
            WorkingCopy::PathFor(t, {}, "h1", "/a", "a%2Fb"),
            WorkingCopy::PathFor(t, {}, "h1", "/a", "a/b"),
            WorkingCopy::PathFor(t, {}, "h1", "/a/..", "b"),
            WorkingCopy::PathFor(t, {}, "h1", "/a/%2E%2E", "b"),
            // A Latin-1 name and the UTF-8 name that reads the same.
            WorkingCopy::PathFor(t, {}, "h1", "/a", RemotePath::fromBytes("r\xe9p")),
            WorkingCopy::PathFor(t, {}, "h1", "/a", RemotePath::fromBytes("r\xc3\xa9p")),
        };
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
        // Without a backup the layout is temp folder, host, remote folder, name.
        QCOMPARE(paths[0], QStringLiteral("/tmp/q/h1/a/index.php"));
        // The Latin-1 byte appears as %E9, which keeps it apart from the UTF-8 name that reads the
        // same.
        QCOMPARE(paths[7], QStringLiteral("/tmp/q/h1/a/r%E9p"));
        // With a backup folder the host is left out, and the trailing slashes of "/b/" and
        // "/site/docs/" are not doubled.
        QCOMPARE(WorkingCopy::PathFor(t, "/b/", "h1", "/site/docs/", "x.html"),
                 QStringLiteral("/b/site/docs/x.html"));
    }

    // Extensions match regardless of case; ".h" goes to SynMulti while ".c" goes to SynCpp, and
    // unknown or missing extensions give no highlighter.
    void highlighterByExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("highlighter");
        QTest::newRow("php") << "index.php"
                             << "SynMulti";
        QTest::newRow("html") << "a.HTML"
                              << "SynMulti";
        QTest::newRow("h") << "lib.h"
                           << "SynMulti";
        QTest::newRow("c") << "main.c"
                           << "SynCpp";
        QTest::newRow("css upper") << "style.CSS"
                                   << "SynCss";
        QTest::newRow("js") << "app.js"
                            << "SynJavaScriptSyn";
        QTest::newRow("bas") << "m.bas"
                             << "SynVB";
        QTest::newRow("xslt") << "t.xslt"
                              << "SynXML";
        QTest::newRow("rbw") << "t.rbw"
                             << "SynRuby";
        QTest::newRow("no extension") << "notes"
                                      << "";
        QTest::newRow("unknown") << "a.txt"
                                 << "";
    }
    void highlighterByExtension()
    {
        QFETCH(QString, file);
        QFETCH(QString, highlighter);
        const HighlighterInfo *info = Highlighters::ChooseFor(file);
        // A null result is compared as an empty name, matching the rows that have no highlighter.
        QCOMPARE(info ? info->name : QString(), highlighter);
    }

    // Each lexer is one Scintilla knows; Visual Basic through our own class.
    void everyHighlighterLexes()
    {
        // Each registered highlighter must switch Scintilla to a real lexer, not SCLEX_NULL.
        for (const HighlighterInfo &info : Highlighters::all()) {
            QsciScintilla editor;
            QsciLexer *lexer = info.create(&editor);
            editor.setLexer(lexer);
            QVERIFY2(editor.SendScintilla(QsciScintillaBase::SCI_GETLEXER) != 1 /* SCLEX_NULL */,
                     qPrintable(info.name));
        }
        QsciScintilla editor;
        editor.setLexer(Highlighters::byName(QStringLiteral("SynVB"))->create(&editor));
        editor.setText(QStringLiteral("Dim x As Integer ' note\n"));
        // Colours the whole text, from 0 to the end (-1), before reading styles.
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0L), 3L);  // keyword
        // Position 18 lies just after the apostrophe at 17, inside the comment.
        QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 18L), 1L); // comment
    }

    // The multi-language highlighter: PHP and JavaScript inside HTML get their own styles.
    void multiHighlighterEmbeds()
    {
        QsciScintilla editor;
        editor.setLexer(Highlighters::byName(QStringLiteral("SynMulti"))->create(&editor));
        const QByteArray text = "<p>x</p><?php $a = 1; ?><script>var b = 2;</script>"
                                "<style>p { color: red }</style>";
        editor.setText(QString::fromLatin1(text));
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        // The needle's byte offset equals the character position because the text is plain ASCII.
        auto styleAt = [&](const char *needle) {
            return editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                        static_cast<unsigned long>(text.indexOf(needle)));
        };
        QCOMPARE(styleAt("$a"), 123L);  // SCE_HPHP_VARIABLE
        QCOMPARE(styleAt("var"), 47L);  // SCE_HJ_KEYWORD
        QCOMPARE(styleAt("color"), 0L); // <style> content stays plain: no CSS lexing inside
    }

    void zoomSteps()
    {
        // Pins exact values: a plain step from 100 gives 150, Ctrl steps give 100→50, 60→10, 50→40
        // and 20→10, Ctrl at 10 stays 10, and a plain step from 10 gives 60.
        const QList<std::tuple<int, bool, int>> steps = {
            {100, false, 150}, {100, true, 50}, {60, true, 10},  {50, true, 40},
            {20, true, 10},    {10, true, 10},  {10, false, 60},
        };
        for (const auto &[from, ctrl, to] : steps)
            QCOMPARE(TImageZoom::nextZoom(from, ctrl), to);
    }
};

QTEST_MAIN(TestDocumentText)
#include "tst_documenttext.moc"
