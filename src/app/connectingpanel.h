#pragma once
// ConnectingPanel: the "Connecting..." card shown over the middle of the main window while a
// connection attempt runs, with a small spinning animation and an abort button.

#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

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
    QToolButton *abortButton() const { return m_abort; }

signals:
    // The abort button was clicked (the panel stays until the connection controller hides it).
    void abortClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QToolButton *m_abort;
    QTimer m_timer;
    int m_step = 0;
};
