#pragma once
// TransferQueueModel: the rows of the transfer queue (the "Transfer Queue" panel's list).
// Six columns: Source, Destination, Direction, Size, Type, State. A row keeps its own
// identity (id) so the run can find its current row again after rows above it were removed.
// Rows are appended in batches (one insertion per batch), so a drop of thousands of files
// costs one model signal. State changes are announced together a moment later: a run of
// small files changes two states a file, and a repaint of the list for each would cost more
// than the transfer. The rows themselves always hold the current state.

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

// What a command asks the queue to do with one file or folder.
struct TransferRequest
{
    QString source;      // remote path (download) or local path (upload)
    QString destination; // local path (download) or remote path (upload)
    QString sizeText;    // downloads: the byte count; uploads: "-1", replaced by the local size
    bool download = true;
    QString kind; // "file", "folder" or "link"
    // Not empty: the request is refused (a remote name no local file may have); the row is
    // added as failed with this text.
    QString refusal;
};

struct QueueRow
{
    enum State { Waiting, Transferring, Done, Failed };

    quint64 id = 0;
    QString source;
    QString destination;
    bool download = true;
    QString sizeText;
    qint64 bytes = -1; // the size in bytes, -1 when unknown (for sorting)
    QString kind;
    State state = Waiting;
    QString error; // why it failed

    bool finished() const { return state == Done || state == Failed; }
};

class TransferQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        SourceColumn,
        DestinationColumn,
        DirectionColumn,
        SizeColumn,
        TypeColumn,
        StateColumn,
        ColumnCount
    };
    // The value a column sorts by: the byte count for Size, the shown text otherwise.
    static constexpr int SortRole = Qt::UserRole + 1;

    // Icon positions in the main window's image list.
    enum Icon { UploadIcon = 11, DownloadIcon = 12, FinishedIcon = 46 };

    using IconLookup = std::function<QIcon(int)>;

    explicit TransferQueueModel(QObject *parent = nullptr);
    void setIconLookup(IconLookup lookup) { m_icons = std::move(lookup); }

    // Appends the rows (their ids are given here); returns the first new row's index.
    int append(QList<QueueRow> rows);
    const QueueRow &at(int row) const { return m_rows.at(row); }
    int count() const { return int(m_rows.size()); }
    // The row with this id, -1 when it was removed. `hint` is tried first.
    int rowOf(quint64 id, int hint = -1) const;
    void setState(int row, QueueRow::State state, const QString &error = QString());
    // Announces the state changes not announced yet (dataChanged).
    void announceChanges();
    // Removes the given rows (any order, duplicates allowed) with one reset when many go.
    void removeRowList(QList<int> rows);
    void removeAll();

    static QString stateText(const QueueRow &row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    static constexpr int kAnnounceIntervalMs = 50;

    QList<QueueRow> m_rows;
    int m_changedFirst = -1; // rows whose change is not announced yet, or -1
    int m_changedLast = -1;
    QBasicTimer m_announce;
    IconLookup m_icons;
    quint64 m_nextId = 1;
};
