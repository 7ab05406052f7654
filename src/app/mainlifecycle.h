#pragma once
// MainLifecycle: the main window's life after its creation: first showing, first paint,
// files from the command line, from a later start and dropped on the window, the window's
// own keys (Ctrl+F4, Ctrl+Tab, Ctrl+Shift+Tab), and the orderly close. The window installs
// it. The window's parts it looks at come through `WindowParts`; what belongs to documents
// and transfers goes out as signals; closing runs the `CloseSteps` the subsystems registered.

#include "app/closesteps.h"
#include "app/traycontroller.h"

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
    // The window's parts; each may be left empty, the step it stands for is then skipped.
    struct WindowParts
    {
        std::function<bool()> connected;
        std::function<bool()> remotePanelShown;
        std::function<void()> hideRemotePanel;
        std::function<bool()> browserPanelShown;
        std::function<void()> loadBrowserNews;
        std::function<QWidget *()> editorPanel;
        std::function<QWidget *()> remotePanel;
        std::function<QTabWidget *()> documentTabs;
        std::function<bool()> showSiteManagerAtStart; // the Options setting
        // Rows of the remote list dragged onto the Editor panel open as its double-click
        // does, when what it would open is a file.
        std::function<bool()> remoteSelectionIsFile;
        std::function<void()> openRemoteSelection;
        // Whether a file dropped on the Editor panel opens there (binary files do not).
        std::function<bool(const QString &)> opensWhenDropped;
    };

    MainLifecycle(QMainWindow *window, WindowParts parts, QObject *parent = nullptr);
    ~MainLifecycle() override;

    void setTray(TrayController *tray) { m_tray = tray; }
    WindowParts &parts() { return m_hooks; }
    // What closing the window runs, in order; subsystems add their steps here.
    CloseSteps &closeSteps() { return m_closeSteps; }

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
    // Full local file paths to open as local documents (parameters, a later start, drops
    // on the Editor panel).
    void openFilesRequested(const QStringList &files);
    // A server address among the parameters ("sftp://user@host/folder"): connect to it.
    void connectRequested(const QString &address);
    // Local files dropped on the Remote Server panel: upload them.
    void uploadFilesRequested(const QStringList &files);
    // Ctrl+F4: close the document of that tab.
    void closeDocumentRequested(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openExisting(const QStringList &files);
    void hideRemotePanelWhenIdle();
    void firstPaint();
    bool windowKey(QKeyEvent *key);
    void closing(QCloseEvent *event);
    bool acceptsDrag(const QDropEvent *event) const;
    bool overEditor(const QDropEvent *event) const;
    void dropped(QDropEvent *event);

    QPointer<QMainWindow> m_window;
    WindowParts m_hooks;
    CloseSteps m_closeSteps;
    QPointer<TrayController> m_tray;
    bool m_firstPaint = true;
    bool m_parameters = false;
    bool m_closed = false; // the close went through; reset when the window shows again
};
