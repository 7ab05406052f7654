// The transfers inside the whole program: the File menu's Download and Upload, the Transfer
// Mode menu, and a double-click on a local file, each through the real window's commands.

#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "ftp/connectionstate.h"
#include "ftptestkit.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "testservers.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class TstTransferFlow : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so the program's own files stay out of
    // the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void menuCommands();
};

void TstTransferFlow::menuCommands()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("remote.txt"), "from the server"));
    QTemporaryDir local;
    // The blank in the name is there to show, at the end of the upload below, that the remote name
    // replaces it with an underscore.
    QVERIFY(FtpTestKit::writeFile(local.filePath("local file.txt"), "from here"));

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMainForm *window = program.window();
    Transfers *transfers = program.startUp.transfers();
    QVERIFY(transfers);
    RemoteBrowser *remote = program.startUp.remoteBrowser();
    QTreeView *remoteList = window->panels()->remoteList();

    // Download: the save dialog names the target.
    remoteList->setFocus();
    // The download command runs only once the remote list really holds the focus.
    QVERIFY(QTest::qWaitFor([&] { return remoteList->hasFocus(); }));
    const int row = remote->model().findCaption(QStringLiteral("remote.txt"), Qt::CaseSensitive);
    remoteList->selectionModel()->select(remote->model().index(row, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    // The save dialog that mDownload opens is answered with saved.txt in the temporary folder.
    program.prompter.expectSaveFile(local.filePath("saved.txt"));
    program.action("mDownload")->trigger();
    QVERIFY(
        QTest::qWaitFor([&] { return !transfers->queue().running() && program.settled(); }, 30000));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(FtpTestKit::readFile(local.filePath("saved.txt")), QByteArray("from the server"));
    // A download brings up the transfer queue panel.
    QVERIFY(window->panels()->isShown(DockPanels::TransferQueue));
    // Panel 6 holds the queue's counter, and it is empty again once the run has ended.
    QCOMPARE(window->mainStatusBar()->panelText(6), QString());

    // Upload: the Explorer is the active panel and has a selected file.
    window->panels()->activate(DockPanels::Explorer);
    transfers->ShowExplorerFolder(local.path());
    QFileSystemModel *model = transfers->explorer().listModel();
    QTreeView *fileList = window->panels()->fileList();
    // Two entries are expected: "local file.txt" and the saved.txt just downloaded.
    QVERIFY(QTest::qWaitFor([&] { return model->rowCount(fileList->rootIndex()) == 2; }));
    fileList->setFocus();
    const QModelIndex item = model->index(local.filePath("local file.txt"));
    fileList->selectionModel()->select(item, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QCOMPARE(window->panels()->activePanel(), DockPanels::Explorer);
    program.action("mUpload")->trigger();
    QVERIFY(
        QTest::qWaitFor([&] { return !transfers->queue().running() && program.settled(); }, 30000));
    // The file arrives on the server as local_file.txt, with its blank turned into an underscore.
    QCOMPARE(FtpTestKit::readFile(QDir(server.home()).filePath("local_file.txt")),
             QByteArray("from here"));

    // The Transfer Mode menu sets the mode the queue reads.
    program.action("mTransferASCII")->trigger();
    QCOMPARE(transfers->transferMode(), Transfers::Mode::Ascii);
    program.action("mTransferBinary")->trigger();
    QCOMPARE(transfers->transferMode(), Transfers::Mode::Binary);
    QVERIFY(!program.action("mTransferBinary")->statusTip().isEmpty());

    // A double-click on a local file asks for it to be opened.
    const QPoint centre = fileList->visualRect(item).center();
    // A press and release come before the double-click, as they do in a real one.
    QTest::mousePress(fileList->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(fileList->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(fileList->viewport(), Qt::LeftButton, {}, centre);
    // The double-click on the file ends up in the window's list of opened files.
    QVERIFY(window->openedFiles().contains(local.filePath("local file.txt")));
}

QTEST_MAIN(TstTransferFlow)
#include "tst_transferflow.moc"
