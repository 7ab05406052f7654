#pragma once
// ConnectionAdapter: the window's side of the connection controller: the current site and
// the Options values it reads (from the Site Manager and the Options dialog) and the main
// window's boxes and panels it drives. It owns no behaviour.

#include "ftp/connectionhooks.h"

#include <functional>

class RemoteBrowser;
class TMainForm;
class TOptionDlg;
class TSiteManager;
struct MainWindowSettings;

class ConnectionAdapter : public IConnectionSettings, public IConnectionFrame
{
public:
    // Every reference must outlive the adapter. `copies` are the main window's settings (the
    // Options FTP port); `remote` owns the remote directory box and the remote list.
    ConnectionAdapter(TMainForm &form, TSiteManager &sites, TOptionDlg &options,
                      const MainWindowSettings &copies, RemoteBrowser &remote);

    // IConnectionSettings
    // Where ShowExplorerFolder goes (the Explorer panel, once it exists).
    void setExplorerFolderHandler(std::function<void(const QString &)> show)
    {
        m_showExplorerFolder = std::move(show);
    }

    ConnectionSite CurrentSite() const override;
    QString ProxyUser() const override;
    QString ProxyPassword() const override;
    quint16 OptionsFtpPort() const override;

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

private:
    TMainForm &m_form;
    TSiteManager &m_sites;
    TOptionDlg &m_options;
    const MainWindowSettings &m_copies;
    RemoteBrowser &m_remote;
    std::function<void(const QString &)> m_showExplorerFolder;
};
