/*
 * Keeps the remote list's rows as a flat table over TFTPFile records, with a null record standing
 * for the parent row "..". setRecords rebuilds every row inside one model reset. Once ColumnClick
 * has set m_userSorted, it also reorders them by the stored column and direction before the reset
 * ends. sortRows reorders the existing rows inside one layout change and moves persistent indexes
 * through a reverse index. Both sorts get their order from sortOrder, and data, caption and
 * subText all read the same rows, so the parent row answers ".", the Folder kind and empty
 * columns.
 */
#include "remote/remotelistmodel.h"

#include "ftp/remotepath.h"
#include "remote/remotesort.h"

#include <QMimeData>

// mimeTypes and mimeData both use this one format, so a drop target must accept exactly this
// string.
const QString RemoteListModel::MimeType = QStringLiteral("application/x-quarnetix-remote-paths");

namespace {

// Rows without a record show this caption, and isParentRow compares captions against it.
const QString ParentCaption = QStringLiteral("..");

} // namespace

RemoteListModel::RemoteListModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void RemoteListModel::setIconLookup(IconLookup lookup)
{
    m_icons = std::move(lookup);
    // Rows already shown repaint their icons through the new lookup; with no rows there is nothing
    // to signal, and index(0, 0) would be invalid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void RemoteListModel::setRecords(const QList<FTPFilePtr> &records, bool parentRow)
{
    // Clearing, refilling and any sort all happen inside one reset, so views never see the
    // unsorted rows.
    beginResetModel();
    m_rows.clear();
    // The extra slot is for the parent row.
    m_rows.reserve(records.size() + 1);
    if (parentRow)
        m_rows.append(Row{nullptr, RemoteIcon::ParentEntry});
    for (const FTPFilePtr &record : records)
        m_rows.append(Row{record, record->ImageIndex});
    // A sort the user chose holds for every listing until the next header click.
    if (m_userSorted) {
        // sortOrder reads m_rows, so it has to run after the rows are filled. With order {2, 0,
        // 1}, old row 2 comes first.
        const QList<int> order = sortOrder(m_sortColumn, m_descending);
        QList<Row> sorted;
        sorted.reserve(m_rows.size());
        for (int from : order)
            sorted.append(std::move(m_rows[from]));
        m_rows = std::move(sorted);
    }
    endResetModel();
}

QList<int> RemoteListModel::sortOrder(int column, bool descending) const
{
    // Each key carries the row's current position so that RemoteSortOrder can answer with
    // positions; the parent row passes a null record.
    QList<RemoteSortKey> keys;
    keys.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        keys.append(MakeRemoteSortKey(m_rows.at(row).record.get(), row));
    return RemoteSortOrder(std::move(keys), column, descending);
}

void RemoteListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString RemoteListModel::caption(int row) const
{
    // A row outside the table gives an empty caption instead of reaching QList::at.
    if (row < 0 || row >= m_rows.size())
        return QString();
    const FTPFilePtr &record = m_rows.at(row).record;
    return record ? record->ItemName : ParentCaption;
}

QString RemoteListModel::subText(int row, int index) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    const TFTPFile *r = m_rows.at(row).record.get();
    // The parent row has only a kind: Folder at sub-text 3, so Open enters it like a folder.
    if (!r)
        return index == 3 ? RemoteKind::Folder : QString();
    switch (index) {
    case 0:
        return r->SizeText();
    case 1:
        return r->DateText();
    case 2:
        return r->Attributes;
    case 3:
        return r->Kind;
    case 4:
        return r->ByteSize();
    case 5:
        return r->ItemGroup;
    case 6:
        return r->ItemOwner;
    case 7:
        return r->LinkTarget;
    default:
        return QString();
    }
}

FTPFilePtr RemoteListModel::record(int row) const
{
    // Returns null both for a row outside the table and for the parent row; flags and mimeData
    // rely on this to leave the parent row out.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).record : nullptr;
}

int RemoteListModel::imageIndex(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).icon : -1;
}

void RemoteListModel::setImageIndex(int row, int icon)
{
    // An unchanged icon returns early, so no repaint is signalled.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).icon == icon)
        return;
    m_rows[row].icon = icon;
    // Only the Name cell draws the icon, so only that cell is reported changed.
    emit dataChanged(index(row, NameColumn), index(row, NameColumn),
                     {Qt::DecorationRole, ImageIndexRole});
}

void RemoteListModel::setCaption(int row, const QString &name)
{
    // record() is null for the parent row and for rows outside the table, so neither can be
    // renamed here.
    const FTPFilePtr found = record(row);
    if (!found || found->ItemName == name)
        return;
    // The name is written into the record object itself; the row holds only its pointer.
    found->ItemName = name;
    emit dataChanged(index(row, NameColumn), index(row, NameColumn),
                     {Qt::DisplayRole, CaptionRole});
}

bool RemoteListModel::isParentRow(int row) const
{
    return row >= 0 && row < m_rows.size() && caption(row) == ParentCaption;
}

int RemoteListModel::findCaption(const QString &name, Qt::CaseSensitivity cs) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const FTPFilePtr &record = m_rows.at(row).record;
        // In current row order the first match wins. With Qt::CaseInsensitive, "README" finds a
        // row named "readme".
        const QString &text = record ? record->ItemName : ParentCaption;
        if (text.compare(name, cs) == 0)
            return row;
    }
    return -1;
}

void RemoteListModel::ColumnClick(int column)
{
    // Sorted by Name ascending, a second click on Name turns the sort descending; a click on Size
    // then sorts Size ascending.
    if (column == m_sortColumn) {
        m_descending = !m_descending;
    } else {
        m_descending = false;
        m_sortColumn = column;
    }
    // From here on, setRecords applies this sort to every new listing.
    m_userSorted = true;
    sortRows(m_sortColumn, m_descending);
}

void RemoteListModel::sortRows(int column, bool descending)
{
    // Fewer than two rows have no order to change, so no layout signals are sent.
    if (m_rows.size() < 2)
        return;
    const QList<int> order = sortOrder(column, descending);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    // newRowOf is the inverse of order: with order {2, 0, 1}, it becomes {1, 2, 0}.
    QList<int> newRowOf(m_rows.size());
    for (int position = 0; position < order.size(); ++position) {
        sorted.append(std::move(m_rows[order.at(position)]));
        newRowOf[order.at(position)] = position;
    }
    m_rows = std::move(sorted);
    // Persistent indexes such as the selection still name old rows; each moves to its new row in
    // the same column before layoutChanged lets views read again.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newRowOf.at(old.row()), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int RemoteListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RemoteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RemoteListModel::displayText(const Row &row, int column) const
{
    const TFTPFile *r = row.record.get();
    switch (column) {
    case NameColumn:
        return r ? VisibleName(r->ItemName) : ParentCaption;
    case SizeColumn:
        return r ? r->SizeText() : QString();
    case ModifiedColumn:
        return r ? r->DateText() : QString();
    case AttributesColumn:
        return r ? VisibleName(r->Attributes) : QString();
    default:
        return QVariant();
    }
}

QVariant RemoteListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects indexes outside the table or from another model, which keeps the at()
    // call in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell's display text.
    case Qt::ToolTipRole:
        return displayText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == NameColumn && m_icons)
            return m_icons(row.icon);
        return QVariant();
    // The raw ItemName, where the Name column shows VisibleName.
    case CaptionRole:
        return caption(index.row());
    case Qt::EditRole:
        // The name as the user reads it; RemoteOperations::RenameEnd maps it back.
        return index.column() == NameColumn ? RemotePath::displayText(caption(index.row()))
                                            : QVariant();
    // Both roles go through subText, so the parent row answers Folder and an empty byte size.
    case KindRole:
        return subText(index.row(), 3);
    case ByteSizeRole:
        return subText(index.row(), 4);
    case ImageIndexRole:
        return row.icon;
    default:
        return QVariant();
    }
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Name");
    case SizeColumn:
        return tr("Size");
    case ModifiedColumn:
        return tr("Modified");
    case AttributesColumn:
        return tr("Attributes");
    default:
        return QVariant();
    }
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row, the parent row included, can start a drag; mimeData leaves the parent row out.
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    // The caption of an entry can be edited (rename in place); the parent row's cannot.
    if (index.column() == NameColumn && record(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList RemoteListModel::mimeTypes() const
{
    return {MimeType};
}

QMimeData *RemoteListModel::mimeData(const QModelIndexList &indexes) const
{
    // Only Name-column indexes count, so a row selected across all four columns is listed once.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.column() == NameColumn && record(index.row()))
            rows.append(index.row());
    }
    // The paths follow row order, not the order of selection.
    std::sort(rows.begin(), rows.end());
    QByteArray paths;
    for (int row : rows)
        paths += m_rows.at(row).record->FullPath().toUtf8() + '\n';
    // Qt's drag code takes ownership of the returned object.
    auto *mime = new QMimeData;
    mime->setData(MimeType, paths);
    return mime;
}

Qt::DropActions RemoteListModel::supportedDragActions() const
{
    // Drags offer copy only, so a drop never asks the model to remove rows.
    return Qt::CopyAction;
}
