/*
 * Wires a caller's tree view and combo box into a browser of one remote directory listing. The
 * constructor builds the row model, the directory history, the listing and the navigation parts,
 * gives the view the model and links their signals: a chosen history entry drives navigation, and
 * a replaced listing refits the columns. Commands from the menus, keys and mouse arrive here and
 * are either forwarded to the navigation part or sent out as signals. Selection queries read the
 * view's selection model and resolve rows through the model.
 */
#include "remote/remotebrowser.h"

#include "ftp/connectionstate.h"
#include "remote/remotehistory.h"
#include "remote/remotelisting.h"
#include "remote/remotelistmodel.h"
#include "remote/remotenavigation.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>

// Initialisation follows the member declaration order (model, history, listing, navigation). That
// order lets the listing's lambda read m_history and lets the navigation take references to the
// listing, model and history; reordering those members would hand out objects not yet built.
RemoteBrowser::RemoteBrowser(FtpClient &client, ConnectionState &state, FtpLog &log,
                             Prompter &prompter, const IRemoteSettings &settings,
                             QComboBox *historyBox, QTreeView *view, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_settings(settings)
    , m_view(view)
    , m_model(new RemoteListModel(this))
    , m_history(new RemoteHistory(historyBox, this))
    , m_listing(new RemoteListing(
          client, state, log, *m_model, settings, [this] { return m_history->text(); }, this))
    , m_navigation(new RemoteNavigation(client, state, log, prompter, settings, *m_listing,
                                        *m_model, *m_history, view, this))
{
    m_listing->setView(view);
    setUpView();
    // Both menus must exist before action() or menuAt() run, since those use the pointers without
    // a null check.
    createMenus();
    connect(m_history, &RemoteHistory::directoryChosen, m_navigation,
            &RemoteNavigation::RemoteDirChosen);
    connect(m_navigation, &RemoteNavigation::openDocument, this, &RemoteBrowser::openDocument);
    connect(m_navigation, &RemoteNavigation::downloadRequested, this,
            &RemoteBrowser::downloadRequested);
    connect(m_listing, &RemoteListing::clearTransferPanels, this,
            &RemoteBrowser::clearTransferPanels);
    // Each shown listing emits rowsReplaced, so the widths follow the new rows rather than the old
    // ones.
    connect(m_listing, &RemoteListing::rowsReplaced, this, &RemoteBrowser::fitColumns);
    // Together with the selection connection made in setUpView, any reset, reorder or selection
    // change reaches the main window through one signal.
    connect(m_model, &QAbstractItemModel::modelReset, this, &RemoteBrowser::rowsOrSelectionChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this,
            &RemoteBrowser::rowsOrSelectionChanged);
}

// Worked: wanted 500, viewport 600 and others 300 give max(120, 300) = 300, then min(500, 300) =
// 300. With a viewport of 350 the room left is 50, so the floor gives 120.
int RemoteBrowser::NameColumnWidth(int wanted, int viewportWidth, int otherColumns)
{
    constexpr int MinimumNameWidth = 120;
    return std::min(wanted, std::max(MinimumNameWidth, viewportWidth - otherColumns));
}

void RemoteBrowser::fitColumns()
{
    // The view is held by a QPointer, so it reads null once the widget is destroyed and the fit is
    // skipped.
    if (!m_view)
        return;
    int others = 0;
    for (int column = 0; column < RemoteListModel::ColumnCount; ++column) {
        // Each column first takes its content width; the summed width of the non-Name columns is
        // the room the Name column must leave.
        m_view->resizeColumnToContents(column);
        if (column != RemoteListModel::NameColumn)
            others += m_view->columnWidth(column);
    }
    // A very long name must not push Size, Modified and Attributes out of sight; the user
    // may still widen the column by hand.
    const int name = m_view->columnWidth(RemoteListModel::NameColumn);
    m_view->setColumnWidth(RemoteListModel::NameColumn,
                           NameColumnWidth(name, m_view->viewport()->width(), others));
}

RemoteBrowser::~RemoteBrowser()
{
    // Both menus are created without a parent, so nothing else deletes them.
    delete m_fullMenu;
    delete m_shortMenu;
}

void RemoteBrowser::setUpView()
{
    // setModel gives the view a new selection model, so the selectionChanged connection below must
    // come after it.
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->setSortingEnabled(false);
    // Right-clicks are handled on release; nothing else may open a menu for the list.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    m_view->header()->setSectionsClickable(true);
    // Automatic widths from the rows in sight, so a big listing costs no more than a small one.
    m_view->header()->setResizeContentsPrecision(0);
    // The header's arrow shows the model's sort; the view never sorts by itself.
    m_view->header()->setSortIndicatorShown(true);
    // ColumnClick is connected before showSortIndicator, so when a click is delivered the model
    // has already changed its sort and the arrow reads the new column and direction.
    connect(m_view->header(), &QHeaderView::sectionClicked, m_model, &RemoteListModel::ColumnClick);
    connect(m_view->header(), &QHeaderView::sectionClicked, this,
            &RemoteBrowser::showSortIndicator);
    // Sets the arrow once for the model's initial sort, before any click.
    showSortIndicator();
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RemoteBrowser::rowsOrSelectionChanged);
    // Keys arrive at the view itself and mouse clicks at its viewport, so both need the filter.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
}

void RemoteBrowser::showSortIndicator()
{
    if (m_view)
        m_view->header()->setSortIndicator(m_model->sortColumn(), m_model->sortDescending()
                                                                      ? Qt::DescendingOrder
                                                                      : Qt::AscendingOrder);
}

void RemoteBrowser::createMenus()
{
    // Each action is named so action() can find it with findChild among the menu's children. The
    // slot may be a method or one of this class's signals, so Download and the other intents are
    // re-emitted on trigger.
    auto add = [this](QMenu *menu, const char *name, const QString &text, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_fullMenu = new QMenu;
    m_fullMenu->setObjectName(QStringLiteral("FTPPopup"));
    add(m_fullMenu, "popOpen", tr("&Open"), &RemoteBrowser::Open);
    add(m_fullMenu, "popDownload", tr("Down&load"), &RemoteBrowser::downloadRequested);
    m_fullMenu->addSeparator();
    add(m_fullMenu, "popRefresh", tr("Refre&sh"), &RemoteBrowser::Refresh);
    m_fullMenu->addSeparator();
    add(m_fullMenu, "popDelete", tr("&Delete"), &RemoteBrowser::deleteRequested);
    add(m_fullMenu, "popMove", tr("Mo&ve"), &RemoteBrowser::moveRequested);
    add(m_fullMenu, "popRename", tr("&Rename"), &RemoteBrowser::renameRequested);
    m_fullMenu->addSeparator();
    add(m_fullMenu, "popMakeDir", tr("&Make Directory"), &RemoteBrowser::makeDirRequested);
    add(m_fullMenu, "popChangeDir", tr("&Change Directory"), &RemoteBrowser::ChangeDirectory);
    m_fullMenu->addSeparator();
    add(m_fullMenu, "popUnlock", tr("&Unlock"), &RemoteBrowser::unlockRequested);
    m_fullMenu->addSeparator();
    add(m_fullMenu, "popProperties", tr("&Properties"), &RemoteBrowser::propertiesRequested);
    connect(m_fullMenu, &QMenu::aboutToShow, this,
            [this] { emit fullMenuAboutToShow(m_fullMenu); });

    // The short menu carries only directory-level commands, for clicks that land on no entry.
    m_shortMenu = new QMenu;
    m_shortMenu->setObjectName(QStringLiteral("FTPPopup2"));
    add(m_shortMenu, "pop2MakeDir", tr("&Make Directory"), &RemoteBrowser::makeDirRequested);
    add(m_shortMenu, "pop2ChangeDir", tr("&Change Directory"), &RemoteBrowser::ChangeDirectory);
    add(m_shortMenu, "pop2Refresh", tr("Refre&sh"), &RemoteBrowser::Refresh);
}

void RemoteBrowser::setIconLookup(std::function<QIcon(int)> lookup)
{
    m_model->setIconLookup(std::move(lookup));
}

QComboBox *RemoteBrowser::historyBox() const
{
    return m_history->box();
}

// The reference stays valid only until the next parse replaces the listing's store.
const QList<FTPFilePtr> &RemoteBrowser::store() const
{
    return m_listing->store();
}

void RemoteBrowser::ListRemoteDir()
{
    m_listing->ListRemoteDir();
}

// Unlike ListRemoteDir, which lists the directory the history box names, this lists the given
// path.
void RemoteBrowser::ListRemoteDirAt(const QString &path)
{
    m_listing->ListRemoteDir(path);
}

void RemoteBrowser::ParseDirItems(bool show)
{
    m_listing->ParseDirItems(show);
}

void RemoteBrowser::ChangeRemoteDir(const QString &dir, bool absolute)
{
    m_navigation->ChangeRemoteDir(dir, absolute);
}

void RemoteBrowser::AddToHistory(const QString &dir)
{
    m_history->AddToHistory(dir);
}

// Clears the shown rows only; the listing's store keeps the last parsed records.
void RemoteBrowser::EmptyRemoteList()
{
    m_model->clear();
}

void RemoteBrowser::OpenRemotePath(const QString &path, bool remote)
{
    m_navigation->OpenRemotePath(path, remote);
}

QString RemoteBrowser::RemoteDirText() const
{
    return m_history->text();
}

void RemoteBrowser::SetRemoteDirText(const QString &dir)
{
    m_history->setText(dir);
}

void RemoteBrowser::ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks)
{
    m_history->reset(dir, bookmarks);
}

void RemoteBrowser::ClearRemoteDirBox()
{
    m_history->clear();
}

void RemoteBrowser::RemoveRemoteDirEntry(const QString &dir)
{
    m_history->removeEntry(dir);
}

void RemoteBrowser::Open()
{
    m_navigation->Open();
}

void RemoteBrowser::Refresh()
{
    m_navigation->Refresh();
}

void RemoteBrowser::ChangeDirectory()
{
    m_navigation->ChangeDirectory();
}

void RemoteBrowser::CdUp()
{
    m_navigation->CdUp();
}

void RemoteBrowser::SelectAll()
{
    const int rows = m_model->rowCount();
    QItemSelection selection;
    int start = 0;
    // Builds contiguous ranges between parent rows, and the pass runs one past the last row so the
    // final range is closed. Worked: with five rows and row 0 as the parent, start becomes 1 after
    // row 0, and at row 5 the range 1..4 is selected.
    for (int row = 0; row <= rows; ++row) {
        if (row == rows || m_model->isParentRow(row)) {
            if (row > start)
                selection.select(m_model->index(start, 0),
                                 m_model->index(row - 1, RemoteListModel::ColumnCount - 1));
            start = row + 1;
        }
    }
    // Repaints are held while the whole selection is replaced in one call. The focus then goes to
    // the list so FocusedRemoteList reports it.
    m_view->setUpdatesEnabled(false);
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_view->setUpdatesEnabled(true);
    m_view->setFocus();
}

QTreeView *RemoteBrowser::FocusedRemoteList() const
{
    return m_view && m_view->hasFocus() ? m_view.data() : nullptr;
}

QString RemoteBrowser::SelectedName() const
{
    // Rows come back sorted, so this is the topmost selected row.
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? QString() : m_model->caption(rows.first());
}

QString RemoteBrowser::CurrentEntryName() const
{
    // With no current item the row is -1, which gives an empty name.
    const int row = m_view ? m_view->currentIndex().row() : -1;
    return row < 0 || m_model->isParentRow(row) ? QString() : m_model->caption(row);
}

namespace {

int lockRow(const RemoteListModel &model, const QString &name)
{
    // An exact-case match wins over a case-insensitive one, so of two entries differing only in
    // case the one spelled as given is used; the result is -1 when neither matches.
    const int row = model.findCaption(name, Qt::CaseSensitive);
    return row >= 0 ? row : model.findCaption(name, Qt::CaseInsensitive);
}

} // namespace

bool RemoteBrowser::ShowsLocked(const QString &name) const
{
    const int row = lockRow(*m_model, name);
    return row >= 0 && m_model->imageIndex(row) == RemoteIcon::LockedFile;
}

void RemoteBrowser::MarkLocked(const QString &name, bool locked)
{
    const int row = lockRow(*m_model, name);
    // Unlocking gives back the icon FileIcon derives from the name and the binary extensions, the
    // same choice the listing makes for a plain file; a name with no row changes nothing.
    if (row >= 0)
        m_model->setImageIndex(row, locked ? int(RemoteIcon::LockedFile)
                                           : FileIcon(name, m_settings.BinaryExtensions()));
}

QList<FTPFilePtr> RemoteBrowser::selectedRecords() const
{
    QList<FTPFilePtr> records;
    for (int row : selectedRows()) {
        // An SFTP server lists ".." itself: that row has a record, but is no entry to act on.
        FTPFilePtr record = m_model->record(row);
        // Rows whose record is null are skipped as well.
        if (record && record->ItemName != QLatin1String(".."))
            records.append(record);
    }
    return records;
}

int RemoteBrowser::selectedCount() const
{
    return int(selectedRows().size());
}

qint64 RemoteBrowser::selectedBytes() const
{
    qint64 sum = 0;
    for (int row : selectedRows()) {
        // qMax counts a negative Size as 0, so a record with Size -1 adds nothing to the sum.
        if (const FTPFilePtr record = m_model->record(row))
            sum += qMax<qint64>(0, record->Size);
    }
    return sum;
}

QList<int> RemoteBrowser::selectedRows() const
{
    QList<int> rows;
    if (!m_view || !m_view->selectionModel())
        return rows;
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        // Ranges from an extended selection can overlap, so rows are sorted and deduplicated:
        // ranges 5..6 and 2..5 give 2, 3, 4, 5, 6.
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QAction *RemoteBrowser::action(const QString &name) const
{
    for (QMenu *menu : {m_fullMenu, m_shortMenu}) {
        if (QAction *found = menu->findChild<QAction *>(name))
            return found;
    }
    return nullptr;
}

QMenu *RemoteBrowser::menuAt(const QPoint &pos) const
{
    const QModelIndex index = m_view->indexAt(pos);
    // A real entry gets the full menu. Empty space and the parent row get the short menu while
    // connected and no menu otherwise, in which case showMenu does nothing.
    if (index.isValid() && !m_model->isParentRow(index.row()))
        return m_fullMenu;
    return m_state.Connected ? m_shortMenu : nullptr;
}

void RemoteBrowser::showMenu(const QPoint &pos)
{
    // pos is in viewport coordinates, so it is mapped to global ones for popup.
    if (QMenu *menu = menuAt(pos))
        menu->popup(m_view->viewport()->mapToGlobal(pos));
}

bool RemoteBrowser::isCommandKey(const QKeyEvent *event) const
{
    // The keypad flag is dropped so that keypad Enter and Delete count like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_F2:
    case Qt::Key_F5:
        return mods == Qt::NoModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier || mods == Qt::AltModifier;
    default:
        return false;
    }
}

bool RemoteBrowser::handleKey(QKeyEvent *event)
{
    if (!isCommandKey(event) || !m_view->hasFocus())
        return false;
    switch (event->key()) {
    case Qt::Key_Delete:
        emit deleteRequested();
        break;
    case Qt::Key_F2:
        emit renameRequested();
        break;
    case Qt::Key_F5:
        Refresh();
        break;
    default:
        // Only Return and Enter reach here; Alt chooses properties, otherwise the entry is opened.
        if (event->modifiers() & Qt::AltModifier)
            emit propertiesRequested();
        else
            Open();
    }
    return true;
}

bool RemoteBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        // The list's keys win over window shortcuts on the same keys while it has the focus
        // itself; keys a caption editor passes up are not the list's.
        if (event->type() == QEvent::ShortcutOverride &&
            isCommandKey(static_cast<QKeyEvent *>(event)) && m_view->hasFocus()) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
            return true;
    } else if (m_view && watched == m_view->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
            showMenu(mouse->position().toPoint());
            // Consuming the event keeps the view's own handling of it from running as well.
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            Open();
            // Returning true keeps the view from acting on the double-click itself.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
