#pragma once
// ConnectingPanel: the "Connecting..." card shown over the middle of the main window while a
// connection attempt runs, with a small spinning animation.

#include <QTimer>
#include <QWidget>

class QLabel;

class ConnectingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectingPanel(QWidget *parent);

    // Shows the panel above its siblings and starts the animation.
    void start();
    // Hides the panel and stops the animation.
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }

    // Centres the panel in `clientArea` (half the area minus half the panel, rounded toward
    // zero).
    void centreIn(const QRect &clientArea);

    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QTimer m_timer;
    int m_step = 0;
};
