// The whole program on a private settings file: find and replace with confirmation through
// the menus, a key binding and a colour chosen in Editor Options seen again after a restart,
// a file reopened from File > Recently used files, and the keys that reach each panel.

#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "documents/documentmanager.h"
#include "documents/searchdialogs.h"
#include "editoroptions/editoroptions.h"
#include "editoroptions/optionwidgets.h"
#include "ftp/logview.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "sites/site.h"
#include "sites/sitemanager.h"
#include "testservers.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

QString writeFile(ProgramHarness &program, const QString &name, const QByteArray &bytes)
{
    const QString path = program.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QsciScintilla *activeEditor(ProgramHarness &program)
{
    return program.startUp.documents()->ActiveEditor();
}

QMenu *recentMenu(ProgramHarness &program)
{
    return program.window()->menus()->menu(QStringLiteral("mRecentfiles"));
}

} // namespace

class TestEditingFlow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    // A home of our own: the layout file the program writes when it closes lives in the
    // application data folder below it, which other test programs read at their start.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }

    // Replace through the Edit menu in a 20,000-line file: Yes, No, then Yes to all; one
    // undo step takes it all back; Search Again is offered once a search text exists.
    void findAndReplace()
    {
        ProgramHarness program;
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "echo $old . " + QByteArray::number(i) + ";\n";
        const QString path = writeFile(program, QStringLiteral("big.php"), text);
        QVERIFY(program.run({path}));
        QsciScintilla *editor = activeEditor(program);
        QVERIFY(editor);
        QVERIFY(!program.action("mSearchAgain")->isEnabled());

        program.dialogs.expect(QStringLiteral("TTextReplaceDialog"), [](QDialog &d) {
            auto &dialog = static_cast<TTextReplaceDialog &>(d);
            dialog.cbSearchText->setEditText(QStringLiteral("$old"));
            dialog.cbReplaceText->setEditText(QStringLiteral("$new"));
            dialog.btnOK->click();
        });
        const auto answer = [&](const char *button) {
            program.dialogs.expect(QStringLiteral("TConfirmReplaceDialog"), [button](QDialog &d) {
                d.findChild<QPushButton *>(QLatin1String(button))->click();
            });
        };
        answer("btnReplace");
        answer("btnSkip");
        answer("btnReplaceAll");
        program.action("mReplace")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        QCOMPARE(editor->text().count(QStringLiteral("$new")), 19999);
        QCOMPARE(editor->text(1), QStringLiteral("echo $old . 1;\n"));
        QVERIFY(program.action("mSearchAgain")->isEnabled());
        editor->undo();
        QCOMPARE(editor->text().toUtf8(), text);

        // Search Again from the last line wraps to the first hit.
        editor->setCursorPosition(19999, 0);
        program.action("mSearchAgain")->trigger();
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        int line = -1, index = -1;
        editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 19999);
        program.action("mSearchAgain")->trigger();
        editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 0);
    }

    // Ctrl+K bound to deleting a line and a new comment colour, chosen in Editor Options,
    // are there after a restart; the file comes back from File > Recently used files.
    void bindingColourAndRecentFileSurviveARestart()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.conf"));
        const QColor colour(10, 120, 200);
        QString path;
        int style = -1;
        {
            ProgramHarness program(settings);
            path = dir.filePath(QStringLiteral("page.php"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<?php\n// one\n// two\n") > 0);
            file.close();
            QVERIFY(program.run({path}));
            program.dialogs.expect(QStringLiteral("TEditorOptions"), [&](QDialog &d) {
                auto &options = static_cast<TEditorOptions &>(d);
                options.Component->setCurrentRow(1);
                style = options.Component->currentItem()->data(Qt::UserRole).toInt();
                options.Foreground->choose(colour);
                options.pages->setCurrentWidget(options.shortcutsPage);
                options.Command->setCurrentIndex(
                    options.Command->findText(QStringLiteral("LineDelete")));
                options.Shortcut->setKey(QKeyCombination(Qt::ControlModifier, Qt::Key_K));
                options.AddButton->click();
                options.OkButton->click();
            });
            program.action("mEditorProperties")->trigger();
            QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
            QCOMPARE(activeEditor(program)->lexer()->color(style), colour);
        }
        ProgramHarness program(settings);
        QVERIFY(program.run());
        QMenu *recent = recentMenu(program);
        QVERIFY(recent);
        QCOMPARE(recent->actions().constFirst()->text(), QStringLiteral("local@") + path);
        recent->actions().constFirst()->trigger();
        QsciScintilla *editor = activeEditor(program);
        QVERIFY(editor);
        QCOMPARE(editor->lexer()->color(style), colour);
        editor->setFocus();
        editor->setCursorPosition(1, 0);
        QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("<?php\n// two\n"));
    }

    // The line-number margin holds the last line's number whole, with the editor's font and
    // highlighter in place, and grows with the text.
    // Every panel is a key away, and Ctrl+0 leads back to the text; Ctrl+H, Ctrl+Shift+Z and
    // Ctrl+Q do what desktop editors do with them. The title names the document, its
    // modified mark and the connected site.
    void keyboardReachAndTitle()
    {
        SftpTestServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        ProgramHarness program;
        const QString path = writeFile(program, QStringLiteral("index.php"), "<?php\n");
        QVERIFY(program.run({path}));
        TMainForm *window = program.window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QsciScintilla *editor = activeEditor(program);
        QVERIFY(editor);
        const QString name = QApplication::applicationName();
        QCOMPARE(window->windowTitle(), QStringLiteral("index.php \u2014 ") + name);

        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window, key, modifiers);
        };
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(window->windowTitle(), QStringLiteral("index.php \u2022 \u2014 ") + name);
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("<?php\n"));
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor->text(), QStringLiteral("x<?php\n"));
        QVERIFY(program.action("mRedo")->shortcuts().contains(
            QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));

        program.dialogs.expect(QStringLiteral("TTextReplaceDialog"),
                               [](QDialog &d) { d.reject(); });
        press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());

        QVERIFY(program.connectTo(server));
        const TSite site = program.startUp.siteManager()->currentSite();
        QCOMPARE(window->windowTitle(),
                 QStringLiteral("index.php \u2022 \u2014 %1 \u2014 %2 (sftp)")
                     .arg(name, site.Name.isEmpty() ? site.Host : site.Name));

        // Each panel's key, listed in the View menu, puts the focus into the panel's view.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        DockPanels *panels = window->panels();
        const struct
        {
            const char *item;
            Qt::Key key;
            QWidget *view;
        } goTo[] = {{"mGoRemote", Qt::Key_1, panels->remoteList()},
                    {"mGoExplorer", Qt::Key_2, panels->fileList()},
                    {"mGoLog", Qt::Key_3, panels->logView()},
                    {"mGoQueue", Qt::Key_4, panels->queueList()},
                    {"mGoBrowser", Qt::Key_5, panels->browser()->addressBox()},
                    {"mGoEditor", Qt::Key_0, editor}};
        QMenu *goMenu = window->menus()->menu(QStringLiteral("mGoTo"));
        QVERIFY(goMenu);
        QVERIFY(window->menus()
                    ->menu(QStringLiteral("mView"))
                    ->actions()
                    .contains(goMenu->menuAction()));
        for (const auto &panel : goTo) {
            QAction *item = program.action(panel.item);
            QVERIFY(goMenu->actions().contains(item));
            QCOMPARE(item->shortcut(), QKeySequence(Qt::ControlModifier | panel.key));
            press(panel.key, Qt::ControlModifier);
            QTRY_COMPARE(QApplication::focusWidget(), panel.view);
        }

        press(Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(window->windowTitle().section(u' ', 0, 1), QStringLiteral("index.php \u2014"));
        press(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window->isVisible());
    }

    void lineNumbersFitTheMargin()
    {
        ProgramHarness program;
        QByteArray text;
        for (int i = 0; i < 1233; ++i)
            text += "<?php echo 1; ?>\n";
        const QString path = writeFile(program, QStringLiteral("long.php"), text);
        QVERIFY(program.run({path}));
        QsciScintilla *editor = activeEditor(program);
        QVERIFY(editor);
        const auto fits = [editor](const char *number) {
            const long margin = editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0);
            const long needed = editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                                      QsciScintillaBase::STYLE_LINENUMBER, number);
            return margin > needed;
        };
        QTRY_VERIFY(fits("1234"));
        editor->append(QString(9000, QLatin1Char('\n')));
        QTRY_VERIFY(fits("10234"));
    }

    // The page's pop-up menu offers Close All, and it closes the only tab too: the File
    // menu's item needs two tabs, the pop-up's does not.
    void pagePopupClosesAll()
    {
        ProgramHarness program;
        const QString path = writeFile(program, QStringLiteral("one.txt"), "one\n");
        QVERIFY(program.run({path}));
        QsciScintilla *editor = activeEditor(program);
        QVERIFY(editor);
        QStringList captions;
        bool enabled = false;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                captions << a->text();
            for (QAction *a : menu->actions())
                if (a->text() == QStringLiteral("Close &All")) {
                    enabled = a->isEnabled();
                    a->trigger();
                }
            menu->close();
        });
        emit editor->customContextMenuRequested(QPoint(5, 5));
        QVERIFY2(captions.contains(QStringLiteral("Close &All")), qPrintable(captions.join('|')));
        QVERIFY(enabled);
        QTRY_COMPARE(program.startUp.documents()->pageControl()->count(), 0);
    }

    // Rows of the remote list dragged onto an editor or the tab strip open as their
    // double-click does; a folder row is not taken.
    void remoteRowsDroppedOnTheEditorOpen()
    {
        FtpTestServer ftp;
        QString error;
        QVERIFY2(ftp.start(&error), qPrintable(error));
        QVERIFY(QDir(ftp.home()).mkpath(QStringLiteral("sub")));
        for (const char *name : {"a.php", "b.css"}) {
            QFile out(QDir(ftp.home()).filePath(QLatin1String(name)));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(name) > 0);
        }
        ProgramHarness program;
        const QString local = writeFile(program, QStringLiteral("local.txt"), "local\n");
        QVERIFY(program.run({local}));
        QVERIFY(program.connectTo(ftp));
        RemoteBrowser *remote = program.startUp.remoteBrowser();
        QTabWidget *pages = program.startUp.documents()->pageControl();

        // Drags enter where the user points; the drop then goes where the drag was taken.
        const auto drag = [&](const QString &caption, QWidget *target) {
            const int row = remote->model().findCaption(caption, Qt::CaseSensitive);
            remote->view()->selectionModel()->select(remote->model().index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            std::unique_ptr<QMimeData> mime(
                remote->model().mimeData({remote->model().index(row, 0)}));
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            return true;
        };
        const auto tabNames = [&] {
            QStringList names;
            for (int i = 0; i < pages->count(); ++i)
                names << pages->tabText(i);
            return names;
        };

        QVERIFY(!drag(QStringLiteral("sub"), activeEditor(program)->viewport()));
        QVERIFY(drag(QStringLiteral("a.php"), activeEditor(program)->viewport()));
        QTRY_VERIFY_WITH_TIMEOUT(tabNames().contains(QStringLiteral("a.php")), 30000);
        QCOMPARE(activeEditor(program)->text(), QStringLiteral("a.php"));
        QVERIFY(program.settled());
        QVERIFY(drag(QStringLiteral("b.css"), pages->tabBar()));
        QTRY_VERIFY_WITH_TIMEOUT(tabNames().contains(QStringLiteral("b.css")), 30000);
    }
};

QTEST_MAIN(TestEditingFlow)
#include "tst_editingflow.moc"
