/*
 * Watches the main window, and every key press in the application, through one event filter. It
 * handles the first paint, close, drag and drop, and Ctrl+Tab/Ctrl+F4 document keys. Outside state
 * is read through optional hook functions in WindowParts; each is checked before it is called, and
 * an absent hook counts as false or does nothing. Requests go out as signals. File lists from the
 * command line, a second instance or a drop are split into server addresses (connectRequested) and
 * existing files (openFilesRequested). A close is accepted only when m_closeSteps.run() succeeds.
 */
#include "app/mainlifecycle.h"

#include "app/commandline.h"
#include "app/traycontroller.h"
#include "remote/remotelistmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>

namespace {

// Only local-file URLs are kept; other URLs and a null or URL-less payload give an empty list.
QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

bool contains(QWidget *panel, const QPoint &globalPos)
{
    // A hidden or null panel never contains the point.
    return panel && panel->isVisible() && panel->rect().contains(panel->mapFromGlobal(globalPos));
}

} // namespace

MainLifecycle::MainLifecycle(QMainWindow *window, WindowParts parts, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_hooks(std::move(parts))
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // The window sees its keys before its controls do.
    qApp->installEventFilter(this);
}

MainLifecycle::~MainLifecycle()
{
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

void MainLifecycle::FirstShow(const QStringList &parameters)
{
    if (m_hooks.browserPanelShown && m_hooks.browserPanelShown() && m_hooks.loadBrowserNews)
        m_hooks.loadBrowserNews();
    // firstPaint reads this flag, so the Site Manager is suppressed only if FirstShow runs before
    // the first paint.
    m_parameters = !parameters.isEmpty();
    if (!m_parameters)
        return;
    hideRemotePanelWhenIdle();
    openExisting(parameters);
}

void MainLifecycle::HandleSecondInstance(const QStringList &files)
{
    if (!m_window)
        return;
    // A window hidden in the tray is restored through the tray; a minimised one is un-minimised.
    // The files are opened before the window is raised.
    if (m_tray && m_tray->isActive())
        m_tray->OpenClick();
    else if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    openExisting(files);
    hideRemotePanelWhenIdle();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Names of files that do not exist are skipped without a word.
void MainLifecycle::openExisting(const QStringList &files)
{
    QStringList existing;
    for (const QString &file : files) {
        // Server addresses are tested first; other names must be existing files and are made
        // absolute against the current directory.
        if (CommandLine::isServerAddress(file))
            emit connectRequested(file);
        else if (!file.isEmpty() && QFileInfo(file).isFile())
            existing << QFileInfo(file).absoluteFilePath();
    }
    if (!existing.isEmpty())
        emit openFilesRequested(existing);
}

void MainLifecycle::hideRemotePanelWhenIdle()
{
    // A missing connected hook counts as not connected.
    const bool connected = m_hooks.connected && m_hooks.connected();
    if (!connected && m_hooks.remotePanelShown && m_hooks.remotePanelShown() &&
        m_hooks.hideRemotePanel)
        m_hooks.hideRemotePanel();
}

void MainLifecycle::firstPaint()
{
    // Cleared first, so the Site Manager check runs on one paint only.
    m_firstPaint = false;
    if (m_parameters || !m_hooks.showSiteManagerAtStart || !m_hooks.showSiteManagerAtStart())
        return;
    // Not from inside the paint: the Site Manager is modal.
    QMetaObject::invokeMethod(this, &MainLifecycle::siteManagerRequested, Qt::QueuedConnection);
}

bool MainLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Paint:
            if (m_firstPaint)
                firstPaint();
            break;
        case QEvent::Show:
            // Reset on each show, so a window closed to hidden and shown again runs its close
            // steps on the next close.
            m_closed = false;
            break;
        case QEvent::Close:
            // Qt may deliver one close twice (widget and platform window): run it once.
            if (!m_closed)
                closing(static_cast<QCloseEvent *>(event));
            // An ignored close is filtered out so the window stays open; a repeat after a
            // completed close passes on as it came.
            return !event->isAccepted();
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (acceptsDrag(static_cast<QDropEvent *>(event))) {
                static_cast<QDropEvent *>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            dropped(static_cast<QDropEvent *>(event));
            return true;
        default:
            break;
        }
    }
    // Key presses from any widget in the main window reach windowKey before that widget does; true
    // consumes them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && m_window &&
        static_cast<QWidget *>(watched)->window() == m_window)
        return windowKey(static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}

bool MainLifecycle::windowKey(QKeyEvent *key)
{
    QTabWidget *tabs = m_hooks.documentTabs ? m_hooks.documentTabs() : nullptr;
    if (!tabs)
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int count = tabs->count();
    const int index = tabs->currentIndex();
    // Ctrl+F4 is consumed even with no open tab, when no close is requested.
    if (key->key() == Qt::Key_F4 && mods == Qt::ControlModifier) {
        if (index >= 0)
            emit closeDocumentRequested(index);
        return true;
    }
    const bool next = key->key() == Qt::Key_Tab && mods == Qt::ControlModifier;
    // Shift+Tab often arrives as Key_Backtab, so both key codes are taken for Ctrl+Shift+Tab.
    const bool previous = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
                          mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!next && !previous)
        return false;
    if (count > 0)
        tabs->setCurrentIndex(next ? (index + 1) % count : (index - 1 + count) % count);
    return true;
}

void MainLifecycle::closing(QCloseEvent *event)
{
    // The tray is deactivated even when the close steps then cancel the close.
    if (m_tray)
        m_tray->Deactivate();
    if (!m_closeSteps.run()) {
        event->ignore();
        return;
    }
    event->accept();
    m_closed = true;
    emit closed();
}

bool MainLifecycle::acceptsDrag(const QDropEvent *event) const
{
    // A drag from the remote list is accepted only over the editor and only when the selection is
    // a file; local files are accepted anywhere.
    if (event->mimeData()->hasFormat(RemoteListModel::MimeType))
        return overEditor(event) && m_hooks.remoteSelectionIsFile &&
               m_hooks.remoteSelectionIsFile();
    return !localFiles(event->mimeData()).isEmpty();
}

bool MainLifecycle::overEditor(const QDropEvent *event) const
{
    return m_window && m_hooks.editorPanel &&
           contains(m_hooks.editorPanel(), m_window->mapToGlobal(event->position().toPoint()));
}

// Dropped on the Editor panel: opened as documents; on the Remote Server panel: uploaded;
// anywhere else: ignored.
void MainLifecycle::dropped(QDropEvent *event)
{
    if (acceptsDrag(event) && event->mimeData()->hasFormat(RemoteListModel::MimeType)) {
        event->acceptProposedAction();
        if (m_hooks.openRemoteSelection)
            m_hooks.openRemoteSelection();
        return;
    }
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty() || !m_window)
        return;
    const QPoint global = m_window->mapToGlobal(event->position().toPoint());
    if (m_hooks.editorPanel && contains(m_hooks.editorPanel(), global)) {
        event->acceptProposedAction();
        QStringList opened;
        for (const QString &file : files) {
            // Without an opensWhenDropped hook every dropped file is opened; openExisting then
            // skips names that are not existing files.
            if (!m_hooks.opensWhenDropped || m_hooks.opensWhenDropped(file))
                opened << file;
        }
        openExisting(opened);
    } else if (m_hooks.remotePanel && contains(m_hooks.remotePanel(), global)) {
        event->acceptProposedAction();
        emit uploadFilesRequested(files);
    }
}
