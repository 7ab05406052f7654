#pragma once
// What the documents need of the rest of the program: the window's boxes and panels, the
// current site, the Browser panel, the transfer display, the recently used list. The
// composition root's wiring implements it (app/documentwiring); a routine it lacks does not
// compile. DocumentSaving has its own, narrower context (savingcontext.h).

#include "ftp/endpoint.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QIcon;

// The current site's values the documents read.
struct DocumentSite
{
    QString LocalDir;
    bool LocalBackup = false; // counts only with a LocalDir
    QString ServerURL;
    QString ServerRoot;
    bool ServerPreview = false;
    bool SafeUpload = true; // saves go through a temporary file on the server
    Endpoint Account;       // the server account the site logs in to (its backup folder's)
};

class IDocumentFrame
{
public:
    virtual ~IDocumentFrame() = default;
    virtual QString RemoteDirText() const = 0; // the remote directory box
    virtual DocumentSite CurrentSite() const = 0;
    virtual bool TeamDevelopment() const = 0;
    virtual QStringList BinaryExtensions() const = 0; // ".exe" ...
    virtual bool RemoteHasSelection() const = 0;      // menu Open acts on the remote list
    virtual void OpenRemoteSelection() = 0;           // ... as its double-click
    virtual void ShowEditorPanel() = 0;               // visible and in front
    virtual void HideServerPanels() = 0;              // local document, no connection
    virtual bool BrowserVisible() const = 0;
    virtual QString BrowserAddress() const = 0;
    virtual void SetBrowserAddress(const QString &address) = 0;
    virtual void LoadBrowser() = 0; // loads the address box's text
    virtual void StartTransferDisplay() = 0;
    // Facts for the frame changed (tab, caret, modified state...): fill and refresh.
    virtual void Refresh() = 0;
    // Shows a file in the Browser panel (Preview HTML); never the desktop's handler of web
    // pages, which may be an editor.
    virtual void ShowInBrowser(const QString &path) = 0;
    // Recently used list: a document was shown under this key.
    virtual void AddRecent(const QString &key) = 0;
    virtual void Save() = 0;                // Save of the active document (Preview HTML asks first)
    virtual QIcon LocalTabIcon() const = 0; // image 36
    // The frame's items for the page popup after Cut, Copy and Paste (Save, Close, ...).
    virtual QList<QAction *> PopupActions() const = 0;
};
