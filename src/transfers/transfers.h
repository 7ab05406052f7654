#pragma once
// Transfers: every way files move between the local disk and the server. It owns the queue,
// the progress display and the Explorer panel, and decides what rows the commands add: the
// Download and Upload commands, drag and drop between the remote list and the Explorer,
// files dropped on the window, pasting files, and the transfer mode. It is the transfers'
// follow-up object of the operation dispatch.
//
// Local paths built from remote names never leave the folder the user chose: a name that
// could not be a plain local file name ("a/b", "..", control characters, device names) is
// refused with a "LoopError: " line and a failed row.

#include "ftp/followups.h"
#include "transfers/transferqueuemodel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ConnectionState;
class FtpClient;
class FtpLog;
class ITransferSettings;
class ITransferStatus;
class LocalExplorer;
class Prompter;
class QDropEvent;
class QMimeData;
class QTreeView;
class RemoteBrowser;
class TransferDisplay;
class TransferQueue;

class Transfers : public QObject, public ITransferFollowUps
{
    Q_OBJECT
public:
    enum class Mode { Auto, Ascii, Binary };

    // Everything must outlive this object; the views belong to the main window's panels.
    struct Parts
    {
        FtpClient &client;
        ConnectionState &state;
        FtpLog &log;
        Prompter &prompter;
        FollowUps &followUps;
        RemoteBrowser &remote;
        ITransferStatus &status;
        const ITransferSettings &settings;
        QTreeView *queueList;
        QTreeView *folderTree;
        QTreeView *fileList;
    };

    explicit Transfers(const Parts &parts, QObject *parent = nullptr);
    ~Transfers() override;

    // Whether the Explorer panel is the active panel (the Upload command asks).
    void setExplorerActive(std::function<bool()> active) { m_explorerActive = std::move(active); }
    // The Options' binary extensions: such a file double-clicked in the Explorer goes to the
    // desktop's own program (an image opens in the image view); without them every file opens.
    void setBinaryExtensions(std::function<QStringList()> extensions)
    {
        m_binaryExtensions = std::move(extensions);
    }

    TransferQueue &queue() const { return *m_queue; }
    TransferDisplay &display() const { return *m_display; }
    LocalExplorer &explorer() const { return *m_explorer; }

    // Follow-ups of the operation dispatch.
    void QueueListedFolder() override;
    void FinishCurrentRow(bool ok, const QString &errorText) override;
    void EndTransferDisplay() override;
    void Connected(int errorCode) override;
    void Disconnected() override;
    void Settled() override;
    // Before the download of a document for editing.
    void StartTransferDisplay();

    // Commands.
    void Download();
    void Upload();
    // Edit menu, routed by focus: false when the focused control is not ours (it then does
    // its own copy, cut or paste).
    bool Copy();
    bool Cut();
    bool Paste();
    // "&Transfer Mode": Auto (binary), A&SCII, &Binary.
    void SetTransferMode(Mode mode) { m_mode = mode; }
    Mode transferMode() const { return m_mode; }
    void mTransferAutoClick() { SetTransferMode(Mode::Auto); }
    void mTransferASCIIClick() { SetTransferMode(Mode::Ascii); }
    void mTransferBinaryClick() { SetTransferMode(Mode::Binary); }
    // The queue menu and the Explorer's commands.
    void DeleteSelectedQueueItems();
    void DeleteAllQueueItems();
    void DeleteFinishedQueueItems();
    void RetryFailedQueueItems();
    void ExplorerNewFolder();
    void ExplorerNewTextFile();
    void ExplorerPaste();
    void ExplorerRefresh();
    // The Explorer shows `folder` (the site's local folder after connecting).
    void ShowExplorerFolder(const QString &folder);
    void setShowHiddenFiles(bool shown);

    // Queues the remote list's rows (selected, or all but "..") for download into the
    // Explorer's folder, asking before a file is replaced (confirmReplacements).
    void DownloadRowsToLocalFolder(bool all);
    // Queues the Explorer list's items (selected or all) for upload into LastListedDir; the
    // first one into `subFolder` below it when given.
    void UploadLocalItems(bool all, const QString &subFolder);
    // Files dropped on the Remote Server panel from the desktop: upload each into the remote
    // directory; then the queue starts.
    void UploadDroppedFiles(const QStringList &paths);

    // A download of `remoteName` from `remoteDir` into `localFolder`, refused when the name
    // is no plain local file name.
    static TransferRequest downloadRequest(const QString &remoteDir, const QString &remoteName,
                                           const QString &localFolder, const QString &sizeText,
                                           const QString &kind);

signals:
    // Remote rows dropped on a folder row of the remote list: the remote file operations
    // confirm and move them into that folder.
    void remoteMoveDropRequested(const QString &folderCaption);
    // A local file was double-clicked in the Explorer: open it as a local document.
    void openLocalFile(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Source { None, Remote, LocalList, FolderTree, Desktop };
    Source dragSource(const QDropEvent *event) const;
    bool enterTaken(bool handled, QDropEvent *event) const;
    bool remoteDrag(QDropEvent *event, bool drop);
    bool listDrag(QDropEvent *event, bool drop);
    bool treeDrag(QDropEvent *event, bool drop);
    void restoreStatus();
    QString remoteDirText() const;
    QString remoteFolderRowAt(const QPoint &pos) const;
    QList<int> remoteRows(bool all) const;
    bool localListFocused() const;
    bool remoteIdle() const;
    void queueTreeDrop(const QString &node);
    // Refuses a download whose local file an earlier one of `requests` writes already; asks
    // "Replace ... ?" (Yes, No, Yes to All, Cancel) for each download whose local file exists
    // or is the target of an unfinished queue row, and drops the ones the user keeps. False when
    // the user cancels the command, which then queues nothing.
    bool confirmReplacements(QList<TransferRequest> &requests);
    void queueFolderTreeUpload(const QString &target);
    int fileTransferType() const;

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    RemoteBrowser &m_remote;
    ITransferStatus &m_status;
    const ITransferSettings &m_settings;
    std::unique_ptr<TransferDisplay> m_display;
    std::unique_ptr<TransferQueue> m_queue;
    std::unique_ptr<LocalExplorer> m_explorer;
    std::function<bool()> m_explorerActive;
    std::function<QStringList()> m_binaryExtensions;
    Mode m_mode = Mode::Auto;
    QString m_saveFolder; // the save dialog's initial folder
    QString m_statusBeforeDrag;
    bool m_overRemote = false;
};
