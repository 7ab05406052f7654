#pragma once
// DocumentSaving: how documents are written back, to their local file and, for server
// documents, to the server; Save As, Save All, closing with the question about unsaved
// changes; it owns the team-development locks (TeamLocks), whose removals wait for its
// uploads. It works on the DocumentManager's tabs.
//
// A save never loses text: the local file is written first (a failure says why and keeps the
// "*"), then the upload is queued. Uploads run one at a time when the connection is idle: a
// save during a transfer waits for it, a save without a connection reconnects first. Before
// each upload the server's copy is compared with the one the document was read from or last
// saved to; a change made by someone else is put to the user (Overwrite / Compare / Cancel).
// A connection that breaks under a save keeps the upload queued while the controller connects
// again; only when it stops trying is the upload given up and the user told where the text is.
// A document whose upload failed keeps a "not on the server" mark until an upload succeeds,
// and its working copy is never removed before then. Its text is also kept in the per-user
// recovery folder (RecoveryFolder), which outlives the temporary folder: closing such a
// document (Close, Close All, Disconnect, Exit) lists it and offers to upload again, to save a
// local copy or to keep it for the next start, which offers it back.

#include "documents/recoveryfolder.h"
#include "documents/teamlocks.h"
#include "ftp/endpoint.h"
#include "ftp/followups.h"
#include "ftp/ftptypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class ConnectionState;
class DialogRunner;
class DocumentManager;
class FtpClient;
class ISavingContext;
class FtpLog;
class Prompter;
class RemoteBrowser;
class RemoteOperations;
class TMyTab;

class DocumentSaving : public QObject, public ISavingFollowUps
{
    Q_OBJECT
public:
    struct Parts
    {
        DocumentManager &documents;
        ISavingContext &context;
        FtpClient &client;
        ConnectionState &state;
        FtpLog &log;
        Prompter &prompter;
        DialogRunner &dialogs;
        RemoteBrowser &browser;
        RemoteOperations &operations;
        QString tempFolder;
        QString recoveryFolder; // where text the server lacks is kept (RecoveryFolder)
    };

    explicit DocumentSaving(const Parts &parts, QObject *parent = nullptr);
    ~DocumentSaving() override;

    // Commands of the active document.
    void Save();
    void SaveAs();
    void SaveAll();
    void Close();
    void CloseAll();

    // Operations. SaveDocument: false when nothing was written.
    bool SaveDocument(TMyTab *tab);
    // Save As of `tab` (the untitled document's Save too); false when nothing was written.
    bool SaveDocumentAs(TMyTab *tab);
    bool WriteDocumentFile(TMyTab *tab, const QString &path, QString *error = nullptr);
    void UploadDocument(TMyTab *tab);
    bool CheckRemoteName(const QString &name);
    // False when the user cancelled or the save failed (the calling command stops).
    bool AskSaveChanges(TMyTab *tab);
    bool CloseDocument(TMyTab *tab, bool single);
    bool CloseDocuments(bool serverOnly);

    // Its follow-ups: the outcomes of its own operations and the connection's events.
    void SaveCheckDone(bool ok, const QString &errorText) override;
    void SaveUploadDone(bool ok, const QString &errorText) override;
    void LockDone() override;
    void Connected(int errorCode) override;
    void Disconnected() override;
    void Settled() override;
    void BeforeConnectionEnds(bool finishQueued) override;

    // At start-up: offers the text an earlier run kept back (a failed upload's, and the
    // journal's unsaved text, RecoveryJournal); each one taken becomes a changed tab of its
    // server file, which Save uploads there, or of its local file or a new document.
    void OfferKeptText();

    // The team-development lock files of the documents.
    TeamLocks &locks() { return m_locks; }
    // The document's last upload failed or has not run yet.
    bool NotOnServer(const TMyTab *tab) const;
    // The server's copy as the document last read or wrote it (for the conflict check).
    RemoteFileInfo Baseline(const TMyTab *tab) const;
    // Nothing waits: no upload queued or running, no lock removal pending.
    bool Idle() const;
    // Runs the event loop until lock files being removed are gone (exit and disconnect wait
    // for them), at most `timeoutMs`; true when none is left. Uploads waiting for a connection
    // that is gone are given up, each with its message.
    bool WaitForLockRemovals(int timeoutMs);

signals:
    // An upload of a document ended; `ok` false with the reason.
    void uploadEnded(TMyTab *tab, bool ok, const QString &errorText);

private:
    // One upload: everything it needs, so it survives its tab being closed.
    struct Upload
    {
        QPointer<TMyTab> tab;
        QString local;
        QString remoteFolder;
        QString fileName;
        Endpoint origin;             // uploaded only while connected to this account
        RemoteFileInfo baseline;     // the server's copy as last read or written
        bool removeWhenDone = false; // the tab closed: its working copy goes after the upload
    };
    enum class Check { None, Facts, Fetch, Baseline };

    QString remotePath(const Upload &upload) const;
    bool ready() const;
    void whenIdle();
    void startNextUpload();
    void startUpload(Upload &upload);
    void conflict(Upload &upload, const RemoteFileInfo &now);
    void compare(Upload &upload);
    void showDifferences(const Upload &upload, const QString &serverCopy);
    void uploadFinished(int errorCode, const QString &errorText);
    void giveUp(const Upload &upload, const QString &reason);
    void setNotOnServer(TMyTab *tab, bool on, const QString &reason = QString());
    void removeWorkingCopy(const QString &path);
    bool saveForOtherServer(TMyTab *tab);
    bool savesWaiting() const; // an upload or its check runs or waits
    bool awaitReconnection(const QString &reason);
    void reconnectionOver();
    void giveUpAll(const QString &reason);
    void documentOpened(TMyTab *tab);
    bool saveCopyElsewhere(TMyTab *tab);
    bool waitForUpload(TMyTab *tab);
    QString keepUnsent(const QString &host, const QString &folder, const QString &name,
                       const QString &local, const RemoteFileInfo &baseline);
    bool settleUnsent(const QList<TMyTab *> &tabs);
    void dropQueued(const TMyTab *tab);
    void restoreKept(const KeptDocument &document);

    DocumentManager &m_documents;
    ISavingContext &m_context;
    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    DialogRunner &m_dialogs;
    RemoteBrowser &m_browser;
    QString m_tempFolder;
    RecoveryFolder m_recovery;
    TeamLocks m_locks;

    QList<Upload> m_uploads; // the first one runs when m_running is set
    bool m_running = false;  // an upload or its check is in flight
    Check m_check = Check::None;
    bool m_reconnecting = false;
    QString m_lostReason; // set while queued uploads wait for the controller's reconnection
    std::map<const TMyTab *, RemoteFileInfo> m_baselines;
    std::map<const TMyTab *, QString> m_notOnServer; // tab -> why
    QList<QPointer<TMyTab>> m_needBaseline;
    QPointer<TMyTab> m_baselineTab;
};
