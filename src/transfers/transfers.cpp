/*
 * Turns commands, clipboard actions and drops into transfer requests and hands them to the queue.
 * The constructor builds the progress display, the queue and the local Explorer from the shared
 * parts, wires the queue's callbacks (transfer type, local refresh, the question about writing
 * through a special file) and installs this object as event filter on the three views that take
 * drops. Download, DownloadRowsToLocalFolder, Upload and the paste and drop paths each build a
 * list of TransferRequest values; downloads into a chosen folder first pass confirmReplacements.
 * The follow-up methods forward the operation dispatch's notifications to the queue and the
 * display.
 */
#include "transfers/transfers.h"

#include "common/hg.h"
#include "common/prompter.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/localname.h"
#include "ftp/localpath.h"
#include "ftp/remotepath.h"
#include "remote/ftpfile.h"
#include "remote/remotebrowser.h"
#include "transfers/localexplorer.h"
#include "transfers/transferdisplay.h"
#include "transfers/transferqueue.h"
#include "transfers/transferstatus.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QTreeView>

Transfers::Transfers(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_client(parts.client)
    , m_state(parts.state)
    , m_log(parts.log)
    , m_prompter(parts.prompter)
    , m_remote(parts.remote)
    , m_status(parts.status)
    , m_settings(parts.settings)
{
    // The display is built first because the queue takes a reference to it; the member order also
    // destroys the queue before the display.
    m_display = std::make_unique<TransferDisplay>(parts.state, parts.status);
    m_queue = std::make_unique<TransferQueue>(parts.client, parts.state, parts.log, parts.followUps,
                                              *m_display, parts.status);
    m_queue->setView(parts.queueList);
    // The queue gets a callback, not a value, so it reads the mode current at the time of the call
    // rather than at construction.
    m_queue->setTransferType([this] { return fileTransferType(); });
    m_explorer = std::make_unique<LocalExplorer>(parts.folderTree, parts.fileList);
    m_queue->setLocalRefresh([this] { m_explorer->Refresh(); });
    // Only an explicit Yes returns true; No is the default button.
    m_queue->setSpecialTargetQuestion([this](const QString &destination) {
        return m_prompter.message(Prompter::Icon::Warning, m_prompter.applicationTitle(),
                                  tr("%1 is not a regular file but a link, a pipe or a device. "
                                     "Write the download through it?")
                                      .arg(destination),
                                  Prompter::Buttons(Prompter::Yes) | Prompter::No,
                                  Prompter::No) == Prompter::Yes;
    });
    connect(m_explorer.get(), &LocalExplorer::openLocalFile, this, [this](const QString &path) {
        const QString extension = ExtractFileExt(path).toLower();
        // A binary extension that is not an image goes to the desktop's handler; images and all
        // other files are signalled for opening in the application, and so is every file while no
        // extensions callback is set.
        if (m_binaryExtensions && IsBinaryExtension(extension, m_binaryExtensions()) &&
            !IsImageExtension(extension)) {
            QDesktopServices::openUrl(LocalPath::toUrl(path));
            return;
        }
        emit openLocalFile(path);
    });
    // The Explorer's model cannot list names that are not UTF-8: they are named, not hidden.
    connect(m_explorer.get(), &LocalExplorer::folderChanged, this, [this](const QString &folder) {
        // A line is logged only when at least one name cannot be decoded; the count is the number
        // of such names in the new folder.
        if (const qsizetype unshown = LocalPath::undecodableNames(folder).size())
            m_log.Log(tr("The Explorer cannot show %1 name(s) in %2: they are not UTF-8.")
                          .arg(unshown)
                          .arg(folder),
                      999);
    });
    connect(&parts.client, &FtpClient::OnProgress, m_display.get(), &TransferDisplay::OnProgress);

    // Drops: the remote list's viewport and the Explorer's two views.
    QTreeView *remoteList = m_remote.view();
    // Drops on an item view arrive at its viewport, so both the view and its viewport accept them
    // and the filter sits on the viewport.
    remoteList->setAcceptDrops(true);
    remoteList->viewport()->setAcceptDrops(true);
    remoteList->setDragDropMode(QAbstractItemView::DragDrop);
    remoteList->viewport()->installEventFilter(this);
    parts.fileList->viewport()->installEventFilter(this);
    parts.folderTree->viewport()->installEventFilter(this);
}

Transfers::~Transfers()
{
    // Views that are already gone come back null and are skipped.
    if (QTreeView *view = m_remote.view())
        view->viewport()->removeEventFilter(this);
    if (QTreeView *list = m_explorer->fileList())
        list->viewport()->removeEventFilter(this);
    if (QTreeView *tree = m_explorer->folderTree())
        tree->viewport()->removeEventFilter(this);
}

int Transfers::fileTransferType() const
{
    // Auto transfers in binary, just as Binary does; only Ascii selects ASCII.
    return m_mode == Mode::Ascii ? FtpClient::Ascii : FtpClient::Binary;
}

// --- Follow-ups -------------------------------------------------------------------------------

void Transfers::QueueListedFolder()
{
    m_queue->QueueListedFolder();
}

void Transfers::FinishCurrentRow(bool ok, const QString &errorText)
{
    m_queue->FinishCurrentRow(ok, errorText);
}

void Transfers::EndTransferDisplay()
{
    m_display->EndTransferDisplay();
}

void Transfers::Connected(int errorCode)
{
    m_queue->afterConnected(errorCode);
}

void Transfers::Disconnected()
{
    m_queue->afterDisconnected();
}

void Transfers::Settled()
{
    m_queue->afterDone();
}

void Transfers::StartTransferDisplay()
{
    m_display->StartTransferDisplay();
}

// --- Helpers ----------------------------------------------------------------------------------

QString Transfers::remoteDirText() const
{
    return m_remote.RemoteDirText();
}

TransferRequest Transfers::downloadRequest(const QString &remoteDir, const QString &remoteName,
                                           const QString &localFolder, const QString &sizeText,
                                           const QString &kind)
{
    TransferRequest request;
    // The remote path is joined with '/', the local one with AddBackslash, and the local name is
    // converted from the remote name before the join.
    request.source = AddSlash(remoteDir) + remoteName;
    const QString localName = LocalName::fromRemote(remoteName);
    request.destination = AddBackslash(localFolder) + localName;
    request.sizeText = sizeText;
    request.download = true;
    request.kind = kind;
    // The check runs on the converted name, the one that would actually be written.
    request.refusal = LocalName::problem(localName);
    return request;
}

QList<int> Transfers::remoteRows(bool all) const
{
    QList<int> rows;
    const RemoteListModel &model = m_remote.model();
    QTreeView *view = m_remote.view();
    for (int row = 0; row < model.rowCount(); ++row) {
        // The parent-directory row is never a source, even when all is set.
        if (model.isParentRow(row))
            continue;
        if (all || view->selectionModel()->isRowSelected(row, QModelIndex()))
            rows.append(row);
    }
    return rows;
}

bool Transfers::localListFocused() const
{
    const QWidget *focus = QApplication::focusWidget();
    const QTreeView *list = m_explorer->fileList();
    // True when the focus is the Explorer's list or any widget inside it, such as an inline
    // editor; false with no focus or no list.
    return focus && list && (focus == list || list->isAncestorOf(focus));
}

bool Transfers::remoteIdle() const
{
    return m_state.Connected && m_state.Activity == actIdle;
}

// --- Download and Upload ----------------------------------------------------------------------

void Transfers::Download()
{
    // The rows the user selected, wherever the focus is: the toolbar button, the menu or the
    // Open question's answer may have taken it.
    const QList<int> rows = remoteRows(false);
    if (rows.isEmpty())
        return;
    const RemoteListModel &model = m_remote.model();
    QString batchFolder;
    // Batch mode asks one folder for all rows only when there are at least two; a single row still
    // gets the save dialog. Cancelling the folder dialog queues nothing.
    if (m_settings.BatchDownload() && rows.size() > 1) {
        batchFolder =
            m_prompter.folder(tr("Select the download direcory:"), m_settings.SiteLocalDir());
        if (batchFolder.isEmpty())
            return;
        batchFolder = AddBackslash(batchFolder);
    } else if (m_saveFolder.isEmpty()) {
        // The site's local folder is only the first proposal; after a save, m_saveFolder holds the
        // last target's folder.
        m_saveFolder = m_settings.SiteLocalDir();
    }
    QList<TransferRequest> requests;
    for (int row : rows) {
        const FTPFilePtr record = model.record(row);
        if (!record)
            continue;
        const QString caption = model.caption(row);
        if (!batchFolder.isEmpty()) {
            // Batch rows use the record's own directory and pass through downloadRequest, so they
            // get the name conversion and the refusal check.
            requests.append(downloadRequest(record->Directory, caption, batchFolder,
                                            record->ByteSize(), record->Kind));
            continue;
        }
        // The save dialog asks itself before it names an existing file.
        Prompter::FileRequest ask;
        ask.caption = tr("Download");
        ask.directory = m_saveFolder;
        // A hostile name is not proposed: the user types one.
        const QString localName = RemotePath::displayText(caption);
        ask.fileName = LocalName::isSafe(localName) ? localName : QString();
        const QString target = m_prompter.saveFile(ask);
        // Cancelling one file's dialog skips that file only; the later rows still ask.
        if (target.isEmpty())
            continue;
        // No refusal and no replacement check apply here: the user picked the target in a dialog
        // that asks about existing files itself.
        TransferRequest request;
        request.source = AddSlash(record->Directory) + caption;
        request.destination = target;
        request.sizeText = record->ByteSize();
        request.kind = record->Kind;
        m_saveFolder = QFileInfo(target).absolutePath();
        requests.append(request);
    }
    // Cancel in the replacement question drops the whole batch.
    if (!batchFolder.isEmpty() && !confirmReplacements(requests))
        return;
    m_queue->QueueTransfers(requests);
    // The queue is started even when no request was added.
    m_queue->StartQueue();
}

void Transfers::Upload()
{
    // When set, the callback decides whether the Explorer is active; otherwise keyboard focus on
    // its list decides.
    const bool explorerActive = m_explorerActive ? m_explorerActive() : localListFocused();
    if (explorerActive && !m_explorer->selectedPaths().isEmpty()) {
        // LastListedDir is set first because UploadLocalItems builds every remote target from it.
        m_state.Activity = actUploadSelection;
        m_state.LastListedDir = remoteDirText();
        UploadLocalItems(false, QString());
    } else {
        Prompter::FileRequest ask;
        ask.caption = tr("Upload Local File");
        ask.directory = m_settings.SiteLocalDir();
        const QStringList files = m_prompter.openFiles(ask);
        QList<TransferRequest> requests;
        for (const QString &file : files)
            requests.append({file, AddSlash(remoteDirText()) + QFileInfo(file).fileName(),
                             QStringLiteral("-1"), false, QStringLiteral("file"), QString()});
        m_queue->QueueTransfers(requests);
    }
    m_queue->StartQueue();
}

void Transfers::UploadLocalItems(bool all, const QString &subFolder)
{
    const QStringList paths = all ? m_explorer->allPaths() : m_explorer->selectedPaths();
    bool asking = true;
    // An empty subFolder counts as already used, so no path extends LastListedDir.
    bool subFolderUsed = subFolder.isEmpty();
    QList<TransferRequest> requests;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        // A zip archive that the file system shows as a folder still goes up as a file.
        const bool folder = LocalPath::isFolder(path) && !name.endsWith(QLatin1String(".zip"));
        // The first path skips the replace question and extends LastListedDir by subFolder once;
        // that change persists for the paths after it.
        if (!subFolderUsed) {
            m_state.LastListedDir = AddSlash(m_state.LastListedDir) + subFolder;
            subFolderUsed = true;
        } else if (asking && m_remote.model().findCaption(name, Qt::CaseInsensitive) >= 0) {
            const Prompter::Button answer = m_prompter.message(
                Prompter::Icon::Question, m_prompter.applicationTitle(),
                tr("Replace ") + name + tr(" ?"),
                Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::YesToAll,
                Prompter::Yes);
            if (answer == Prompter::No || answer == Prompter::Cancel)
                continue;
            if (answer == Prompter::YesToAll)
                asking = false;
        }
        requests.append({path, AddSlash(m_state.LastListedDir) + name, QStringLiteral("-1"), false,
                         folder ? QStringLiteral("folder") : QStringLiteral("file"), QString()});
    }
    m_queue->QueueTransfers(requests);
}

void Transfers::DownloadRowsToLocalFolder(bool all)
{
    const RemoteListModel &model = m_remote.model();
    const QString folder = m_explorer->currentFolder();
    const QString dir = remoteDirText();
    QList<TransferRequest> requests;
    // The size and kind passed in come from the list's text columns 4 and 3.
    for (int row : remoteRows(all))
        requests.append(downloadRequest(dir, model.caption(row), folder, model.subText(row, 4),
                                        model.subText(row, 3)));
    // After a Cancel nothing is queued; this method never starts the queue itself.
    if (confirmReplacements(requests))
        m_queue->QueueTransfers(requests);
}

bool Transfers::confirmReplacements(QList<TransferRequest> &requests)
{
    // Two remote names that become one local name (a Latin-1 and a UTF-8 "rép"): the second
    // is a failed row, never written over the first.
    QSet<QString> targets;
    // Requests that are already refused are skipped and claim no destination; of two that share a
    // target, the first keeps it and the later one is refused.
    for (TransferRequest &request : requests) {
        if (!request.refusal.isEmpty())
            continue;
        if (targets.contains(request.destination)) {
            // The remote name is the source after its last '/'; with no slash, lastIndexOf's -1
            // plus one gives 0, so the whole source is used.
            const QString remoteName = request.source.mid(request.source.lastIndexOf(u'/') + 1);
            request.refusal =
                LocalName::collision(remoteName, QFileInfo(request.destination).fileName());
        }
        targets.insert(request.destination);
    }
    // A row still waiting (or running) writes its file later: replacing that one asks too.
    QSet<QString> queued;
    const TransferQueueModel &rows = m_queue->model();
    // Only unfinished download rows are counted; finished rows and uploads never cause a question.
    for (int row = 0; row < rows.count(); ++row) {
        if (rows.at(row).download && !rows.at(row).finished())
            queued.insert(rows.at(row).destination);
    }
    bool asking = true;
    QList<TransferRequest> kept;
    for (TransferRequest &request : requests) {
        // Refused requests pass without a question and stay in the list, so they become failed
        // rows.
        if (asking && request.refusal.isEmpty() &&
            (LocalPath::exists(request.destination) || queued.contains(request.destination))) {
            const Prompter::Button answer = m_prompter.message(
                Prompter::Icon::Question, m_prompter.applicationTitle(),
                tr("Replace ") + LocalPath::displayText(request.destination) + tr(" ?"),
                Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::YesToAll |
                    Prompter::Cancel,
                Prompter::Yes);
            // Cancel returns false at once; callers then queue nothing.
            if (answer == Prompter::Cancel)
                return false;
            // Yes to All keeps this request and stops asking for the rest.
            if (answer == Prompter::YesToAll)
                asking = false;
            if (answer == Prompter::No) {
                m_log.Log(tr("Skipped replacing: ") + LocalPath::displayText(request.destination),
                          999);
                continue;
            }
        }
        kept.append(std::move(request));
    }
    // requests now holds only the kept ones, refused ones included.
    requests = std::move(kept);
    return true;
}

void Transfers::UploadDroppedFiles(const QStringList &paths)
{
    // Drops while disconnected are ignored.
    if (!m_state.Connected)
        return;
    QList<TransferRequest> requests;
    for (const QString &path : paths) {
        // Each path goes into the current remote directory, as a folder when it is one locally; no
        // replacement question is asked.
        requests.append(
            {path, AddSlash(remoteDirText()) + QFileInfo(path).fileName(), QStringLiteral("-1"),
             false, LocalPath::isFolder(path) ? QStringLiteral("folder") : QStringLiteral("file"),
             QString()});
    }
    m_queue->QueueTransfers(requests);
    m_queue->StartQueue();
}

// --- Clipboard --------------------------------------------------------------------------------

bool Transfers::Copy()
{
    // The Explorer list wins over the remote list when deciding who handles the copy.
    if (localListFocused()) {
        m_explorer->Copy();
        return true;
    }
    // In the remote list only the selected name is copied, as text; the command still counts as
    // handled when nothing is selected.
    if (m_remote.FocusedRemoteList()) {
        const QString name = m_remote.SelectedName();
        if (!name.isEmpty())
            QGuiApplication::clipboard()->setText(name);
        return true;
    }
    return false;
}

bool Transfers::Cut()
{
    // Cut is handled only in the Explorer list; anywhere else, including the remote list, the
    // focused control does its own cut.
    if (!localListFocused())
        return false;
    m_explorer->Cut();
    return true;
}

bool Transfers::Paste()
{
    if (localListFocused()) {
        m_explorer->Paste();
        return true;
    }
    if (!m_remote.FocusedRemoteList())
        return false;
    const QStringList files = LocalExplorer::localFiles(QGuiApplication::clipboard()->mimeData());
    // When the clipboard holds no local files or there is no connection, the paste counts as
    // handled and does nothing.
    if (files.isEmpty() || !m_state.Connected)
        return true;
    QList<TransferRequest> requests;
    for (const QString &file : files) {
        m_log.Log(tr("Pasting ") + LocalPath::displayText(file) + tr(" to the remote server"));
        requests.append(
            {file, AddSlash(remoteDirText()) + QFileInfo(file).fileName(), QStringLiteral("-1"),
             false, LocalPath::isFolder(file) ? QStringLiteral("folder") : QStringLiteral("file"),
             QString()});
    }
    m_queue->QueueTransfers(requests);
    m_queue->StartQueue();
    return true;
}

// --- Queue menu and Explorer commands ---------------------------------------------------------

void Transfers::DeleteSelectedQueueItems()
{
    m_queue->DeleteSelected();
}
void Transfers::DeleteAllQueueItems()
{
    m_queue->DeleteAll();
}
void Transfers::DeleteFinishedQueueItems()
{
    m_queue->DeleteFinished();
}
void Transfers::RetryFailedQueueItems()
{
    m_queue->RetryFailed();
}
void Transfers::ExplorerNewFolder()
{
    m_explorer->NewFolder();
}
void Transfers::ExplorerNewTextFile()
{
    m_explorer->NewTextFile();
}
void Transfers::ExplorerPaste()
{
    m_explorer->Paste();
}
void Transfers::ExplorerRefresh()
{
    m_explorer->Refresh();
}
void Transfers::ShowExplorerFolder(const QString &folder)
{
    m_explorer->setFolder(folder);
}
void Transfers::setShowHiddenFiles(bool shown)
{
    m_explorer->setShowHidden(shown);
}
