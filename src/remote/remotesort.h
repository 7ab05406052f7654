#pragma once
// The remote list's column sort: the comparison of two rows for a sort column and direction,
// and a stable sort order for a whole list of rows.
//
// Rules: the parent row ".." comes first in every column and direction. Name groups links,
// then folders, then files (in both directions) and orders names within a group with only
// A-Z folded to lower case. Size and Attributes do not group kinds. Modified puts folders and
// links before files and orders each group by the entries' real date-times (an entry without
// a date counts as the earliest). Descending reverses the order within the groups only.
// Rows that compare equal keep their current order.

#include <QList>
#include <QStringView>

struct TFTPFile;

namespace RemoteSort {
enum Column { Name = 0, Size = 1, Modified = 2, Attributes = 3 };
}

// What the comparison reads from one row, prepared once per sort.
struct RemoteSortKey
{
    QStringView caption;
    QStringView attributes;
    qint64 size = 0;
    qint64 when = 0;     // wall-clock milliseconds of the modification time
    bool dated = false;  // the entry has a modification time
    bool parent = false; // caption ".."
    quint8 kind = 0;     // 0 link, 1 folder, 2 file (any other kind word counts as file)
    int row = 0;         // the row's position before the sort
};

// The key of a row showing `record`; a null record is the synthetic parent row. The key
// points into the record's texts, which must outlive it.
RemoteSortKey MakeRemoteSortKey(const TFTPFile *record, int row);

// Negative: A goes first; positive: B goes first; 0: no order between them.
int CompareRemoteRows(const RemoteSortKey &a, const RemoteSortKey &b, int column, bool descending);

// The rows' new order: element i names the old row that goes to position i.
QList<int> RemoteSortOrder(QList<RemoteSortKey> keys, int column, bool descending);
