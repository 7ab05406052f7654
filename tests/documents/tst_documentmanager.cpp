// The documents of the tab strip on real widgets offscreen: opening local files, new
// documents, the editor's keys, the editing commands, printing to a PDF file, images, the
// previews and the check for changes made by other programs.

#include "common/dialogrunner.h"
#include "documents/documentmanager.h"
#include "documents/documenttext.h"
#include "documents/editoraccessibility.h"
#include "documents/imageview.h"
#include "fakedocumentframe.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "scriptedprompter.h"
#include "tools/inputdialog.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <Qsci/qsciscintilla.h>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Hands each dialog to the test's handler instead of showing it.
class TestDialogRunner : public DialogRunner
{
public:
    std::function<int(QDialog &)> handler;
    // Without a handler every dialog the manager runs counts as cancelled; init clears the handler
    // before each test, so a test that wants an answer must install one itself.
    int exec(QDialog &dialog) override { return handler ? handler(dialog) : QDialog::Rejected; }
};

// Caption given to the scripted prompter in init, before each test builds its manager.
const QString Title = QStringLiteral("Quarnetix 1.0");

} // namespace

// Each slot gets a fresh tab widget, client, state, log, prompter and manager from init. m_dir,
// m_dialogs and m_frame live for the whole run, so files written by one test stay in the folder
// for later ones, and the same names (index.php, e.txt, gone.txt) are rewritten.
class TestDocumentManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QTabWidget> m_pages;
    std::unique_ptr<FtpClient> m_client;
    std::unique_ptr<ConnectionState> m_state;
    // Built from the current m_state, so init must create the state first.
    std::unique_ptr<FtpLog> m_log;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    TestDialogRunner m_dialogs;
    FakeDocumentFrame m_frame;
    // Holds references to every member above and to the tab widget, so cleanup destroys it before
    // the widget and init rebuilds it after them.
    std::unique_ptr<DocumentManager> m_docs;
    // Each path the frame's showInBrowser receives; init clears the list and rewires the callback.
    QStringList m_opened; // Preview HTML's shell opens

    // Opening write-only rewrites any earlier content of the same name. The open and write results
    // are not checked, and the full path is returned. The file closes when the QFile goes out of
    // scope.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // Opens the folder with a trailing "/" and returns whatever tab is active afterwards. When
    // opening fails, that is the previously active tab, which the broken-picture case relies on.
    TMyTab *open(const QString &name, const QByteArray &bytes)
    {
        write(name, bytes);
        m_docs->OpenDocument(m_dir.path() + u'/', name, false);
        return m_docs->ActiveDocument();
    }
    // The bytes a save would write, so assertions see the chosen line breaks and encoding rather
    // than the editor's internal text.
    QByteArray text(TMyTab *tab) { return DocumentText::bytesToWrite(*tab); }

private slots:
    // The widget is shown so that QTest key and mouse clicks reach real editor and viewport
    // widgets.
    void init()
    {
        m_pages = std::make_unique<QTabWidget>();
        m_pages->resize(700, 500);
        m_pages->show();
        m_client = std::make_unique<FtpClient>();
        m_state = std::make_unique<ConnectionState>();
        m_log = std::make_unique<FtpLog>(*m_state);
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_prompter->setTitle(Title);
        m_dialogs.handler = nullptr;
        // The temporary folder is also passed as the manager's own folder argument.
        m_docs = std::make_unique<DocumentManager>(m_pages.get(), m_frame, *m_client, *m_state,
                                                   *m_log, *m_prompter, m_dialogs, m_dir.path());
        m_opened.clear();
        m_frame.showInBrowser = [this](const QString &path) { m_opened << path; };
    }
    void cleanup()
    {
        // Fails the test if an expected question was never asked or an unexpected one arrived.
        QVERIFY2(m_prompter->verifyDone(), "unanswered or unexpected questions");
        // The manager goes first, while the tab widget it was given still exists.
        m_docs.reset();
        m_pages.reset();
    }

    // An open file is activated, not opened twice; the folder's trailing "/" does not matter.
    void openLocalFileOnce()
    {
        TMyTab *a = open(QStringLiteral("index.php"), "<?php echo 1;\r\n");
        QVERIFY(a && !a->FromServer && a->HasFile);
        // A .php file gets the SynMulti highlighter, and its "\r\n" ending is detected as Windows
        // line breaks.
        QCOMPARE(a->Highlighter, QStringLiteral("SynMulti"));
        QCOMPARE(a->LineBreaks, lbWindows);
        QCOMPARE(m_pages->tabText(0), QStringLiteral("index.php"));
        m_docs->NewDocument();
        // New documents are numbered from 1 and have no file until saved.
        QCOMPARE(m_docs->ActiveDocument()->FileName, QStringLiteral("untitled1"));
        QVERIFY(!m_docs->ActiveDocument()->HasFile);
        // Same file, now without the trailing "/": the existing tab is activated and the count
        // stays at two.
        m_docs->OpenDocument(m_dir.path(), QStringLiteral("index.php"), false);
        QCOMPARE(m_docs->Documents().size(), 2);
        QCOMPARE(m_docs->ActiveDocument(), a);
        // Local documents are keyed by "local@" followed by the full path.
        QCOMPARE(a->DocumentKey(), QStringLiteral("local@") + m_dir.filePath("index.php"));
        m_docs->NewDocument();
        // The counter keeps climbing even though untitled1 is not the active tab.
        QCOMPARE(m_docs->ActiveDocument()->FileName, QStringLiteral("untitled2"));
        // Missing files open nothing and leave the busy state.
        m_docs->OpenDocument(m_dir.path(), QStringLiteral("gone.txt"), false);
        // Three tabs: index.php, untitled1 and untitled2; the missing file added none.
        QCOMPARE(m_docs->Documents().size(), 3);
        QVERIFY(!m_state->Busy());
    }

    void modifiedMark()
    {
        TMyTab *tab = open(QStringLiteral("a.txt"), "abc");
        // The typed "x" marks the tab title with "*", and undoing it removes the mark again.
        QTest::keyClicks(tab->Editor, QStringLiteral("x"));
        QCOMPARE(m_pages->tabText(0), QStringLiteral("a.txt*"));
        QVERIFY(m_docs->IsModified(tab));
        tab->Editor->undo();
        QCOMPARE(m_pages->tabText(0), QStringLiteral("a.txt"));
    }

    // Without assistive technology the editor skips QScintilla's accessibility reports (they cost
    // work in proportion to the caret's position per key); once one is active, the editor offers
    // QScintilla's text interface again, counting characters, not bytes, and following the caret.
    void accessibilityFollowsAssistiveTechnology()
    {
        // Runs even when a QCOMPARE returns early, so the global switch never leaks into later
        // tests.
        const auto restore =
            qScopeGuard([] { EditorAccessibility::assistiveTechnologyChanged(false); });
        // "é" is two UTF-8 bytes here. Index 4 puts the caret after it, as the "Cafés" comparison
        // shows.
        TMyTab *tab = open(QStringLiteral("cafe.txt"), "Caf\xC3\xA9\n");
        QsciScintilla *editor = tab->Editor;
        editor->setCursorPosition(0, 4);
        QTest::keyClicks(editor, QStringLiteral("s"));
        QCOMPARE(text(tab), QByteArray("Caf\xC3\xA9s\n"));
        QVERIFY(m_docs->IsModified(tab));

        // Once this is switched on, the editor exposes a text interface to accessibility queries.
        EditorAccessibility::assistiveTechnologyChanged(true);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(accessible && accessible->textInterface());
        QTest::keyClicks(editor, QStringLiteral("!"));
        // Lets pending events run before the interface is read.
        QCoreApplication::processEvents();
        QAccessibleTextInterface *text = accessible->textInterface();
        // Seven characters, C a f é s ! and newline, although the line holds eight bytes. The
        // caret sits after "!", at character 6.
        QCOMPARE(text->text(0, 7), QStringLiteral("Caf\u00E9s!\n"));
        QCOMPARE(text->characterCount(), 7);
        QCOMPARE(text->cursorPosition(), 6);

        // With reports off again, editing and undo still work: Backspace removes "!" and undo
        // restores it.
        EditorAccessibility::assistiveTechnologyChanged(false);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(this->text(tab), QByteArray("Caf\xC3\xA9s\n"));
        editor->undo();
        QCOMPARE(this->text(tab), QByteArray("Caf\xC3\xA9s!\n"));
    }

    void htmlKeys()
    {
        // For PHP, Ctrl+Space inserts "&nbsp;" at the caret and Ctrl+Return inserts "<br/>" after
        // it. The caret has moved past the first insertion.
        TMyTab *php = open(QStringLiteral("p.php"), "ab");
        php->Editor->setCursorPosition(0, 1);
        QTest::keyClick(php->Editor, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(text(php), QByteArray("a&nbsp;b"));
        QTest::keyClick(php->Editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(text(php), QByteArray("a&nbsp;<br/>b"));

        // For Java, the same key inserts nothing and leaves the editor unmodified.
        TMyTab *java = open(QStringLiteral("J.java"), "ab");
        java->Editor->setCursorPosition(0, 1);
        QTest::keyClick(java->Editor, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(text(java), QByteArray("ab"));
        QVERIFY(!java->Editor->isModified());
    }

    void duplicate()
    {
        // Ctrl+Shift+D with no selection copies the caret's line below it, giving one/one/two.
        TMyTab *tab = open(QStringLiteral("d.txt"), "one\ntwo\n");
        tab->Editor->setCursorPosition(0, 1);
        QTest::keyClick(tab->Editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(tab), QByteArray("one\none\ntwo\n"));
        // With "two" selected on the third line, the selection is copied in place, and the later
        // copy is selected from index 3.
        tab->Editor->setSelection(2, 0, 2, 3); // "two"
        QTest::keyClick(tab->Editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(tab), QByteArray("one\none\ntwotwo\n"));
        QCOMPARE(tab->Editor->selectedText(), QStringLiteral("two"));
        int line, from, lineTo, to;
        tab->Editor->getSelection(&line, &from, &lineTo, &to);
        QCOMPARE(from, 3); // the later copy
    }

    void gotoLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("line");
        QTest::newRow("number") << "3" << 2;
        QTest::newRow("past the end") << "65537" << 9;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("zero") << "0" << 0;
    }
    void gotoLine()
    {
        QFETCH(QString, typed);
        QFETCH(int, line);
        TMyTab *tab = open(QStringLiteral("ten.txt"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
        tab->Editor->setCursorPosition(5, 0);
        // Fills in only the "Go to Line Number" input dialog and rejects any other dialog.
        m_dialogs.handler = [&](QDialog &dialog) {
            auto *input = qobject_cast<TmyDialog *>(&dialog);
            if (!input || dialog.windowTitle() != QLatin1String("Go to Line Number"))
                return int(QDialog::Rejected);
            input->setText(typed);
            return int(QDialog::Accepted);
        };
        m_docs->GotoLine();
        int caretLine, index;
        tab->Editor->getCursorPosition(&caretLine, &index);
        QCOMPARE(caretLine, line);
        // The caret is also put at the start of the target line.
        QCOMPARE(index, 0);
    }

    void tabsToSpaces()
    {
        // Each tab becomes as many spaces as the tab width, not padding to the next stop. With
        // width 4, "a\tb" gets four spaces, not three, and "\t\tc" gets eight.
        TMyTab *tab = open(QStringLiteral("t.txt"), "a\tb\n\t\tc");
        tab->Editor->setTabWidth(4);
        m_docs->ConvertTabsToSpaces();
        QCOMPARE(text(tab), QByteArray("a    b\n        c"));
        QVERIFY(m_docs->IsModified(tab));
    }

    // The chosen style marks the tab but is no edit; the write converts every break.
    void lineBreakMenu()
    {
        // Mixed "\r\n" and "\n" breaks. Choosing Unix adds "*" to the tab but leaves IsModified
        // false, and every break is written as "\n".
        TMyTab *tab = open(QStringLiteral("m.txt"), "a\r\nb\nc");
        m_docs->LineBreaksUnix();
        QCOMPARE(m_pages->tabText(0), QStringLiteral("m.txt*"));
        QVERIFY(!m_docs->IsModified(tab));
        QCOMPARE(tab->LineBreaks, lbUnix);
        QCOMPARE(text(tab), QByteArray("a\nb\nc"));
    }

    void syntaxMenu()
    {
        TMyTab *tab = open(QStringLiteral("x.html"), "<b>x</b>");
        QCOMPARE(tab->Highlighter, QStringLiteral("SynMulti"));
        // The menu text, including its "&", selects the highlighter. "None" clears the name and
        // removes the editor's lexer.
        m_docs->SyntaxSelect(QStringLiteral("&HTML"));
        QCOMPARE(tab->Highlighter, QStringLiteral("SynHTML"));
        QCOMPARE(m_docs->HighlighterLanguage(tab), QStringLiteral("HTML"));
        m_docs->SyntaxSelect(QStringLiteral("None"));
        QVERIFY(tab->Highlighter.isEmpty());
        QVERIFY(!tab->Editor->lexer());
    }

    void printToPdf()
    {
        open(QStringLiteral("print.php"), "<?php\n// a comment\necho 'hi';\n");
        const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        // Sends the printer's output to a PDF file in the temporary folder instead of showing the
        // print dialog.
        m_dialogs.handler = [&](QDialog &dialog) {
            auto *print = qobject_cast<QPrintDialog *>(&dialog);
            if (!print)
                return int(QDialog::Rejected);
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
        m_docs->Print();
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // A bare header would be far smaller, so real page content was written.
        QVERIFY(bytes.size() > 1000);
        // The document's name is the PDF's title (UTF-16 in the information dictionary).
        QByteArray title("\xfe\xff");
        // After the byte-order mark, each ASCII letter becomes a zero byte followed by the letter,
        // as in big-endian UTF-16.
        for (const char c : QByteArray("print.php"))
            title += QByteArray(1, '\0') + c;
        QVERIFY(bytes.contains(title));
        // The header is set in the document's text size: the page's content uses one font
        // size (Qt writes it in printer pixels).
        QStringList sizes;
        qsizetype at = 0;
        // Walks every stream between "stream\n" and its "endstream", skipping the seven bytes of
        // the marker itself.
        while ((at = bytes.indexOf("stream\n", at)) >= 0) {
            at += 7;
            const qsizetype end = bytes.indexOf("endstream", at);
            QByteArray packed = bytes.mid(at, end - at);
            // qUncompress expects a four-byte big-endian length before the zlib data; this one
            // announces 1048576 bytes. Streams that fail to decompress come back empty and add no
            // sizes.
            packed.prepend(QByteArray::fromHex("00100000")); // room for qUncompress
            const QByteArray content = qUncompress(packed);
            // Matches the PDF font-selection operator "/Fn size Tf" and captures the size.
            static const QRegularExpression font(QStringLiteral("/F\\d+ ([0-9.]+) Tf"));
            for (const auto &match : font.globalMatch(QString::fromLatin1(content)))
                sizes << match.captured(1);
            // The next search starts at this stream's end.
            at = end;
        }
        QVERIFY(!sizes.isEmpty());
        sizes.removeDuplicates();
        // Header and body share one size across all content streams.
        QCOMPARE(sizes.size(), 1);
    }

    void images()
    {
        // A 40×30 JPEG saved with an upper-case extension, still recognised as an image.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_dir.filePath(QStringLiteral("photo.JPG")), "JPG"));
        TMyTab *first = open(QStringLiteral("first.txt"), "x");
        m_docs->OpenDocument(m_dir.path() + u'/', QStringLiteral("photo.JPG"), false);
        TMyTab *image = m_docs->ActiveDocument();
        QVERIFY(image->IsImage && image->ImageView);
        QCOMPARE(image->ImageView->pictureSize(), QSize(40, 30));
        QVERIFY(!m_docs->IsModified(image));
        // A plain left click zooms to 150. Ctrl+left returns to 100. A right click at 100 leaves
        // it there.
        QTest::mouseClick(image->ImageView->viewport(), Qt::LeftButton, {}, {5, 5});
        QCOMPARE(image->zoom(), 150);
        QTest::mouseClick(image->ImageView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          {5, 5});
        QCOMPARE(image->zoom(), 100);
        QTest::mouseClick(image->ImageView->viewport(), Qt::RightButton, {}, {5, 5});
        QCOMPARE(image->zoom(), 100);
        // A picture that cannot be decoded: the tab goes silently, the previous one is shown.
        open(QStringLiteral("broken.png"), "not a picture");
        QCOMPARE(m_docs->Documents().size(), 2);
        QCOMPARE(m_docs->ActiveDocument(), image);
        QVERIFY(first);
    }

    void previewHtml()
    {
        TMyTab *tab = open(QStringLiteral("p.html"), "<p>x</p>");
        // Typing makes the document modified, so previewing first asks about saving.
        QTest::keyClicks(tab->Editor, QStringLiteral("y"));
        const QString question =
            QStringLiteral("This document has been modified. Do you want to save it first ?");
        const auto buttons = Prompter::Yes | Prompter::No | Prompter::Cancel;
        m_prompter->expectMessage(Prompter::Icon::None, QStringLiteral("Quarnetix"), question,
                                  buttons, Prompter::Cancel);
        // Cancel previews nothing.
        m_docs->PreviewHTML();
        QVERIFY(m_opened.isEmpty());
        m_prompter->expectMessage(Prompter::Icon::None, QStringLiteral("Quarnetix"), question,
                                  buttons, Prompter::No);
        // No previews the file on disk without saving it, so the browser gets the file's path.
        m_docs->PreviewHTML();
        QCOMPARE(m_opened, QStringList{m_dir.filePath(QStringLiteral("p.html"))});
    }

    // A change by another program within the same second and with the same size is seen
    // (full time stamp); unmodified documents reload silently with the caret kept.
    void externalChangeReloadsSilently()
    {
        // The replacement text has the same 18 bytes as the original. Its time stamp is only 1 ms
        // later, so only a full-precision time comparison can notice it.
        TMyTab *tab = open(QStringLiteral("e.txt"), "line one\nline two\n");
        tab->Editor->setCursorPosition(1, 3);
        QFile file(m_dir.filePath(QStringLiteral("e.txt")));
        const QDateTime stamp = QFileInfo(file).lastModified();
        // ReadWrite does not truncate; the same-length write replaces the bytes in place.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("LINE ONE\nLINE TWO\n");
        QVERIFY(file.setFileTime(stamp.addMSecs(1), QFileDevice::FileModificationTime));
        file.close();
        m_docs->CheckExternalChange(tab);
        QCOMPARE(text(tab), QByteArray("LINE ONE\nLINE TWO\n"));
        int line, index;
        tab->Editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 1);
        QCOMPARE(index, 3);
        QVERIFY(!m_docs->IsModified(tab));
        // The stored stamp now matches the file, so nothing is reloaded or asked.
        m_docs->CheckExternalChange(tab); // nothing new: no reload, no question
        QCOMPARE(text(tab), QByteArray("LINE ONE\nLINE TWO\n"));
    }

    void externalChangeAsksWhenModified()
    {
        TMyTab *tab = open(QStringLiteral("e.txt"), "old");
        // Typed at the start of the document, making it "mine old" and modified, so a change on
        // disk must be asked about.
        QTest::keyClicks(tab->Editor, QStringLiteral("mine "));
        write(QStringLiteral("e.txt"), "theirs, longer");
        const QString question =
            QStringLiteral("e.txt has been modified by another application.\n"
                           "Do you want to reload this file and loose your changes ?");
        m_prompter->expectQuestion(question, Prompter::No);
        m_docs->CheckExternalChange(tab);
        QCOMPARE(text(tab), QByteArray("mine old"));
        // No is an answer: the same change is not asked about again (the box closing makes
        // the program active again), only the next one is.
        m_docs->CheckExternalChange(tab);
        QVERIFY2(m_prompter->verifyDone(), m_prompter->failures());
        QCOMPARE(text(tab), QByteArray("mine old"));
        QVERIFY(m_docs->IsModified(tab));
        // A second change on disk is a new event and is asked about again. Yes reloads it and
        // clears the "*" mark.
        write(QStringLiteral("e.txt"), "theirs, longer again");
        m_prompter->expectQuestion(question, Prompter::Yes);
        m_docs->CheckExternalChange(tab);
        QCOMPARE(text(tab), QByteArray("theirs, longer again"));
        QCOMPARE(m_pages->tabText(0), QStringLiteral("e.txt"));
    }

    // A character Latin-1 cannot hold is never stored as "?": the user is told and may
    // convert the document to UTF-8, which keeps its text and takes the character.
    void characterOutsideTheEncoding_data()
    {
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QByteArray>("expected");
        // Converting keeps "café" and adds the euro sign, both in UTF-8. Keeping Latin-1 drops the
        // euro sign, and "é" stays the single byte 0xE9.
        QTest::newRow("convert") << true << QByteArray("caf\xc3\xa9 \xe2\x82\xac\n");
        QTest::newRow("keep Latin-1") << false << QByteArray("caf\xe9 \n");
    }
    void characterOutsideTheEncoding()
    {
        QFETCH(bool, convert);
        QFETCH(QByteArray, expected);
        // The lone 0xE9 byte marks the file as Latin-1 on opening.
        TMyTab *tab = open(QStringLiteral("latin.txt"), "caf\xe9\n");
        QCOMPARE(tab->Encoding, DocumentEncoding::Latin1);
        // Focus is needed so the sent key event reaches the editor.
        tab->Editor->setFocus();
        tab->Editor->setCursorPosition(0, 4);
        // The space fits in Latin-1 and makes the document modified in both rows.
        QTest::keyClicks(tab->Editor, QStringLiteral(" "));
        m_prompter->expectQuestion(
            QStringLiteral("latin.txt is stored as Latin-1 (ISO 8859-1), which cannot hold "
                           "\"\u20ac\".\nConvert the document to UTF-8?"),
            convert ? Prompter::Yes : Prompter::No);
        // The key code is the euro sign's code point, and its text carries the character.
        QTest::sendKeyEvent(QTest::Click, tab->Editor, Qt::Key(0x20ac), QStringLiteral("\u20ac"),
                            Qt::NoModifier);
        QVERIFY2(m_prompter->verifyDone(), m_prompter->failures());
        QCOMPARE(text(tab), expected);
        QCOMPARE(tab->Encoding, convert ? DocumentEncoding::Utf8 : DocumentEncoding::Latin1);
        QVERIFY(m_docs->IsModified(tab));
    }

    void externalRemoval()
    {
        TMyTab *tab = open(QStringLiteral("gone.txt"), "x");
        QFile::remove(m_dir.filePath(QStringLiteral("gone.txt")));
        const QString question =
            QStringLiteral("gone.txt does not exist any longer.\nDo you want to close this file?");
        m_prompter->expectQuestion(question, Prompter::No);
        m_docs->CheckExternalChange(tab);
        // No keeps the tab open although its file is gone.
        QCOMPARE(m_docs->Documents().size(), 1);
        m_docs->CheckExternalChange(tab); // answered: not asked again while it stays away
        QVERIFY2(m_prompter->verifyDone(), m_prompter->failures());
        // Back and gone again: a new removal, asked about anew.
        write(QStringLiteral("gone.txt"), "back");
        m_prompter->expectQuestion(
            QStringLiteral("gone.txt has been modified by another application.\n"
                           "Do you want to reload this file and loose your changes ?"),
            Prompter::No);
        // Typing first makes the document modified, so the reload is asked about rather than done
        // silently.
        QTest::keyClicks(tab->Editor, QStringLiteral("mine "));
        m_docs->CheckExternalChange(tab);
        QFile::remove(m_dir.filePath(QStringLiteral("gone.txt")));
        // Removed again after reappearing: a fresh removal. Yes closes the tab, leaving no
        // documents.
        m_prompter->expectQuestion(question, Prompter::Yes);
        m_docs->CheckExternalChange(tab);
        QVERIFY2(m_prompter->verifyDone(), m_prompter->failures());
        QCOMPARE(m_docs->Documents().size(), 0);
        // Server documents are never checked, even when their working copy changes.
        TMyTab *server = open(QStringLiteral("s.txt"), "x");
        // Marked as a server document, so removing its local file raises no question; the
        // prompter's check in cleanup confirms it.
        server->FromServer = true;
        QFile::remove(m_dir.filePath(QStringLiteral("s.txt")));
        m_docs->CheckExternalChange(server);
    }

    // Server documents match by folder, name and the whole account: protocol, host (in any
    // letter case), port and user.
    void serverDocumentsMatchByAccount()
    {
        TMyTab *tab = open(QStringLiteral("index.php"), "x");
        tab->FromServer = true;
        tab->RemoteFolder = QStringLiteral("/var/www");
        // Fields in order: protocol, host, port, user, as the changes below show.
        const Endpoint a{0, QStringLiteral("a.example"), 21, QStringLiteral("u")};
        tab->Origin = a;
        // Copies the account and applies one change, so each lookup differs from the tab in
        // exactly one field.
        const auto with = [a](auto change) {
            Endpoint e = a;
            change(e);
            return e;
        };
        // A folder with or without a trailing "/" matches, and the host compares without regard to
        // letter case.
        QCOMPARE(m_docs->FindDocument("/var/www/", "index.php", true, a), tab);
        QCOMPARE(m_docs->FindDocument("/var/www", "index.php", true,
                                      with([](Endpoint &e) { e.host = "A.Example"; })),
                 tab);
        // A different host, port, user or protocol each finds nothing.
        for (const Endpoint &other :
             {with([](Endpoint &e) { e.host = "b.example"; }),
              with([](Endpoint &e) { e.port = 2121; }), with([](Endpoint &e) { e.user = "v"; }),
              with([](Endpoint &e) { e.protocol = 2; })})
            QCOMPARE(m_docs->FindDocument("/var/www", "index.php", true, other), nullptr);
        QCOMPARE(m_docs->FindDocument("/var/www/x", "index.php", true, a), nullptr);
        // With the server flag false, the server document is not found.
        QCOMPARE(m_docs->FindDocument("/var/www", "index.php", false, a), nullptr);
    }
};

// Creates the application and runs each private slot, with init before and cleanup after every
// test.
QTEST_MAIN(TestDocumentManager)
#include "tst_documentmanager.moc"
