#pragma once
// The connection controller's view of the window, as two small interfaces the application
// implements: the current site and Options values it reads (IConnectionSettings) and the
// main window's boxes and panels it drives (IConnectionFrame). The follow-ups of other
// subsystems are in followups.h. They keep ftp/ free of feature folders and of the
// application.

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The current site's values a connection uses (the Site Manager's fields).
struct ConnectionSite
{
    QString Host;
    QString User;
    QString Password;
    quint8 FTPType = 0; // 0 standard FTP, 1 SFTP, 2 FTPS
    bool PassiveMode = false;
    bool UseProxy = false; // the Site Manager's "Use Proxy" box
    QString Port;          // the FTPPort field as typed; empty: the protocol's default
    QString RemoteDir;
    QString LocalDir;
    QString ServerURL;
    bool ServerPreview = false;
    QStringList Bookmarks;
    QString KeyFile; // SFTP private key; the password then serves as its passphrase
};

class IConnectionSettings
{
public:
    virtual ~IConnectionSettings() = default;
    virtual ConnectionSite CurrentSite() const = 0;
    // The Options dialog's proxy "Username:" and "Password:" fields.
    virtual QString ProxyUser() const = 0;
    virtual QString ProxyPassword() const = 0;
    // The Options dialog's FTP "Port:" (0 when not set).
    virtual quint16 OptionsFtpPort() const = 0;
};

// The main window's parts the controller drives. Setting the Host box's text here must not
// be taken for a user's choice: the controller tells the two apart itself (HostChange).
class IConnectionFrame
{
public:
    virtual ~IConnectionFrame() = default;

    // FTP toolbar: Host box (with its list of known hosts) and User box.
    virtual QString HostText() const = 0;
    virtual void SetHostText(const QString &text) = 0;
    virtual bool HostListHolds(const QString &host) const = 0;
    virtual void AddHostToList(const QString &host) = 0;
    virtual QString UserText() const = 0;
    virtual void SetUserText(const QString &text) = 0;
    virtual void SetDisconnectEnabled(bool enabled) = 0;

    // The remote directory box: its text is the current directory.
    virtual QString RemoteDirText() const = 0;
    virtual void SetRemoteDirText(const QString &dir) = 0;
    // Empties the box, puts `dir` into it and adds `bookmarks` to its list.
    virtual void ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks) = 0;
    // Empties text and list.
    virtual void ClearRemoteDirBox() = 0;
    virtual void RemoveRemoteDirEntry(const QString &dir) = 0;

    // Panels and the rest of the window.
    virtual void ShowLogPanel() = 0;
    virtual void ShowRemotePanel() = 0;
    // Hides the Remote Server panel when it is shown and the active tab is a local document.
    virtual void HideRemotePanelForLocalDocument() = 0;
    // The connecting panel with its animation.
    virtual void ShowConnecting(bool shown) = 0;
    virtual void ShowExplorerFolder(const QString &folder) = 0;
    // The remote list takes the focus unless an editor has it.
    virtual void FocusRemoteListUnlessEditor() = 0;
    virtual void LoadBrowserAddress(const QString &url) = 0;
    // Status bar texts, command enabling, View menu check marks.
    virtual void Refresh() = 0;
    // Puts back the status bar message kept when a transfer started.
    virtual void RestoreMessage() = 0;
};
