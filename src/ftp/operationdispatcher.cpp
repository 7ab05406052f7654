/*
 * Routes each completed client operation to its log lines and to the follow-up of the work that
 * started it. OnDone logs a listing's transcript and any error and clears the busy flag on
 * failure. It then switches on FtpOperation, with most outcomes branching further on Activity.
 * Every path ends in Settled, which offers the connection to the transfers and then to the saving.
 * StartRemoveDir records its folder in m_removedDir so that removeDirDone can take it out of the
 * directory box.
 */
#include "ftp/operationdispatcher.h"

#include "common/prompter.h"
#include "ftp/connectionhooks.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"

OperationDispatcher::OperationDispatcher(FtpClient &client, ConnectionState &state, FtpLog &log,
                                         IConnectionFrame &frame, IConnectionSettings &settings,
                                         FollowUps &followUps, Prompter &prompter)
    : m_client(client)
    , m_state(state)
    , m_log(log)
    , m_frame(frame)
    , m_settings(settings)
    , m_followUps(followUps)
    , m_prompter(prompter)
{}

void OperationDispatcher::StartRemoveDir(const QString &path)
{
    // The folder is recorded before the request goes out, so removeDirDone finds it whenever this
    // operation completes.
    m_removedDir = path;
    m_state.FtpOperation = opRemoveDir;
    m_client.RemoveDir(path);
}

void OperationDispatcher::OnDone(int errorCode, const QString &errorText)
{
    const bool ok = errorCode == 0;
    // The listing transcript is written before the error line, so the log reads in command order.
    if (m_state.FtpOperation == opList)
        logListing(ok);
    // A link that cannot be entered leads to a file: it opens as the file would, no error.
    const bool linkToFile =
        !ok && m_state.FtpOperation == opList && m_state.Activity == actFollowLink &&
        (errorCode == int(FtpError::NoSuchFile) || errorCode == int(FtpError::ServerError));
    if (!ok) {
        if (!linkToFile)
            m_log.Log(errorText, 500);
        m_state.SetBusy(false);
    }
    switch (m_state.FtpOperation) {
    case opNone:
        // With no operation, a success lists the remote directory and a failure returns the
        // activity to idle.
        if (ok)
            m_followUps.remoteBrowsing().ListRemoteDir();
        else
            m_state.Activity = actIdle;
        break;
    case opList:
        listDone(ok, linkToFile);
        break;
    case opDownload:
        if (ok)
            m_log.Log(tr("Transfer complete"), 226);
        downloadDone(ok, errorText);
        break;
    case opUpload:
        if (ok)
            m_log.Log(tr("Transfer complete"), 226);
        uploadDone(ok, errorText);
        break;
    case opDelete:
        if (ok)
            m_log.Log(tr("DELE command successful."), 250);
        // deleteDone runs on failure too, so a deletion list moves on to its next entry.
        deleteDone();
        break;
    case opMakeDir:
        if (ok)
            m_log.Log(tr("MKD command successful."), 250);
        // The listing is refreshed whether the folder was made or not.
        m_followUps.remoteBrowsing().ListRemoteDir();
        break;
    case opRemoveDir:
        removeDirDone(ok);
        break;
    case opRename:
        if (ok)
            m_log.Log(tr("rename successful"), 250);
        m_followUps.remoteBrowsing().ListRemoteDir();
        break;
    case opMove:
        if (ok)
            m_log.Log(tr("move successful"), 250);
        m_followUps.remoteOperations().MoveStep();
        break;
    case opPermissions:
        m_followUps.remoteOperations().PermissionDone();
        break;
    case opSaveCheck:
        m_followUps.saving().SaveCheckDone(ok, errorText);
        break;
    case opDisconnect:
    // These two have no follow-up of their own; only Settled runs for them.
    case opMakeDirBeforeUpload:
        break;
    }
    Settled();
}

void OperationDispatcher::Settled()
{
    m_followUps.transfers().Settled();
    m_followUps.saving().Settled();
}

// The listing's transcript, written once its outcome is known: the command the client really
// sent, and the lines of success only after a success.
void OperationDispatcher::logListing(bool ok)
{
    const QString command = m_client.ListCommand();
    // Any command but MLSD is logged as LIST.
    m_log.Log(command == QLatin1String("MLSD") ? command : QStringLiteral("LIST"));
    if (!ok)
        return;
    m_log.Log(tr("Opening ASCII mode data connection for directory listing."), 150);
    m_log.Log(QLatin1Char('"') + m_client.RemotePath() + QLatin1Char('"') +
                  tr(" is current directory."),
              257);
    m_log.Log(tr("List options: ") + m_client.ListOptions());
}

void OperationDispatcher::listDone(bool ok, bool linkToFile)
{
    if (!ok) {
        // The path is read before the client path is reset below, since a link that names a file
        // must be opened by its own path.
        const QString link = m_client.RemotePath();
        // The list keeps its rows; the box and the client go back to what they show. Before
        // the first listing there is nothing to go back to: the directory asked for stays.
        if (!m_state.LastListedDir.isEmpty()) {
            m_frame.SetRemoteDirText(m_state.LastListedDir);
            m_client.setRemotePath(m_state.LastListedDir);
        }
        // This is read before Activity turns idle, which would hide that a permission walk failed.
        const bool walking = m_state.Activity == actPermissionsList;
        m_state.Activity = actIdle;
        if (walking)
            m_followUps.remoteOperations().PermissionListFailed();
        if (linkToFile)
            m_followUps.remoteBrowsing().OpenRemotePath(link, true);
        return;
    }
    const QString listed = m_client.RemotePath();
    m_state.LastListedDir = listed;
    if (m_state.Activity == actFollowLink)
        m_state.Activity = actIdle;
    m_followUps.remoteBrowsing().AddToHistory(listed);
    m_followUps.remoteBrowsing().ParseDirItems(true);
    switch (m_state.Activity) {
    case actQueue:
        m_followUps.transfers().QueueListedFolder();
        break;
    case actDeleteList:
        m_followUps.remoteOperations().DeleteStep();
        break;
    case actPermissionsList:
        m_followUps.remoteOperations().PermissionListed();
        break;
    default:
        break;
    }
    // The pending file is copied and cleared before opening, so it opens once and a later listing
    // does not reopen it.
    if (!m_state.PendingOpenFile.isEmpty()) {
        const QString file = m_state.PendingOpenFile;
        m_state.PendingOpenFile.clear();
        m_followUps.remoteBrowsing().OpenRemotePath(file, true);
    }
}

void OperationDispatcher::downloadDone(bool ok, const QString &errorText)
{
    // A queued download only settles its row; no document opens and no error box shows.
    if (m_state.Activity == actQueue) {
        m_followUps.transfers().FinishCurrentRow(ok, errorText);
        return;
    }
    if (ok) {
        m_followUps.documents().ShowDocument(m_client.LastLocalFile(), true);
        m_followUps.documents().PreviewAddress();
    } else {
        m_prompter.error(m_prompter.applicationTitle(), errorText);
    }
    m_followUps.transfers().EndTransferDisplay();
}

void OperationDispatcher::uploadDone(bool ok, const QString &errorText)
{
    switch (m_state.Activity) {
    case actSaveUpload:
        m_frame.RestoreMessage();
        m_followUps.transfers().EndTransferDisplay();
        m_followUps.remoteBrowsing().ListRemoteDir();
        if (m_settings.CurrentSite().ServerPreview)
            m_followUps.documents().RefreshLivePreview();
        m_followUps.saving().SaveUploadDone(ok, errorText);
        break;
    case actQueue:
        m_followUps.transfers().FinishCurrentRow(ok, errorText);
        break;
    case actLockBeforeOpen:
        // The document opens whether the lock file arrived or not.
        m_state.Activity = actIdle;
        m_state.QuietLog = false;
        m_followUps.saving().LockDone();
        break;
    default:
        break;
    }
}

void OperationDispatcher::deleteDone()
{
    const ActivityCode activity = m_state.Activity;
    const bool unlocking = activity == actUnlock || activity == actUnlockAll;
    // The outcome is ignored here. A deletion list, or an unlock with a work list, goes on through
    // DeleteCompletion. A single unlock without a list just restores logging and goes idle, and
    // actUnlockAll without a list does nothing.
    if (activity == actDeleteList ||
        (unlocking && m_followUps.remoteOperations().WorkListExists())) {
        m_followUps.remoteOperations().DeleteCompletion();
    } else if (activity == actUnlock) {
        m_state.QuietLog = false;
        m_state.Activity = actIdle;
    }
}

void OperationDispatcher::removeDirDone(bool ok)
{
    if (ok)
        m_log.Log(tr("RMD command successful."), 250);
    // The removed folder leaves the history; the directory shown stays.
    const QString removed = m_removedDir;
    m_removedDir.clear();
    if (!removed.isEmpty())
        m_frame.RemoveRemoteDirEntry(removed);
    // Within a deletion list the next step runs whether or not the removal worked.
    if (m_state.Activity == actDeleteList)
        m_followUps.remoteOperations().DeleteStep();
}
