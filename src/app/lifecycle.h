#pragma once
// MainLifecycle: the main window's life after its creation: first showing, first paint,
// files from the command line, from a later start and dropped on the window, the window's
// own keys (Ctrl+F4, Ctrl+Tab, Ctrl+Shift+Tab), and the orderly close. The window installs
// it; what it does to panels, documents and the connection goes through the hooks, which
// the composition root binds to the subsystems that own them.

#include "app/tray.h"

#include <functional>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class QCloseEvent;
class QDropEvent;
class QKeyEvent;
class QMainWindow;
class QTabWidget;

class MainLifecycle : public QObject
{
    Q_OBJECT
public:
    // Every hook may be left empty; the step it stands for is then skipped.
    struct Hooks
    {
        std::function<bool()> connected;
        std::function<bool()>
            deletingList; // Activity is actDeleteList: closing keeps the connection
        std::function<bool()> remotePanelShown;
        std::function<void()> hideRemotePanel;
        std::function<bool()> browserPanelShown;
        std::function<void()> loadBrowserNews;
        // Opens each path as a local document (OpenDocument, not from the server).
        std::function<void(const QStringList &)> openFiles;
        // Dropped on the Remote Server panel: upload them.
        std::function<void(const QStringList &)> uploadFiles;
        std::function<QWidget *()> editorPanel;
        std::function<QWidget *()> remotePanel;
        std::function<QTabWidget *()> documentTabs;
        std::function<void(int)> closeDocument;       // CloseDocument of the tab at that index
        std::function<bool()> showSiteManagerAtStart; // the Options setting
        // The close sequence, in this order.
        std::function<void()> saveSettings;   // settings and panel layout
        std::function<void()> storeBookmarks; // when the User box shows the current site's user
        std::function<bool()> closeDocuments; // false: the user cancelled, the window stays
        std::function<void()> disconnect;
    };

    MainLifecycle(QMainWindow *window, Hooks hooks, QObject *parent = nullptr);
    ~MainLifecycle() override;

    void setTray(TrayController *tray) { m_tray = tray; }
    Hooks &hooks() { return m_hooks; }

    // First showing: the Browser panel's news page; then the program's parameters (full file
    // paths) are opened. With parameters the Site Manager does not open at first paint.
    void FirstShow(const QStringList &parameters);
    // Files handed over by a later start: restore, open, bring to the front.
    void HandleSecondInstance(const QStringList &files);

    bool firstPaintDone() const { return !m_firstPaint; }

signals:
    // First paint without parameters while "Show SiteManager at startup" is on.
    void siteManagerRequested();
    // The close went through (the window is about to close).
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openExisting(const QStringList &files);
    void hideRemotePanelWhenIdle();
    void firstPaint();
    bool windowKey(QKeyEvent *key);
    void closing(QCloseEvent *event);
    bool acceptsDrag(const QDropEvent *event) const;
    void dropped(QDropEvent *event);

    QPointer<QMainWindow> m_window;
    Hooks m_hooks;
    QPointer<TrayController> m_tray;
    bool m_firstPaint = true;
    bool m_parameters = false;
    bool m_closed = false; // the close went through; reset when the window shows again
};
