/*
 * Implements IDocumentFrame without a window: eight overrides forward to the public std::function
 * members below, and the rest return empty values, false, or do nothing. A test swaps in only the
 * members it wants to watch or steer.
 */
#pragma once
// The documents' frame for tests without the main window: what a test needs to see or steer
// is a function it may set; everything else does nothing and answers "none".
#include "documents/documentframe.h"

#include <QIcon>

#include <functional>

class FakeDocumentFrame final : public IDocumentFrame
{
public:
    // Each default answers empty or false. The overrides call the member on every call, so a
    // replacement assigned after the frame is handed out still takes effect on the next call.
    std::function<QString()> remoteDir = [] { return QString(); };
    std::function<DocumentSite()> site = [] { return DocumentSite(); };
    std::function<bool()> browserVisible = [] { return false; };
    std::function<QString()> browserAddress = [] { return QString(); };
    std::function<void(const QString &)> setBrowserAddress = [](const QString &) {};
    std::function<void()> loadBrowser = [] {};
    std::function<void(const QString &)> showInBrowser = [](const QString &) {};
    std::function<void(const QString &)> addRecent = [](const QString &) {};

    QString RemoteDirText() const override { return remoteDir(); }
    DocumentSite CurrentSite() const override { return site(); }
    // Fixed answers with no hook: a test cannot make these return anything else without changing
    // this class.
    bool TeamDevelopment() const override { return false; }
    QStringList BinaryExtensions() const override { return {}; }
    bool RemoteHasSelection() const override { return false; }
    void OpenRemoteSelection() override {}
    void ShowEditorPanel() override {}
    void HideServerPanels() override {}
    bool BrowserVisible() const override { return browserVisible(); }
    QString BrowserAddress() const override { return browserAddress(); }
    void SetBrowserAddress(const QString &address) override { setBrowserAddress(address); }
    void LoadBrowser() override { loadBrowser(); }
    void StartTransferDisplay() override {}
    void Refresh() override {}
    void ShowInBrowser(const QString &path) override { showInBrowser(path); }
    void AddRecent(const QString &key) override { addRecent(key); }
    void Save() override {}
    QIcon LocalTabIcon() const override { return {}; }
    QList<QAction *> PopupActions() const override { return {}; }
};
