#pragma once
// RemoteOperations: the commands that change things on the server without moving file
// contents (make directory, rename in place, move, delete, permissions) and the work list of
// shared TFTPFile records that the multi-entry ones (delete, move, permissions, and the lock
// release of the documents) work off one entry per client operation. Each step starts one
// operation; the operation dispatch calls the next step when it completes.
//
// One multi-entry command at a time: while a work list exists, another command is refused
// with a status message, so the running one keeps its list. A lost connection ends it.

#include "ftp/followups.h"
#include "remote/ftpfile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ConnectionState;
class DialogRunner;
class FtpClient;
class FtpLog;
class OperationDispatcher;
class Prompter;
class QMenu;
class RemoteBrowser;
class TPropDlg;

class RemoteOperations : public QObject, public IRemoteOperationsFollowUps
{
    Q_OBJECT
public:
    // What the operations work with; every reference must outlive this object.
    struct Parts
    {
        FtpClient &client;
        ConnectionState &state;
        FtpLog &log;
        Prompter &prompter;
        DialogRunner &dialogs;
        RemoteBrowser &browser;
        OperationDispatcher &dispatcher;
    };

    explicit RemoteOperations(const Parts &parts, QObject *parent = nullptr);
    ~RemoteOperations() override;

    // The Disconnect command, run when a disconnect waited for the lock files to go.
    void setDisconnectCommand(std::function<void()> command) { m_disconnect = std::move(command); }
    // Takes the window's Copy, Cut and Paste shortcuts away (false) while a caption is
    // edited in the remote list, and gives them back (true) when editing ends.
    void setClipboardShortcuts(std::function<void(bool)> enable)
    {
        m_clipboardShortcuts = std::move(enable);
    }
    // Whether "Team development" is on (the "&Unlock" item's visibility).
    void setTeamDevelopment(std::function<bool()> on) { m_teamDevelopment = std::move(on); }

    // The work list: present only while a multi-entry command runs.
    bool WorkListExists() const override { return m_workList.has_value(); }
    // Appends `record`, creating the list when there is none (lock release).
    void AppendToWorkList(const FTPFilePtr &record);
    QList<FTPFilePtr> workList() const { return m_workList.value_or(QList<FTPFilePtr>()); }

    // Commands.
    void MakeDirectory(); // "&Make Directory", Ctrl+M
    void Rename();        // "&Rename", F2: opens the selected row's caption for editing
    // The caption editor of `row` was confirmed with `typed`: renames the entry (an empty text
    // keeps the old name and sends nothing).
    void RenameEnd(int row, const QString &typed);
    void Move();       // "Mo&ve": asks for the new location
    void Delete();     // "&Delete", Del
    void Properties(); // "&Properties", Alt+Enter
    // Moves `records` into `target`; false when another multi-entry command runs.
    bool MoveRecords(const QList<FTPFilePtr> &records, const QString &target);
    // The selected rows were dropped on the folder row `folderCaption`: asks, then moves them
    // into it (the folder itself stays).
    void MoveDropped(const QString &folderCaption);
    // The user's Abort: a running delete, move or permission change ends with the operation
    // in flight instead of going on with its next entry.
    void AbortCommand();
    // The full remote menu is about to show: sets its items' visibility.
    void FullMenuAboutToShow(QMenu *menu);

    // Steps and follow-ups of the operation dispatch.
    void DeleteStep() override;
    void DeleteCompletion() override;
    void MoveStep() override;
    void PermissionStep();
    void PermissionDone() override;
    void PermissionListed() override;
    void PermissionListFailed() override;
    // A delete, move or permission change is running (a lock release is not counted).
    bool CommandRunning() const { return m_workList && m_command != Command::None; }

    // The Properties dialog of the running permission change (null otherwise).
    TPropDlg *propertiesDialog() const { return m_propDlg.get(); }

signals:
    // A line for the status bar's message panel (a refused command).
    void statusMessage(const QString &text);
    // The status bar is to be refreshed (a move ended).
    void refreshRequested();

private:
    class CaptionDelegate;
    enum class Command { None, Delete, Move, Permissions };

    // True (after the status message) while another multi-entry command runs.
    bool refuseWhileRunning();
    bool commandStillRuns() const;
    void endCommand();
    // The selected entries; none (after saying so in the status bar) when nothing is selected.
    QList<FTPFilePtr> selectedRecords();
    void fillProperties(TPropDlg &dialog, const QList<FTPFilePtr> &records) const;
    // The mode `p` gets from the permission change; none when its own mode is not known.
    std::optional<int> newMode(const TFTPFile &p) const;
    void captionEditingBegins();
    void captionEditingEnded();

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    DialogRunner &m_dialogs;
    RemoteBrowser &m_browser;
    OperationDispatcher &m_dispatcher;
    std::function<void()> m_disconnect;
    std::function<void(bool)> m_clipboardShortcuts;
    std::function<bool()> m_teamDevelopment;

    CaptionDelegate *m_delegate = nullptr;

    std::optional<QList<FTPFilePtr>> m_workList;
    Command m_command = Command::None; // None also for a lock release
    QString m_moveTarget;              // ends with "/"
    bool m_folderWarned = false;       // the delete command's folder warning was answered
    QString m_permissionStartDir;      // the directory the permission change started in
    int m_addBits = 0;                 // the permission bits the user ticked
    int m_removeBits = 0;              // and those the user cleared
    std::unique_ptr<TPropDlg> m_propDlg;
};
