/*
 * Shows an image in a scroll area as a QLabel pixmap scaled to a zoom percent. Clicks on the label
 * or the viewport reach eventFilter and then handleClick, where nextZoom picks the step and
 * setZoom rescales and emits zoomChanged. Mouse moves swap the magnifier cursor as Ctrl is held,
 * and the dynamic property zoomOutCursor records which kind is shown.
 */
#include "documents/imageview.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

TImageZoom::TImageZoom(QWidget *parent)
    : QScrollArea(parent)
    , m_label(new QLabel)
{
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setMouseTracking(true);
    setWidget(m_label);
    // Off so the label keeps the scaled pixmap's size, and the scroll bars appear when it is
    // larger than the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    // Both are watched because a click lands on the label over the picture and on the viewport
    // beside it.
    viewport()->installEventFilter(this);
    m_label->installEventFilter(this);
    showZoomOutCursor(false);
}

bool TImageZoom::load(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    m_image = std::move(image);
    setZoom(100);
    return true;
}

void TImageZoom::setZoom(int percent)
{
    m_zoom = percent;
    if (!m_image.isNull()) {
        // E.g. 800x600 at 150 percent gives 1200x900; a 3x3 image at 10 percent rounds to 0x0,
        // which expandedTo raises to 1x1 for scaled().
        const QSize size = m_image.size() * (m_zoom / 100.0);
        m_label->setPixmap(QPixmap::fromImage(m_image.scaled(
            size.expandedTo({1, 1}), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        m_label->resize(m_label->pixmap().size());
    }
    emit zoomChanged(m_zoom);
}

int TImageZoom::nextZoom(int zoom, bool ctrl)
{
    if (!ctrl)
        return zoom + 50;
    // With Ctrl, 100 goes to 50, then 40, 30, 20 and 10; at 10 or below the zoom is returned
    // unchanged, so handleClick does nothing.
    if (zoom > 50)
        return zoom - 50;
    if (zoom > 10)
        return zoom - 10;
    return zoom;
}

QCursor TImageZoom::zoomCursor(bool out)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 14, 14));
    p.drawLine(QPointF(14, 14), QPointF(21, 21));
    p.drawLine(QPointF(6, 9), QPointF(12, 9));
    if (!out)
        p.drawLine(QPointF(9, 6), QPointF(9, 12));
    p.end();
    return QCursor(pixmap, 9, 9);
}

void TImageZoom::showZoomOutCursor(bool out)
{
    const QCursor cursor = zoomCursor(out);
    viewport()->setCursor(cursor);
    m_label->setCursor(cursor);
    setProperty("zoomOutCursor", out);
}

bool TImageZoom::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        handleClick(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove: {
        const bool ctrl = static_cast<QMouseEvent *>(event)->modifiers() & Qt::ControlModifier;
        // The cursor pixmap is rebuilt only when the Ctrl state differs from the cursor shown, not
        // on every move.
        if (ctrl != property("zoomOutCursor").toBool())
            showZoomOutCursor(ctrl);
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void TImageZoom::handleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int next = nextZoom(m_zoom, event->modifiers() & Qt::ControlModifier);
    if (next != m_zoom)
        setZoom(next);
}
