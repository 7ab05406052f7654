#pragma once
// TransferQueue: every batch download and upload, one row at a time. Commands add rows
// (QueueTransfer) and start the run (StartQueue); the run starts the first waiting row, and
// the operation dispatch reports each completion (FinishCurrentRow), which marks the row
// done or failed and starts the next. Rows stay listed until the user removes them.
//
// The run is the only writer of FtpOperation while the activity is actQueue, and it starts
// a transfer only while the client is connected and idle, so one transfer is in flight at a
// time: a second StartQueue during a run leaves the new rows to the run.
//
// A lost connection pauses the run: the interrupted row goes back to "waiting", and once the
// connection controller has reconnected and listed the directory again, the run goes on
// from that row (the file is transferred again from its start). When the controller gives
// up, the row becomes "failed".

#include "transfers/transferqueuemodel.h"

#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <functional>

class ConnectionState;
class FollowUps;
class FtpClient;
class FtpLog;
class ITransferStatus;
class QMenu;
class QSortFilterProxyModel;
class QTreeView;
class TransferDisplay;

class TransferQueue : public QObject
{
    Q_OBJECT
public:
    // Every reference must outlive the queue.
    TransferQueue(FtpClient &client, ConnectionState &state, FtpLog &log, FollowUps &followUps,
                  TransferDisplay &display, ITransferStatus &status, QObject *parent = nullptr);
    ~TransferQueue() override;

    TransferQueueModel &model() { return m_model; }
    // The panel's list: gets the model, its columns, the menu and the Del key.
    void setView(QTreeView *view);
    QMenu *menu() const { return m_menu; }

    // How FTP and FTPS files travel (ASCII or binary); read as each transfer starts.
    void setTransferType(std::function<int()> type) { m_transferType = std::move(type); }
    // Called when a run whose last row was a download ends (the local list refreshes).
    void setLocalRefresh(std::function<void()> refresh) { m_localRefresh = std::move(refresh); }
    // Asks whether a download may write through its target, which turned out to be a link, a
    // pipe or a device; without it such a row fails.
    void setSpecialTargetQuestion(std::function<bool(const QString &destination)> question)
    {
        m_specialTargetQuestion = std::move(question);
    }

    // Appends one "waiting" row; starts nothing.
    void QueueTransfer(const QString &source, const QString &destination, const QString &sizeText,
                       bool download, const QString &kind);
    // Appends many rows in one step.
    void QueueTransfers(const QList<TransferRequest> &requests);
    void StartQueue();
    void RunQueue(bool starting);
    // The first waiting row from the top, or -1.
    int NextWaitingRow();
    // Follow-ups of the operation dispatch.
    void FinishCurrentRow(bool ok, const QString &errorText);
    void QueueListedFolder();

    // The queue menu.
    void DeleteSelected();
    void DeleteAll();
    void DeleteFinished();
    void RetryFailed();

    bool running() const { return m_running; }
    // The row whose transfer runs, or -1.
    int currentRow() const;
    // The text of status panel 6 during a run.
    QString counterText() const;

    // The connection's events (the transfers' follow-ups), after the controller and the
    // dispatch have handled them: a start that waited for an idle connection, a run resumed
    // after a reconnect, a run failed when the controller gave up.
    void afterDone();
    void afterConnected(int errorCode);
    void afterDisconnected();

private:
    void startRow(int row, bool writeThroughSpecial = false);
    void endRun();
    void pause();
    void failInterrupted(const QString &why);
    void removeRows(const QList<int> &rows);
    void noteWaiting(int row);
    // Scrolls the list to the model's `row`.
    void follow(int row);
    QList<int> selectedRows() const;
    void showMenu(const QPoint &pos);
    bool ready() const;

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    FollowUps &m_followUps;
    TransferDisplay &m_display;
    ITransferStatus &m_status;
    TransferQueueModel m_model;
    QPointer<QTreeView> m_view;
    // Between the model and the view: the user's sort by a column; the rows run in queue order.
    QSortFilterProxyModel *m_sorted = nullptr;
    QMenu *m_menu = nullptr;
    std::function<int()> m_transferType;
    std::function<void()> m_localRefresh;
    std::function<bool(const QString &)> m_specialTargetQuestion;

    qint64 m_added = 0;          // rows added since the last run ended
    qint64 m_unfinished = 0;     // rows waiting or in transfer
    int m_scanFrom = 0;          // no row above this one is waiting
    quint64 m_currentId = 0;     // the row of the transfer in flight (0: none)
    quint64 m_interruptedId = 0; // the row a lost connection sent back to waiting
    int m_currentHint = -1;
    QString m_savedMessage;
    bool m_running = false;
    bool m_inFlight = false;     // our transfer's completion has not come yet
    bool m_startPending = false; // StartQueue came while the client was busy
    bool m_interrupted = false;  // the connection was lost during the run
    bool m_resumeOnListing = false;
    bool m_lastWasDownload = false;
};
