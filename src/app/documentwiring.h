#pragma once
// Joins the documents to the main window: what they read of the frame (directory box, current
// site, Browser panel) as their `IDocumentFrame`, the saving's `ISavingContext`, the frame state
// they fill for the status bar and the command enabling, and the Syntax Highlighting menu's
// items.

#include "documents/documentframe.h"
#include "documents/savingcontext.h"

class ConnectionController;
class DocumentManager;
class QAction;
class TMRU;
class TSiteCommands;
class Transfers;
class RemoteBrowser;
class TMainForm;
class TOptionDlg;
class TSiteManager;
struct FrameState;
struct MainWindowSettings;

namespace DocumentWiring {

struct Parts
{
    TMainForm &form;
    DocumentManager &documents;
    RemoteBrowser &remote;
};

struct FrameParts
{
    TMainForm &form;
    RemoteBrowser &remote;
    TSiteManager &sites;
    TOptionDlg &options;
    const MainWindowSettings &settings;
};

// The documents' frame: the window's boxes, panels and Browser panel, the current site and
// Options values. The transfer display and the recently used list join later (null until then).
class Frame final : public IDocumentFrame
{
public:
    explicit Frame(const FrameParts &parts);
    void setDocuments(const DocumentManager *documents) { m_documents = documents; }
    void setTransfers(Transfers *transfers) { m_transfers = transfers; }
    void setRecentFiles(TMRU *mru) { m_mru = mru; }

    QString RemoteDirText() const override;
    DocumentSite CurrentSite() const override;
    bool TeamDevelopment() const override;
    QStringList BinaryExtensions() const override;
    bool RemoteHasSelection() const override;
    void OpenRemoteSelection() override;
    void ShowEditorPanel() override;
    void HideServerPanels() override;
    bool BrowserVisible() const override;
    QString BrowserAddress() const override;
    void SetBrowserAddress(const QString &address) override;
    void LoadBrowser() override;
    void StartTransferDisplay() override;
    void Refresh() override;
    void ShowInBrowser(const QString &path) override;
    void AddRecent(const QString &key) override;
    void Save() override;
    QIcon LocalTabIcon() const override;
    QList<QAction *> PopupActions() const override;

private:
    FrameParts m_parts;
    QAction *m_popCloseAll;
    const DocumentManager *m_documents = nullptr;
    Transfers *m_transfers = nullptr;
    TMRU *m_mru = nullptr;
};

// The saving's context: the documents' frame, the status message, the connect commands and
// the sites.
class SavingContext final : public ISavingContext
{
public:
    SavingContext(Frame &frame, TMainForm &form, ConnectionController &controller,
                  TSiteCommands &sites);

    QString RemoteDirText() const override { return m_frame.RemoteDirText(); }
    DocumentSite CurrentSite() const override { return m_frame.CurrentSite(); }
    QStringList BinaryExtensions() const override { return m_frame.BinaryExtensions(); }
    QIcon LocalTabIcon() const override { return m_frame.LocalTabIcon(); }
    void Refresh() override { m_frame.Refresh(); }
    void StartTransferDisplay() override { m_frame.StartTransferDisplay(); }
    void RememberMessage() override;
    void Reconnect() override;
    QString SiteFor(const Endpoint &account) const override;
    bool SelectSite(const Endpoint &account) override;
    void ConnectToSite() override;

private:
    Frame &m_frame;
    TMainForm &m_form;
    ConnectionController &m_controller;
    TSiteCommands &m_sites;
};

// The documents' signals to the frame and the Syntax Highlighting menu's items.
void wire(const Parts &parts);

// The active document as the frame shows it; tab count and modified state.
void fillFrameState(FrameState &state, const DocumentManager &documents);

} // namespace DocumentWiring
