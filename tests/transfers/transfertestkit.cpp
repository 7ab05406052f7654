/*
 * Builds a test harness that wires a real connection controller, remote browser and Transfers onto
 * widgets in one window, with the harness itself serving as connection frame, connection settings,
 * transfer status bar and transfer settings. Tests call start, then connect, then move with go or
 * showLocal, select rows and wait with waitIdle or waitForRun. The wait methods poll the shared
 * ConnectionState, the client and the queue while letting the event loop run. setText keeps the
 * history of the queue and message panels so tests can check what the status bar showed.
 */
#include "transfertestkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace TransferTestKit {

namespace {

// Polls every 5 ms through QTest::qWait, so events keep being processed while waiting. It returns
// true at once if the condition already holds, and false once more than timeoutMs has passed.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

Harness::Harness(FtpTestKit::Kind kind, FtpTestServer::Options options)
    : server(kind, options)
    , box(new QComboBox)
    , remoteList(new QTreeView)
    , queueList(new QTreeView)
    , folderTree(new QTreeView)
    , fileList(new QTreeView)
{
    log.setView(&logView);
    // The widgets made with new get the window as parent through these layouts, so the window owns
    // them.
    auto *layout = new QVBoxLayout(&window);
    auto *top = new QHBoxLayout;
    auto *remote = new QVBoxLayout;
    remote->addWidget(box);
    remote->addWidget(remoteList);
    top->addLayout(remote);
    top->addWidget(folderTree);
    top->addWidget(fileList);
    layout->addLayout(top);
    layout->addWidget(queueList);
    window.resize(1000, 700);
    prompter.setTitle(QStringLiteral("Quarnetix 1.0"));
    controller = std::make_unique<ConnectionController>(client, state, log, *this, *this, followUps,
                                                        prompter);
    // Three short retry delays keep reconnect tests fast.
    controller->setReconnectDelays({200, 200, 200});
    browser = std::make_unique<RemoteBrowser>(client, state, log, prompter, remoteSettings, box,
                                              remoteList);
    // FollowUps gets the browser before Transfers is built, because Transfers takes the browser by
    // reference.
    followUps.setRemoteBrowsing(browser.get());
    transfers = std::make_unique<Transfers>(Transfers::Parts{client, state, log, prompter,
                                                             followUps, *browser, *this, *this,
                                                             queueList, folderTree, fileList});
    followUps.setTransfers(transfers.get());
}

Harness::~Harness()
{
    // FollowUps is detached from Transfers and the browser before they are destroyed, since it was
    // handed raw pointers to both.
    followUps.setTransfers(nullptr);
    transfers.reset();
    followUps.setRemoteBrowsing(nullptr);
    controller.reset();
    browser.reset();
}

bool Harness::start(QString *error, bool *skip)
{
    if (!server.start(error, skip))
        return false;
    server.configure(client);
    return true;
}

QString Harness::HostText() const
{
    return client.HostName();
}

QString Harness::UserText() const
{
    return client.UserName();
}

ConnectionSite Harness::CurrentSite() const
{
    ConnectionSite site;
    site.Host = client.HostName();
    site.User = client.UserName();
    site.FTPType = quint8(client.Protocol());
    site.Port = QString::number(client.ServerPort());
    site.PassiveMode = true;
    site.KeyFile = client.KeyFile();
    return site;
}

bool Harness::connect()
{
    // The client holds the server's settings; the controller takes them from there.
    state.Password = server.isSftp() ? QString() : server.ftp()->password();
    // FTP kinds take the FTP server's password and SftpPassword takes the SFTP one. Any other SFTP
    // kind keeps an empty password.
    if (server.kind() == FtpTestKit::Kind::SftpPassword)
        state.Password = server.sftp()->password();
    window.show();
    QApplication::setActiveWindow(&window);
    controller->ConnectCommand();
    // Connected only counts once the first listing has finished and the client is idle.
    return waitIdle() && state.Connected;
}

bool Harness::waitIdle(int timeoutMs)
{
    return waitFor(
        [this] {
            // actQueue counts as idle alongside actIdle, so a test can wait here while the queue
            // holds the activity.
            return state.Connected && ConnectionReady(client) &&
                   (state.Activity == actIdle || state.Activity == actQueue) && !state.Busy();
        },
        timeoutMs);
}

bool Harness::waitForRun(int timeoutMs)
{
    return waitFor(
               [this] {
                   // The run counts as ended only with the queue stopped, no reconnect pending and
                   // the client state neither 1 nor 3. If the connection is still up, the client
                   // must also be idle; ending disconnected still returns true.
                   return !transfers->queue().running() && client.ConnectionState() != 3 &&
                          client.ConnectionState() != 1 && !controller->reconnectPending();
               },
               timeoutMs) &&
           (!state.Connected || waitIdle(timeoutMs));
}

bool Harness::go(const QString &dir)
{
    browser->ChangeRemoteDir(dir, true);
    // Needs an exact text match, so `dir` must be given in the form the browser shows.
    return waitIdle() && browser->RemoteDirText() == dir;
}

void Harness::selectRemote(const QStringList &captions)
{
    // Clearing first makes the selection exactly the given captions.
    remoteList->selectionModel()->clearSelection();
    for (const QString &caption : captions) {
        const int row = browser->model().findCaption(caption, Qt::CaseSensitive);
        remoteList->selectionModel()->select(browser->model().index(row, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
    }
}

bool Harness::showLocal(const QString &folder)
{
    LocalExplorer &explorer = transfers->explorer();
    QFileSystemModel *model = explorer.listModel();
    if (!explorer.setFolder(folder))
        return false;
    // QFileSystemModel loads in the background, so this waits, up to 20 s, for the row count to
    // match QDir's count without "." and "..". It also waits for the view's root to be the cleaned
    // folder path.
    const int expected =
        int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    return waitFor(
        [&] {
            return model->rowCount(fileList->rootIndex()) == expected &&
                   model->filePath(fileList->rootIndex()) == QDir::cleanPath(folder);
        },
        20000);
}

bool Harness::selectLocal(const QStringList &names)
{
    QFileSystemModel *model = transfers->explorer().listModel();
    fileList->selectionModel()->clearSelection();
    for (const QString &name : names) {
        const QModelIndex index =
            model->index(QDir(transfers->explorer().currentFolder()).filePath(name));
        // Stops at the first missing name and returns false, leaving the earlier names selected.
        if (!index.isValid())
            return false;
        fileList->selectionModel()->select(index,
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}

QStringList Harness::states() const
{
    QStringList list;
    const TransferQueueModel &model = transfers->queue().model();
    for (int row = 0; row < model.count(); ++row)
        list.append(TransferQueueModel::stateText(model.at(row)));
    return list;
}

void Harness::setText(int index, const QString &text)
{
    panel[index] = text;
    // Empty queue texts are not recorded, but empty messages are. For example,
    // setText(MessagePanel, "") appends "".
    if (index == ITransferStatus::QueuePanel && !text.isEmpty())
        counters.append(text);
    if (index == ITransferStatus::MessagePanel)
        messages.append(text);
}

void Harness::drop(QWidget *viewport, QMimeData *data, QPoint pos)
{
    // What a drag delivers to the widget under the pointer: enter, move, drop.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent dropped(QPointF(pos), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                       Qt::NoModifier);
    // The events are sent synchronously and live on the stack, while `data` stays owned by the
    // caller.
    QApplication::sendEvent(viewport, &enter);
    QApplication::sendEvent(viewport, &move);
    QApplication::sendEvent(viewport, &dropped);
}

QPoint Harness::rowCentre(QTreeView *view, int row)
{
    // A negative row gives a point at the horizontal centre, 3 pixels above the viewport's bottom
    // edge. For a 400×300 viewport that is (200, 297).
    if (row < 0)
        return QPoint(view->viewport()->width() / 2, view->viewport()->height() - 3);
    return view->visualRect(view->model()->index(row, 0)).center();
}

} // namespace TransferTestKit
