#pragma once
// TrayController: "Put in tray when minimized". A minimised main window leaves the task bar
// for a tray icon whose menu offers "About...", "&Open" and "E&xit".

#include <functional>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TrayController : public QObject
{
    Q_OBJECT
public:
    // `enabled` tells whether the option is on at the moment of minimising.
    TrayController(QWidget *window, std::function<bool()> enabled, QObject *parent = nullptr);
    ~TrayController() override;

    // The icon's tip (the application title).
    void setToolTip(const QString &tip);
    // Whether the desktop has a tray; without one the window stays on the task bar, since
    // a hidden window without an icon could not be brought back. Tests replace the check.
    void setAvailabilityCheck(std::function<bool()> available)
    {
        m_available = std::move(available);
    }

    // The icon is shown (the window waits in the tray).
    bool isActive() const;
    // Takes the icon away (closing the main window does this first).
    void Deactivate();

    QSystemTrayIcon *icon() const { return m_icon; }
    QAction *aboutAction() const { return m_about; }
    QAction *openAction() const { return m_open; }
    QAction *exitAction() const { return m_exit; }

public slots:
    // "&Open": restores and focuses the main window, takes the icon away.
    void OpenClick();

signals:
    void aboutRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveToTray();

    QPointer<QWidget> m_window;
    std::function<bool()> m_enabled;
    std::function<bool()> m_available;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QAction *m_about;
    QAction *m_open;
    QAction *m_exit;
};
