#pragma once
// RemoteListModel: the rows of the remote file list over shared TFTPFile records. Four
// visible columns (Name, Size, Modified, Attributes); each row also answers for its caption,
// the sub-texts 0-7 of the row layout, its attached record and its icon position. The
// synthetic parent row ".." has no record.
//
// Filling replaces all rows in one reset; sorting reorders them in one layout change, so the
// view and its selection follow without per-row signals.

#include "remote/ftpfile.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <functional>

class RemoteListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn, ModifiedColumn, AttributesColumn, ColumnCount };
    enum Role {
        CaptionRole = Qt::UserRole + 1, // ItemName as the server gave it (display escapes none)
        KindRole,                       // sub-text 3
        ByteSizeRole,                   // sub-text 4
        ImageIndexRole,                 // the icon position
    };
    // Sub-texts: 0 SizeText, 1 DateText, 2 Attributes, 3 Kind, 4 ByteSize, 5 ItemGroup,
    // 6 ItemOwner, 7 LinkTarget.
    static constexpr int SubTextCount = 8;
    // The drag format: one full remote path per line, UTF-8.
    static const QString MimeType;

    // Turns an icon position into an icon (the main window's shared image list).
    using IconLookup = std::function<QIcon(int)>;

    explicit RemoteListModel(QObject *parent = nullptr);

    void setIconLookup(IconLookup lookup);

    // Replaces every row: the parent row first when `parentRow`, then one row per record in
    // order, each with the record's ImageIndex as icon.
    void setRecords(const QList<FTPFilePtr> &records, bool parentRow);
    void clear();

    QString caption(int row) const;
    QString subText(int row, int index) const;
    FTPFilePtr record(int row) const;
    int imageIndex(int row) const;
    void setImageIndex(int row, int index);
    // Shows `name` as the row's caption at once (a rename in place); the record changes with it.
    void setCaption(int row, const QString &name);
    bool isParentRow(int row) const;
    // The first row whose caption equals `name`; -1 when there is none.
    int findCaption(const QString &name, Qt::CaseSensitivity cs) const;

    // Sort state: column (initially Name) and direction; they survive new listings. Once a
    // header was clicked, every new listing is shown in that order too.
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }
    // A header click: the same column flips the direction, another one sorts ascending.
    void ColumnClick(int column);
    // Sorts all rows once, keeping the selection on the same rows.
    void sortRows(int column, bool descending);

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Row
    {
        FTPFilePtr record; // null: the synthetic parent row
        int icon = 0;
    };

    QVariant displayText(const Row &row, int column) const;
    // Element i names the row that goes to position i in the order of `column`.
    QList<int> sortOrder(int column, bool descending) const;

    QList<Row> m_rows;
    IconLookup m_icons;
    int m_sortColumn = NameColumn;
    bool m_descending = false;
    bool m_userSorted = false; // a header click chose the sort
};
