#pragma once
// TSplashForm: the borderless picture shown on top while the program starts.

#include <QPixmap>
#include <QWidget>

class QLabel;

class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PictureWidth = 302;
    static constexpr int PictureHeight = 92;

    explicit TSplashForm(QWidget *parent = nullptr);

    // The white centred label over the picture; start-up puts the short version there.
    QLabel *versionLabel() const { return m_versionLabel; }

    // Shows the window centred and paints it before returning, so it appears even though
    // the event loop is not running yet.
    void showAndPaint();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QLabel *m_loadingLabel;
    QLabel *m_versionLabel;
};
