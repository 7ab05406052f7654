// quarnetix_transfertour: a walk through the transfers in the real program, for looking at:
// it builds the program through StartUp, logs in to a throttled FTP server of its own,
// drags a folder from the remote list onto the Explorer and back onto a remote folder, lets
// one download fail and retries it, and saves a grab of the window at each step.
//
//   quarnetix_transfertour OUTPUT_FOLDER
//
// Drags are delivered to the widgets under the pointer as a drag would deliver them (enter,
// move, drop); the settings go to a throwaway file in OUTPUT_FOLDER.

#include "app/appsettings.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "common/registry.h"
#include "ftp/connectionstate.h"
#include "remote/remotebrowser.h"
#include "scriptedprompter.h"
#include "testservers.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

// Writes the message to stderr with the tour's name in front and returns 1. Each early `return
// fail(...)` in main therefore ends the tour with exit status 1.
int fail(const char *message)
{
    std::fprintf(stderr, "quarnetix_transfertour: %s\n", message);
    return 1;
}

// Plays a drag's three events (enter, move, drop) on the view's viewport, because that widget is
// where an item view takes drag events. Each event offers a copy with the left button at the same
// point, and all three are sent synchronously. The function deletes `data` afterwards, so callers
// pass a freshly allocated QMimeData and must not touch it again.
void drop(QTreeView *view, QMimeData *data, const QPoint &pos)
{
    QWidget *viewport = view->viewport();
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent dropped(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QApplication::sendEvent(viewport, &move);
    QApplication::sendEvent(viewport, &dropped);
    delete data;
}

// Gives the centre of the first-column cell of `row` under the view's root index, as a point in
// viewport coordinates, ready for drop.
QPoint rowCentre(QTreeView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0, view->rootIndex())).center();
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication has to exist before StartUp::initApplication and before any widget is made.
    QApplication app(argc, argv);
    StartUp::initApplication();
    const QStringList args = QCoreApplication::arguments();
    // The only argument is the output folder; args[0] is the program itself.
    if (args.size() != 2)
        return fail("usage: quarnetix_transfertour OUTPUT_FOLDER");
    const QDir out(args.at(1));
    // mkpath also creates OUTPUT_FOLDER if it is missing. "local" is the folder the Explorer shows
    // and downloads go into.
    out.mkpath(QStringLiteral("local"));
    // This is set before StartUp is constructed and run, so the settings it reads and writes go to
    // the throwaway file.
    qputenv(StartUp::SettingsFileVariable, out.filePath(QStringLiteral("settings.conf")).toUtf8());

    FtpTestServer::Options options;
    // At 300 KiB/s (307,200 bytes/s), the 900,000-byte banner takes about 2.9 s. That leaves the
    // download still running when the first grab is taken.
    options.throttleBytesPerSecond = 300 * 1024;
    FtpTestServer server(options);
    QString error;
    if (!server.start(&error))
        return fail(qPrintable(error));
    server.writeFile(QStringLiteral("site/index.php"), QByteArray(14210, 'p'));
    server.writeFile(QStringLiteral("site/about.html"), QByteArray(6433, 'h'));
    server.writeFile(QStringLiteral("site/css/site.css"), QByteArray(8840, 'c'));
    server.writeFile(QStringLiteral("site/images/banner.jpg"), QByteArray(900000, 'j'));
    server.writeFile(QStringLiteral("site/images/logo.png"), QByteArray(24576, 'l'));
    server.writeFile(QStringLiteral("notes.txt"), QByteArray("notes\n"));
    // "backup" is the empty remote folder that step 2 uploads into.
    server.makeFolder(QStringLiteral("backup"));

    ScriptedPrompter prompter;
    // Connecting asks for a password, and the scripted prompter answers it with the server's own
    // password.
    prompter.expectInput(QStringLiteral("Connect to server"), QStringLiteral("Password:"),
                         server.password(), true);
    StartUp startUp;
    startUp.setPrompter(&prompter);
    Registry &registry = startUp.registry();
    registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"), false);
    // The test server's port is written before run(), so the connect below reaches this server.
    registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), server.port());
    if (!startUp.run())
        return fail("the program did not start");
    TMainForm *window = startUp.mainForm();
    // A fixed size makes every grab the same size.
    window->resize(1200, 800);
    if (!QTest::qWaitForWindowExposed(window))
        return fail("the main window was not shown");
    // Waits 150 ms so pending repaints land before the window is grabbed into OUTPUT_FOLDER under
    // `name`.
    auto shot = [&](const char *name) {
        QTest::qWait(150);
        window->grab().save(out.filePath(QLatin1String(name)));
    };

    QLineEdit *hostEdit = window->hostBox()->lineEdit();
    hostEdit->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(hostEdit, server.host());
    window->userBox()->setText(server.user());
    window->action(QStringLiteral("dxConnect"))->trigger();
    const ConnectionState &state = *startUp.connectionState();
    RemoteBrowser *remote = startUp.remoteBrowser();
    QTreeView *remoteList = window->panels()->remoteList();
    // Idle means connected, not busy, and Activity 0. Every wait below uses it, so a step ends
    // only once the connection has quieted as well as the queue.
    auto idle = [&] { return state.Connected && !state.Busy() && state.Activity == 0; };
    // More than two rows means at least three, which is enough for site, notes.txt and backup.
    if (!QTest::qWaitFor([&] { return idle() && remoteList->model()->rowCount() > 2; }, 30000))
        return fail("no listing arrived from the server");

    Transfers *transfers = startUp.transfers();
    TransferQueue &queue = transfers->queue();
    window->panels()->activate(DockPanels::Explorer);
    transfers->ShowExplorerFolder(out.filePath(QStringLiteral("local")));
    QTreeView *fileList = window->panels()->fileList();
    // Gives the file system model time to load the local folder before anything is dropped on it.
    QTest::qWait(300);

    // 1. The folder "site" from the server onto the Explorer.
    remoteList->setFocus();
    const int siteRow = remote->model().findCaption(QStringLiteral("site"), Qt::CaseSensitive);
    remoteList->selectionModel()->select(remote->model().index(siteRow, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    // The drop point is 5 px above the bottom of the viewport. It lands below the rows of the
    // still-empty local folder, so it hits no row.
    drop(fileList, remote->model().mimeData({remote->model().index(siteRow, 0)}),
         QPoint(fileList->viewport()->width() / 2, fileList->viewport()->height() - 5));
    (void)QTest::qWaitFor([&] { return window->mainStatusBar() && queue.running(); }, 5000);
    // After 1.2 s at 300 KiB/s, roughly 360 KB of the banner has arrived, so the grab shows a run
    // in progress.
    QTest::qWait(1200);
    shot("1-download-running.png");
    if (!QTest::qWaitFor([&] { return !queue.running() && idle(); }, 60000))
        return fail("the download did not end");
    shot("2-downloaded.png");

    // 2. The local "site" back onto the remote folder "backup".
    QFileSystemModel *localModel = transfers->explorer().listModel();
    (void)QTest::qWaitFor([&] { return localModel->rowCount(fileList->rootIndex()) > 0; }, 5000);
    const QModelIndex localSite = localModel->index(out.filePath(QStringLiteral("local/site")));
    fileList->selectionModel()->select(localSite, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    const int backupRow = remote->model().findCaption(QStringLiteral("backup"), Qt::CaseSensitive);
    // The drop lands on the centre of the "backup" row, so the folder goes up into backup rather
    // than into the listed directory.
    drop(remoteList, localModel->mimeData({localSite}), rowCentre(remoteList, backupRow));
    QTest::qWait(1500);
    shot("3-upload-running.png");
    if (!QTest::qWaitFor([&] { return !queue.running() && idle(); }, 60000))
        return fail("the upload did not end");

    // 3. A file that vanished from the server after the listing fails; back, it is retried.
    const int notesRow =
        remote->model().findCaption(QStringLiteral("notes.txt"), Qt::CaseSensitive);
    // The file goes from the server's disk but stays in the remote list. The download queued next
    // therefore fails on the server side.
    QFile::remove(QDir(server.home()).filePath(QStringLiteral("notes.txt")));
    remoteList->selectionModel()->select(remote->model().index(notesRow, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    drop(fileList, remote->model().mimeData({remote->model().index(notesRow, 0)}),
         QPoint(fileList->viewport()->width() / 2, fileList->viewport()->height() - 5));
    if (!QTest::qWaitFor([&] { return !queue.running() && idle(); }, 60000))
        return fail("the failing download did not end");
    // The queue panel is brought forward so the failed row appears in the grab.
    window->panels()->activate(DockPanels::TransferQueue);
    shot("4-failed.png");
    // The file is put back first, so the retry finds it.
    server.writeFile(QStringLiteral("notes.txt"), QByteArray("notes again\n"));
    // The result is discarded. The loop below is what triggers the action.
    queue.menu()->findChild<QAction *>(QStringLiteral("popRetryFailed"));
    // Triggers every action in the queue's menu named popRetryFailed.
    for (QAction *action : queue.menu()->actions())
        if (action->objectName() == QLatin1String("popRetryFailed"))
            action->trigger();
    if (!QTest::qWaitFor([&] { return !queue.running() && idle(); }, 60000))
        return fail("the retry did not end");
    shot("5-retried.png");
    // Prints the local folder's entries separated by blanks. entryList's default filter also lists
    // "." and "..".
    std::printf("%s\n",
                qPrintable(QDir(out.filePath(QStringLiteral("local"))).entryList().join(u' ')));
    return 0;
}
