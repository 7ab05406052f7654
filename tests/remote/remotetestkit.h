#pragma once
// Helpers for the remote list tests: listing entries in a line, the settings the list reads,
// and a harness that puts a RemoteBrowser on a real server behind the real operation
// dispatch, with the real log and a scripted Prompter.

#include "ftp/connectionhooks.h"
#include "ftp/connectionstate.h"
#include "ftp/diritems.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "ftp/operationdispatcher.h"
#include "ftptestkit.h"
#include "remote/ftpfile.h"
#include "remote/remotebrowser.h"
#include "remote/remotelisting.h"
#include "scriptedprompter.h"

#include <QComboBox>
#include <QTreeView>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(DirItem)
Q_DECLARE_METATYPE(FTPFilePtr)

namespace RemoteTestKit {

DirItem fileItem(const QString &name, qint64 size = 0);
DirItem folderItem(const QString &name, const QString &permissions = QStringLiteral("drwxr-xr-x"));
DirItem linkItem(const QString &name, const QString &target);

// The list the main window builds from an empty "BinaryFiles" setting.
QStringList DefaultBinaryExtensions();

struct TestSettings : IRemoteSettings
{
    bool team = false;
    QStringList binary = DefaultBinaryExtensions();
    bool TeamDevelopment() const override { return team; }
    QStringList BinaryExtensions() const override { return binary; }
};

// A RemoteBrowser on a real server, wired as the main window wires it: the client's OnDone
// goes to the real OperationDispatcher, whose follow-ups and box calls reach the browser.
class Harness : public IConnectionFrame, public IConnectionSettings
{
public:
    explicit Harness(FtpTestKit::Kind kind, FtpTestServer::Options options = {});
    ~Harness() override;

    // Starts the server (skip: the platform lacks it).
    bool start(QString *error, bool *skip);
    // Logs in and lists the login directory, as the connection controller does.
    bool connect();
    // Runs `action`; when it started an operation, waits until its completion was
    // dispatched. Returns false when that did not happen in time.
    bool run(const std::function<void()> &action);
    // ChangeRemoteDir(dir, absolute) and waiting.
    bool go(const QString &dir)
    {
        return run([&] { browser->ChangeRemoteDir(dir, true); });
    }

    QString root() const { return m_root; } // the login directory
    // `relative` below the login directory ("" for itself).
    QString path(const QString &relative) const;
    QStringList captions() const;
    int row(const QString &caption) const; // -1 when not shown
    void select(const QStringList &captions);
    QStringList logLines() const { return logView.lines(); }

    FtpTestKit::Server server;
    FtpClient client;
    ConnectionState state;
    LogView logView;
    FtpLog log{state};
    ScriptedPrompter prompter;
    TestSettings settings;
    QWidget window;
    QComboBox *box;
    QTreeView *view;
    std::unique_ptr<RemoteBrowser> browser;
    FollowUps followUps; // the browser's are registered here
    OperationDispatcher dispatcher;

    // What went out.
    struct Opened
    {
        QString folder, name;
        bool remote;
    };
    QList<Opened> opened;
    int downloads = 0;
    QStringList intents; // "delete", "rename", "properties", ...

    // IConnectionFrame
    QString HostText() const override { return QString(); }
    void SetHostText(const QString &) override {}
    bool HostListHolds(const QString &) const override { return false; }
    void AddHostToList(const QString &) override {}
    QString UserText() const override { return QString(); }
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
    void ShowExplorerFolder(const QString &) override {}
    void FocusRemoteListUnlessEditor() override {}
    void LoadBrowserAddress(const QString &) override {}
    void Refresh() override {}
    void RestoreMessage() override {}

    // IConnectionSettings
    ConnectionSite CurrentSite() const override { return ConnectionSite(); }
    QString ProxyUser() const override { return QString(); }
    QString ProxyPassword() const override { return QString(); }
    quint16 OptionsFtpPort() const override { return 0; }

private:
    int m_done = 0; // OnDone events dispatched so far
    QString m_root;
};

} // namespace RemoteTestKit
