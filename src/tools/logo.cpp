/*
 * Draws the program's logo into a transparent square pixmap with QPainter. Every coordinate is a
 * fraction of the requested size, so the drawing scales. quarnetixIcon draws it at several sizes
 * and collects them into one icon.
 */
#include "tools/logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap quarnetixLogo(int size, qreal devicePixelRatio)
{
    // Allocated in device pixels and tagged with the ratio: a size of 64 at a ratio of 1.5 gives a
    // 96 by 96 pixmap that reports 64 by 64 logical pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Tile: a rounded square in a blue gradient.
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    tile.setColorAt(1, QColor(0x1e, 0x3a, 0x8a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // The 2% inset keeps the antialiased edge from being clipped at the pixmap border.
    p.drawRoundedRect(QRectF(0.02 * s, 0.02 * s, 0.96 * s, 0.96 * s), 0.2 * s, 0.2 * s);

    // A "Q": a white ring ...
    const qreal stroke = 0.1 * s;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(0.46 * s, 0.45 * s), 0.24 * s, 0.24 * s);

    // ... whose tail is an amber arrow leaving the ring: a file on its way.
    const QColor amber(0xf5, 0x9e, 0x0b);
    p.setPen(QPen(amber, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0.58 * s, 0.58 * s), QPointF(0.72 * s, 0.72 * s));
    QPainterPath head;
    head.moveTo(0.86 * s, 0.86 * s);
    head.lineTo(0.56 * s, 0.80 * s);
    head.lineTo(0.80 * s, 0.56 * s);
    head.closeSubpath();
    // The thin pen with round joins softens the triangle's corners.
    p.setPen(QPen(amber, 0.03 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(amber);
    p.drawPath(head);
    return pixmap;
}

QIcon quarnetixIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(quarnetixLogo(size));
    return icon;
}
