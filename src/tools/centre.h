#pragma once
// Places a top-level window in the middle of the screen it belongs to.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

inline void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Not shown yet and never sized: take the size the layout asks for first, or the window
    // would be centred by its default size and open partly below the screen.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    // A window larger than the screen keeps its title bar in sight.
    frame.moveTop(qMax(frame.top(), available.top()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    window->move(frame.topLeft());
}
