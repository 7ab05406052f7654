/*
 * Draws and shows the start-up splash window. paintPicture renders the gradient background,
 * border, logo and titles once into a pixmap sized for the screen scale. The constructor keeps
 * that pixmap and places the loading and version labels over it, and paintEvent only copies the
 * pixmap. showAndPaint pumps events itself, so the window appears before the event loop runs.
 */
#include "tools/splash.h"

#include "tools/centre.h"
#include "tools/logo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>
#include <QWindow>

namespace {

QPixmap paintPicture(qreal dpr)
{
    const int w = TSplashForm::PictureWidth;
    const int h = TSplashForm::PictureHeight;
    // The pixmap holds device pixels, for example 604 by 184 at a ratio of 2. setDevicePixelRatio
    // lets the painter below work in the 302 by 92 logical units.
    QPixmap picture(QSize(w, h) * dpr);
    picture.setDevicePixelRatio(dpr);

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(0x1e, 0x29, 0x4f));
    sky.setColorAt(1, QColor(0x0b, 0x12, 0x2b));
    p.fillRect(QRect(0, 0, w, h), sky);
    p.setPen(QColor(0x3b, 0x82, 0xf6));
    // The half-pixel offset puts the one-pixel border on whole pixels, so antialiasing does not
    // smear it across two.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));

    p.drawPixmap(QPoint(12, 12), quarnetixLogo(52, dpr));

    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(76, 10, w - 86, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quarnetix"));
    QFont subtitle(QStringLiteral("Arial"));
    subtitle.setPixelSize(11);
    p.setFont(subtitle);
    p.setPen(QColor(0xa5, 0xb4, 0xfc));
    p.drawText(QRect(78, 44, w - 86, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("FTP \u00b7 SFTP \u00b7 FTPS editor"));
    return picture;
}

} // namespace

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_loadingLabel(new QLabel(tr("Loading application..."), this))
    , m_versionLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("splash"));
    setFixedSize(PictureWidth, PictureHeight);
    // The picture is painted once, at the pixel ratio the widget has at construction.
    m_picture = paintPicture(devicePixelRatioF());

    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingLabel->setStyleSheet(QStringLiteral("color: #ff4d4d;"));
    m_loadingLabel->setGeometry(12, 68, 180, 16);

    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel->setGeometry(PictureWidth - 110, 68, 100, 16);
}

void TSplashForm::showAndPaint()
{
    centreOnScreen(this);
    show();
    // The window system maps the window asynchronously; wait briefly for it so the one
    // paint below reaches the screen.
    QElapsedTimer waited;
    waited.start();
    // The wait ends at exposure, when there is no native window, or after 500 ms. User input is
    // excluded, so no clicks reach the program while it starts.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
    // repaint paints at once, where update would wait for the event loop.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
