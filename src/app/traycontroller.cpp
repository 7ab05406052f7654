/*
 * Puts the main window into the system tray when it is minimised and brings it back from the tray
 * icon. The constructor builds the icon and its menu and installs an event filter on the window. A
 * minimise seen there, with the option on and a tray present, queues moveToTray, which shows the
 * icon and hides the window. OpenClick reverses that, and the destructor unhooks the filter and
 * hides the icon.
 */
#include "app/traycontroller.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

TrayController::TrayController(QWidget *window, std::function<bool()> enabled, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_enabled(std::move(enabled))
    , m_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m_icon(new QSystemTrayIcon(QApplication::windowIcon(), this))
    , m_menu(new QMenu)
{
    m_about = m_menu->addAction(tr("About..."));
    m_open = m_menu->addAction(tr("&Open"));
    m_menu->addSeparator();
    m_exit = m_menu->addAction(tr("E&xit"));
    m_about->setObjectName(QStringLiteral("popTrayAbout"));
    m_open->setObjectName(QStringLiteral("popTrayOpen"));
    m_exit->setObjectName(QStringLiteral("popTrayExit"));
    m_icon->setContextMenu(m_menu);

    connect(m_about, &QAction::triggered, this, &TrayController::aboutRequested);
    connect(m_open, &QAction::triggered, this, &TrayController::OpenClick);
    connect(m_exit, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->close();
    });
    // A single click or a double click restores the window; the context click is left to Qt, which
    // opens the menu.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            OpenClick();
    });
    if (m_window)
        m_window->installEventFilter(this);
}

TrayController::~TrayController()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_icon->hide();
    delete m_menu;
}

void TrayController::setToolTip(const QString &tip)
{
    m_icon->setToolTip(tip);
}

bool TrayController::isActive() const
{
    return m_icon->isVisible();
}

void TrayController::Deactivate()
{
    m_icon->hide();
}

void TrayController::OpenClick()
{
    m_icon->hide();
    if (!m_window)
        return;
    // Clearing only the minimised bit keeps a maximised state, and show() alone would bring the
    // window back still minimised.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TrayController::moveToTray()
{
    // Runs queued, so the state may have changed since the event: a window restored in between
    // stays on the task bar.
    if (!m_window || !m_window->isMinimized())
        return;
    m_icon->show();
    m_window->hide();
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange &&
        m_window->isMinimized() && m_window->isVisible() && m_enabled && m_enabled() &&
        m_available && m_available()) {
        // Hiding inside the state change confuses some window managers: do it right after.
        QMetaObject::invokeMethod(this, &TrayController::moveToTray, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
