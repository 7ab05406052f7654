/*
 * Drives a folder tree and a file list, each on a QFileSystemModel subclass that tags its drags
 * with a marker, and keeps m_folder as the one current folder: setFolder moves the list's root and
 * the tree's selection together and emits folderChanged, and tree clicks, double-clicks on list
 * folders and the tree's background loading all lead back to it. Commands pick names with
 * freeName, copy with copyRecursively and exchange file lists with the clipboard in uri-list and
 * desktop cut formats, which the static localFiles and isCut read back. A filter on the list's
 * viewport records each double-click's Ctrl state before the view acts on it.
 */
#include "transfers/localexplorer.h"

#include "common/hg.h"
#include "ftp/localpath.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace {

// Clipboard format whose first line is "copy" or "cut", followed by one encoded URL per line.
const QString GnomeCopied = QStringLiteral("x-special/gnome-copied-files");
// Clipboard flag whose data starts with '1' when the files were cut.
const QString KdeCut = QStringLiteral("application/x-kde-cutselection");

// A file-system model whose drags name the view they come from.
class MarkedFileSystemModel : public QFileSystemModel
{
public:
    // marker is the extra MIME type each drag carries, ListMimeType or TreeMimeType.
    MarkedFileSystemModel(const QString &marker, QObject *parent)
        : QFileSystemModel(parent)
        , m_marker(marker)
    {}
    QStringList mimeTypes() const override { return QFileSystemModel::mimeTypes() << m_marker; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // The base data holds the uri-list; the marker with data "1" lets a drop target see which
        // view the drag came from.
        QMimeData *data = QFileSystemModel::mimeData(indexes);
        if (data)
            data->setData(m_marker, "1");
        return data;
    }

private:
    QString m_marker;
};

// `name` in `folder`, or "stem (2).ext", "stem (3).ext", ... when that is taken.
QString freeName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // A free name is returned as is; only a taken one gets a number.
    if (!QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    const QFileInfo info(name);
    // completeSuffix is everything after the first dot, so "a.tar.gz" becomes "a (2).tar.gz"; a
    // name without a dot becomes "name (2)".
    const QString suffix =
        info.completeSuffix().isEmpty() ? QString() : u'.' + info.completeSuffix();
    const QString stem = info.completeSuffix().isEmpty() ? name : info.baseName();
    // Counts up from 2 until a candidate is free; the loop has no upper bound.
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(stem + QStringLiteral(" (%1)").arg(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool copyRecursively(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    // Files and symlinks are copied by QFile::copy as single entries, so a link to a folder is not
    // descended into.
    if (!info.isDir() || info.isSymLink())
        return QFile::copy(from, to);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    // Hidden and system entries are listed too, whatever the view's filter shows.
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        ok = copyRecursively(entry.filePath(), to + u'/' + entry.fileName()) && ok;
    return ok;
}

} // namespace

const QString LocalExplorer::ListMimeType = QStringLiteral("application/x-quarnetix-local-list");
const QString LocalExplorer::TreeMimeType = QStringLiteral("application/x-quarnetix-local-tree");

LocalExplorer::LocalExplorer(QTreeView *folderTree, QTreeView *fileList, QObject *parent)
    : QObject(parent)
    , m_tree(folderTree)
    , m_list(fileList)
    , m_treeModel(new MarkedFileSystemModel(TreeMimeType, this))
    , m_listModel(new MarkedFileSystemModel(ListMimeType, this))
{
    // The tree covers the file system from its root, so any folder setFolder picks has a node in
    // it.
    m_treeModel->setRootPath(QDir::rootPath());
    // Only the list model is editable; the tree gets NoEditTriggers below.
    m_listModel->setReadOnly(false); // names can be edited (new folder, new text file)
    applyFilters();

    m_tree->setModel(m_treeModel);
    // Only the name column stays visible in the tree.
    for (int column = 1; column < m_treeModel->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_tree, &QTreeView::clicked, this, &LocalExplorer::treeClicked);
    // The tree reads folders in the background: once the way to the current one is read,
    // it is selected and scrolled into view.
    connect(m_treeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        // path is the current folder or one of its ancestors, so each step of the background load
        // re-selects the node until the current folder itself is loaded and selected.
        if (m_folder == path || m_folder.startsWith(AddBackslash(path))) {
            const QModelIndex node = m_treeModel->index(m_folder);
            m_tree->setCurrentIndex(node);
            m_tree->scrollTo(node);
        }
    });
    connect(m_tree, &QTreeView::activated, this, &LocalExplorer::treeClicked);

    m_list->setModel(m_listModel);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    fitColumns();
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &LocalExplorer::showMenu);
    connect(m_list, &QTreeView::doubleClicked, this, &LocalExplorer::activateListItem);
    // The viewport, not the view, receives the mouse events.
    m_list->viewport()->installEventFilter(this);

    // No parent: the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("LocalPopup"));
    QMenu *newMenu = m_menu->addMenu(tr("&New"));
    newMenu->addAction(tr("&Folder"), this, &LocalExplorer::NewFolder)
        ->setObjectName(QStringLiteral("popNewFolder"));
    newMenu->addAction(tr("&Text file"), this, &LocalExplorer::NewTextFile)
        ->setObjectName(QStringLiteral("popNewTextFile"));
    m_menu->addAction(tr("&Paste"), this, &LocalExplorer::Paste)
        ->setObjectName(QStringLiteral("popLocalPaste"));
    QAction *refresh = m_menu->addAction(tr("Refresh"), this, &LocalExplorer::Refresh);
    refresh->setObjectName(QStringLiteral("popLocalRefresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context and the action added to the list, F5 works only while focus is in the
    // list.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_list->addAction(refresh);

    // Last, since setFolder needs both views set up and emits folderChanged.
    setFolder(QDir::homePath());
}

LocalExplorer::~LocalExplorer()
{
    // m_list is a QPointer, null if the view was destroyed first.
    if (m_list)
        m_list->viewport()->removeEventFilter(this);
    delete m_menu;
}

void LocalExplorer::applyFilters()
{
    // Both models show folders; only the list adds files, so the tree holds folders only.
    QDir::Filters common = QDir::NoDotAndDotDot | QDir::AllDirs;
    if (m_showHidden)
        common |= QDir::Hidden | QDir::System;
    m_treeModel->setFilter(common);
    m_listModel->setFilter(common | QDir::Files);
}

void LocalExplorer::setShowHidden(bool shown)
{
    if (m_showHidden == shown)
        return;
    m_showHidden = shown;
    applyFilters();
}

bool LocalExplorer::setFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // An empty path, a file or a missing path changes nothing.
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Stored absolute and cleaned, the form the directoryLoaded handler compares against.
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    // setRootPath starts loading the folder and returns the index the list shows as its root.
    m_list->setRootIndex(m_listModel->setRootPath(m_folder));
    // May be invalid while the tree has not loaded the way there; the directoryLoaded handler
    // selects it later.
    const QModelIndex node = m_treeModel->index(m_folder);
    m_tree->setCurrentIndex(node);
    m_tree->scrollTo(node);
    emit folderChanged(m_folder);
    return true;
}

void LocalExplorer::treeClicked(const QModelIndex &index)
{
    if (index.isValid())
        setFolder(m_treeModel->filePath(index));
}

// Size and Modified get the width their longest texts need (the model writes times in the
// system locale's short form) and Name the rest, so the time shows whole in a narrow panel.
void LocalExplorer::fitColumns()
{
    QHeaderView *header = m_list->header();
    const QFontMetrics metrics = m_list->fontMetrics();
    const int padding = 2 * m_list->style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;
    // Column 3 is the modified time; its header text is the lower bound.
    int time = metrics.horizontalAdvance(m_listModel->headerData(3, Qt::Horizontal).toString());
    // A late time on the 28th of each month in the short format, so the widest month and a
    // two-digit hour set the width.
    for (int month = 1; month <= 12; ++month)
        time = std::max(
            time, metrics.horizontalAdvance(QLocale::system().toString(
                      QDateTime(QDate(2026, month, 28), QTime(23, 59, 59)), QLocale::ShortFormat)));
    header->setStretchLastSection(false);
    // Name takes what remains once Size and Modified have fixed widths.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")) + padding);
    header->resizeSection(3, time + padding);
}

void LocalExplorer::activateListItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString path = m_listModel->filePath(index);
    // Folders are entered; files go to the desktop when the double-click had Ctrl, else to
    // openLocalFile.
    if (m_listModel->isDir(index)) {
        setFolder(path);
    } else if (m_ctrl) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else {
        emit openLocalFile(path);
    }
}

QStringList LocalExplorer::selectedPaths() const
{
    // selectedRows follows the order of selecting; sorting by row gives list order, so rows
    // clicked 5 then 2 come back as 2, 5.
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &index : std::as_const(rows))
        paths.append(m_listModel->filePath(index));
    return paths;
}

QStringList LocalExplorer::allPaths() const
{
    QStringList paths;
    const QModelIndex root = m_list->rootIndex();
    // The children of the list's root as far as the model has loaded them.
    for (int row = 0; row < m_listModel->rowCount(root); ++row)
        paths.append(m_listModel->filePath(m_listModel->index(row, 0, root)));
    return paths;
}

QString LocalExplorer::pathAt(const QPoint &pos) const
{
    const QModelIndex index = m_list->indexAt(pos);
    return index.isValid() ? m_listModel->filePath(index) : QString();
}

QString LocalExplorer::treePathAt(const QPoint &pos) const
{
    const QModelIndex index = m_tree->indexAt(pos);
    return index.isValid() ? m_treeModel->filePath(index) : QString();
}

QString LocalExplorer::treeSelectedPath() const
{
    const QModelIndex index = m_tree->currentIndex();
    // Without a current tree node the current folder stands in.
    return index.isValid() ? m_treeModel->filePath(index) : m_folder;
}

// --- Commands -------------------------------------------------------------------------------

void LocalExplorer::NewFolder()
{
    const QString path = freeName(m_folder, tr("New Folder"));
    // Created through the model so the new row's index comes back directly; an invalid index means
    // mkdir failed.
    const QModelIndex index = m_listModel->mkdir(m_list->rootIndex(), QFileInfo(path).fileName());
    if (!index.isValid())
        return;
    m_list->scrollTo(index);
    m_list->setCurrentIndex(index);
    // Opens the name editor at once so the user can rename the new item.
    m_list->edit(index);
}

void LocalExplorer::NewTextFile()
{
    // An existing "New Textfile.txt" is never emptied: the new one takes a free name.
    const QString path = freeName(m_folder, QStringLiteral("New Textfile.txt"));
    QFile file(path);
    // NewOnly refuses a file that appeared after freeName checked, so no existing content is
    // truncated.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return;
    file.close();
    const QModelIndex index = m_listModel->index(path);
    if (!index.isValid())
        return;
    m_list->scrollTo(index);
    m_list->setCurrentIndex(index);
    m_list->edit(index);
}

void LocalExplorer::Paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QStringList files = localFiles(data);
    // No local files on the clipboard, or no current folder: nothing happens.
    if (files.isEmpty() || m_folder.isEmpty())
        return;
    const bool cut = isCut(data);
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // absolutePath is the file's parent folder, compared with the cleaned m_folder.
        if (cut && QFileInfo(file).absolutePath() == m_folder)
            continue; // cut and pasted in the same folder: nothing to do
        // Each item gets a free name, so a copy into its own folder becomes "name (2)".
        const QString target = freeName(m_folder, name);
        if (cut) {
            // A rename is tried first; when it fails, for example across file systems, the item is
            // copied and the source removed only if every part of the copy succeeded.
            if (!QFile::rename(file, target) && copyRecursively(file, target)) {
                if (QFileInfo(file).isDir())
                    QDir(file).removeRecursively();
                else
                    QFile::remove(file);
            }
        } else {
            copyRecursively(file, target);
        }
    }
    // Clearing after a cut keeps the moved sources' old paths from being pasted again.
    if (cut)
        QGuiApplication::clipboard()->clear();
}

void LocalExplorer::Refresh()
{
    // QFileSystemModel follows changes itself; a fresh root re-reads the folder at once.
    const QString folder = m_folder;
    // Moving the root away and back makes the model re-read the folder; the list must take the new
    // root index.
    m_listModel->setRootPath(QString());
    m_list->setRootIndex(m_listModel->setRootPath(folder));
}

void LocalExplorer::Copy()
{
    putOnClipboard(false);
}

void LocalExplorer::Cut()
{
    putOnClipboard(true);
}

void LocalExplorer::putOnClipboard(bool cut)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // Ownership passes to the clipboard with setMimeData.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
        gnome += '\n' + urls.constLast().toEncoded();
    }
    data->setUrls(urls);
    data->setData(GnomeCopied, gnome);
    if (cut)
        data->setData(KdeCut, "1");
    QGuiApplication::clipboard()->setMimeData(data);
}

void LocalExplorer::MoveItems(const QStringList &paths, const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    for (const QString &path : paths) {
        const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
        // Skips the same path, a name taken in the target and a folder moved into itself or below:
        // for /a/b into /a/b/c, "/a/b/c/" starts with "/a/b/".
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(target).absoluteFilePath() ||
            QFileInfo::exists(target) || (folder + u'/').startsWith(path + u'/'))
            continue; // onto itself, over another file, or into itself
        // A failed rename is left as it is; there is no copy fallback here.
        QFile::rename(path, target);
    }
}

QStringList LocalExplorer::localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data)
        return files;
    QList<QUrl> urls = data->urls();
    // Read only when there are no URLs; the first line, the copy or cut word, is skipped.
    if (urls.isEmpty() && data->hasFormat(GnomeCopied)) {
        const QList<QByteArray> lines = data->data(GnomeCopied).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            urls.append(QUrl::fromEncoded(lines.at(i).trimmed()));
    }
    for (const QUrl &url : std::as_const(urls)) {
        // By the bytes of the path: a name that is not UTF-8 stays that name.
        const QString path = LocalPath::fromUrl(url);
        if (!path.isEmpty())
            files.append(QDir::cleanPath(path));
    }
    return files;
}

bool LocalExplorer::isCut(const QMimeData *data)
{
    if (!data)
        return false;
    // A missing format gives empty data and so false.
    if (data->data(KdeCut).startsWith('1'))
        return true;
    return data->data(GnomeCopied).startsWith("cut");
}

void LocalExplorer::showMenu(const QPoint &pos)
{
    // pos comes in viewport coordinates.
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

bool LocalExplorer::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click's own modifiers decide; a Ctrl state gathered from key events sticks
    // whenever its release goes to another widget (the name editor, another panel).
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick)
        m_ctrl = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ControlModifier);
    // The event passes on, so the view still emits doubleClicked and activateListItem reads the
    // m_ctrl just set.
    return QObject::eventFilter(watched, event);
}
