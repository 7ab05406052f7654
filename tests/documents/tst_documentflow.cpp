// The documents in the whole program: a file from the command line, a PHP file opened from
// the server's list with Open, typing enabling Undo, the Syntax Highlighting menu and Go to
// line through the program's own dialog; Compare against a hostile server name and names that
// fill a whole path segment.

#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "ftp/remotepath.h"
#include "programharness.h"
#include "testservers.h"

#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "app/startup.h"
#include "ftp/connectionstate.h"
#include "remote/remotebrowser.h"
#include "sites/sitemanager.h"
#include "sites/sitemanagerui.h"
#include "tools/inputdialog.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDockWidget>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Upper bound in milliseconds for polling waits that include server round trips.
constexpr int WaitMs = 30000;

// Reads a file by its raw byte path with POSIX calls, so names that are not valid text still work.
// It returns "<missing>" when open fails, so a comparison reports that in place of matching empty
// content.
QByteArray readDisk(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    QByteArray bytes;
    char buffer[4096];
    // The loop ends on EOF (0) or an error (-1); on error the bytes read so far are returned.
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 ? bytes : QByteArray("<missing>");
}

// New files are created 0644. The result is true only if open, the full write and close all
// succeed; a short write counts as failure.
bool writeDisk(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // ok is tested last, so close still runs on a valid descriptor even when the write failed.
    return fd >= 0 && ::close(fd) == 0 && ok;
}

// Opens a server file and waits for the document count to grow, returning nullptr on timeout. The
// settle wait that follows is best effort: its result is ignored and the caller checks what it
// needs.
TMyTab *openServerFile(ProgramHarness &program, const QString &folder, const QString &name)
{
    DocumentManager *docs = program.startUp.documents();
    const qsizetype before = docs->Documents().size();
    docs->OpenDocument(folder, name, true);
    if (!QTest::qWaitFor([&] { return docs->Documents().size() > before; }, WaitMs))
        return nullptr;
    (void)QTest::qWaitFor([&] { return program.settled(); }, WaitMs);
    // Returns the active document, which is the one just opened.
    return docs->ActiveDocument();
}

} // namespace

class TestDocumentFlow : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to test locations, keeping settings away from the user's real
    // folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void localFileFromTheCommandLine()
    {
        ProgramHarness program;
        const QString path = program.filePath(QStringLiteral("start.php"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // CRLF line endings; after an edit and an Undo the bytes to write must match exactly, so
        // the endings survive loading.
        file.write("<?php\r\necho 1;\r\n");
        file.close();
        QVERIFY(program.run({path}));
        DocumentManager *docs = program.startUp.documents();
        QCOMPARE(docs->Documents().size(), 1);
        TMyTab *tab = docs->ActiveDocument();
        QCOMPARE(tab->FileName, QStringLiteral("start.php"));
        QCOMPARE(program.window()->frameState().activeDocument->FileName, tab->FileName);
        // Undo stays disabled until the first edit.
        QVERIFY(!program.action("mUndo")->isEnabled());

        tab->Editor->setFocus();
        QTest::keyClicks(tab->Editor, QStringLiteral("x"));
        QVERIFY(program.action("mUndo")->isEnabled());
        QVERIFY(program.window()->frameState().anyModified);
        // A modified document shows a trailing "*" in its tab caption.
        QCOMPARE(program.window()->panels()->pageControl()->tabText(0),
                 QStringLiteral("start.php*"));
        program.action("mUndo")->trigger();
        QCOMPARE(DocumentText::bytesToWrite(*tab), QByteArray("<?php\r\necho 1;\r\n"));

        // The Syntax Highlighting menu: "None" and one item per language, the current checked.
        QMenu *syntax = program.window()->menus()->menu(QStringLiteral("mSyntaxHighlighting"));
        QCOMPARE(syntax->actions().size(), 13);
        // Emitting aboutToShow and calling the click handler by hand refreshes the check marks for
        // the current document without opening the menu.
        emit syntax->aboutToShow();
        program.window()->mSyntaxHighlightingClick();
        QStringList checked;
        for (QAction *item : syntax->actions())
            if (item->isChecked())
                checked << item->text();
        // A .php file starts with the multi-highlighter, and only that item is checked.
        QCOMPARE(checked, QStringList{QStringLiteral("General Multi-Highlighter")});
        syntax->actions().at(4)->trigger(); // "SQL"
        QCOMPARE(docs->HighlighterLanguage(tab), QStringLiteral("SQL"));

        // Go to line through the program's input dialog.
        program.dialogs.expect(QStringLiteral("TmyDialog"), [](QDialog &d) {
            static_cast<TmyDialog &>(d).setText(QStringLiteral("2"));
            d.accept();
        });
        program.action("mGotoLine")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        int line, index;
        tab->Editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 1);

        // New opens "untitled1" as a second tab, and Ctrl+F4 closes the active document again.
        program.action("mNew")->trigger();
        QCOMPARE(docs->ActiveDocument()->FileName, QStringLiteral("untitled1"));
        QCOMPARE(program.window()->frameState().tabCount, 2);
        QTest::keyClick(docs->ActiveEditor(), Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(docs->Documents().size(), 1);
        QCOMPARE(program.window()->frameState().tabCount, 1);
    }

    // The live preview shows web pages only, and says so when one is too large for it: a
    // text file never reaches the web view.
    void livePreviewShowsWebPagesOnly()
    {
        FtpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.writeFile(QStringLiteral("site/page.html"), "<p>page</p>\n"));
        QVERIFY(server.writeFile(QStringLiteral("site/notes.txt"), "plain text\n"));
        // One byte over the preview limit, just enough to be refused.
        QVERIFY(server.writeFile(QStringLiteral("site/huge.html"),
                                 QByteArray(DocumentManager::MaxPreviewBytes + 1, 'x')));
        ProgramHarness program;
        QVERIFY(program.run());
        const SiteManagerUi &ui = program.startUp.siteManager()->ui();
        ui.ServerPreview->setChecked(true);
        ui.ServerURL->setText(QStringLiteral("http://127.0.0.1:9/"));
        ui.ServerRoot->setText(QStringLiteral("/site/"));
        program.window()->panels()->setShown(DockPanels::Browser, true);
        QVERIFY(program.connectTo(server));
        QLineEdit *address = program.window()->browser()->addressBox();

        QVERIFY(openServerFile(program, QStringLiteral("/site"), QStringLiteral("page.html")));
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/page.html"));
        QVERIFY(openServerFile(program, QStringLiteral("/site"), QStringLiteral("notes.txt")));
        // A text file leaves the address on the previous page.
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/page.html"));
        QVERIFY(openServerFile(program, QStringLiteral("/site"), QStringLiteral("huge.html")));
        // The oversized page also leaves the address unchanged; the reason appears only in the
        // transcript.
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/page.html"));
        QVERIFY(program.transcript().contains(
            QStringLiteral("huge.html is too large for the live preview (more than 5 MB)")));
    }

    void phpFileFromTheServer()
    {
        FtpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // The byte \xE9 is not valid UTF-8 and the endings mix LF and CRLF. The editor bytes must
        // equal the server bytes, so loading neither re-encodes nor normalises them.
        const QByteArray page("<?php\necho 'caf\xE9';\r\n?>\n");
        QVERIFY(server.writeFile(QStringLiteral("site/index.php"), page));
        ProgramHarness program;
        QVERIFY(program.run());
        QVERIFY(program.connectTo(server));
        RemoteBrowser *remote = program.startUp.remoteBrowser();
        QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, 20000));
        remote->ChangeRemoteDir(QStringLiteral("site"), false);
        QTRY_VERIFY_WITH_TIMEOUT(program.settled() && remote->model().rowCount() > 1, 20000);
        int row = -1;
        // Searches every row; if names repeat, the last match wins.
        for (int r = 0; r < remote->model().rowCount(); ++r)
            if (remote->model().caption(r) == QLatin1String("index.php"))
                row = r;
        QVERIFY(row >= 0);
        // The remote list gets focus and the row is selected, so Open acts on the server list's
        // selection.
        remote->view()->setFocus();
        remote->view()->selectionModel()->select(remote->model().index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        program.action("mOpen")->trigger();
        DocumentManager *docs = program.startUp.documents();
        QTRY_COMPARE_WITH_TIMEOUT(docs->Documents().size(), 1, 20000);
        TMyTab *tab = docs->ActiveDocument();
        QVERIFY(tab->FromServer);
        QCOMPARE(tab->Highlighter, QStringLiteral("SynMulti"));
        QCOMPARE(DocumentText::editorBytes(*tab->Editor), page);
        // The transcript shows the file fetched by its full server path.
        QVERIFY(program.transcript().contains(QStringLiteral("RETR /site/index.php")));
        // Waits until the transfer is finished before editing.
        QTRY_VERIFY(!program.state().Busy());
        tab->Editor->setFocus();
        tab->Editor->setCursorPosition(1, 0);
        QTest::keyClicks(tab->Editor, QStringLiteral("// edited"));
        QTest::keyClick(tab->Editor, Qt::Key_Return);
        // Screenshots are saved only when this variable names a folder.
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            program.window()->grab().save(QDir(dir).filePath(QStringLiteral("documents-php.png")));

        // Print to a PDF file through the print dialog.
        const QString pdf = program.filePath(QStringLiteral("index.pdf"));
        program.dialogs.expect(QStringLiteral("QPrintDialog"), [&](QDialog &d) {
            auto &print = static_cast<QPrintDialog &>(d);
            print.printer()->setOutputFormat(QPrinter::PdfFormat);
            print.printer()->setOutputFileName(pdf);
            d.done(QDialog::Accepted); // OK without taking the form's printer choice
        });
        program.action("mPrint")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // A PDF file starts with the "%PDF-" signature.
        QCOMPARE(printed.read(5), QByteArray("%PDF-"));

        // An image from the server opens in the image view.
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(picture.save(&buffer, "PNG"));
        QVERIFY(server.writeFile(QStringLiteral("site/logo.png"), png));
        docs->OpenDocument(QStringLiteral("/site"), QStringLiteral("logo.png"), true);
        QTRY_COMPARE_WITH_TIMEOUT(docs->Documents().size(), 2, 20000);
        QVERIFY(docs->ActiveDocument()->IsImage);
        QCOMPARE(program.window()->frameState().activeDocument->imageSize, QSize(120, 80));
        if (!dir.isEmpty())
            program.window()->grab().save(
                QDir(dir).filePath(QStringLiteral("documents-image.png")));
    }

    // A server whose file name climbs out of every folder: Compare fetches the server's copy
    // into a private file, so the local file that name points at is neither written nor
    // deleted.
    void compareWritesOnlyPrivateFiles()
    {
        QTemporaryDir outside;
        const QByteArray precious("precious, not the server's\n");
        const QString preciousPath = outside.filePath(QStringLiteral("precious.txt"));
        QVERIFY(writeDisk(QFile::encodeName(preciousPath), precious));
        FtpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // The server resolves the name inside its home: there the file is.
        QVERIFY(server.writeFile(preciousPath.mid(1), "server v1\n"));
        ProgramHarness program;
        QVERIFY(program.run());
        QVERIFY(program.connectTo(server));
        // Enough steps up to leave the private temporary folder for the root.
        const QString temp = QDir::cleanPath(program.startUp.tempFolder().path());
        // One "../" per '/' in the temp path plus two more. For example, temp /tmp/q has 2
        // slashes, giving 4 steps up before the precious file's path; extra ".." at the root stays
        // at the root.
        const QString hostile =
            QStringLiteral("../").repeated(temp.count(u'/') + 2) + preciousPath.mid(1);
        TMyTab *tab = openServerFile(program, QStringLiteral("/"), hostile);
        QVERIFY(tab);
        QCOMPARE(tab->Editor->text(), QStringLiteral("server v1\n"));
        // Changing the server copy after opening makes the save hit the "changed on the server"
        // warning.
        QVERIFY(server.writeFile(preciousPath.mid(1), "server v2, someone else's\n"));
        tab->Editor->append(QStringLiteral("mine\n"));

        const QString question = hostile + QStringLiteral(" was changed on the server since you "
                                                          "opened it.");
        const auto choices = Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel;
        const QString title = program.window()->applicationTitle();
        QString shown;
        // Expected sequence: the warning answered No, then the diff dialog, then the same warning
        // answered Cancel. The precious file is checked while the dialog is still up, so it is
        // untouched even mid-flow.
        program.prompter.expectMessage(Prompter::Icon::Warning, title, question, choices,
                                       Prompter::No);
        program.dialogs.expect(QStringLiteral("SaveDiffDialog"), [&](QDialog &dialog) {
            shown = dialog.findChild<QTextEdit *>()->toPlainText();
            QCOMPARE(readDisk(QFile::encodeName(preciousPath)), precious);
            dialog.reject();
        });
        program.prompter.expectMessage(Prompter::Icon::Warning, title, question, choices,
                                       Prompter::Cancel);
        program.action("mSave")->trigger();
        DocumentSaving *saving = program.startUp.saving();
        QVERIFY(QTest::qWaitFor([&] { return saving->Idle() && program.settled(); }, WaitMs));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        // The diff shows the server's newer line as removed, so the server copy was really
        // fetched.
        QVERIFY2(shown.contains(QStringLiteral("- server v2, someone else's")), qPrintable(shown));
        QCOMPARE(readDisk(QFile::encodeName(preciousPath)), precious);
        // Hidden files are listed too, so no temporary or backup file was left beside the precious
        // file.
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("precious.txt")});
    }

    // Server names that fill a whole path segment (255 bytes; Latin-1 bytes, each of which
    // the working copy writes as three) open, show their text and save back.
    void namesFillingASegment_data()
    {
        QTest::addColumn<QByteArray>("name");
        // 251 + ".php" is 255 bytes.
        QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".php";
        QTest::newRow("244 bytes") << QByteArray(240, 'm') + ".txt";
        // 100 bytes of \xE9 plus ".txt" is 104 bytes on the server, but at three bytes each the
        // working copy would need 300 + 4, beyond a 255-byte segment.
        QTest::newRow("Latin-1 bytes") << QByteArray(100, '\xE9') + ".txt";
    }
    void namesFillingASegment()
    {
        QFETCH(QByteArray, name);
        FtpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // The name is written as raw bytes into the server home, so a name that is not UTF-8
        // reaches the disk unchanged.
        const QByteArray onDisk = QFile::encodeName(server.home()) + '/' + name;
        QVERIFY(writeDisk(onDisk, "<p>long</p>\n"));
        ProgramHarness program;
        QVERIFY(program.run());
        QVERIFY(program.connectTo(server));
        // RemotePath::fromBytes converts the raw server name into the form OpenDocument takes.
        TMyTab *tab = openServerFile(program, QStringLiteral("/"), RemotePath::fromBytes(name));
        QVERIFY2(tab, qPrintable(program.transcript().join(u'\n')));
        QCOMPARE(tab->Editor->text(), QStringLiteral("<p>long</p>\n"));
        // The working copy's file name stays within 200 UTF-8 bytes even when the server name is
        // longer.
        QVERIFY(QFileInfo(tab->LocalPath()).fileName().toUtf8().size() <= 200);
        tab->Editor->append(QStringLiteral("<p>saved</p>\n"));
        program.action("mSave")->trigger();
        DocumentSaving *saving = program.startUp.saving();
        // Waits until saving is idle and the document is no longer marked as missing from the
        // server.
        QVERIFY(QTest::qWaitFor(
            [&] { return saving->Idle() && program.settled() && !saving->NotOnServer(tab); },
            WaitMs));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        // The server file must hold exactly the bytes that saving writes for the tab.
        QCOMPARE(readDisk(onDisk), DocumentText::bytesToWrite(*tab));
    }
};

QTEST_MAIN(TestDocumentFlow)
#include "tst_documentflow.moc"
