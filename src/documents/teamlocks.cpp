/*
 * Creates and removes the ".lck" files placed beside server files to mark them in use. LockAndOpen
 * uploads a local template as the lock and remembers the file; LockDone, once that upload ends,
 * opens the document unless the server says the lock already exists. Releasing queues lock paths
 * on the remote operations' work list; startRemoval deletes them when the connection is ready,
 * otherwise it stores the activity in m_pending for RemoveWhenIdle to start later.
 */
#include "documents/teamlocks.h"

#include "common/hg.h"
#include "common/prompter.h"
#include "documents/documentmanager.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "remote/ftpfile.h"
#include "remote/remotebrowser.h"
#include "remote/remoteoperations.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The lock file's content: other installations read it, so it stays exactly this.
constexpr char kLockText[] = "Quarnetix lock file\r\nDO NOT DELETE THIS FILE !!!\r\n";

} // namespace

TeamLocks::TeamLocks(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_documents(parts.documents)
    , m_client(parts.client)
    , m_state(parts.state)
    , m_log(parts.log)
    , m_prompter(parts.prompter)
    , m_browser(parts.browser)
    , m_operations(parts.operations)
    , m_tempFolder(parts.tempFolder)
{}

TeamLocks::~TeamLocks()
{
    // CreateLockFile recreates the template whenever a lock is taken, so deleting it here leaves
    // nothing behind in the temporary folder.
    QFile::remove(LockTemplate());
}

QString TeamLocks::LockTemplate() const
{
    return AddBackslash(m_tempFolder) + QStringLiteral("quarnetix.tmp");
}

void TeamLocks::CreateLockFile(const QString &path)
{
    // An existing template is reused as it is; its content is not rewritten.
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(kLockText, qstrlen(kLockText));
}

bool TeamLocks::ready() const
{
    // Removal needs a live connection with no transfer under way; actDisconnected also counts as
    // ready.
    return m_state.Connected && ConnectionReady(m_client) &&
           (m_state.Activity == actIdle || m_state.Activity == actDisconnected);
}

bool TeamLocks::Busy() const
{
    return m_pending != 0 || m_state.Activity == actUnlockAll || m_state.Activity == actUnlock;
}

// --- Taking a lock ----------------------------------------------------------------------------

void TeamLocks::LockAndOpen(const QString &folder, const QString &name)
{
    // The current listing already shows a lock: no upload follows, so the busy state is cleared
    // here.
    if (m_browser.ShowsLocked(name)) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("Team Development:\n") + name +
                             tr(" can't be opened - it is currently in use by another user !"));
        m_state.SetBusy(false);
        return;
    }
    m_log.Log(tr("Locking ") + AddSlash(folder) + name);
    // The listing shows the file locked before the upload ends; LockDone then opens the document
    // or reports the clash.
    m_browser.MarkLocked(name, true);
    CreateLockFile(LockTemplate());
    m_state.QuietLog = true;
    m_lockFolder = folder;
    m_lockName = name;
    m_state.Activity = actLockBeforeOpen;
    m_state.FtpOperation = opUpload;
    // Asked afresh, and created exclusively where the protocol allows: of two users opening
    // the file at the same moment only one gets the lock.
    m_client.PutFileExclusive(LockTemplate(), AddSlash(folder) + name + QStringLiteral(".lck"));
}

void TeamLocks::LockDone()
{
    // Both fields are cleared first, so a second LockDone without a new LockAndOpen stops at the
    // empty-name check.
    const QString folder = std::exchange(m_lockFolder, QString());
    const QString name = std::exchange(m_lockName, QString());
    if (name.isEmpty())
        return;
    if (m_client.LastErrorCode() == FtpError::AlreadyExists) {
        // Someone took the lock since the listing: theirs stays, the file stays closed.
        m_state.SetBusy(false);
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("Team Development:\n") + name +
                             tr(" can't be opened - it is currently in use by another "
                                "user !"));
        return;
    }
    m_documents.OpenDirect(folder, name, true);
}

// --- Removing locks ---------------------------------------------------------------------------

void TeamLocks::UnlockEntry()
{
    const QString caption = m_browser.CurrentEntryName();
    if (caption.isEmpty())
        return;
    const QString folder = m_browser.RemoteDirText();
    m_browser.MarkLocked(caption, false);
    // Open tabs of the same file, folder and connected account lose their Locked flag as well.
    for (TMyTab *tab : m_documents.Documents())
        if (tab->FileName == caption && tab->RemoteFolder == folder &&
            tab->Origin == m_documents.ConnectedAccount())
            tab->Locked = false;
    m_log.Log(tr("Unlocking: ") + caption);
    m_state.Activity = actUnlock;
    m_state.FtpOperation = opDelete;
    m_client.RemoveFile(AddSlash(folder) + caption + QStringLiteral(".lck"));
}

void TeamLocks::ReleaseLock(TMyTab *tab, bool startNow, bool savesWaiting)
{
    // A lock taken on another account can't be removed over this connection; the tab is only
    // marked unlocked and the lock file stays.
    if (m_state.Connected && tab->Origin != m_documents.ConnectedAccount()) {
        // Removing that path here would delete another server's file.
        m_log.Log(tr("The lock %1 stays on %2: connected to another server.")
                      .arg(tab->LockFilePath, tab->Origin.Url()),
                  999);
        tab->Locked = false;
        return;
    }
    m_log.Log(tr("Unlocking ") + AddSlash(tab->RemoteFolder) + tab->FileName);
    // A work-list record naming the lock file's path with an empty Directory, deleted later by
    // DeleteStep.
    auto record = std::make_shared<TFTPFile>();
    record->ItemName = tab->LockFilePath;
    record->Kind = RemoteKind::File;
    record->Directory.clear();
    m_operations.AppendToWorkList(record);
    if (startNow)
        startRemoval(actUnlock, savesWaiting);
    if (m_browser.RemoteDirText() == tab->RemoteFolder)
        m_browser.MarkLocked(tab->FileName, false);
    tab->Locked = false;
}

void TeamLocks::ReleaseListed(bool savesWaiting)
{
    // Starts only when locks are queued and no delete or unlock run is active, so Close All does
    // not restart a running removal.
    if (m_operations.WorkListExists() && m_state.Activity != actDeleteList &&
        m_state.Activity != actUnlock && m_state.Activity != actUnlockAll)
        startRemoval(actUnlockAll, savesWaiting);
}

void TeamLocks::RemoveWhenIdle()
{
    // m_pending is cleared before startRemoval reads it; if the connection is still not ready,
    // startRemoval stores the activity again.
    if (m_pending)
        startRemoval(std::exchange(m_pending, 0), false);
}

// Lock files are removed one after the other through the remote operations' work list, once
// the connection is idle (an upload of the same document goes first).
void TeamLocks::startRemoval(quint8 activity, bool savesWaiting)
{
    if (!m_operations.WorkListExists())
        return;
    // Without a connection nothing can be deleted: any put-off removal is forgotten while the work
    // list is left as it is.
    if (!m_state.Connected) {
        m_pending = 0;
        return;
    }
    if (savesWaiting || !ready()) {
        // The saving's Settled starts it once the connection is idle.
        if (m_pending != actUnlockAll)
            m_pending = activity;
        return;
    }
    m_state.QuietLog = true;
    m_state.Activity = ActivityCode(activity);
    m_operations.DeleteStep();
}
