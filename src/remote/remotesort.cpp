/*
 * Turns listing records into sort keys and orders the remote list's rows by them.
 * MakeRemoteSortKey reads each record once into a key. CompareRemoteRows gives a three-way result
 * for one column and direction. RemoteSortOrder stable-sorts a copy of the keys and returns the
 * old row numbers in their new order.
 */
#include "remote/remotesort.h"

#include "remote/ftpfile.h"

#include <algorithm>

namespace {

const QString ParentCaption = QStringLiteral("..");

// The rank drives the Name column's grouping and, through dateGroup, the Modified column's groups.
quint8 kindRank(const QString &kind)
{
    if (kind == RemoteKind::Link)
        return 0;
    if (kind == RemoteKind::Folder)
        return 1;
    return 2;
}

int sign(qint64 difference)
{
    // Collapsing a 64-bit difference to -1, 0 or 1 keeps it from being narrowed to int.
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

// Character code by character code, with only the letters A to Z folded to lower case.
int compareNames(QStringView a, QStringView b)
{
    // "abc" against "ABD" differs at index 2, where 'c' < 'd' gives -1. "ab" against "abc" matches
    // for two characters, then sign(2 - 3) puts the shorter one first. Letters outside A-Z, such
    // as 'É', are compared by code unfolded.
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return sign(a.size() - b.size());
}

int compareCodes(QStringView a, QStringView b)
{
    // The result is normalised to -1, 0 or 1 so that multiplying by the direction only flips its
    // sign.
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Modified: folders and links form one group ahead of files.
int dateGroup(const RemoteSortKey &key)
{
    // Kind 2 (files) goes to group 1. Links and folders share group 0.
    return key.kind == 2 ? 1 : 0;
}

int compareDates(const RemoteSortKey &a, const RemoteSortKey &b)
{
    // An undated entry sorts before a dated one. Two undated entries compare equal, so the stable
    // sort keeps their order.
    if (a.dated != b.dated)
        return a.dated ? 1 : -1;
    return a.dated ? sign(a.when - b.when) : 0;
}

} // namespace

RemoteSortKey MakeRemoteSortKey(const TFTPFile *record, int row)
{
    RemoteSortKey key;
    key.row = row;
    // A null record stands for the synthetic parent row, keyed as a folder captioned "..".
    if (!record) {
        key.caption = ParentCaption;
        key.parent = true;
        key.kind = 1;
        return key;
    }
    key.caption = record->ItemName;
    key.attributes = record->Attributes;
    key.size = record->Size;
    // A real entry named ".." also counts as the parent row.
    key.parent = record->ItemName == ParentCaption;
    key.kind = kindRank(record->Kind);
    key.dated = record->Modified.isValid();
    if (key.dated) {
        // The wall-clock value orders one listing's dates (they share one time spec) without
        // a time-zone lookup per entry.
        key.when = record->Modified.date().toJulianDay() * 86400000LL +
                   record->Modified.time().msecsSinceStartOfDay();
    }
    return key;
}

int CompareRemoteRows(const RemoteSortKey &a, const RemoteSortKey &b, int column, bool descending)
{
    // This is checked before the direction is applied, so ".." stays first even when descending.
    if (a.parent || b.parent)
        return a.parent == b.parent ? 0 : (a.parent ? -1 : 1);
    const int direction = descending ? -1 : 1;
    switch (column) {
    case RemoteSort::Size:
        return direction * sign(a.size - b.size);
    case RemoteSort::Modified:
        // The group comparison ignores the direction, so folders stay ahead of files in both
        // directions.
        if (dateGroup(a) != dateGroup(b))
            return dateGroup(a) < dateGroup(b) ? -1 : 1;
        return direction * compareDates(a, b);
    case RemoteSort::Attributes:
        return direction * compareCodes(a.attributes, b.attributes);
    default:
        // Name, and any column number not listed above, groups by kind before comparing names.
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
        return direction * compareNames(a.caption, b.caption);
    }
}

QList<int> RemoteSortOrder(QList<RemoteSortKey> keys, int column, bool descending)
{
    // The lambda turns the three-way result into a strict less-than. Ties keep their input order.
    std::stable_sort(keys.begin(), keys.end(),
                     [column, descending](const RemoteSortKey &a, const RemoteSortKey &b) {
                         return CompareRemoteRows(a, b, column, descending) < 0;
                     });
    QList<int> order;
    order.reserve(keys.size());
    // Sorted keys from rows 2, 0, 1 give [2, 0, 1]. Position 0 takes old row 2.
    for (const RemoteSortKey &key : keys)
        order.append(key.row);
    return order;
}
