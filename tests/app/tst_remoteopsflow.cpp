// The whole program changing files on real FTP, FTPS and SFTP servers as a user would: the FTP
// menu's Make Directory, F2 in the remote list, the remote menu's Move, Properties with a
// recursive change, and Del in the list. Checked on the server's disk.
//
// With QUARNETIX_TRIAL_SHOTS naming a folder, a grab of the window is saved after each step.

#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "programharness.h"
#include "remote/properties.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

const QString FolderWarning =
    QStringLiteral("Are you sure you want to delete the selected folders ? All nested files and "
                   "folders will be deleted !");

enum class Kind { Ftp, Ftps, Sftp };

int modeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permission bits[9] = {
        QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
        QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
    int octal = 0;
    for (int i = 0; i < 9; ++i) {
        if (p & bits[i])
            octal |= 0400 >> i;
    }
    return octal;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TstRemoteOpsFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void userSession_data();
    void userSession();
    void menuCommandsWithFocusElsewhere();
    void dropMoveAsksFirst();

private:
    void shot(ProgramHarness &program, const QString &name);
    QString m_kindName;
};

void TstRemoteOpsFlow::shot(ProgramHarness &program, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUARNETIX_TRIAL_SHOTS");
    if (!folder.isEmpty())
        program.window()->grab().save(QDir(folder).filePath(m_kindName + u'-' + name + ".png"));
}

void TstRemoteOpsFlow::userSession_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("ftps") << Kind::Ftps;
    QTest::newRow("sftp") << Kind::Sftp;
}

void TstRemoteOpsFlow::userSession()
{
    QFETCH(Kind, kind);
    m_kindName = QString::fromLatin1(QTest::currentDataTag());
    FtpTestServer::Options options;
    options.mode =
        kind == Kind::Ftps ? FtpTestServer::Mode::ExplicitTls : FtpTestServer::Mode::Plain;
    FtpTestServer ftp(options);
    SftpTestServer sftp;
    QString error;
    if (!(kind == Kind::Sftp ? sftp.start(&error) : ftp.start(&error)))
        QSKIP(qPrintable(error));
    const QString home = kind == Kind::Sftp ? sftp.home() : ftp.home();
    const QDir disk(home);
    for (const char *file : {"site/page.html", "site/img/logo.png", "site/img/icons/a.png"}) {
        QVERIFY(disk.mkpath(QFileInfo(disk.filePath(QLatin1String(file))).path()));
        QFile out(disk.filePath(QLatin1String(file)));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("<p>x</p>\n") > 0);
    }
    if (kind == Kind::Sftp)
        QVERIFY(sftp.giveHomeToAccount());

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(kind == Kind::Sftp ? program.connectTo(sftp) : program.connectTo(ftp));
    RemoteBrowser *remote = program.startUp.remoteBrowser();
    QTreeView *list = remote->view();
    const QString root = program.client()->RemotePath();
    const QString site = (root == QLatin1String("/") ? root : root + u'/') + "site";
    remote->ChangeRemoteDir(site, true);
    QVERIFY(QTest::qWaitFor([&] { return program.settled() && remote->RemoteDirText() == site; }));
    auto settle = [&] { return QTest::qWaitFor([&] { return program.settled(); }, 30000); };
    auto selectOnly = [&](const QString &caption) {
        list->setFocus();
        const int row = remote->model().findCaption(caption, Qt::CaseSensitive);
        list->selectionModel()->select(remote->model().index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
        list->setCurrentIndex(remote->model().index(row, 0));
        return row >= 0;
    };
    program.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.window()));

    // Make a folder from the FTP menu.
    program.prompter.expectInput("Make Directory", "New directory", QStringLiteral("drafts"));
    program.action("mMakeDir")->trigger();
    QVERIFY(settle());
    QVERIFY(QFileInfo(disk.filePath("site/drafts")).isDir());
    shot(program, "1-made");

    // Rename it in place: F2, a new name, Enter.
    QVERIFY(selectOnly("drafts"));
    QTest::keyClick(list, Qt::Key_F2);
    auto *editor = list->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(program.action("mPaste")->shortcut().isEmpty()); // Ctrl+V is the editor's now
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("articles"));
    shot(program, "2-renaming");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(program.action("mPaste")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    QVERIFY(settle());
    QVERIFY(QFileInfo(disk.filePath("site/articles")).isDir());
    QVERIFY(!QFileInfo::exists(disk.filePath("site/drafts")));

    // Move a file into it from the remote menu.
    QVERIFY(selectOnly("page.html"));
    program.prompter.expectInput("Move", "New location", site + "/articles");
    remote->action(QStringLiteral("popMove"))->trigger();
    QVERIFY(settle());
    QVERIFY(QFileInfo(disk.filePath("site/articles/page.html")).isFile());
    QVERIFY(!QFileInfo::exists(disk.filePath("site/page.html")));
    shot(program, "3-moved");

    // Properties of img: World Write off is already off; give the group write, recursively.
    QVERIFY(selectOnly("img"));
    program.dialogs.expect(QStringLiteral("TPropDlg"), [&](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        QCOMPARE(props.AttribNr()->text(), QStringLiteral("755"));
        props.box(TPropDlg::Group, TPropDlg::Write)->click();
        QCOMPARE(props.AttribNr()->text(), QStringLiteral("775"));
        const QString shots = qEnvironmentVariable("QUARNETIX_TRIAL_SHOTS");
        if (!shots.isEmpty()) {
            props.show();
            props.grab().save(QDir(shots).filePath(m_kindName + "-4-dialog.png"));
        }
        props.accept();
    });
    program.prompter.expectQuestion("Do you want to change file permissions recursively ?",
                                    Prompter::Yes);
    program.action("mProperties")->trigger();
    QVERIFY(settle());
    QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
    QVERIFY(QTest::qWaitFor([&] { return remote->RemoteDirText() == site && program.settled(); }));
    // Only the ticked bit changes on each entry: the files stay without Execute.
    for (const char *path : {"site/img", "site/img/icons"})
        QCOMPARE(modeOf(disk.filePath(QLatin1String(path))), 0775);
    for (const char *path : {"site/img/logo.png", "site/img/icons/a.png"})
        QCOMPARE(modeOf(disk.filePath(QLatin1String(path))), 0664);

    // Delete the folder with its contents: Del in the list.
    program.window()->activateWindow(); // the dialog had the window's activation
    QVERIFY(QTest::qWaitForWindowActive(program.window()));
    QVERIFY(selectOnly("articles"));
    program.prompter.expectQuestion("Delete \"articles\" ?", Prompter::Yes);
    program.prompter.expectMessage(Prompter::Icon::Warning, program.prompter.applicationTitle(),
                                   FolderWarning, Prompter::Buttons(Prompter::Yes) | Prompter::No,
                                   Prompter::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(settle());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(!QFileInfo::exists(disk.filePath("site/articles")));
    QCOMPARE(remote->model().findCaption(QStringLiteral("articles"), Qt::CaseSensitive), -1);
    shot(program, "5-deleted");
}

// A click on a menu leaves the focus where it was (the Host box here), and a question answered
// in a dialog leaves the window without a focused list for a moment: the FTP and File menus'
// commands still act on the rows the user selected in the remote list.
void TstRemoteOpsFlow::menuCommandsWithFocusElsewhere()
{
    FtpTestServer ftp;
    QString error;
    if (!ftp.start(&error))
        QSKIP(qPrintable(error));
    const QDir disk(ftp.home());
    QVERIFY(disk.mkpath("site/sub"));
    for (const char *file : {"site/a.txt", "site/b.txt", "site/c.txt", "site/d.txt"}) {
        QFile out(disk.filePath(QLatin1String(file)));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("<p>x</p>\n") > 0);
    }
    QVERIFY(QFile::setPermissions(disk.filePath("site/d.txt"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(ftp));
    RemoteBrowser *remote = program.startUp.remoteBrowser();
    QTreeView *list = remote->view();
    const QString root = program.client()->RemotePath();
    const QString site = (root == QLatin1String("/") ? root : root + u'/') + "site";
    remote->ChangeRemoteDir(site, true);
    QVERIFY(QTest::qWaitFor([&] { return program.settled() && remote->RemoteDirText() == site; }));
    auto settle = [&] { return QTest::qWaitFor([&] { return program.settled(); }, 30000); };
    program.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.window()));
    // Rows selected in the list, then the focus in the Host box (a dialog before may have had
    // the window's activation).
    auto selectThenLeave = [&](const QStringList &captions) {
        program.window()->activateWindow();
        if (!QTest::qWaitForWindowActive(program.window()))
            return false;
        list->setFocus();
        list->selectionModel()->clear();
        for (const QString &caption : captions) {
            const int row = remote->model().findCaption(caption, Qt::CaseSensitive);
            if (row < 0)
                return false;
            list->selectionModel()->select(remote->model().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        program.window()->hostBox()->setFocus();
        return !remote->FocusedRemoteList() && program.window()->hostBox()->hasFocus();
    };
    auto trigger = [&](const char *name) {
        QAction *action = program.action(name);
        if (!action->isEnabled())
            return false;
        action->trigger();
        return true;
    };

    QVERIFY(selectThenLeave({"a.txt", "b.txt"}));
    program.prompter.expectQuestion("Delete all selected files ?", Prompter::Yes);
    QVERIFY(trigger("mFTPDelete"));
    QVERIFY(settle());
    QVERIFY(!QFileInfo::exists(disk.filePath("site/a.txt")));
    QVERIFY(!QFileInfo::exists(disk.filePath("site/b.txt")));

    QVERIFY(selectThenLeave({"c.txt"}));
    program.prompter.expectInput("Move", "New location", site + "/sub");
    QVERIFY(trigger("mMove"));
    QVERIFY(settle());
    QVERIFY(QFileInfo(disk.filePath("site/sub/c.txt")).isFile());

    QVERIFY(selectThenLeave({"d.txt"}));
    program.dialogs.expect(QStringLiteral("TPropDlg"), [&](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        QCOMPARE(props.AttribNr()->text(), QStringLiteral("600"));
        props.box(TPropDlg::Group, TPropDlg::Read)->click();
        props.accept();
    });
    QVERIFY(trigger("mProperties"));
    QVERIFY(settle());
    QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
    QCOMPARE(modeOf(disk.filePath("site/d.txt")), 0640);

    QVERIFY(selectThenLeave({"d.txt"}));
    const QString local = program.filePath(QStringLiteral("d copy.txt"));
    program.prompter.expectSaveFile(local, QStringLiteral("Download"));
    QVERIFY(trigger("mDownload"));
    QVERIFY(QTest::qWaitFor([&] { return QFile(local).size() == 9 && program.settled(); }));

    QVERIFY(selectThenLeave({"d.txt"}));
    QVERIFY(trigger("mRename"));
    auto *editor = list->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("e.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(disk.filePath("site/e.txt")).isFile(); }));
    QVERIFY(settle());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());

    // Nothing selected: Del in the list says so.
    QVERIFY(QTest::qWaitFor(
        [&] { return remote->model().findCaption("e.txt", Qt::CaseSensitive) >= 0; }));
    list->setFocus();
    list->selectionModel()->clear();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(program.window()->mainStatusBar()->panelText(MainStatusBar::MessagePanel),
             QStringLiteral("Nothing is selected in the remote list."));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

// Rows dragged onto a folder row of the remote list move only after the user said so, and a
// name the folder holds already stays as it is.
void TstRemoteOpsFlow::dropMoveAsksFirst()
{
    FtpTestServer ftp;
    QString error;
    if (!ftp.start(&error))
        QSKIP(qPrintable(error));
    const QDir disk(ftp.home());
    QVERIFY(disk.mkpath("site/sub"));
    for (const auto &[file, bytes] :
         {std::pair{"site/a.txt", "A"}, {"site/b.txt", "B"}, {"site/sub/b.txt", "S"}}) {
        QFile out(disk.filePath(QLatin1String(file)));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == 1);
    }
    auto bytesOf = [&](const char *file) {
        QFile in(disk.filePath(QLatin1String(file)));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("missing");
    };

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(ftp));
    RemoteBrowser *remote = program.startUp.remoteBrowser();
    QTreeView *list = remote->view();
    const QString root = program.client()->RemotePath();
    const QString site = (root == QLatin1String("/") ? root : root + u'/') + "site";
    remote->ChangeRemoteDir(site, true);
    QVERIFY(QTest::qWaitFor([&] { return program.settled() && remote->RemoteDirText() == site; }));
    program.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.window()));

    auto dragOntoSub = [&] {
        list->setFocus();
        list->selectionModel()->clear();
        QModelIndexList dragged;
        for (const char *caption : {"a.txt", "b.txt"}) {
            const int row = remote->model().findCaption(QLatin1String(caption), Qt::CaseSensitive);
            list->selectionModel()->select(remote->model().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            dragged << remote->model().index(row, 0);
        }
        std::unique_ptr<QMimeData> data(remote->model().mimeData(dragged));
        const int sub = remote->model().findCaption(QStringLiteral("sub"), Qt::CaseSensitive);
        const QPoint at = list->visualRect(remote->model().index(sub, 0)).center();
        QWidget *viewport = list->viewport();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QApplication::sendEvent(viewport, &move);
        QApplication::sendEvent(viewport, &drop);
    };
    const QString question = "Move selected file(s) to \"" + site + "/sub\" ?";

    program.prompter.expectQuestion(question, Prompter::No);
    dragOntoSub();
    QVERIFY(QTest::qWaitFor([&] { return program.settled(); }));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(bytesOf("site/a.txt"), QByteArray("A"));

    program.prompter.expectQuestion(question, Prompter::Yes);
    dragOntoSub();
    QVERIFY(QTest::qWaitFor([&] {
        return program.settled() &&
               remote->model().findCaption(QStringLiteral("a.txt"), Qt::CaseSensitive) < 0;
    }));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(bytesOf("site/sub/a.txt"), QByteArray("A"));
    QCOMPARE(bytesOf("site/b.txt"), QByteArray("B"));
    QCOMPARE(bytesOf("site/sub/b.txt"), QByteArray("S"));
}

QTEST_MAIN(TstRemoteOpsFlow)
#include "tst_remoteopsflow.moc"
