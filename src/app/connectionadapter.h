#pragma once
// ConnectionAdapter: the application's side of the connection controller's three interfaces.
// It owns no behaviour: the current site and proxy values come from the Site Manager and the
// Options dialog, the frame calls go to the main window's boxes and panels, and each
// follow-up forwards to the subsystem that owns it (an empty stub while that subsystem is
// still to come).

#include "ftp/connectionhooks.h"

class RemoteBrowser;
class TMainForm;
class TOptionDlg;
class TSiteManager;
struct MainWindowSettings;

class ConnectionAdapter : public IConnectionSettings, public IConnectionFrame, public IFollowUps
{
public:
    // Every reference must outlive the adapter. `copies` are the main window's settings (the
    // Options FTP port); `remote` owns the remote directory box and the remote list.
    ConnectionAdapter(TMainForm &form, TSiteManager &sites, TOptionDlg &options,
                      const MainWindowSettings &copies, RemoteBrowser &remote);

    // IConnectionSettings
    ConnectionSite CurrentSite() const override;
    QString ProxyUser() const override;
    QString ProxyPassword() const override;

    // IConnectionFrame
    QString HostText() const override;
    void SetHostText(const QString &text) override;
    bool HostListHolds(const QString &host) const override;
    void AddHostToList(const QString &host) override;
    QString UserText() const override;
    void SetUserText(const QString &text) override;
    void SetDisconnectEnabled(bool enabled) override;
    QString RemoteDirText() const override;
    void SetRemoteDirText(const QString &dir) override;
    void ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks) override;
    void ClearRemoteDirBox() override;
    void RemoveRemoteDirEntry(const QString &dir) override;
    void ShowLogPanel() override;
    void ShowRemotePanel() override;
    void HideRemotePanelForLocalDocument() override;
    void ShowConnecting(bool shown) override;
    void ShowExplorerFolder(const QString &folder) override;
    void FocusRemoteListUnlessEditor() override;
    void LoadBrowserAddress(const QString &url) override;
    void Refresh() override;
    void RestoreMessage() override;

    // IFollowUps
    void ListRemoteDir() override;
    void ChangeRemoteDir(const QString &dir, bool absolute) override;
    void AddToHistory(const QString &dir) override;
    void ParseDirItems(bool show) override;
    void EmptyRemoteList() override;
    void OpenRemotePath(const QString &path, bool remote) override;
    bool WorkListExists() const override;
    void DeleteStep() override;
    void DeleteCompletion() override;
    void MoveStep() override;
    void PermissionDone() override;
    void PermissionListed() override;
    void QueueListedFolder() override;
    void FinishCurrentRow() override;
    void EndTransferDisplay() override;
    void ShowDocument(const QString &localPath, bool fromServer) override;
    void PreviewAddress() override;
    void RefreshLivePreview() override;
    void OpenLockedDocument() override;
    bool CloseDocuments(bool serverOnly) override;
    bool SelectSiteByHost(const QString &host) override;
    void StoreBookmarks() override;

private:
    TMainForm &m_form;
    TSiteManager &m_sites;
    TOptionDlg &m_options;
    const MainWindowSettings &m_copies;
    RemoteBrowser &m_remote;
};
