// The documents in the whole program: a file from the command line, a PHP file opened from
// the server's list with Open, typing enabling Undo, the Syntax Highlighting menu and Go to
// line through the program's own dialog.

#include "documents/documentmanager.h"
#include "documents/documenttext.h"
#include "programharness.h"
#include "testservers.h"

#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "ftp/connectionstate.h"
#include "remote/remotebrowser.h"
#include "tools/inputdialog.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <Qsci/qsciscintilla.h>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

class TestDocumentFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void localFileFromTheCommandLine()
    {
        ProgramHarness program;
        const QString path = program.filePath(QStringLiteral("start.php"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?php\r\necho 1;\r\n");
        file.close();
        QVERIFY(program.run({path}));
        DocumentManager *docs = program.startUp.documents();
        QCOMPARE(docs->Documents().size(), 1);
        TMyTab *tab = docs->ActiveDocument();
        QCOMPARE(tab->FileName, QStringLiteral("start.php"));
        QCOMPARE(program.window()->frameState().activeDocument->FileName, tab->FileName);
        QVERIFY(!program.action("mUndo")->isEnabled());

        tab->Editor->setFocus();
        QTest::keyClicks(tab->Editor, QStringLiteral("x"));
        QVERIFY(program.action("mUndo")->isEnabled());
        QVERIFY(program.window()->frameState().anyModified);
        QCOMPARE(program.window()->panels()->pageControl()->tabText(0),
                 QStringLiteral("start.php*"));
        program.action("mUndo")->trigger();
        QCOMPARE(DocumentText::bytesToWrite(*tab), QByteArray("<?php\r\necho 1;\r\n"));

        // The Syntax Highlighting menu: "None" and one item per language, the current checked.
        QMenu *syntax = program.window()->menus()->menu(QStringLiteral("mSyntaxHighlighting"));
        QCOMPARE(syntax->actions().size(), 13);
        emit syntax->aboutToShow();
        program.window()->mSyntaxHighlightingClick();
        QStringList checked;
        for (QAction *item : syntax->actions())
            if (item->isChecked())
                checked << item->text();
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

        program.action("mNew")->trigger();
        QCOMPARE(docs->ActiveDocument()->FileName, QStringLiteral("untitled1"));
        QCOMPARE(program.window()->frameState().tabCount, 2);
        QTest::keyClick(docs->ActiveEditor(), Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(docs->Documents().size(), 1);
        QCOMPARE(program.window()->frameState().tabCount, 1);
    }

    void phpFileFromTheServer()
    {
        FtpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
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
        for (int r = 0; r < remote->model().rowCount(); ++r)
            if (remote->model().caption(r) == QLatin1String("index.php"))
                row = r;
        QVERIFY(row >= 0);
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
        QVERIFY(program.transcript().contains(QStringLiteral("RETR /site/index.php")));
        QTRY_VERIFY(!program.state().Busy());
        tab->Editor->setFocus();
        tab->Editor->setCursorPosition(1, 0);
        QTest::keyClicks(tab->Editor, QStringLiteral("// edited"));
        QTest::keyClick(tab->Editor, Qt::Key_Return);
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
};

QTEST_MAIN(TestDocumentFlow)
#include "tst_documentflow.moc"
