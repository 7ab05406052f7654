#include "app/dockpanels.h"

#include "app/browserpanel.h"
#include "ftp/logview.h"
#include "tools/logo.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A list view with the given column captions and widths and no rows yet; the subsystem
// that owns the list puts its model in.
QTreeView *createListView(QWidget *parent, const QStringList &columns, const QList<int> &widths)
{
    auto *view = new QTreeView(parent);
    auto *model = new QStandardItemModel(0, int(columns.size()), view);
    model->setHorizontalHeaderLabels(columns);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAlternatingRowColors(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < widths.size(); ++i)
        view->setColumnWidth(i, widths[i]);
    return view;
}

QWidget *column(QWidget *parent, std::initializer_list<QWidget *> children, int spacing = 0)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children) {
        child->setParent(box);
        layout->addWidget(child);
    }
    return box;
}

// The tab strip of documents; while no document is open it shows the logo and a hint.
class PageControl : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTabWidget::paintEvent(event);
        if (count() > 0)
            return;
        QPainter p(this);
        const int side = qBound(48, qMin(width(), height()) / 4, 128);
        const QPixmap logo = quarnetixLogo(side, devicePixelRatioF());
        const QRect box((width() - side) / 2, (height() - side) / 2 - 20, side, side);
        p.setOpacity(0.25);
        p.drawPixmap(box, logo);
        p.setOpacity(0.6);
        p.setPen(palette().color(QPalette::WindowText));
        // Wrapped within the panel's width, so a narrow panel shows the whole hint.
        const int margin = 8;
        const QRect text(margin, box.bottom() + 12, qMax(0, width() - 2 * margin),
                         qMax(0, height() - box.bottom() - 12));
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   tr("Open a file, or connect to a server and open one of its files."));
    }
};

} // namespace

DockPanels::DockPanels(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    addDock(RemoteServer, QStringLiteral("dxFTPPanel"), tr("Remote Server"), createRemotePanel());
    addDock(Editor, QStringLiteral("dxEditPanel"), tr("Editor"), createEditorPanel());
    addDock(Explorer, QStringLiteral("dxExplorerPanel"), tr("Explorer"), createExplorerPanel());
    m_browser = new BrowserPanel(window);
    addDock(Browser, QStringLiteral("dxBrowserPanel"), tr("Browser"), m_browser);
    addDock(Log, QStringLiteral("dxLogPanel"), tr("Log"), createLogPanel());
    addDock(TransferQueue, QStringLiteral("dxQueuePanel"), tr("Transfer Queue"),
            createQueuePanel());

    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                           QMainWindow::AllowNestedDocks);
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    placeDefault();
}

QDockWidget *DockPanels::addDock(Panel panel, const QString &objectName, const QString &caption,
                                 QWidget *content)
{
    auto *dock = new QDockWidget(caption, m_window);
    dock->setObjectName(objectName);
    dock->setWidget(content);
    m_docks[panel] = dock;
    // A growing window widens the right-hand groups; the Remote Server panel keeps its width
    // (it can still be dragged wider: its content sets the limits).
    if (panel == RemoteServer)
        dock->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    else
        dock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(dock, &QDockWidget::visibilityChanged, this, &DockPanels::panelsChanged);
    connect(dock, &QDockWidget::visibilityChanged, this, &DockPanels::updateTitleBars);
    connect(dock, &QDockWidget::dockLocationChanged, this, &DockPanels::updateTitleBars);
    connect(dock, &QDockWidget::topLevelChanged, this, &DockPanels::updateTitleBars);
    return dock;
}

QList<QDockWidget *> DockPanels::docks() const
{
    return QList<QDockWidget *>(std::begin(m_docks), std::end(m_docks));
}

QWidget *DockPanels::createRemotePanel()
{
    m_remoteDirBox = new QComboBox;
    m_remoteDirBox->setObjectName(QStringLiteral("RemoteDir"));
    m_remoteDirBox->setEditable(true);
    m_remoteDirBox->setInsertPolicy(QComboBox::NoInsert);
    m_remoteDirBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The remote browser puts its own model and columns in.
    m_remoteList = new QTreeView;
    m_remoteList->setObjectName(QStringLiteral("ListView"));
    QWidget *panel = column(m_window, {m_remoteDirBox, m_remoteList}, 2);
    panel->setFocusProxy(m_remoteList);
    return panel;
}

QWidget *DockPanels::createEditorPanel()
{
    m_pageControl = new PageControl(m_window);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->setDocumentMode(true);
    m_pageControl->setMovable(true);
    return m_pageControl;
}

QWidget *DockPanels::createExplorerPanel()
{
    m_folderTree = createListView(nullptr, {tr("Folders")}, {});
    m_folderTree->setObjectName(QStringLiteral("FolderTree"));
    m_folderTree->setRootIsDecorated(true);
    m_folderTree->setAlternatingRowColors(false);
    m_folderTree->header()->hide();
    m_fileList = createListView(nullptr, {tr("Name"), tr("Size"), tr("Type"), tr("Modified")},
                                {180, 70, 90, 120});
    m_fileList->setObjectName(QStringLiteral("FileList"));

    m_explorerSplitter = new QSplitter(Qt::Horizontal, m_window);
    m_explorerSplitter->setObjectName(QStringLiteral("ExplorerSplitter"));
    m_explorerSplitter->addWidget(m_folderTree);
    m_explorerSplitter->addWidget(m_fileList);
    m_explorerSplitter->setChildrenCollapsible(false);
    // The tree keeps its width when the panel changes size; the list takes the rest.
    m_explorerSplitter->setStretchFactor(0, 0);
    m_explorerSplitter->setStretchFactor(1, 1);
    m_explorerSplitter->setSizes({274, 400});
    m_explorerSplitter->setFocusProxy(m_folderTree);
    return m_explorerSplitter;
}

QWidget *DockPanels::createLogPanel()
{
    // The FTP log writer fills it (read-only, no wrap, its own copy/clear menu).
    m_log = new LogView(m_window);
    m_log->setObjectName(QStringLiteral("Log"));
    return m_log;
}

QWidget *DockPanels::createQueuePanel()
{
    m_queueList = createListView(
        m_window,
        {tr("Source"), tr("Destination"), tr("Direction"), tr("Size"), tr("Type"), tr("State")},
        {220, 220, 70, 70, 60, 90});
    m_queueList->setObjectName(QStringLiteral("QueueList"));
    return m_queueList;
}

void DockPanels::placeDefault()
{
    QMainWindow *w = m_window;
    w->setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    w->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    w->setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    for (QDockWidget *dock : m_docks) {
        w->removeDockWidget(dock);
        dock->setFloating(false);
    }
    // All in one area: the window has no central widget, and only inside an area does the
    // growth of the window go to the panels that want it (the right-hand groups).
    w->addDockWidget(Qt::LeftDockWidgetArea, m_docks[RemoteServer]);
    w->splitDockWidget(m_docks[RemoteServer], m_docks[Editor], Qt::Horizontal);
    w->splitDockWidget(m_docks[Editor], m_docks[Log], Qt::Vertical);
    w->tabifyDockWidget(m_docks[Editor], m_docks[Explorer]);
    w->tabifyDockWidget(m_docks[Explorer], m_docks[Browser]);
    w->tabifyDockWidget(m_docks[Log], m_docks[TransferQueue]);
    for (QDockWidget *dock : m_docks)
        dock->show();
    m_docks[Browser]->hide();
    m_docks[Editor]->raise();
    m_docks[Log]->raise();
    updateTitleBars();
    w->resizeDocks({m_docks[RemoteServer]}, {257}, Qt::Horizontal);
    w->resizeDocks({m_docks[Editor], m_docks[Log]}, {367, 242}, Qt::Vertical);
}

// A panel in a tab group shows its caption on its tab; a title bar above it would only say
// it again. Alone or floating, it keeps its title bar (to drag it and to close it).
void DockPanels::updateTitleBars()
{
    for (QDockWidget *dock : m_docks) {
        bool tabbed = false;
        if (!dock->isFloating())
            for (QDockWidget *other : m_window->tabifiedDockWidgets(dock))
                tabbed = tabbed || !other->isHidden();
        const bool bare = dock->titleBarWidget() != nullptr;
        if (tabbed && !bare)
            dock->setTitleBarWidget(new QWidget(dock));
        else if (!tabbed && bare) {
            QWidget *empty = dock->titleBarWidget();
            dock->setTitleBarWidget(nullptr);
            empty->deleteLater();
        }
    }
}

bool DockPanels::isShown(Panel panel) const
{
    return !m_docks[panel]->isHidden();
}

void DockPanels::setShown(Panel panel, bool shown)
{
    m_docks[panel]->setVisible(shown);
}

void DockPanels::toggle(Panel panel)
{
    // The Explorer's tree keeps its width through the relayout (its stretch factor is 0).
    setShown(panel, !isShown(panel));
    if (panel == Browser && isShown(Browser))
        m_docks[Browser]->raise();
}

void DockPanels::activate(Panel panel)
{
    QDockWidget *dock = m_docks[panel];
    dock->show();
    dock->raise();
    if (dock->widget())
        dock->widget()->setFocus(Qt::OtherFocusReason);
    setActive(panel);
}

void DockPanels::focusPanel(Panel panel)
{
    activate(panel);
    QWidget *target = nullptr;
    switch (panel) {
    case RemoteServer:
        target = m_remoteList;
        break;
    case Explorer:
        target = m_fileList->isVisible() ? m_fileList : m_folderTree;
        break;
    case Log:
        target = m_log;
        break;
    case TransferQueue:
        target = m_queueList;
        break;
    case Browser:
        target = m_browser;
        break;
    case Editor:
        // The document's own text (or picture) rather than the tab strip.
        if (QWidget *page = m_pageControl->currentWidget()) {
            target = page;
            const auto children = page->findChildren<QWidget *>();
            for (QWidget *child : children)
                if (child->isVisible() && (child->focusPolicy() & Qt::TabFocus)) {
                    target = child;
                    break;
                }
        } else {
            target = m_pageControl;
        }
        break;
    }
    if (target)
        target->setFocus(Qt::ShortcutFocusReason);
}

void DockPanels::setActive(Panel panel)
{
    if (m_active == panel)
        return;
    m_active = panel;
    emit activePanelChanged();
}

void DockPanels::onFocusChanged(QWidget *now)
{
    for (QWidget *w = now; w; w = w->parentWidget()) {
        for (int i = 0; i < PanelCount; ++i) {
            if (m_docks[i] == w) {
                setActive(Panel(i));
                return;
            }
        }
    }
}

bool DockPanels::eventFilter(QObject *watched, QEvent *event)
{
    // The window's tab bars come and go with its tab groups; a click on a tab activates
    // that panel, as it would in any docking frame.
    if (watched == m_window && event->type() == QEvent::ChildPolished) {
        auto *bar = qobject_cast<QTabBar *>(static_cast<QChildEvent *>(event)->child());
        if (bar && !bar->property("quarnetixPanelTabs").toBool()) {
            bar->setProperty("quarnetixPanelTabs", true);
            connect(bar, &QTabBar::tabBarClicked, this,
                    [this, bar](int index) { onTabBarClicked(bar, index); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void DockPanels::onTabBarClicked(QTabBar *bar, int index)
{
    const QString title = bar->tabText(index);
    for (int i = 0; i < PanelCount; ++i) {
        if (m_docks[i]->windowTitle() == title) {
            activate(Panel(i));
            return;
        }
    }
}
