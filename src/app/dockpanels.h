#pragma once
// DockPanels: the main window's six dock panels, their default places, showing, hiding and
// activating them, and which one is active. The panels' contents are plain views that the
// subsystems fill (models, documents); the panels never know each other.

#include <QObject>

class BrowserPanel;
class LogView;
class QComboBox;
class QDockWidget;
class QMainWindow;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTreeView;
class QWidget;

class DockPanels : public QObject
{
    Q_OBJECT
public:
    enum Panel { RemoteServer, Editor, Explorer, Browser, Log, TransferQueue };
    static constexpr int PanelCount = 6;

    // Creates the panels as docks of `window` (objectNames dxFTPPanel, dxEditPanel,
    // dxExplorerPanel, dxBrowserPanel, dxLogPanel, dxQueuePanel, stable for saveState())
    // and puts them in their default places.
    explicit DockPanels(QMainWindow *window);

    QDockWidget *dock(Panel panel) const { return m_docks[panel]; }
    QList<QDockWidget *> docks() const;

    // Default places: Remote Server left (257 wide); Editor, Explorer, Browser tabbed top
    // right; Log and Transfer Queue tabbed below, the two groups 367 : 242 high.
    void placeDefault();

    // Shown = part of the layout (a panel behind another tab of its group still counts).
    bool isShown(Panel panel) const;
    void setShown(Panel panel, bool shown);
    // The View menu's toggles: flips the panel. Remote Server keeps the Explorer's split
    // position; Browser also becomes the front tab of its group.
    void toggle(Panel panel);
    // Shows the panel, brings it to the front of its group and makes it the active panel.
    void activate(Panel panel);
    // activate() with the keyboard focus in the panel's main view (the list, the log, the
    // active document's text), for the View menu's Go to Panel keys.
    void focusPanel(Panel panel);
    // The panel that holds the focus or had it last; the Editor at start.
    Panel activePanel() const { return m_active; }

    // Contents.
    QComboBox *remoteDirBox() const { return m_remoteDirBox; }
    QTreeView *remoteList() const { return m_remoteList; }
    QTabWidget *pageControl() const { return m_pageControl; }
    QSplitter *explorerSplitter() const { return m_explorerSplitter; }
    QTreeView *folderTree() const { return m_folderTree; }
    QTreeView *fileList() const { return m_fileList; }
    LogView *logView() const { return m_log; }
    QTreeView *queueList() const { return m_queueList; }
    BrowserPanel *browser() const { return m_browser; }

signals:
    // A panel was shown or hidden.
    void panelsChanged();
    // activePanel() changed.
    void activePanelChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDockWidget *addDock(Panel panel, const QString &objectName, const QString &caption,
                         QWidget *content);
    QWidget *createRemotePanel();
    QWidget *createEditorPanel();
    QWidget *createExplorerPanel();
    QWidget *createLogPanel();
    QWidget *createQueuePanel();
    void setActive(Panel panel);
    void updateTitleBars();
    void onFocusChanged(QWidget *now);
    void onTabBarClicked(QTabBar *bar, int index);

    QMainWindow *m_window;
    QDockWidget *m_docks[PanelCount] = {};
    Panel m_active = Editor;

    QComboBox *m_remoteDirBox = nullptr;
    QTreeView *m_remoteList = nullptr;
    QTabWidget *m_pageControl = nullptr;
    QSplitter *m_explorerSplitter = nullptr;
    QTreeView *m_folderTree = nullptr;
    QTreeView *m_fileList = nullptr;
    LogView *m_log = nullptr;
    QTreeView *m_queueList = nullptr;
    BrowserPanel *m_browser = nullptr;
};
