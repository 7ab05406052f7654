// Transfers: drag and drop between the remote list, the Explorer's list and its folder tree,
// and files dragged in from the desktop.
#include "transfers/transfers.h"

#include "common/hg.h"
#include "ftp/connectionstate.h"
#include "remote/remotebrowser.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transferstatus.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTreeView>

namespace {

// Only these three types are QDropEvent subclasses, which the casts in eventFilter rely on.
// DragLeave carries no data or position and is handled apart.
bool isDragEvent(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// Accepting the proposed action shows the drop cursor for this position. Ignoring it refuses the
// drop there.
void answer(QDropEvent *event, bool accepted)
{
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace

// The checks run in order, so our own formats are matched before the drag's local files are looked
// at. Desktop covers any other drag that lists at least one local file.
Transfers::Source Transfers::dragSource(const QDropEvent *event) const
{
    // Told apart by what the drag carries: each of our views marks its drags.
    const QMimeData *data = event->mimeData();
    if (!data)
        return Source::None;
    if (data->hasFormat(RemoteListModel::MimeType))
        return Source::Remote;
    if (data->hasFormat(LocalExplorer::ListMimeType))
        return Source::LocalList;
    if (data->hasFormat(LocalExplorer::TreeMimeType))
        return Source::FolderTree;
    if (!LocalExplorer::localFiles(data).isEmpty())
        return Source::Desktop;
    return Source::None;
}

// Installed on the viewports of the remote list, the Explorer's list and its folder tree, this
// routes each drag event to the handler for that view, with drop true only for Drop. Returning
// true keeps the view from handling the event itself. A false return from listDrag or treeDrag
// passes the drag back to the view.
bool Transfers::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_remote.view()->viewport()) {
        // Leaving the remote list puts back the status text the drag replaced, and the view still
        // gets the event.
        if (type == QEvent::DragLeave) {
            restoreStatus();
            return false;
        }
        if (isDragEvent(type))
            return enterTaken(remoteDrag(static_cast<QDropEvent *>(event), type == QEvent::Drop),
                              static_cast<QDropEvent *>(event));
    } else if (watched == m_explorer->fileList()->viewport() && isDragEvent(type)) {
        return enterTaken(listDrag(static_cast<QDropEvent *>(event), type == QEvent::Drop),
                          static_cast<QDropEvent *>(event));
    } else if (watched == m_explorer->folderTree()->viewport() && isDragEvent(type)) {
        return enterTaken(treeDrag(static_cast<QDropEvent *>(event), type == QEvent::Drop),
                          static_cast<QDropEvent *>(event));
    }
    return QObject::eventFilter(watched, event);
}

// A drag enters where it started, mostly over a row that takes nothing (the dragged row
// itself). A view that refuses the enter gets no moves, so a folder row reached later would
// never be offered the drop: the enter of anything we know is taken, and each move decides.
bool Transfers::enterTaken(bool handled, QDropEvent *event) const
{
    if (event->type() == QEvent::DragEnter && dragSource(event) != Source::None)
        event->acceptProposedAction();
    return handled;
}

// m_overRemote is set only by a drag over the remote list, so leave and drop restore the saved
// text at most once, and only if it was saved.
void Transfers::restoreStatus()
{
    if (!m_overRemote)
        return;
    m_overRemote = false;
    m_status.setText(ITransferStatus::MessagePanel, m_statusBeforeDrag);
}

// Gives an empty string when the point is on no row, on the parent row, or on a row whose column 3
// is not RemoteKind::Folder. Otherwise it gives the row's caption.
QString Transfers::remoteFolderRowAt(const QPoint &pos) const
{
    const QModelIndex index = m_remote.view()->indexAt(pos);
    if (!index.isValid())
        return QString();
    const RemoteListModel &model = m_remote.model();
    const int row = index.row();
    if (model.isParentRow(row) || model.subText(row, 3) != RemoteKind::Folder)
        return QString();
    return model.caption(row);
}

// Over the remote list: moves within it, uploads from the Explorer and the desktop.
bool Transfers::remoteDrag(QDropEvent *event, bool drop)
{
    // The text is saved on the first enter only; later enters during the same drag would otherwise
    // save the drag's own message.
    if (event->type() == QEvent::DragEnter && !m_overRemote) {
        m_overRemote = true;
        m_statusBeforeDrag = m_status.text(ITransferStatus::MessagePanel);
    }
    const Source source = dragSource(event);
    const QPoint pos = event->position().toPoint();
    const QString folder = remoteFolderRowAt(pos);
    bool accepted = false;
    QString text;
    switch (source) {
    case Source::Remote: {
        const QString first = m_remote.SelectedName();
        // A move needs an idle remote side and a folder row under the cursor other than the
        // selected name. Dragging "docs" over "docs" is refused.
        accepted = remoteIdle() && !folder.isEmpty() && folder != first;
        text = tr("Move selected file(s) to ") + AddSlash(m_state.LastListedDir) + folder;
        break;
    }
    case Source::LocalList:
    case Source::FolderTree:
        // An upload is taken anywhere over the list. Over a folder row it targets
        // AddSlash(LastListedDir) + folder, elsewhere LastListedDir itself.
        accepted = remoteIdle();
        text =
            tr("Upload selected items to ") +
            (folder.isEmpty() ? m_state.LastListedDir : AddSlash(m_state.LastListedDir) + folder);
        break;
    case Source::Desktop:
        // Desktop drops set no text, so the panel keeps what it showed.
        accepted = m_state.Connected;
        break;
    case Source::None:
        break;
    }
    // Enter and move events only update the status and the answer.
    if (!drop) {
        if (accepted && !text.isEmpty())
            m_status.setText(ITransferStatus::MessagePanel, text);
        answer(event, accepted);
        return true;
    }
    // The status goes back before the drop runs, so the operation's own messages replace the
    // pre-drag text.
    restoreStatus();
    answer(event, accepted);
    if (!accepted)
        return true;
    switch (source) {
    case Source::Remote:
        // The remote file operations confirm the move and carry it out.
        emit remoteMoveDropRequested(folder);
        break;
    case Source::LocalList:
        m_state.LastListedDir = remoteDirText();
        UploadLocalItems(false, folder);
        m_queue->StartQueue();
        break;
    case Source::FolderTree:
        queueFolderTreeUpload(folder.isEmpty() ? remoteDirText()
                                               : AddSlash(remoteDirText()) + folder);
        break;
    case Source::Desktop:
        UploadDroppedFiles(LocalExplorer::localFiles(event->mimeData()));
        break;
    case Source::None:
        break;
    }
    return true;
}

// Nothing is queued without a tree selection. The size text "-1" parses to -1 bytes in
// QueueTransfers, and the kind "folder" makes startRow use PutFolder under target + the folder's
// own name.
void Transfers::queueFolderTreeUpload(const QString &target)
{
    const QString local = m_explorer->treeSelectedPath();
    if (local.isEmpty())
        return;
    m_state.LastListedDir = target;
    m_queue->QueueTransfer(local, AddSlash(target) + QFileInfo(local).fileName(),
                           QStringLiteral("-1"), false, QStringLiteral("folder"));
    m_queue->StartQueue();
}

// Over the Explorer's list: downloads from the remote list, moves of local files.
bool Transfers::listDrag(QDropEvent *event, bool drop)
{
    // Other sources, desktop files among them, return false and are left to the list view.
    const Source source = dragSource(event);
    if (source != Source::Remote && source != Source::LocalList)
        return false;
    const QString under = m_explorer->pathAt(event->position().toPoint());
    const bool overFolder = !under.isEmpty() && QFileInfo(under).isDir();
    if (source == Source::Remote && !drop) {
        m_status.setText(ITransferStatus::MessagePanel,
                         AddBackslash(tr("Download selected item(s) to ") +
                                      AddBackslash(m_explorer->currentFolder()) +
                                      (overFolder ? QFileInfo(under).fileName() : QString())));
    }
    // Every Remote or LocalList drag is accepted over the list. A local move only happens when it
    // is dropped on a folder.
    answer(event, true);
    if (!drop)
        return true;
    if (source == Source::LocalList) {
        if (overFolder)
            LocalExplorer::MoveItems(m_explorer->selectedPaths(), under);
        return true;
    }
    // Dropped on a folder, the Explorer opens that folder before the selected remote rows are
    // downloaded and the queue starts.
    if (overFolder)
        m_explorer->setFolder(under);
    DownloadRowsToLocalFolder(false);
    m_queue->StartQueue();
    return true;
}

// Over the folder tree: downloads into a node, moves of local files into it.
bool Transfers::treeDrag(QDropEvent *event, bool drop)
{
    const Source source = dragSource(event);
    if (source != Source::Remote && source != Source::LocalList)
        return false;
    const QString node = m_explorer->treePathAt(event->position().toPoint());
    if (source == Source::Remote) {
        // Remote items are accepted only over a tree node.
        answer(event, !node.isEmpty());
        if (!node.isEmpty() && !drop)
            m_status.setText(ITransferStatus::MessagePanel,
                             tr("Download selected item(s) to ") + node);
        if (drop && !node.isEmpty())
            queueTreeDrop(node);
        return true;
    }
    // Local items are accepted anywhere over the tree but moved only when dropped on a node.
    answer(event, true);
    if (drop && !node.isEmpty())
        LocalExplorer::MoveItems(m_explorer->selectedPaths(), node);
    return true;
}

// Builds one download request per selected remote row from its caption and the texts of columns 4
// and 3. If confirmReplacements returns false nothing is queued. Otherwise all requests join the
// queue in one call, and the run starts.
void Transfers::queueTreeDrop(const QString &node)
{
    const RemoteListModel &model = m_remote.model();
    const QString dir = remoteDirText();
    QList<TransferRequest> requests;
    for (int row : remoteRows(false))
        requests.append(downloadRequest(dir, model.caption(row), node, model.subText(row, 4),
                                        model.subText(row, 3)));
    if (!confirmReplacements(requests))
        return;
    m_queue->QueueTransfers(requests);
    m_queue->StartQueue();
}
