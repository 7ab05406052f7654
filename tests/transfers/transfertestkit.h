#pragma once
// A transfers harness on a real server: the real connection controller (with its operation
// dispatch and reconnects), the remote browser, and Transfers with the queue and the
// Explorer on real views in one offscreen window. The status bar is recorded panel by panel.

#include "ftp/connectioncontroller.h"
#include "ftp/connectionhooks.h"
#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "ftptestkit.h"
#include "remote/remotebrowser.h"
#include "remotetestkit.h"
#include "scriptedprompter.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transfers.h"
#include "transfers/transferstatus.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>

#include <memory>

namespace TransferTestKit {

class Harness : public IConnectionFrame,
                public IConnectionSettings,
                public ITransferStatus,
                public ITransferSettings
{
public:
    explicit Harness(FtpTestKit::Kind kind, FtpTestServer::Options options = {});
    ~Harness() override;

    bool start(QString *error, bool *skip);
    // Connects through the controller and waits for the login directory's listing.
    bool connect();
    // Waits until the queue's run has ended and the client is idle.
    bool waitForRun(int timeoutMs = 60000);
    // Waits until the client is connected and idle (a listing done).
    bool waitIdle(int timeoutMs = 60000);
    bool go(const QString &dir); // the remote list shows `dir` (absolute)

    QString localPath(const QString &relative) const { return local.filePath(relative); }
    void selectRemote(const QStringList &captions);
    // The Explorer shows `folder` and has loaded it.
    bool showLocal(const QString &folder);
    bool selectLocal(const QStringList &names);
    QStringList states() const; // the queue's State column, top to bottom
    QStringList logLines() const { return logView.lines(); }

    // Drags `data` onto `viewport` at `pos` and drops it there, as a drag would.
    static void drop(QWidget *viewport, QMimeData *data, QPoint pos);
    static QPoint rowCentre(QTreeView *view, int row);

    FtpTestKit::Server server;
    FtpClient client;
    ConnectionState state;
    LogView logView;
    FtpLog log{state};
    ScriptedPrompter prompter;
    RemoteTestKit::TestSettings remoteSettings;
    FollowUps followUps;
    QWidget window;
    QComboBox *box;
    QTreeView *remoteList;
    QTreeView *queueList;
    QTreeView *folderTree;
    QTreeView *fileList;
    std::unique_ptr<ConnectionController> controller;
    std::unique_ptr<RemoteBrowser> browser;
    std::unique_ptr<Transfers> transfers;
    QTemporaryDir local;

    // The status bar as recorded.
    QString panel[7];
    QStringList counters; // every text panel 6 showed, in order
    QStringList messages; // every text panel 2 showed, in order
    bool progressShown = false;
    bool batch = false;
    QString siteLocalDir;

    // IConnectionFrame
    QString HostText() const override;
    void SetHostText(const QString &) override {}
    bool HostListHolds(const QString &) const override { return true; }
    void AddHostToList(const QString &) override {}
    QString UserText() const override;
    void SetUserText(const QString &) override {}
    void SetDisconnectEnabled(bool) override {}
    QString RemoteDirText() const override { return browser->RemoteDirText(); }
    void SetRemoteDirText(const QString &dir) override { browser->SetRemoteDirText(dir); }
    void ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks) override
    {
        browser->ResetRemoteDirBox(dir, bookmarks);
    }
    void ClearRemoteDirBox() override { browser->ClearRemoteDirBox(); }
    void RemoveRemoteDirEntry(const QString &dir) override { browser->RemoveRemoteDirEntry(dir); }
    void ShowLogPanel() override {}
    void ShowRemotePanel() override {}
    void HideRemotePanelForLocalDocument() override {}
    void ShowConnecting(bool) override {}
    void ShowExplorerFolder(const QString &folder) override
    {
        transfers->ShowExplorerFolder(folder);
    }
    void FocusRemoteListUnlessEditor() override {}
    void LoadBrowserAddress(const QString &) override {}
    void Refresh() override {}
    void RestoreMessage() override {}

    // IConnectionSettings
    ConnectionSite CurrentSite() const override;
    QString ProxyUser() const override { return QString(); }
    QString ProxyPassword() const override { return QString(); }
    quint16 OptionsFtpPort() const override { return 0; }

    // ITransferStatus
    QString text(int index) const override { return panel[index]; }
    void setText(int index, const QString &text) override;
    void showProgressBar(bool shown) override { progressShown = shown; }
    void setProgress(qint64, qint64) override {}
    void refreshCommands() override {}
    void showQueuePanel() override {}

    // ITransferSettings
    bool BatchDownload() const override { return batch; }
    QString SiteLocalDir() const override { return siteLocalDir; }
};

} // namespace TransferTestKit
