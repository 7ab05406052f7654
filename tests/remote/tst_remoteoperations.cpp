// The commands that change things on the server, on real FTP, FTPS and SFTP servers behind
// the real operation dispatch: what reaches the server's disk, what is asked and logged.

#include "common/dialogrunner.h"
#include "remote/properties.h"
#include "remote/remoteoperations.h"
#include "remotetestkit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace RemoteTestKit;
using FtpTestKit::Kind;

// Registers Kind with Qt's meta-type system so that addColumn and QFETCH can carry it as a column
// of the data-driven tests.
Q_DECLARE_METATYPE(FtpTestKit::Kind)

namespace {

// The window title that every folder-warning expectation below must match together with
// FolderWarning.
const QString Title = QStringLiteral("Quarnetix 1.0");
// The exact text handed to expectMessage in each delete test, spaces before the punctuation
// included; a different wording in the product makes those expectations fail.
const QString FolderWarning =
    QStringLiteral("Are you sure you want to delete the selected folders ? All nested files and "
                   "folders will be deleted !");
// The question expected once for each selected folder when Properties changes permissions, and
// answered per folder by the tests.
const QString Recursive = QStringLiteral("Do you want to change file permissions recursively ?");

// Hands each dialog to `handler`, which fills it in and answers.
class TestDialogRunner : public DialogRunner
{
public:
    // Decides each dialog's result; left empty, exec answers Rejected, so a dialog nobody prepared
    // for acts as if cancelled.
    std::function<int(QDialog &)> handler;
    int runs = 0;
    // Counts every dialog shown, answered or not, before handing it to the handler.
    int exec(QDialog &dialog) override
    {
        ++runs;
        return handler ? handler(dialog) : int(QDialog::Rejected);
    }
};

// A RemoteOperations on the harness's browser, registered with its dispatch.
struct Fixture
{
    // Members are built in declaration order, so h and dialogs exist before ops takes references
    // to the harness's parts and to the runner.
    explicit Fixture(Kind kind)
        : h(kind)
        , ops(RemoteOperations::Parts{h.client, h.state, h.log, h.prompter, dialogs, *h.browser,
                                      h.dispatcher})
    {
        // Lets the harness's follow-ups reach these operations; the destructor undoes it before
        // ops goes away.
        h.followUps.setRemoteOperations(&ops);
        // Every status message is kept in order; menuAndRefusal counts them to see each refused
        // command reported once.
        QObject::connect(&ops, &RemoteOperations::statusMessage, &ops,
                         [this](const QString &text) { status << text; });
        // As the connection controller does: tree items reach the log.
        QObject::connect(&h.client, &FtpClient::OnLoopItem, &h.log, &FtpLog::LoopItem);
    }
    // The destructor body runs before any member is destroyed, so the follow-ups stop pointing at
    // ops while it still exists.
    ~Fixture() { h.followUps.setRemoteOperations(nullptr); }

    // Maps a path below the server's home to the local disk, e.g. "site/a.txt" becomes home +
    // "/site/a.txt", so tests can check what the server really wrote.
    QString disk(const QString &relative) const { return h.server.home() + u'/' + relative; }
    // Runs `command` and waits until the work list is gone and the last listing was shown.
    bool runCommand(const std::function<void()> &command)
    {
        // A command that cannot be run at all fails at once, without waiting.
        if (!h.run(command))
            return false;
        QElapsedTimer timer;
        timer.start();
        // Polls every 5 ms for at most 60 s until nothing is queued, the state is no longer busy
        // and the client is connected again; a timeout leaves the loop with the condition still
        // true.
        while ((ops.WorkListExists() || h.state.Busy() ||
                h.client.ConnectionState() != FtpClient::StateConnected) &&
               timer.elapsed() < 60000)
            QTest::qWait(5);
        // Only a work list still queued counts as failure, so a timeout while merely busy or
        // reconnecting still returns true.
        return !ops.WorkListExists();
    }
    // Selection alone is not enough for commands that act on the focused list, so the window is
    // activated and the view focused first.
    void focusList(const QStringList &captions)
    {
        h.window.activateWindow();
        h.view->setFocus();
        // QVERIFY in a helper only returns from the helper; the caller carries on after a failed
        // activation, with the failure already recorded.
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        h.select(captions);
    }
    // Joined with newlines so a test can look for a command and its reply as one multi-line piece,
    // e.g. "MKDIR ...\n250 ...".
    QString log() const { return h.logLines().join(u'\n'); }

    Harness h;
    TestDialogRunner dialogs;
    RemoteOperations ops;
    // Status messages emitted by ops, collected by the connection made in the constructor.
    QStringList status;
};

// A name ending in '/' makes just that folder (e.g. "site/big/"); any other name makes its parent
// folders and a two-byte file holding "x\n".
bool makeFiles(const QString &home, const QStringList &files)
{
    const QDir dir(home);
    for (const QString &file : files) {
        if (file.endsWith(u'/')) {
            if (!dir.mkpath(file))
                return false;
            continue;
        }
        if (!dir.mkpath(QFileInfo(dir.filePath(file)).path()))
            return false;
        QFile out(dir.filePath(file));
        // Stops at the first failure and returns false, leaving what was already made in place.
        if (!out.open(QIODevice::WriteOnly) || out.write("x\n") != 2)
            return false;
    }
    return true;
}

// Turns an octal mode into Qt's Owner/Group/Other flags: bit i is tested with 0400 >> i, so 0750
// gives the three owner flags plus ReadGroup and ExeGroup.
QFileDevice::Permissions mode(int octal)
{
    QFileDevice::Permissions p;
    const QFileDevice::Permission bits[9] = {
        QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
        QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
    for (int i = 0; i < 9; ++i) {
        if (octal & (0400 >> i))
            p |= bits[i];
    }
    return p;
}

// The reverse of mode: each of the nine bits is tried through mode(0400 >> i), so a file at
// rwxr-xr-- reads back as 0754.
int modeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    int octal = 0;
    for (int i = 0; i < 9; ++i) {
        if (p & mode(0400 >> i))
            octal |= 0400 >> i;
    }
    return octal;
}

// Starts the harness and then lays out the files; a server that reports it cannot run here skips
// the test, any other start error fails it. QSKIP and QFAIL return from the calling test function,
// and the do/while(false) lets the macro stand as a single statement.
#define START_FIXTURE(f, files)                                                                    \
    do {                                                                                           \
        QString error;                                                                             \
        bool skip = false;                                                                         \
        if (!(f).h.start(&error, &skip)) {                                                         \
            if (skip)                                                                              \
                QSKIP(qPrintable(error));                                                          \
            QFAIL(qPrintable(error));                                                              \
        }                                                                                          \
        QVERIFY(makeFiles((f).h.server.home(), files));                                            \
    } while (false)

// One row per server kind: plain FTP, FTPS and SFTP with key login.
void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("ftps") << Kind::Ftps;
    QTest::newRow("sftp") << Kind::SftpKey;
}

} // namespace

// Tests with a _data slot calling addKinds run once per server kind; deleteQuestions,
// recursiveWalk, lockRelease and menuAndRefusal build their fixture for a single kind.
class TstRemoteOperations : public QObject
{
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths hand out test locations, so settings written by the code
    // under test stay out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void makeRenameMove_data() { addKinds(); }
    void makeRenameMove();
    void nothingReplaced_data() { addKinds(); }
    void nothingReplaced();
    void deleteTree_data() { addKinds(); }
    void deleteTree();
    void deleteQuestions();
    void permissions_data() { addKinds(); }
    void permissions();
    void recursiveWalk();
    void permissionWalk_data();
    void permissionWalk();
    void lockRelease();
    void menuAndRefusal();
};

void TstRemoteOperations::makeRenameMove()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_FIXTURE(f, QStringList({"site/a.txt", "site/b.txt"}));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    // The server-side form of "site", which the expected log lines are built from.
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));

    // Make Directory: a name joins the current directory, a name from the root stays one.
    f.h.prompter.expectInput("Make Directory", "New directory", QStringLiteral("made"));
    QVERIFY(f.runCommand([&] { f.ops.MakeDirectory(); }));
    QVERIFY(QFileInfo(f.disk("site/made")).isDir());
    QVERIFY(f.log().contains("MKDIR " + site + "/made\n250 MKD command successful."));
    f.h.prompter.expectInput("Make Directory", "New directory", f.h.path("top"));
    QVERIFY(f.runCommand([&] { f.ops.MakeDirectory(); }));
    QVERIFY(QFileInfo(f.disk("top")).isDir());
    // No input stands for a cancelled dialog; nothing is sent, so the command is called without
    // waiting, and verifyDone checks that all three inputs were asked for.
    f.h.prompter.expectInput("Make Directory", "New directory", std::nullopt);
    f.ops.MakeDirectory();
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    // The listing was read again after the first directory was made, so the new name shows.
    QVERIFY(f.h.captions().contains("made"));

    // Rename in place: F2's edit field, Enter; the clipboard shortcuts go and come back.
    QList<bool> shortcuts;
    // Records every switch of the clipboard shortcuts: editing a caption turns them off, and
    // ending the edit turns them back on.
    f.ops.setClipboardShortcuts([&](bool on) { shortcuts << on; });
    f.focusList({"made"});
    f.ops.Rename();
    // The inline caption editor opened by Rename is a QLineEdit child of the view.
    auto *editor = f.h.view->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("made"));
    QCOMPARE(shortcuts, QList<bool>({false}));
    editor->setText(QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The end of the edit reaches the shortcuts asynchronously, hence the retrying compare.
    QTRY_COMPARE(shortcuts, QList<bool>({false, true}));
    // An empty command, used only to wait for the rename started by Enter to finish.
    QVERIFY(f.runCommand([] {}));
    QVERIFY(QFileInfo(f.disk("site/renamed")).isDir());
    QVERIFY(!QFileInfo::exists(f.disk("site/made")));
    QVERIFY(f.log().contains("RNFR " + site + "/made\nRNTO " + site +
                             "/renamed\n250 rename successful"));

    // Esc and an empty text send nothing; the same name is still sent.
    const int lines = int(f.h.logLines().size());
    f.focusList({"renamed"});
    f.ops.Rename();
    editor = f.h.view->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    // The second edit adds false on opening and Esc adds true, so the two entries become four.
    QTRY_COMPARE(shortcuts.size(), 4);
    QCOMPARE(shortcuts.last(), true);
    // Ends the rename directly with empty text; the unchanged line count shows nothing was sent.
    f.ops.RenameEnd(f.h.row("renamed"), QString());
    QCOMPARE(f.h.logLines().size(), lines);
    // Sending an unchanged name is not suppressed: RNFR and RNTO still go out, and the folder is
    // still there afterwards.
    QVERIFY(f.runCommand([&] { f.ops.RenameEnd(f.h.row("renamed"), QStringLiteral("renamed")); }));
    QCOMPARE(f.h.logLines().mid(lines, 2),
             QStringList({"RNFR " + site + "/renamed", "RNTO " + site + "/renamed"}));
    QVERIFY(QFileInfo(f.disk("site/renamed")).isDir());

    // Move: both files into the folder; a location not from the root is below the current one.
    f.focusList({"a.txt", "b.txt"});
    f.h.prompter.expectInput("Move", "New location", QStringLiteral("renamed"));
    QVERIFY(f.runCommand([&] { f.ops.Move(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QVERIFY(QFileInfo(f.disk("site/renamed/a.txt")).isFile());
    QVERIFY(QFileInfo(f.disk("site/renamed/b.txt")).isFile());
    QVERIFY(!QFileInfo::exists(f.disk("site/a.txt")));
    QVERIFY(f.log().contains("RNFR " + site + "/b.txt\nRNTO " + site +
                             "/renamed/b.txt\n250 move successful"));
    // Only the parent row and the folder remain, so both files left the listing after the move.
    QCOMPARE(f.h.captions(), QStringList({"..", "renamed"}));
    QVERIFY(!f.ops.WorkListExists());
}

// Renaming or moving onto a name that is taken replaces nothing: a name the listing shows is
// refused before anything is sent; one that came meanwhile is found just before the rename.
void TstRemoteOperations::nothingReplaced()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_FIXTURE(f, QStringList({"site/a.txt", "site/b.txt", "site/sub/a.txt"}));
    // Overwrites a file on the server's disk and reports whether every byte was written.
    auto write = [&](const char *path, const QByteArray &bytes) {
        QFile out(f.disk(QLatin1String(path)));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    // Reading a file that cannot be opened gives "missing", so a vanished file fails the final
    // compare instead of reading as empty.
    auto bytes = [&](const char *path) {
        QFile in(f.disk(QLatin1String(path)));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("missing");
    };
    QVERIFY(write("site/a.txt", "A") && write("site/b.txt", "B") && write("site/sub/a.txt", "S"));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));
    // Written after the listing was read, so the program only finds c.txt when it checks just
    // before renaming.
    QVERIFY(write("site/c.txt", "C")); // not in the listing

    const qsizetype lines = f.h.logLines().size();
    f.h.prompter.expectError(QStringLiteral("\"b.txt\" already exists; nothing was renamed."));
    // b.txt is in the listing, so the rename is refused locally with an error and no RNFR in the
    // new log lines.
    f.ops.RenameEnd(f.h.row("a.txt"), QStringLiteral("b.txt"));
    QTRY_COMPARE(f.h.prompter.pending(), 0); // told once the caption editor has gone
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QVERIFY(!f.h.logLines().mid(lines).join(u'\n').contains("RNFR"));
    // Only a.txt and b.txt show; c.txt was never listed, and a.txt was not renamed.
    QCOMPARE(f.h.captions().filter(QStringLiteral(".txt")).size(), 2); // a.txt kept its name
    QVERIFY(f.h.row("a.txt") >= 0);

    // Each case triggers a rename that the server-side check must stop; taken is the path quoted
    // in the expected 500 line.
    const struct
    {
        const char *why;
        std::function<void()> command;
        QString taken;
    } cases[] = {
        {"taken meanwhile", [&] { f.ops.RenameEnd(f.h.row("a.txt"), QStringLiteral("c.txt")); },
         site + "/c.txt"},
        {"moved onto a file of the target folder",
         [&] { f.ops.MoveRecords({f.h.browser->model().record(f.h.row("a.txt"))}, site + "/sub"); },
         site + "/sub/a.txt"},
    };
    for (const auto &c : cases) {
        QVERIFY2(f.runCommand(c.command), c.why);
        QVERIFY2(f.log().contains("\n500 " + c.taken +
                                  " already exists on the server; it was not replaced."),
                 qPrintable(f.log()));
    }
    // Every file keeps its one-letter content, so neither the refused rename nor the refused move
    // overwrote anything.
    for (const auto &[path, expected] : {std::pair{"site/a.txt", "A"},
                                         {"site/b.txt", "B"},
                                         {"site/c.txt", "C"},
                                         {"site/sub/a.txt", "S"}})
        QCOMPARE(bytes(path), QByteArray(expected));
}

// A selection of a file, two folders (one holding a link to a folder outside the tree and a
// nested folder) and a link to that outside folder: one question, one folder warning,
// everything gone but what the links named.
void TstRemoteOperations::deleteTree()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_FIXTURE(f, QStringList({"site/a.txt", "site/one/x.txt", "site/one/deep/y.txt",
                                  "site/one/deep/deeper/", "site/two/z.txt", "outside/keep.txt",
                                  "site/keep.txt"}));
    // A link inside a selected folder that leads out of the tree; deleting the folder must remove
    // the link, not walk into outside.
    QVERIFY(QFile::link(f.disk("outside"), f.disk("site/one/out")));
    // A link to a file, left inside the second selected folder.
    QVERIFY(QFile::link(f.disk("outside/keep.txt"), f.disk("site/two/file-link")));
    // Selected itself; an MLSD listing that follows links shows it as a folder.
    QVERIFY(QFile::link(f.disk("outside"), f.disk("site/outlink")));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));

    f.focusList({"a.txt", "one", "two", "outlink"});
    // One question covers the whole selection, and one warning covers both folders.
    f.h.prompter.expectQuestion("Delete all selected files ?", Prompter::Yes);
    f.h.prompter.expectMessage(Prompter::Icon::Warning, Title, FolderWarning,
                               Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::Yes);
    QVERIFY(f.runCommand([&] { f.ops.Delete(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());

    QVERIFY(!QFileInfo::exists(f.disk("site/a.txt")));
    QVERIFY(!QFileInfo::exists(f.disk("site/one")));
    QVERIFY(!QFileInfo::exists(f.disk("site/two")));
    // The selected link is gone as a link, and the folder it named is untouched.
    QVERIFY(!QFileInfo(f.disk("site/outlink")).isSymLink());
    QVERIFY(QFileInfo(f.disk("outside/keep.txt")).isFile());
    QVERIFY(QFileInfo(f.disk("site/keep.txt")).isFile());
    QCOMPARE(f.h.captions(), QStringList({"..", "keep.txt"}));
    const QString log = f.log();
    // A selected file is deleted by its bare name, relative to the current directory.
    QVERIFY2(log.contains("DELE a.txt\n250 DELE command successful."), qPrintable(log));
    // The innermost empty folder is removed by its full path, before its parents.
    QVERIFY(log.contains("RMD " + site + "/one/deep/deeper"));
    QVERIFY(log.contains("RMD " + site + "/one\n250 RMD command successful."));
    // No entry was refused by the server anywhere in the walk.
    QVERIFY(!log.contains("500"));
    QCOMPARE(f.h.state.Activity, actIdle);
    QVERIFY(!f.h.state.Busy());
}

void TstRemoteOperations::deleteQuestions()
{
    // FTP only; the cases below do not depend on the protocol.
    Fixture f(Kind::Ftp);
    // A name holding the control character U+0001.
    const QString odd = QStringLiteral("odd\x01name.txt");
    START_FIXTURE(
        f, QStringList({"site/a.txt", "site/b.txt", "site/c.txt", "site/d/e.txt", "site/" + odd}));
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));

    // The parent row first: nothing is asked or deleted.
    f.focusList({"..", "a.txt"});
    f.ops.Delete();
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    // Nothing was asked, so nothing was queued either.
    QVERIFY(!f.ops.WorkListExists());

    // One name: it is quoted, control characters shown as escapes; No deletes nothing.
    f.focusList({odd});
    // The question shows the control character as the four characters \x01, and the whole name
    // between quotes.
    f.h.prompter.expectQuestion(QStringLiteral("Delete \"odd\\x01name.txt\" ?"), Prompter::No);
    f.ops.Delete();
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QVERIFY(QFileInfo::exists(f.disk("site/" + odd)));

    // An entry that fails in the middle (gone meanwhile) is logged and the rest goes on;
    // declining the folder warning then ends the command, keeping the folder.
    f.focusList({"a.txt", "b.txt", "c.txt", "d"});
    // Removed after the listing was read, so its DELE is refused by the server.
    QVERIFY(QFile::remove(f.disk("site/b.txt")));
    f.h.prompter.expectQuestion("Delete all selected files ?", Prompter::Yes);
    f.h.prompter.expectMessage(Prompter::Icon::Warning, Title, FolderWarning,
                               Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::No);
    QVERIFY(f.runCommand([&] { f.ops.Delete(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QVERIFY(!QFileInfo::exists(f.disk("site/a.txt")));
    QVERIFY(!QFileInfo::exists(f.disk("site/c.txt")));
    // Declining the folder warning keeps d and what is inside it.
    QVERIFY(QFileInfo(f.disk("site/d/e.txt")).isFile());
    const QStringList lines = f.h.logLines();
    const qsizetype b = lines.indexOf(QStringLiteral("DELE b.txt"));
    // The 500 reply follows DELE b.txt directly, and DELE c.txt comes straight after, so the
    // failure did not stop the files that followed.
    QVERIFY2(b >= 0 && lines.at(b + 1).startsWith("500 ") &&
                 lines.at(b + 2) == QStringLiteral("DELE c.txt"),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(f.h.state.Activity, actIdle);
    QVERIFY(!f.h.state.Busy());
}

// The dialog shows what the listing holds; OK without a click changes nothing; a click
// changes the mode on the server's disk.
void TstRemoteOperations::permissions()
{
    QFETCH(Kind, kind);
    Fixture f(kind);
    START_FIXTURE(f, QStringList({"site/small", "site/big", "site/tool"}));
    // 1024 bytes shows as "1 KB" alone; 1025 rounds to the same text but adds the exact count.
    for (const auto &[name, size] : {std::pair{"site/small", 1024}, {"site/big", 1025}}) {
        QFile file(f.disk(name));
        QVERIFY(file.resize(size));
    }
    // tool starts at 0750, which the dialog should show as the number 750.
    QVERIFY(QFile::setPermissions(f.disk("site/tool"), mode(0750)));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));

    // What each dialog showed, read before it is answered.
    struct Shown
    {
        QString name, size, number, type;
    };
    QList<Shown> shown;
    std::function<void(TPropDlg &)> click;
    // Rejects when the permission boxes are hidden or the dialog already says it changed, records
    // the fields, then applies the current click, if any; with none set, OK is pressed with
    // nothing changed.
    f.dialogs.handler = [&](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        shown.append({props.nameValue()->text(), props.sizeValue()->text(),
                      props.AttribNr()->text(), props.typeValue()->text()});
        if (!props.permissionsGroup()->isVisibleTo(&props) || props.Changed())
            return int(QDialog::Rejected);
        if (click)
            click(props);
        return int(QDialog::Accepted);
    };
    for (const char *name : {"small", "big", "tool"}) {
        f.focusList({QLatin1String(name)});
        QVERIFY(f.runCommand([&] { f.ops.Properties(); }));
    }
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).size, QStringLiteral("1 KB"));
    QCOMPARE(shown.at(1).size, QStringLiteral("1 KB (1025 bytes)"));
    QCOMPARE(shown.at(2).number, QStringLiteral("750"));
    QCOMPARE(shown.at(2).type, QStringLiteral("Remote file"));
    // The three dialogs were accepted without a click, so no SITE CHMOD was sent and tool keeps
    // 0750.
    QVERIFY(!f.log().contains("SITE CHMOD"));
    QCOMPARE(modeOf(f.disk("site/tool")), 0750);

    // World Read clicked: 754 on the server.
    click = [](TPropDlg &props) { props.box(TPropDlg::World, TPropDlg::Read)->click(); };
    f.focusList({"tool"});
    QVERIFY(f.runCommand([&] { f.ops.Properties(); }));
    QCOMPARE(modeOf(f.disk("site/tool")), 0754);
    QVERIFY(f.log().contains("SITE CHMOD 754 " + site + "/tool"));
    QVERIFY(!f.log().contains("500 "));
    QCOMPARE(f.h.state.Activity, actIdle);
    // After the change the list is back in site.
    QCOMPARE(f.h.box->currentText(), site);
}

// From /site on img and css: img's tree gets the change, its sub-folder without a second
// question; css is asked about too and declined; the list ends in /site.
void TstRemoteOperations::recursiveWalk()
{
    // SFTP only.
    Fixture f(Kind::SftpKey);
    START_FIXTURE(f, QStringList({"site/img/a.png", "site/img/sub/b.png", "site/css/c.css",
                                  "site/index.html"}));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));
    // Fixes the list order by name; that order decides which folder's recursive question comes
    // first.
    f.h.browser->model().sortRows(RemoteListModel::NameColumn, false);

    // A folder at 0755 becomes 0755 + 020 + 002 - 001 = 0776; a file at 0644 gets 0666, since it
    // had no world execute to take away.
    f.dialogs.handler = [](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        props.box(TPropDlg::World, TPropDlg::Write)->click();   // o+w
        props.box(TPropDlg::Group, TPropDlg::Write)->click();   // g+w
        props.box(TPropDlg::World, TPropDlg::Execute)->click(); // o-x
        return int(QDialog::Accepted);
    };
    QStringList listed;
    // The path shown on each finished client operation, to see that the walk listed img/sub.
    QObject::connect(&f.h.client, &FtpClient::OnDone, &f.ops,
                     [&] { listed << f.h.box->currentText(); });
    f.focusList({"css", "img"});
    // In list order: css (declined), then img.
    f.h.prompter.expectQuestion(Recursive, Prompter::No);
    f.h.prompter.expectQuestion(Recursive, Prompter::Yes);
    QVERIFY(f.runCommand([&] { f.ops.Properties(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());

    for (const char *path : {"site/img", "site/img/sub", "site/css"})
        QCOMPARE(modeOf(f.disk(QLatin1String(path))), 0776);
    for (const char *path : {"site/img/a.png", "site/img/sub/b.png"})
        QCOMPARE(modeOf(f.disk(QLatin1String(path))), 0666);
    // Declining css's question still changes css itself to 0776, but not c.css inside it.
    QCOMPARE(modeOf(f.disk("site/css/c.css")), 0644);
    QCOMPARE(modeOf(f.disk("site/index.html")), 0644);
    QVERIFY(listed.contains(site + "/img/sub"));
    QCOMPARE(f.h.box->currentText(), site);
    QCOMPARE(f.h.state.Activity, actIdle);
    QVERIFY(!f.ops.WorkListExists());

    // Taking away every bit the dialog shows (index.html's rw-r--r--) first makes the folder
    // unlistable: its contents stay as they were, the error is logged and the walk goes on
    // with the next entry.
    f.dialogs.handler = [](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        for (auto who : {TPropDlg::Owner, TPropDlg::Group, TPropDlg::World}) {
            for (auto bit : {TPropDlg::Read, TPropDlg::Write, TPropDlg::Execute}) {
                if (props.box(who, bit)->isChecked())
                    props.box(who, bit)->click();
            }
        }
        return int(QDialog::Accepted); // u-rw, g-r, o-r
    };
    f.h.prompter.expectQuestion(Recursive, Prompter::Yes);
    f.focusList({"img", "index.html"});
    QVERIFY(f.runCommand([&] { f.ops.Properties(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QCOMPARE(modeOf(f.disk("site/img")), 0132);
    QCOMPARE(modeOf(f.disk("site/index.html")), 0);
    // img lost owner read before its contents were reached, so a.png keeps 0666.
    QCOMPARE(modeOf(f.disk("site/img/a.png")), 0666);
    // The failed listing of img is logged with a 500 reply.
    QVERIFY(f.log().contains("\n500 "));
    QCOMPARE(f.h.box->currentText(), site);
    QCOMPARE(f.h.state.Activity, actIdle);
    QVERIFY(!f.ops.WorkListExists());
}

// A recursive change changes on each entry only the bits the user changed in the dialog, gives
// files met in the walk Execute only where they have it already, and leaves links and what
// they lead to alone (an FTP server's MLSD calls a link by what it leads to).
void TstRemoteOperations::permissionWalk_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("start");           // the mode of every folder and script
    QTest::addColumn<QList<int>>("clicks");   // (who << 4 | bit) of the boxes clicked
    QTest::addColumn<QList<int>>("expected"); // folders, scripts, plain files
    // Each click packs the row in the high four bits and the permission in the low four, decoded
    // the same way in permissionWalk.
    const QList<int> groupWriteWorldRead = {TPropDlg::Group << 4 | TPropDlg::Write,
                                            TPropDlg::World << 4 | TPropDlg::Read};
    const QList<int> groupReadExecute = {TPropDlg::Group << 4 | TPropDlg::Read,
                                         TPropDlg::Group << 4 | TPropDlg::Execute};
    // FTP and SFTP only, with the same cases for both.
    for (const auto &[name, kind] : {std::pair{"ftp", Kind::Ftp}, {"sftp", Kind::SftpKey}}) {
        // From 0755: folders and script 0755 + 020 - 004 = 0771; plain files 0644 + 020 - 004 =
        // 0660.
        QTest::addRow("%s group write on, world read off", name)
            << kind << 0755 << groupWriteWorldRead << QList<int>{0771, 0771, 0660};
        // From 0700: folders and script gain 0050 to 0750; plain files at 0600 gain only group
        // read to 0640, as they have no Execute.
        QTest::addRow("%s group read and execute on", name)
            << kind << 0700 << groupReadExecute << QList<int>{0750, 0750, 0640};
    }
}

void TstRemoteOperations::permissionWalk()
{
    QFETCH(Kind, kind);
    QFETCH(int, start);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, expected);
    Fixture f(kind);
    START_FIXTURE(f, QStringList({"site/img/a.png", "site/img/run.sh", "site/img/sub/b.png",
                                  "site/outside/o.txt"}));
    // Plain files get start without execute and without group and world write: 0755 gives 0644 and
    // 0700 gives 0600.
    const int plain = start & 0666 & ~0022;
    for (const auto &[path, bits] : {std::pair{"site/img", start},
                                     {"site/img/sub", start},
                                     {"site/img/run.sh", start},
                                     {"site/img/a.png", plain},
                                     {"site/img/sub/b.png", plain}})
        QVERIFY(QFile::setPermissions(f.disk(QLatin1String(path)), mode(bits)));
    // Fixed modes outside the walked tree, checked at the end to be untouched.
    QVERIFY(QFile::setPermissions(f.disk("site/outside"), mode(0755)));
    QVERIFY(QFile::setPermissions(f.disk("site/outside/o.txt"), mode(0644)));
    // Relative links inside img, one to the outside folder and one to its file; the walk must
    // leave both and their targets alone.
    QVERIFY(QFile::link("../outside", f.disk("site/img/out")));
    QVERIFY(QFile::link("../outside/o.txt", f.disk("site/img/o.lnk")));
    f.h.server.giveHomeToAccount();
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));

    QString note;
    f.dialogs.handler = [&](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        // The ChangeNote label, found by object name; the note stays empty when it is missing or
        // hidden.
        const auto *shown = props.findChild<QLabel *>(QStringLiteral("ChangeNote"));
        note = shown && shown->isVisibleTo(&props) ? shown->text() : QString();
        // Decodes each packed click back into row and permission and clicks that box.
        for (int click : clicks)
            props.box(TPropDlg::Who(click >> 4), TPropDlg::Bit(click & 15))->click();
        return int(QDialog::Accepted);
    };
    f.focusList({"img"});
    f.h.prompter.expectQuestion(Recursive, Prompter::Yes);
    QVERIFY(f.runCommand([&] { f.ops.Properties(); }));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QCOMPARE(note, QStringLiteral("Only the boxes you change are changed, on each entry by "
                                  "itself. Links are left alone, and files inside folders get "
                                  "Execute only where they have it already."));

    for (const char *path : {"site/img", "site/img/sub"})
        QCOMPARE(modeOf(f.disk(QLatin1String(path))), expected.at(0));
    QCOMPARE(modeOf(f.disk("site/img/run.sh")), expected.at(1));
    for (const char *path : {"site/img/a.png", "site/img/sub/b.png"})
        QCOMPARE(modeOf(f.disk(QLatin1String(path))), expected.at(2));
    QCOMPARE(modeOf(f.disk("site/outside")), 0755);
    QCOMPARE(modeOf(f.disk("site/outside/o.txt")), 0644);
    // No path below the folder link appears in the log, so the walk never entered it.
    QVERIFY(!f.log().contains("/img/out/"));
    QCOMPARE(f.h.box->currentText(), site);
    QCOMPARE(f.h.state.Activity, actIdle);
}

// Lock files queued by the documents go through DeleteStep quietly; after a release of all
// a waiting disconnect runs, after a single release the list is shown again.
void TstRemoteOperations::lockRelease()
{
    Fixture f(Kind::Ftp);
    START_FIXTURE(f, QStringList({"site/a.txt.lck", "site/b.txt.lck", "site/c.txt.lck"}));
    QVERIFY(f.h.connect());
    const QString site = f.h.path(QStringLiteral("site"));
    QVERIFY(f.h.go(site));
    // Counts how often the disconnect command runs.
    int disconnects = 0;
    f.ops.setDisconnectCommand([&] { ++disconnects; });
    // A file record naming the lock file by its full path, as queued for removal.
    auto lockRecord = [&](const QString &name) {
        auto record = std::make_shared<TFTPFile>();
        record->ItemName = site + u'/' + name;
        record->Kind = RemoteKind::File;
        return record;
    };
    const qsizetype lines = f.h.logLines().size();
    f.ops.AppendToWorkList(lockRecord("a.txt.lck"));
    f.ops.AppendToWorkList(lockRecord("b.txt.lck"));
    // Unlock-all with a waiting disconnect and a quiet log: after the last deletion the disconnect
    // runs once and both flags are cleared.
    f.h.state.Activity = actUnlockAll;
    f.h.state.QuietLog = true;
    f.h.state.PendingDisconnect = true;
    QVERIFY(f.runCommand([&] { f.ops.DeleteStep(); }));
    QVERIFY(!QFileInfo::exists(f.disk("site/a.txt.lck")));
    QVERIFY(!QFileInfo::exists(f.disk("site/b.txt.lck")));
    QCOMPARE(disconnects, 1);
    QVERIFY(!f.h.state.PendingDisconnect && !f.h.state.QuietLog);
    QCOMPARE(f.h.state.Activity, actIdle);
    QCOMPARE(f.h.logLines().size(), lines); // nothing logged while quiet

    f.ops.AppendToWorkList(lockRecord("c.txt.lck"));
    // A single unlock without a waiting disconnect: the file goes, the listing is read again, and
    // the disconnect count does not change.
    f.h.state.Activity = actUnlock;
    f.h.state.QuietLog = true;
    QSignalSpy done(&f.h.client, &FtpClient::OnDone);
    QVERIFY(f.runCommand([&] { f.ops.DeleteStep(); }));
    QVERIFY(!QFileInfo::exists(f.disk("site/c.txt.lck")));
    QTRY_COMPARE(done.size(), 2); // the removal, then the listing
    QCOMPARE(f.h.state.Activity, actIdle);
    QCOMPARE(disconnects, 1);
}

// The full menu's visibility, and a second multi-entry command refused while one runs.
void TstRemoteOperations::menuAndRefusal()
{
    Fixture f(Kind::Ftp);
    START_FIXTURE(
        f, QStringList({"site/index.php", "site/index.php.lck", "site/other.php", "site/big/"}));
    // 200 files keep big's delete busy over many steps, so the commands that follow arrive while
    // its work list exists.
    for (int i = 0; i < 200; ++i)
        QVERIFY(makeFiles(f.h.server.home(), {QStringLiteral("site/big/f%1").arg(i)}));
    f.h.settings.team = true;
    bool team = true;
    // Read each time the menu is about to show, so changing team between cases takes effect.
    f.ops.setTeamDevelopment([&] { return team; });
    QVERIFY(f.h.connect());
    QVERIFY(f.h.go(f.h.path(QStringLiteral("site"))));

    QMenu *menu = f.h.browser->fullMenu();
    QAction *unlock = f.h.browser->action(QStringLiteral("popUnlock"));
    // Unlock shows only for index.php, which has a .lck next to it, and only with team development
    // on; rename shows in all three cases.
    const struct
    {
        const char *row;
        bool team, visible;
    } cases[] = {
        {"index.php", true, true}, {"other.php", true, false}, {"index.php", false, false}};
    for (const auto &c : cases) {
        team = c.team;
        f.focusList({QLatin1String(c.row)});
        f.ops.FullMenuAboutToShow(menu);
        QCOMPARE(unlock->isVisible(), c.visible);
        QVERIFY(f.h.browser->action(QStringLiteral("popRename"))->isVisible());
    }

    f.focusList({"big"});
    f.h.prompter.expectQuestion(QStringLiteral("Delete \"big\" ?"), Prompter::Yes);
    f.h.prompter.expectMessage(Prompter::Icon::Warning, Title, FolderWarning,
                               Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::Yes);
    // Started without waiting, so the work list is still queued when the next commands come.
    f.ops.Delete();
    QVERIFY(f.ops.WorkListExists());
    f.focusList({"other.php"});
    f.ops.MakeDirectory(); // refused: no input dialog
    f.ops.Delete();        // refused: no question
    // Each refused command reported one status message and opened no dialog; any dialog would have
    // failed verifyDone.
    QCOMPARE(f.status.size(), 2);
    QVERIFY(f.runCommand([] {}));
    QVERIFY2(f.h.prompter.verifyDone(), f.h.prompter.failures());
    QVERIFY(!QFileInfo::exists(f.disk("site/big")));
    QVERIFY(QFileInfo::exists(f.disk("site/other.php")));

    // Abort during a delete: the entry in flight ends the command, the next is kept.
    QVERIFY(makeFiles(f.h.server.home(), {"site/big/f0", "site/big/f1"}));
    QVERIFY(f.runCommand([&] { f.h.browser->Refresh(); }));
    f.h.browser->model().sortRows(RemoteListModel::NameColumn, false); // big first
    f.focusList({"big", "other.php"});
    f.h.prompter.expectQuestion("Delete all selected files ?", Prompter::Yes);
    f.h.prompter.expectMessage(Prompter::Icon::Warning, Title, FolderWarning,
                               Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::Yes);
    f.ops.Delete();
    // Aborting both the command and the client operation ends the delete inside big; big stays a
    // folder and other.php, queued next, is kept.
    f.ops.AbortCommand();
    f.h.client.AbortOperation();
    QVERIFY(f.runCommand([] {}));
    QVERIFY(QFileInfo(f.disk("site/big")).isDir());
    QVERIFY(QFileInfo::exists(f.disk("site/other.php")));
    QCOMPARE(f.h.state.Activity, actIdle);
    QVERIFY(!f.h.state.Busy());
}

QTEST_MAIN(TstRemoteOperations)
#include "tst_remoteoperations.moc"
