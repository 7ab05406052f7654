/*
 * Keeps the transfer queue's rows in one list and shows them to Qt views as a six-column table.
 * append gives each batch rising ids and announces the batch with one insertion, so rowOf can
 * still binary-search an id after removals have shifted rows. setState changes the row at once but
 * only widens a pending changed range and arms a 50 ms timer; timerEvent then calls
 * announceChanges, which emits one dataChanged for the whole range. removeRowList removes rows
 * from the highest index down, with one signal per row for small lists and a single reset for more
 * than 64.
 */
#include "transfers/transferqueuemodel.h"

#include "remote/ftpfile.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

TransferQueueModel::TransferQueueModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

int TransferQueueModel::append(QList<QueueRow> rows)
{
    // The first new row is the old end of the list; an empty batch still returns it (5 for a
    // five-row list) and adds nothing.
    const int first = count();
    if (rows.isEmpty())
        return first;
    // Ids come from a counter that only grows and is never reused, which keeps the list sorted by
    // id for rowOf's binary search.
    for (QueueRow &row : rows)
        row.id = m_nextId++;
    // Appending three rows to five announces rows 5 to 7 before the list changes, as the model
    // protocol requires.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
    return first;
}

int TransferQueueModel::rowOf(quint64 id, int hint) const
{
    // When nothing above the hinted row was removed, it still holds the id and the search is
    // skipped.
    if (hint >= 0 && hint < count() && m_rows.at(hint).id == id)
        return hint;
    // Ids grow with the row index, so a binary search finds it.
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id,
                                     [](const QueueRow &row, quint64 v) { return row.id < v; });
    // lower_bound gives the first row whose id is not smaller; if that row's id differs, the id is
    // gone and the result is -1.
    return it != m_rows.cend() && it->id == id ? int(it - m_rows.cbegin()) : -1;
}

void TransferQueueModel::setState(int row, QueueRow::State state, const QString &error)
{
    QueueRow &r = m_rows[row];
    r.state = state;
    // Only Failed keeps the error text; any other state clears an earlier one, so a retried row
    // shows no stale reason.
    r.error = state == QueueRow::Failed ? error : QString();
    // The pending range only grows: changes to row 7 and then row 3 leave first 3 and last 7,
    // announced together.
    m_changedFirst = m_changedFirst < 0 ? row : qMin(m_changedFirst, row);
    m_changedLast = qMax(m_changedLast, row);
    // The timer is started once per batch; restarting it on every change would put the
    // announcement off for as long as changes keep coming.
    if (!m_announce.isActive())
        m_announce.start(kAnnounceIntervalMs, this);
}

void TransferQueueModel::announceChanges()
{
    m_announce.stop();
    // exchange resets both ends to -1, so the next setState starts a new range.
    const int first = std::exchange(m_changedFirst, -1);
    // Rows removed meanwhile may have shortened the list; a range too wide only repaints more.
    const int last = qMin(std::exchange(m_changedLast, -1), count() - 1);
    // With nothing pending, first is -1 and nothing is emitted; if removals left last below first,
    // nothing is emitted either.
    if (first >= 0 && first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void TransferQueueModel::timerEvent(QTimerEvent *event)
{
    // Only the announcement timer is handled here; every other timer goes to the base class.
    if (event->timerId() == m_announce.timerId())
        announceChanges();
    else
        QAbstractTableModel::timerEvent(event);
}

void TransferQueueModel::removeRowList(QList<int> rows)
{
    // Sorted and without duplicates, the list can be walked from the highest index down, so each
    // removal leaves the lower indices still to remove unchanged.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return;
    // For more than 64 rows, one reset replaces a removal signal per row; a reset invalidates
    // every index the views hold.
    if (rows.size() > 64) {
        beginResetModel();
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            m_rows.removeAt(*it);
        endResetModel();
        return;
    }
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // Each row is announced on its own, because the indices need not be contiguous.
        beginRemoveRows(QModelIndex(), *it, *it);
        m_rows.removeAt(*it);
        endRemoveRows();
    }
}

void TransferQueueModel::removeAll()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString TransferQueueModel::stateText(const QueueRow &row)
{
    switch (row.state) {
    case QueueRow::Waiting:
        return tr("waiting");
    case QueueRow::Transferring:
        return tr("transfering...");
    case QueueRow::Done:
        return tr("done");
    case QueueRow::Failed:
        return row.error.isEmpty() ? tr("failed") : tr("failed: %1").arg(row.error);
    }
    return QString();
}

int TransferQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int TransferQueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransferQueueModel::data(const QModelIndex &index, int role) const
{
    // An index past the end, for example one held from before a removal, yields an empty value
    // instead of reading outside the list.
    if (!index.isValid() || index.row() >= count())
        return {};
    const QueueRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        // Control characters and bidirectional overrides show as escapes, as in the remote list.
        case SourceColumn:
            return VisibleName(row.source);
        case DestinationColumn:
            return VisibleName(row.destination);
        case DirectionColumn:
            return row.download ? tr("download") : tr("upload");
        case SizeColumn:
            return row.sizeText;
        case TypeColumn:
            return row.kind;
        case StateColumn:
            return VisibleName(stateText(row));
        }
        break;
    case Qt::DecorationRole:
        // Only the Source column has an icon, and only once a lookup is set; a Done row shows the
        // finished icon whatever its direction, while a Failed row keeps its direction's icon.
        if (index.column() == SourceColumn && m_icons)
            return m_icons(row.state == QueueRow::Done ? FinishedIcon
                           : row.download              ? DownloadIcon
                                                       : UploadIcon);
        break;
    case Qt::ForegroundRole:
        // Done rows are greyed in every column; Failed colours only the State column.
        if (row.state == QueueRow::Done)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        if (row.state == QueueRow::Failed && index.column() == StateColumn)
            return QColor(Qt::darkRed);
        break;
    case Qt::ToolTipRole:
        if (row.state == QueueRow::Failed)
            return stateText(row);
        break;
    case SortRole:
        // Size sorts by the byte count, where unknown is -1 and so comes first in ascending order;
        // every other column sorts by its shown text.
        if (index.column() == SizeColumn)
            return row.bytes;
        return data(index, Qt::DisplayRole);
    default:
        break;
    }
    return {};
}

QVariant TransferQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SourceColumn:
        return tr("Source");
    case DestinationColumn:
        return tr("Destination");
    case DirectionColumn:
        return tr("Direction");
    case SizeColumn:
        return tr("Size");
    case TypeColumn:
        return tr("Type");
    case StateColumn:
        return tr("State");
    }
    return {};
}

Qt::ItemFlags TransferQueueModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
