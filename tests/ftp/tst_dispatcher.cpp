// The operation dispatch as a table over (FtpOperation, Activity, error): which follow-ups
// run, which log lines appear, and the state it leaves. A failed operation logs only its
// error (500), never a success line, and its follow-up still runs; then the waiting
// subsystems hear that the outcome has settled.
#include "connectionrig.h"
#include "scriptedprompter.h"

#include "ftp/logview.h"
#include "ftp/operationdispatcher.h"

#include <QTest>

namespace {

// Failure text passed to OnDone in every failed row; it reappears in the expected "500 " log line
// and, for the editing-download row, as the expected error box.
const QString kError = QStringLiteral("Permission denied");
// Remote path set on the client before each table row; successful listings are expected to name it
// in AddToHistory and store it as LastListedDir.
const QString kListed = QStringLiteral("/srv/www");
// Directory handed to StartRemoveDir for the remove-dir rows, so the frame is expected to receive
// RemoveRemoteDirEntry with this path whether the removal succeeds or fails.
const QString kRemovedDir = QStringLiteral("/srv/www/old");

using Rig = ConnectionRig;

} // namespace

// Each slot builds its own ConnectionRig, sets up state and calls OnDone once, then inspects the
// rig's recorders, so no state carries from one case to the next.
class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void failedListingRestoresLastListedDir();
    void listingOpensPendingFile();
};

// Each row describes one OnDone call: the operation, activity and failure flag that go in, and the
// follow-ups, frame calls, log lines, final activity and error box expected to come out.
void TestDispatcher::table_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("activity");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("workList");
    QTest::addColumn<bool>("quiet"); // QuietLog before
    QTest::addColumn<bool>("serverPreview");
    QTest::addColumn<QStringList>("calls"); // follow-ups, in order
    QTest::addColumn<QStringList>("frame"); // frame calls
    QTest::addColumn<QStringList>("lines"); // log lines written
    QTest::addColumn<int>("activityAfter");
    QTest::addColumn<QString>("message"); // error box expected (download outside a queue)

    using L = QStringList;
    const L none;
    // A failure writes a single log line: the 500 code followed by the error text.
    const L error{QStringLiteral("500 ") + kError};
    // A successful listing records the path in history, then parses the directory items with
    // argument 1.
    const L listed{QStringLiteral("AddToHistory ") + kListed, QStringLiteral("ParseDirItems 1")};
    // The lambda takes its parameters in a different order from the columns (calls, lines, after,
    // then the optional frame and flags), but newRow streams them back in column order; both
    // orders must change together.
    auto row = [&](const char *name, int op, int act, bool failed, const L &calls, const L &lines,
                   int after, const L &frame = {}, bool workList = false, bool quiet = false,
                   bool preview = false, const QString &message = {}) {
        QTest::newRow(name) << op << act << failed << workList << quiet << preview << calls << frame
                            << lines << after << message;
    };

    // With no operation pending, a success lists the remote directory and keeps the activity,
    // while a failure only logs and drops to idle.
    row("none ok lists", opNone, actQueue, false, {"ListRemoteDir"}, none, actQueue);
    row("none failed idles", opNone, actQueue, true, none, error, actIdle);

    // The listing's transcript comes once its outcome is known: the success lines only after
    // a success (this client never listed, so it names no command of its own).
    const L transcript{QStringLiteral("LIST"),
                       QStringLiteral("150 Opening ASCII mode data connection for directory "
                                      "listing."),
                       QStringLiteral("257 \"%1\" is current directory.").arg(kListed),
                       QStringLiteral("List options:")};
    // A failed listing still logs the LIST command before the error, but none of the 150, 257 or
    // option lines.
    const L listError = L{QStringLiteral("LIST")} + error;
    row("list ok", opList, actIdle, false, listed, transcript, actIdle);
    row("list ok follow link ends", opList, actFollowLink, false, listed, transcript, actIdle);
    row("list ok queue", opList, actQueue, false, listed + L{"QueueListedFolder"}, transcript,
        actQueue);
    row("list ok delete", opList, actDeleteList, false, listed + L{"DeleteStep"}, transcript,
        actDeleteList);
    row("list ok permissions", opList, actPermissionsList, false, listed + L{"PermissionListed"},
        transcript, actPermissionsList);
    // A failed listing returns to idle from any activity; a permission walk additionally gets
    // PermissionListFailed.
    row("list failed", opList, actQueue, true, none, listError, actIdle);
    // The fake leaves the activity idle; the walk itself carries on with its next entry.
    row("list failed in a permission walk", opList, actPermissionsList, true,
        {"PermissionListFailed"}, listError, actIdle);

    // Downloads inside a queue finish the current row either way; a failure appends "failed" to
    // the call rather than skipping it.
    row("download ok queue", opDownload, actQueue, false, {"FinishCurrentRow"},
        {"226 Transfer complete"}, actQueue);
    row("download failed queue still finishes the row", opDownload, actQueue, true,
        {"FinishCurrentRow failed"}, error, actQueue);
    row("download ok for editing", opDownload, actIdle, false,
        {"ShowDocument  1", "PreviewAddress", "EndTransferDisplay"}, {"226 Transfer complete"},
        actIdle);
    // Outside a queue, a failed download ends the transfer display and raises the error box with
    // kError, which the prompter must receive.
    row("download failed for editing shows the error", opDownload, actIdle, true,
        {"EndTransferDisplay"}, error, actIdle, none, false, false, false, kError);

    // With ServerPreview on, RefreshLivePreview runs between the listing and SaveUploadDone;
    // SaveUploadDone carries 1 on success and 0 on failure (the "upload failed save" row).
    row("upload ok save with preview", opUpload, actSaveUpload, false,
        {"EndTransferDisplay", "ListRemoteDir", "RefreshLivePreview", "SaveUploadDone 1"},
        {"226 Transfer complete"}, actSaveUpload, {"RestoreMessage"}, false, false, true);
    row("upload ok save", opUpload, actSaveUpload, false,
        {"EndTransferDisplay", "ListRemoteDir", "SaveUploadDone 1"}, {"226 Transfer complete"},
        actSaveUpload, {"RestoreMessage"});
    row("upload failed save logs no success", opUpload, actSaveUpload, true,
        {"EndTransferDisplay", "ListRemoteDir", "SaveUploadDone 0"}, error, actSaveUpload,
        {"RestoreMessage"});
    row("upload failed queue still finishes the row", opUpload, actQueue, true,
        {"FinishCurrentRow failed"}, error, actQueue);
    // QuietLog is set beforehand, so neither the success nor the failure variant writes any line,
    // yet LockDone runs in both and the activity ends idle.
    row("upload ok lock opens quietly", opUpload, actLockBeforeOpen, false, {"LockDone"}, none,
        actIdle, none, false, true);
    row("upload failed lock still opens", opUpload, actLockBeforeOpen, true, {"LockDone"}, none,
        actIdle, none, false, true);
    row("upload ok selection", opUpload, actUploadSelection, false, none, {"226 Transfer complete"},
        actUploadSelection);

    row("delete ok list", opDelete, actDeleteList, false, {"DeleteCompletion"},
        {"250 DELE command successful."}, actDeleteList);
    row("delete failed list logs no success", opDelete, actDeleteList, true, {"DeleteCompletion"},
        error, actDeleteList);
    // With a work list and quiet logging, unlocking runs DeleteCompletion silently; without a work
    // list (the rows below) nothing is called and the DELE success line is logged.
    row("delete ok unlock with work list", opDelete, actUnlock, false, {"DeleteCompletion"}, none,
        actUnlock, none, true, true);
    row("delete ok unlock all with work list", opDelete, actUnlockAll, false, {"DeleteCompletion"},
        none, actUnlockAll, none, true, true);
    row("delete ok unlock all without work list", opDelete, actUnlockAll, false, none,
        {"250 DELE command successful."}, actUnlockAll);
    row("delete ok unlock entry", opDelete, actUnlock, false, none,
        {"250 DELE command successful."}, actIdle);
    row("delete failed unlock entry", opDelete, actUnlock, true, none, error, actIdle);

    row("make dir ok", opMakeDir, actIdle, false, {"ListRemoteDir"},
        {"250 MKD command successful."}, actIdle);
    row("make dir failed logs no success", opMakeDir, actIdle, true, {"ListRemoteDir"}, error,
        actIdle);

    // The frame removal is recorded for success, failure and outside a delete walk alike; only
    // inside actDeleteList does DeleteStep follow.
    const L removed{QStringLiteral("RemoveRemoteDirEntry ") + kRemovedDir};
    row("remove dir ok", opRemoveDir, actDeleteList, false, {"DeleteStep"},
        {"250 RMD command successful."}, actDeleteList, removed);
    row("remove dir failed", opRemoveDir, actDeleteList, true, {"DeleteStep"}, error, actDeleteList,
        removed);
    row("remove dir ok outside a delete", opRemoveDir, actIdle, false, none,
        {"250 RMD command successful."}, actIdle, removed);

    row("rename ok", opRename, actIdle, false, {"ListRemoteDir"}, {"250 rename successful"},
        actIdle);
    row("rename failed", opRename, actIdle, true, {"ListRemoteDir"}, error, actIdle);
    row("move ok", opMove, actIdle, false, {"MoveStep"}, {"250 move successful"}, actIdle);
    row("move failed", opMove, actIdle, true, {"MoveStep"}, error, actIdle);
    row("permissions ok", opPermissions, actPermissionsList, false, {"PermissionDone"}, none,
        actPermissionsList);
    row("permissions failed", opPermissions, actPermissionsList, true, {"PermissionDone"}, error,
        actPermissionsList);
    // A disconnect during a reconnect keeps actReconnect and logs nothing; a failed disconnect
    // logs the error and idles.
    row("disconnect", opDisconnect, actReconnect, false, none, none, actReconnect);
    row("disconnect failed", opDisconnect, actIdle, true, none, error, actIdle);
    // Creating a directory before an upload produces no follow-ups, no log lines and no activity
    // change.
    row("make dir before upload", opMakeDirBeforeUpload, actQueue, false, none, none, actQueue);
}

void TestDispatcher::table()
{
    QFETCH(int, operation);
    QFETCH(int, activity);
    QFETCH(bool, failed);
    QFETCH(bool, workList);
    QFETCH(bool, quiet);
    QFETCH(bool, serverPreview);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, frame);
    QFETCH(QStringList, lines);
    QFETCH(int, activityAfter);
    QFETCH(QString, message);

    Rig rig;
    rig.client.setRemotePath(kListed);
    rig.followUps.workList = workList;
    rig.settings.site.ServerPreview = serverPreview;
    rig.state.QuietLog = quiet;
    // Marked busy so the failed rows can check that OnDone clears it.
    rig.state.SetBusy(true);
    // StartRemoveDir runs first; FtpOperation and Activity are assigned afterwards, so OnDone sees
    // the row's values.
    if (operation == opRemoveDir)
        rig.dispatcher.StartRemoveDir(kRemovedDir);
    rig.state.FtpOperation = FtpOperationCode(operation);
    rig.state.Activity = ActivityCode(activity);
    // The prompter is scripted only when a message is expected; verifyDone below then checks the
    // script against what the dispatcher actually prompted.
    if (!message.isEmpty())
        rig.prompter.expectError(message);

    // A failure passes PermissionDenied with kError; a success passes code 0 and an empty string.
    rig.dispatcher.OnDone(failed ? FtpError::PermissionDenied : 0, failed ? kError : QString());

    // Follow-ups must match exactly and in order; for example, "list ok queue" has three calls, so
    // settledAfter must be {3, 3}.
    QCOMPARE(rig.followUps.calls, calls);
    // Settled reaches the transfers and the saving once each, after every follow-up.
    QCOMPARE(rig.followUps.settledAfter, QList<int>(2, int(calls.size())));
    QCOMPARE(rig.frame.calls, frame);
    QCOMPARE(rig.view.lines(), lines);
    QCOMPARE(int(rig.state.Activity), activityAfter);
    if (failed)
        QVERIFY(!rig.state.Busy());
    // These activities must leave QuietLog cleared whatever the outcome; for unlock with a work
    // list it is not checked.
    if (activity == actLockBeforeOpen || (activity == actUnlock && !workList))
        QVERIFY(!rig.state.QuietLog);
    QVERIFY2(rig.prompter.verifyDone(), rig.prompter.failures());
    // Only a successful listing is checked to store the client's remote path as the last listed
    // directory.
    if (!failed && operation == opList)
        QCOMPARE(rig.state.LastListedDir, kListed);
}

// A failed listing rolls the frame and client back to LastListedDir, keeps LastListedDir unchanged
// and triggers no follow-ups.
void TestDispatcher::failedListingRestoresLastListedDir()
{
    Rig rig;
    rig.state.LastListedDir = QStringLiteral("/good");
    rig.frame.remoteDir = QStringLiteral("/bad");
    rig.client.setRemotePath(QStringLiteral("/bad"));
    rig.state.PendingOpenFile = QStringLiteral("/bad/index.php");
    rig.state.FtpOperation = opList;
    // The failure here uses NoSuchFile instead of the table's PermissionDenied.
    rig.dispatcher.OnDone(FtpError::NoSuchFile, QStringLiteral("No such file or directory"));
    QCOMPARE(rig.frame.remoteDir, QStringLiteral("/good"));
    QCOMPARE(rig.client.RemotePath(), QStringLiteral("/good"));
    QCOMPARE(rig.state.LastListedDir, QStringLiteral("/good"));
    // The pending file waits for a listing that works.
    QCOMPARE(rig.state.PendingOpenFile, QStringLiteral("/bad/index.php"));
    QVERIFY(rig.followUps.calls.isEmpty());
}

// A successful queue listing whose pending file lies under the listed path opens it after the
// regular follow-ups, then clears the pending entry.
void TestDispatcher::listingOpensPendingFile()
{
    Rig rig;
    rig.client.setRemotePath(kListed);
    rig.state.PendingOpenFile = kListed + QStringLiteral("/index.php");
    rig.state.FtpOperation = opList;
    rig.state.Activity = actQueue;
    rig.dispatcher.OnDone(0, QString());
    QCOMPARE(rig.followUps.calls.last(), QStringLiteral("OpenRemotePath /srv/www/index.php 1"));
    // Index 2 follows AddToHistory and ParseDirItems, so the open comes after QueueListedFolder,
    // not before it.
    QCOMPARE(rig.followUps.calls.at(2), QStringLiteral("QueueListedFolder"));
    QVERIFY(rig.state.PendingOpenFile.isEmpty());
}

// QTEST_MAIN supplies main and runs every private slot, with table driven by the rows of
// table_data.
QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
