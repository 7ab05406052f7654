#pragma once
// LocalExplorer: the Explorer panel, a local folder tree beside a local file list, both on
// QFileSystemModel. It offers what the transfers use of the local side (the current folder,
// the selection in list order, navigation, refresh, clipboard copy, cut and paste of files,
// new folder, new text file, moving files) and turns a double-click on a file into an intent.
//
// Clipboard file lists are `text/uri-list` with the desktop's cut marker
// ("x-special/gnome-copied-files", "application/x-kde-cutselection"), so files copied or cut
// in the desktop's file manager paste here and the other way round.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTreeView>

class QFileSystemModel;
class QMenu;
class QMimeData;
class QModelIndex;

class LocalExplorer : public QObject
{
    Q_OBJECT
public:
    // Works on the panel's two views, which must outlive this object.
    LocalExplorer(QTreeView *folderTree, QTreeView *fileList, QObject *parent = nullptr);
    ~LocalExplorer() override;

    // Drags from the list and the tree carry `text/uri-list` plus one of these markers, so a
    // drop target tells them apart from files dragged in from the desktop.
    static const QString ListMimeType;
    static const QString TreeMimeType;

    QTreeView *folderTree() const { return m_tree; }
    QTreeView *fileList() const { return m_list; }
    QFileSystemModel *listModel() const { return m_listModel; }
    QMenu *menu() const { return m_menu; }

    QString currentFolder() const { return m_folder; }
    // Shows `folder` in the list and selects it in the tree; false when it is no folder.
    bool setFolder(const QString &folder);
    // Full paths of the selected list items, in list order.
    QStringList selectedPaths() const;
    // Full paths of every list item, in list order.
    QStringList allPaths() const;
    // The full path of the list item at `pos` (viewport coordinates); empty for none.
    QString pathAt(const QPoint &pos) const;
    // The folder-tree node at `pos` (viewport coordinates); empty for none.
    QString treePathAt(const QPoint &pos) const;
    // The folder selected in the tree.
    QString treeSelectedPath() const;

    void setShowHidden(bool shown);
    bool showHidden() const { return m_showHidden; }

    // Commands of the list's menu (LocalPopup).
    void NewFolder();
    void NewTextFile();
    void Paste();
    void Refresh();
    // Shell copy and cut of the selected items (the clipboard's file list).
    void Copy();
    void Cut();

    // Moves each path into `folder` (system file move); failures are left undone.
    static void MoveItems(const QStringList &paths, const QString &folder);
    // The local files a clipboard or drop carries, in order.
    static QStringList localFiles(const QMimeData *data);
    static bool isCut(const QMimeData *data);

    // The Ctrl mark: the last double-click came with Ctrl held, so it goes to the desktop's
    // default action instead of an editor tab.
    bool ctrlMark() const { return m_ctrl; }

signals:
    // A file was double-clicked: open it as a local document.
    void openLocalFile(const QString &path);
    void folderChanged(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activateListItem(const QModelIndex &index);
    void fitColumns();
    void treeClicked(const QModelIndex &index);
    void putOnClipboard(bool cut);
    void applyFilters();
    void showMenu(const QPoint &pos);

    QPointer<QTreeView> m_tree;
    QPointer<QTreeView> m_list;
    QFileSystemModel *m_treeModel;
    QFileSystemModel *m_listModel;
    QMenu *m_menu = nullptr;
    QString m_folder;
    bool m_showHidden = false;
    bool m_ctrl = false;
};
