/*
 * Runs batch transfers as rows of a TransferQueueModel, one transfer at a time. QueueTransfers
 * turns requests into rows, and StartQueue begins a run once the connection is ready and idle.
 * RunQueue then takes the next waiting row and startRow hands it to FtpClient. FinishCurrentRow
 * marks the row and calls RunQueue again until none waits, and endRun then restores the activity
 * and the status text. A lost connection pauses the run with its row waiting again; afterConnected
 * or QueueListedFolder resume it, and afterDisconnected fails it. m_added and m_unfinished feed
 * the counter text, and the view sees rows through a sort proxy while the run keeps model order.
 */
#include "transfers/transferqueue.h"

#include "common/hg.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftperrors.h"
#include "ftp/ftplog.h"
#include "ftp/localpath.h"
#include "remote/ftpfile.h"
#include "transfers/transferdisplay.h"
#include "transfers/transferstatus.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>

TransferQueue::TransferQueue(FtpClient &client, ConnectionState &state, FtpLog &log,
                             FollowUps &followUps, TransferDisplay &display,
                             ITransferStatus &status, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_state(state)
    , m_log(log)
    , m_followUps(followUps)
    , m_display(display)
    , m_status(status)
{
    // The menu has no parent; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("QueuePopup"));
    // Each action is named so showMenu can find "popDeleteSelected" by its name.
    auto add = [this](const char *name, const QString &text, void (TransferQueue::*slot)()) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Added first, this action is what setView gives the view, with WidgetShortcut, so Del works
    // only while the list has focus.
    add("popDeleteSelected", tr("&Delete selected item"), &TransferQueue::DeleteSelected)
        ->setShortcut(QKeySequence(Qt::Key_Delete));
    add("popDeleteAll", tr("Delete &All"), &TransferQueue::DeleteAll);
    add("popDeleteFinished", tr("Delete all &finished items"), &TransferQueue::DeleteFinished);
    m_menu->addSeparator();
    add("popRetryFailed", tr("&Retry failed items"), &TransferQueue::RetryFailed);
}

TransferQueue::~TransferQueue()
{
    delete m_menu;
}

void TransferQueue::setView(QTreeView *view)
{
    m_view = view;
    // The proxy is a child of the view and goes with it.
    m_sorted = new QSortFilterProxyModel(view);
    m_sorted->setSourceModel(&m_model);
    m_sorted->setSortRole(TransferQueueModel::SortRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    view->setModel(m_sorted);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Unsorted (queue order) at first; a header click sorts, the third click on a column
    // goes back to queue order.
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorClearable(true);
    // Column -1 means no sort, so rows first show in queue order.
    view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    // Source and Destination share what the panel leaves; the other columns are as wide as
    // their longest texts, so State stays in sight. Measuring thousands of rows would cost
    // more than the rows themselves, so the widths come from the texts the columns can hold.
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TransferQueueModel::SourceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TransferQueueModel::DestinationColumn, QHeaderView::Stretch);
    const QFontMetrics metrics = view->fontMetrics();
    const struct
    {
        int column;
        QString widest;
    } fixed[] = {{TransferQueueModel::DirectionColumn, tr("download")},
                 {TransferQueueModel::SizeColumn, QStringLiteral("4294967296")},
                 {TransferQueueModel::TypeColumn, QStringLiteral("folder")},
                 {TransferQueueModel::StateColumn, tr("transfering...")}};
    // Each fixed column gets the larger of its widest text + 16 px and its title + 32 px. With a
    // 60 px text and a 40 px title that is max(76, 72) = 76 px.
    for (const auto &f : fixed) {
        const QString title = m_model.headerData(f.column, Qt::Horizontal).toString();
        // Room for the cell's margins, and in the header for the sort arrow.
        header->resizeSection(f.column, qMax(metrics.horizontalAdvance(f.widest) + 16,
                                             metrics.horizontalAdvance(title) + 32));
    }
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &TransferQueue::showMenu);
    // constFirst is the Delete action, the first one added in the constructor.
    view->addAction(m_menu->actions().constFirst());
    m_menu->actions().constFirst()->setShortcutContext(Qt::WidgetShortcut);
}

void TransferQueue::showMenu(const QPoint &pos)
{
    if (!m_view)
        return;
    // "Delete selected item" is shown only when rows are selected.
    const bool selected = !selectedRows().isEmpty();
    for (QAction *action : m_menu->actions())
        if (action->objectName() == QLatin1String("popDeleteSelected"))
            action->setVisible(selected);
    m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

// --- Adding rows ------------------------------------------------------------------------------

void TransferQueue::QueueTransfer(const QString &source, const QString &destination,
                                  const QString &sizeText, bool download, const QString &kind)
{
    QueueTransfers({TransferRequest{source, destination, sizeText, download, kind, QString()}});
}

void TransferQueue::QueueTransfers(const QList<TransferRequest> &requests)
{
    QList<QueueRow> rows;
    rows.reserve(requests.size());
    for (const TransferRequest &request : requests) {
        QueueRow row;
        row.source = request.source;
        // Upload destinations pass through UnderscoreSpaces; download destinations are kept as
        // given.
        row.destination =
            request.download ? request.destination : UnderscoreSpaces(request.destination);
        row.download = request.download;
        row.sizeText = request.sizeText;
        bool counted = false;
        // A size text that does not parse as a number gives -1 bytes, as "-1" itself does.
        row.bytes = request.sizeText.toLongLong(&counted);
        if (!counted)
            row.bytes = -1;
        // For uploads the measured local size wins. If FormatFileSize gives nothing, the request's
        // text stays.
        if (!request.download) {
            const qint64 size = LocalPath::size(request.source);
            if (size != -1) {
                row.sizeText = FormatFileSize(size, false).value_or(request.sizeText);
                row.bytes = size;
            }
        }
        row.kind = request.kind;
        // A refused request enters as Failed and is logged, but it adds to neither counter, so the
        // counter shows only rows that can run.
        if (!request.refusal.isEmpty()) {
            row.state = QueueRow::Failed;
            row.error = request.refusal;
            m_log.Log(QStringLiteral("LoopError: ") + request.refusal);
        } else {
            ++m_added;
            ++m_unfinished;
        }
        rows.append(std::move(row));
    }
    const int first = m_model.append(std::move(rows));
    // When idle, the list scrolls to the last new row, and only if any row was appended.
    if (m_running) {
        // The counter counts the new rows at once; the list keeps following the running row.
        m_status.setText(ITransferStatus::QueuePanel, counterText());
    } else if (m_model.count() > first) {
        follow(m_model.count() - 1);
    }
}

void TransferQueue::follow(int row)
{
    // The model row is mapped through the proxy, since the view may be sorted.
    if (m_view && m_sorted)
        m_view->scrollTo(m_sorted->mapFromSource(m_model.index(row, 0)));
}

// --- The run ----------------------------------------------------------------------------------

bool TransferQueue::ready() const
{
    return m_state.Connected && ConnectionReady(m_client);
}

void TransferQueue::StartQueue()
{
    // An empty queue does nothing, not even show the panel.
    if (m_model.count() == 0)
        return;
    m_status.showQueuePanel();
    if (m_running) {
        // The run picks the new rows up in turn; after a lost connection, this resumes it.
        if (m_interrupted && !m_inFlight && ready() && m_state.Activity == actIdle) {
            m_interrupted = false;
            m_interruptedId = 0;
            m_state.Activity = actQueue;
            RunQueue(false);
        }
        return;
    }
    // An actUploadSelection activity is treated as idle here.
    if (m_state.Activity == actUploadSelection)
        m_state.Activity = actIdle;
    if (NextWaitingRow() < 0)
        return;
    // m_startPending is set only while connected, so afterDone starts the run later. A
    // disconnected start is dropped.
    if (!ready() || m_state.Activity != actIdle) {
        // Something else runs on the connection: start once it has finished.
        m_startPending = m_state.Connected;
        return;
    }
    m_startPending = false;
    // endRun puts this text back.
    m_savedMessage = m_status.text(ITransferStatus::MessagePanel);
    m_state.Activity = actQueue;
    m_running = true;
    RunQueue(true);
}

int TransferQueue::NextWaitingRow()
{
    // Rows above m_scanFrom are never waiting, so the scan starts there. With rows 0 to 2 done and
    // row 3 waiting, m_scanFrom becomes 3. Finding none moves it past the end, so rows appended
    // later are where the next scan begins.
    for (int row = qMax(0, m_scanFrom); row < m_model.count(); ++row) {
        if (m_model.at(row).state == QueueRow::Waiting) {
            m_scanFrom = row;
            return row;
        }
    }
    m_scanFrom = m_model.count();
    return -1;
}

QString TransferQueue::counterText() const
{
    // Finished = added − unfinished. With 5 added and 2 unfinished this reads "3/5 files
    // transfered".
    return QString::number(m_added - m_unfinished) + u'/' + QString::number(m_added) +
           tr(" files transfered");
}

void TransferQueue::RunQueue(bool starting)
{
    const int row = NextWaitingRow();
    if (row >= 0) {
        m_status.setText(ITransferStatus::QueuePanel, counterText());
        startRow(row);
        return;
    }
    m_currentId = 0;
    m_currentHint = -1;
    // endRun runs before ReturnDir is cleared, so it skips its remote listing and the directory
    // change below lists instead.
    if (!starting)
        endRun();
    if (!m_state.ReturnDir.isEmpty()) {
        const QString dir = m_state.ReturnDir;
        // ReturnDir is cleared first so the change runs once.
        m_state.ReturnDir.clear();
        m_followUps.remoteBrowsing().ChangeRemoteDir(dir, true);
    }
}

void TransferQueue::startRow(int row, bool writeThroughSpecial)
{
    const QueueRow &r = m_model.at(row);
    // The id, with the row as a hint, lets currentRow find the row again after deletions shift the
    // model.
    m_currentId = r.id;
    m_currentHint = row;
    m_model.setState(row, QueueRow::Transferring);
    follow(row);
    m_inFlight = true;
    m_lastWasDownload = r.download;
    const QString source = r.source;
    const QString destination = r.destination;
    const bool file = r.kind == QLatin1String("file");
    const QString size = QStringLiteral(" (") + r.sizeText + u')';
    // Documents download and save byte for byte; only the queue's files follow the mode.
    const int type = m_transferType ? m_transferType() : FtpClient::Binary;
    m_client.setTransferType(FtpClient::TransferType(type));
    if (r.download) {
        m_status.setText(ITransferStatus::MessagePanel, tr("Downloading ") + VisibleName(source) +
                                                            tr(" to ") + VisibleName(destination));
        m_state.FtpOperation = opDownload;
        if (file)
            m_log.Log(QStringLiteral("GET ") + source + size);
        // True for folders and links, false for single files.
        m_display.StartTransferDisplay(!file);
        if (file)
            m_client.GetFile(destination, source, writeThroughSpecial, r.bytes);
        else
            m_client.GetFolder(destination, source); // folders and links alike
    } else {
        m_status.setText(ITransferStatus::MessagePanel, tr("Uploading ") + VisibleName(source) +
                                                            tr(" to ") + VisibleName(destination));
        m_state.FtpOperation = opUpload;
        if (file)
            m_log.Log(QStringLiteral("STOR ") + destination + size);
        m_display.StartTransferDisplay(!file);
        // A folder upload makes the folder first and fails when it can neither be made
        // nor found (FtpClient::PutFolder).
        if (file)
            m_client.PutFile(source, destination);
        else
            m_client.PutFolder(source, destination);
    }
    m_client.setTransferType(FtpClient::Binary);
}

// Clears all run state and both counters. After a download run it refreshes the local list. After
// an upload run it lists the remote directory, unless a ReturnDir change will list it or the
// connection is not ready.
void TransferQueue::endRun()
{
    m_running = false;
    m_interruptedId = 0;
    m_interrupted = false;
    m_resumeOnListing = false;
    m_added = 0;
    m_unfinished = 0;
    m_state.Activity = actIdle;
    m_status.setText(ITransferStatus::MessagePanel, m_savedMessage);
    m_display.EndTransferDisplay();
    if (m_lastWasDownload) {
        if (m_localRefresh)
            m_localRefresh();
    } else if (m_state.ReturnDir.isEmpty() && ready()) {
        m_followUps.remoteBrowsing().ListRemoteDir();
    }
}

int TransferQueue::currentRow() const
{
    // An id of 0 means no transfer runs.
    return m_currentId ? m_model.rowOf(m_currentId, m_currentHint) : -1;
}

void TransferQueue::FinishCurrentRow(bool ok, const QString &errorText)
{
    // A completion without a transfer of ours in flight is ignored.
    if (!m_inFlight)
        return;
    m_inFlight = false;
    const int row = currentRow();
    // An abort ends the session too, but the user stopped the run: it does not wait.
    const bool aborted = !ok && errorText == FtpErrorText(FtpError::Aborted);
    const bool lost = !ok && !aborted && m_client.ConnectionState() == FtpClient::StateDisconnected;
    // On a lost connection the row goes back to waiting and stays counted as unfinished.
    // noteWaiting lets the scan reach it again, and m_interruptedId lets failInterrupted fail it
    // if the connection does not return.
    if (lost) {
        // Reconnecting takes over; the row waits for the run to go on.
        if (row >= 0) {
            m_model.setState(row, QueueRow::Waiting);
            noteWaiting(row);
            m_interruptedId = m_currentId;
        }
        pause();
        return;
    }
    // Nothing was written yet: with the user's word the row runs again through the target.
    if (!ok && row >= 0 && m_client.LastErrorCode() == FtpError::LocalTargetSpecial &&
        m_specialTargetQuestion && m_specialTargetQuestion(m_model.at(row).destination)) {
        startRow(row, true);
        return;
    }
    // A row deleted during its transfer has nothing to mark; removeRows has already adjusted the
    // counters.
    if (row >= 0) {
        m_model.setState(row, ok ? QueueRow::Done : QueueRow::Failed, errorText);
        --m_unfinished;
    }
    if (aborted) {
        // The user stopped the transfer: the run stops with it; later rows keep waiting.
        m_currentId = 0;
        endRun();
        return;
    }
    RunQueue(false);
}

// m_running stays true, so StartQueue, afterConnected or QueueListedFolder can resume the run.
void TransferQueue::pause()
{
    m_interrupted = true;
    m_currentId = 0;
    m_currentHint = -1;
    m_log.Log(tr("The transfer queue waits for the connection to come back."), 999);
}

void TransferQueue::QueueListedFolder()
{
    // Set by afterConnected when it could not resume at once: the new listing is the signal to go
    // on.
    if (m_running && m_resumeOnListing) {
        m_resumeOnListing = false;
        m_interrupted = false;
        m_interruptedId = 0;
        RunQueue(false);
        return;
    }
    if (!m_running)
        m_state.Activity = actIdle;
}

// After an operation ended: a start that had to wait for it goes ahead.
void TransferQueue::afterDone()
{
    // Starts only a run that StartQueue had to defer, once the connection is ready and idle.
    if (m_startPending && !m_running && ready() && m_state.Activity == actIdle)
        StartQueue();
}

void TransferQueue::afterConnected(int errorCode)
{
    // Acts only on a successful connect during a paused run with nothing in flight.
    if (errorCode != 0 || !m_running || !m_interrupted || m_inFlight)
        return;
    // The controller has listed the directory again (or is doing so): go on after it.
    m_resumeOnListing = true;
    if (ready() && m_state.Activity == actIdle) {
        m_interrupted = false;
        m_interruptedId = 0;
        m_resumeOnListing = false;
        m_state.Activity = actQueue;
        RunQueue(false);
    } else {
        // The activity is claimed now, and QueueListedFolder resumes the run once the listing
        // ends.
        m_state.Activity = actQueue;
    }
}

void TransferQueue::afterDisconnected()
{
    // actDisconnected: the controller gave up (or the user disconnected); no run goes on.
    if (m_state.Activity != actDisconnected)
        return;
    m_startPending = false;
    if (m_running && (m_interrupted || m_inFlight))
        failInterrupted(m_inFlight ? tr("The connection was closed before the transfer ended.")
                                   : tr("The connection was lost and could not be restored."));
}

void TransferQueue::failInterrupted(const QString &why)
{
    // The row a lost connection sent back to waiting, or the one whose completion a
    // disconnect overtook.
    const int row = m_interruptedId ? m_model.rowOf(m_interruptedId)
                    : m_inFlight    ? currentRow()
                                    : -1;
    // Only an unfinished row is failed, so the counter is not lowered twice.
    if (row >= 0 && !m_model.at(row).finished()) {
        m_model.setState(row, QueueRow::Failed, why);
        --m_unfinished;
    }
    m_interruptedId = 0;
    m_inFlight = false;
    m_currentId = 0;
    // endRun sets the activity to idle; the previous one, such as actDisconnected, is restored
    // after it.
    const ActivityCode activity = m_state.Activity;
    endRun();
    m_state.Activity = activity;
}

// --- The queue menu ---------------------------------------------------------------------------

QList<int> TransferQueue::selectedRows() const
{
    QList<int> rows;
    if (!m_view || !m_view->selectionModel())
        return rows;
    // Proxy indexes are mapped back to model rows.
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows.append(m_sorted->mapToSource(index).row());
    return rows;
}

// Each unfinished row removed lowers both counters, so the counter text stays consistent; both
// counters are then clamped at 0. Rows shift, so m_scanFrom restarts at 0 and the current row's
// hint is found again by id.
void TransferQueue::removeRows(const QList<int> &rows)
{
    // The transfer in flight goes on; its completion no longer has a row to mark.
    const int current = currentRow();
    for (int row : rows) {
        if (row < 0 || row >= m_model.count())
            continue;
        if (!m_model.at(row).finished()) {
            --m_unfinished;
            --m_added;
        }
    }
    m_added = qMax<qint64>(0, m_added);
    m_unfinished = qMax<qint64>(0, m_unfinished);
    m_model.removeRowList(rows);
    m_scanFrom = 0;
    m_currentHint = current >= 0 ? m_model.rowOf(m_currentId) : -1;
    if (m_running && m_inFlight)
        m_status.setText(ITransferStatus::QueuePanel, counterText());
}

void TransferQueue::DeleteSelected()
{
    removeRows(selectedRows());
}

// Includes the running row; its transfer continues without a row.
void TransferQueue::DeleteAll()
{
    QList<int> rows;
    rows.reserve(m_model.count());
    for (int row = 0; row < m_model.count(); ++row)
        rows.append(row);
    removeRows(rows);
}

void TransferQueue::DeleteFinished()
{
    QList<int> rows;
    for (int row = 0; row < m_model.count(); ++row)
        if (m_model.at(row).finished())
            rows.append(row);
    removeRows(rows);
}

// Failed rows go back to waiting and are counted again. StartQueue then begins a run, or a running
// run picks them up.
void TransferQueue::RetryFailed()
{
    int retried = 0;
    for (int row = 0; row < m_model.count(); ++row) {
        if (m_model.at(row).state != QueueRow::Failed)
            continue;
        m_model.setState(row, QueueRow::Waiting);
        noteWaiting(row);
        ++retried;
    }
    m_added += retried;
    m_unfinished += retried;
    if (retried && m_running)
        m_status.setText(ITransferStatus::QueuePanel, counterText());
    if (retried)
        StartQueue();
}

void TransferQueue::noteWaiting(int row)
{
    // Lowers the scan start so NextWaitingRow sees a row that is waiting again.
    m_scanFrom = qMin(m_scanFrom, row);
}
