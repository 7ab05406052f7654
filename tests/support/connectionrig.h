/*
 * Brings up a full connection with no window: ConnectionRig owns one FtpClient, its
 * ConnectionState, an FtpLog writing into a LogView, the fakes, and both a ConnectionController
 * and an OperationDispatcher, which share one follow-up table. Members are built in declaration
 * order, so the client, state, log and fakes exist before RecordingFollowUps takes references to
 * them and registers itself in its table, and that table is filled before the controller and
 * dispatcher receive it. The constructor feeds FakeFrame's User and Host change hooks back into
 * the controller, so the controller's own writes to those boxes reach it again as change events.
 * Tests read the outcome from the recorded call lists, the log view's lines and settled().
 */
#pragma once
// The connection without a window, for tests of the controller and the dispatcher: a frame
// holding plain values, the current site, and follow-ups that record each call
// ("ListRemoteDir", "ChangeRemoteDir /x abs"), joined in ConnectionRig. With `live` set, the
// follow-ups also list the directory the way the remote browser does, so a connection can
// be driven end to end against a real server.

#include "ftp/connectioncontroller.h"
#include "ftp/connectionhooks.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "ftp/operationdispatcher.h"
#include "scriptedprompter.h"

#include <functional>
#include <QMap>

// Holds the window's boxes as plain values; only a few methods note themselves in calls, the rest
// store what they get or do nothing.
class FakeFrame : public IConnectionFrame
{
public:
    QString host;
    QString user;
    QStringList hostList;
    QString remoteDir;
    QStringList remoteDirList;
    bool disconnectEnabled = false;
    bool connecting = false;
    int refreshes = 0;
    QStringList calls;                                // panels, explorer, browser, focus, message
    std::function<void()> userChanged;                // as the User box's change event
    std::function<void(const QString &)> hostChanged; // as the Host box's change event
    std::function<void()> refreshed;

    QString HostText() const override { return host; }
    // The hook fires only when the text really changes, so setting the same host again does not
    // re-enter the controller through HostChange.
    void SetHostText(const QString &text) override
    {
        if (text == host)
            return;
        host = text;
        if (hostChanged)
            hostChanged(text);
    }
    bool HostListHolds(const QString &h) const override { return hostList.contains(h); }
    void AddHostToList(const QString &h) override { hostList << h; }
    QString UserText() const override { return user; }
    void SetUserText(const QString &text) override
    {
        // As with the host, an unchanged user text fires nothing.
        if (text == user)
            return;
        user = text;
        if (userChanged)
            userChanged();
    }
    void SetDisconnectEnabled(bool enabled) override { disconnectEnabled = enabled; }
    QString RemoteDirText() const override { return remoteDir; }
    void SetRemoteDirText(const QString &dir) override { remoteDir = dir; }
    void ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks) override
    {
        remoteDir = dir;
        // The remote directory list is replaced wholesale by the bookmarks.
        remoteDirList = bookmarks;
    }
    void ClearRemoteDirBox() override
    {
        remoteDir.clear();
        remoteDirList.clear();
    }
    void RemoveRemoteDirEntry(const QString &dir) override
    {
        // Removes every copy of dir from the list, then records the call.
        remoteDirList.removeAll(dir);
        calls << QStringLiteral("RemoveRemoteDirEntry ") + dir;
    }
    void ShowLogPanel() override {}
    void ShowRemotePanel() override {}
    void HideRemotePanelForLocalDocument() override { calls << QStringLiteral("HideRemote"); }
    void ShowConnecting(bool shown) override { connecting = shown; }
    void ShowExplorerFolder(const QString &folder) override
    {
        calls << QStringLiteral("Explorer ") + folder;
    }
    void FocusRemoteListUnlessEditor() override {}
    void LoadBrowserAddress(const QString &url) override
    {
        calls << QStringLiteral("Browser ") + url;
    }
    void Refresh() override
    {
        // The count goes up before the optional hook runs, so a hook can read the new count.
        ++refreshes;
        if (refreshed)
            refreshed();
    }
    void RestoreMessage() override { calls << QStringLiteral("RestoreMessage"); }
};

class FakeSettings : public IConnectionSettings
{
public:
    // Returned by value from CurrentSite, so callers get a copy; SelectSiteByHost in the
    // follow-ups replaces it.
    ConnectionSite site;
    QString proxyUser;
    QString proxyPassword;

    ConnectionSite CurrentSite() const override { return site; }
    QString ProxyUser() const override { return proxyUser; }
    QString ProxyPassword() const override { return proxyPassword; }
    quint16 OptionsFtpPort() const override { return optionsPort; }
    // What OptionsFtpPort reports; 21 unless a test changes it.
    quint16 optionsPort = 21;
};

// Every subsystem's follow-ups in one recorder; `table` is registered for all of them.
class RecordingFollowUps : public IRemoteBrowsingFollowUps,
                           public IRemoteOperationsFollowUps,
                           public ITransferFollowUps,
                           public IDocumentFollowUps,
                           public ISavingFollowUps,
                           public ISiteFollowUps
{
public:
    // Holds references to parts owned by ConnectionRig, so it must not outlive them; the
    // constructor registers this one object for all six kinds of follow-up in table.
    RecordingFollowUps(FtpClient &client, ConnectionState &state, FtpLog &log, FakeFrame &frame,
                       FakeSettings &settings)
        : m_client(client)
        , m_state(state)
        , m_log(log)
        , m_frame(frame)
        , m_settings(settings)
    {
        table.setRemoteBrowsing(this);
        table.setRemoteOperations(this);
        table.setTransfers(this);
        table.setDocuments(this);
        table.setSaving(this);
        table.setSites(this);
    }

    // The table handed to the controller and the dispatcher; every entry points back at this
    // object.
    FollowUps table;

    // Each follow-up adds one line such as "ParseDirItems 1" or "CloseDocuments 0"; true and false
    // are formatted as 1 and 0.
    QStringList calls;
    bool live = false;                   // list directories for real
    bool workList = false;               // WorkListExists()
    bool closeDocuments = true;          // CloseDocuments() answer
    // Only a value other than actIdle is written into the state's Activity, so actIdle means
    // leaving Activity as it is.
    ActivityCode closeSets = actIdle;    // Activity after CloseDocuments (actUnlockAll: locks)
    QMap<QString, ConnectionSite> sites; // SelectSiteByHost looks here
    int listings = 0;                    // parsed listings
    // Each entry is the size of calls when Settled came, e.g. 2 means two follow-ups were recorded
    // before it.
    QList<int> settledAfter;             // Settled came after this many calls

    void ListRemoteDir() override
    {
        calls << QStringLiteral("ListRemoteDir");
        // In live mode the listing is of the directory shown in the frame's box.
        if (live)
            list(m_frame.remoteDir);
    }
    void ChangeRemoteDir(const QString &dir, bool absolute) override
    {
        calls << QStringLiteral("ChangeRemoteDir %1 %2").arg(dir, absolute ? "abs" : "rel");
        // Always recorded, but acted on only in live mode and while connected.
        if (!live || !m_state.Connected)
            return;
        // An empty dir stands for the root, "/".
        const QString path = dir.isEmpty() ? QStringLiteral("/") : dir;
        m_client.setRemotePath(path);
        m_log.Log(QStringLiteral("CWD ") + path);
        list(path);
    }
    void AddToHistory(const QString &dir) override
    {
        calls << QStringLiteral("AddToHistory ") + dir;
        m_frame.remoteDir = dir;
        // The history list never gets the same directory twice, while the box always shows the
        // last one added.
        if (!m_frame.remoteDirList.contains(dir))
            m_frame.remoteDirList << dir;
    }
    void ParseDirItems(bool show) override
    {
        calls << QStringLiteral("ParseDirItems %1").arg(show);
        ++listings;
        // Clearing busy ends the listing that list() marked busy, and settled() in ConnectionRig
        // needs busy cleared.
        m_state.SetBusy(false);
    }
    void EmptyRemoteList() override { calls << QStringLiteral("EmptyRemoteList"); }
    void OpenRemotePath(const QString &path, bool remote) override
    {
        calls << QStringLiteral("OpenRemotePath %1 %2").arg(path).arg(remote);
    }
    bool WorkListExists() const override { return workList; }
    void DeleteStep() override { calls << QStringLiteral("DeleteStep"); }
    void PermissionListFailed() override { calls << QStringLiteral("PermissionListFailed"); }
    void DeleteCompletion() override { calls << QStringLiteral("DeleteCompletion"); }
    void MoveStep() override { calls << QStringLiteral("MoveStep"); }
    void PermissionDone() override { calls << QStringLiteral("PermissionDone"); }
    void PermissionListed() override { calls << QStringLiteral("PermissionListed"); }
    void QueueListedFolder() override { calls << QStringLiteral("QueueListedFolder"); }
    void FinishCurrentRow(bool ok, const QString &) override
    {
        calls << (ok ? QStringLiteral("FinishCurrentRow")
                     : QStringLiteral("FinishCurrentRow failed"));
    }
    void EndTransferDisplay() override { calls << QStringLiteral("EndTransferDisplay"); }
    void ShowDocument(const QString &localPath, bool fromServer) override
    {
        calls << QStringLiteral("ShowDocument %1 %2").arg(localPath).arg(fromServer);
    }
    void PreviewAddress() override { calls << QStringLiteral("PreviewAddress"); }
    void RefreshLivePreview() override { calls << QStringLiteral("RefreshLivePreview"); }
    void LockDone() override { calls << QStringLiteral("LockDone"); }
    // The connection's events are not follow-ups of one outcome; only their order is kept.
    void Connected(int) override {}
    void Disconnected() override {}
    // Keeps only the count of calls at that moment, not a line in calls, so Settled never shifts
    // the other entries.
    void Settled() override { settledAfter << int(calls.size()); }
    void BeforeConnectionEnds(bool) override {}
    void SaveCheckDone(bool ok, const QString &) override
    {
        calls << QStringLiteral("SaveCheckDone %1").arg(ok);
    }
    void SaveUploadDone(bool ok, const QString &) override
    {
        calls << QStringLiteral("SaveUploadDone %1").arg(ok);
    }
    bool CloseDocuments(bool serverOnly) override
    {
        calls << QStringLiteral("CloseDocuments %1").arg(serverOnly);
        if (closeSets != actIdle)
            m_state.Activity = closeSets;
        return closeDocuments;
    }
    bool SelectSiteByHost(const QString &host) override
    {
        calls << QStringLiteral("SelectSiteByHost ") + host;
        // An unknown host leaves the current site as it is and answers false.
        if (!sites.contains(host))
            return false;
        m_settings.site = sites.value(host);
        return true;
    }
    void StoreBookmarks() override { calls << QStringLiteral("StoreBookmarks"); }

private:
    // A listing as the remote browser starts it.
    void list(const QString &dir)
    {
        // Nothing is listed, and busy is not set, when ConnectionReady reports false.
        if (!ConnectionReady(m_client))
            return;
        // Busy, the remote path and opList are all set before ListDir is called, so the state
        // already reads as a running listing when it starts.
        m_state.SetBusy(true);
        m_client.setRemotePath(dir);
        m_state.FtpOperation = opList;
        m_client.ListDir();
    }

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    FakeFrame &m_frame;
    FakeSettings &m_settings;
};

// The client, its state and log, the fakes, the controller and a dispatcher of its own.
struct ConnectionRig
{
    struct Options
    {
        bool live = false; // the follow-ups list directories for real
        // The title handed to the scripted prompter in the constructor.
        QString title = QStringLiteral("Quarnetix 1.0");
    };

    FtpClient client;
    ConnectionState state;
    LogView view;
    // Logs over the same state the controller and dispatcher use; its view is attached in the
    // constructor.
    FtpLog log{state};
    FakeFrame frame;
    FakeSettings settings;
    // Declared after the client, state, log and fakes it takes by reference, and before the
    // controller and dispatcher, which need its filled table.
    RecordingFollowUps followUps{client, state, log, frame, settings};
    ScriptedPrompter prompter;
    ConnectionController controller{client, state, log, frame, settings, followUps.table, prompter};
    OperationDispatcher dispatcher{client, state, log, frame, settings, followUps.table, prompter};

    // A rig that is not live and keeps the default title.
    ConnectionRig()
        : ConnectionRig(Options())
    {}
    explicit ConnectionRig(const Options &options)
    {
        log.setView(&view);
        followUps.live = options.live;
        // These hooks capture this rig, so the controller's writes to the User and Host boxes call
        // straight back into it.
        frame.userChanged = [this] { controller.UserChange(); };
        frame.hostChanged = [this](const QString &text) { controller.HostChange(text); };
        prompter.setTitle(options.title);
    }

    // Counts log lines in the view that equal line exactly; countStarting matches by prefix
    // instead.
    int count(const QString &line) const { return int(view.lines().count(line)); }
    int countStarting(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : view.lines())
            n += line.startsWith(prefix);
        return n;
    }
    bool settled() const
    {
        // Settled only when nothing is busy, the client reports a connection and no activity is
        // running; any one failing reads as not settled.
        return !state.Busy() && client.ConnectionState() == FtpClient::StateConnected &&
               state.Activity == actIdle;
    }
};
