/*
 * Turns the fixed icon positions into icons. icon() tries each theme name that themeNames lists
 * for a position, in order, and falls back to painted(), which renders drawIndex's 16 x 16 drawing
 * at four sizes. Each result, a null icon included, is cached per position for the rest of the
 * run. Because the cache is never cleared, chooseIconTheme has to run before the first icon()
 * call, or entries already cached keep the theme that was active then. A position holds an icon
 * only when themeNames has a case for it, so every position needs a case both there and in
 * drawIndex.
 */
#include "app/imagelist.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// Theme names tried in order for each position.
QStringList themeNames(int index)
{
    // The default branch returns an empty list, which isUsed reads as "no icon at this position".
    // That makes painted() and icon() return a null icon for numbers such as 2 or 40.
    switch (index) {
    case ImageList::Folder:
        return {QStringLiteral("folder")};
    case ImageList::TextFile:
        return {QStringLiteral("text-x-generic")};
    case ImageList::ParentEntry:
        return {QStringLiteral("go-up")};
    case ImageList::Link:
        return {QStringLiteral("inode-symlink"), QStringLiteral("emblem-symbolic-link")};
    case ImageList::BinaryFile:
        return {QStringLiteral("application-x-executable"),
                QStringLiteral("application-octet-stream")};
    case ImageList::UploadRow:
        return {QStringLiteral("go-top"), QStringLiteral("go-up")};
    case ImageList::DownloadRow:
        return {QStringLiteral("go-bottom"), QStringLiteral("go-down")};
    case ImageList::ImageFile:
        return {QStringLiteral("image-x-generic")};
    case ImageList::LocalDocumentTab:
        return {QStringLiteral("accessories-text-editor"), QStringLiteral("text-x-generic")};
    case ImageList::LockedFile:
        return {QStringLiteral("changes-prevent"), QStringLiteral("emblem-locked")};
    case ImageList::SecureMark:
        return {QStringLiteral("security-high"), QStringLiteral("emblem-locked")};
    case ImageList::FinishedRow:
        return {QStringLiteral("emblem-default"), QStringLiteral("dialog-ok")};
    default:
        return {};
    }
}

// --- Drawings on a 16 x 16 grid ---------------------------------------------------------------

void drawPage(QPainter &p, const QColor &fill = QColor(0xfa, 0xfa, 0xfa))
{
    // Coordinates end in .5 so that a 1-pixel pen centred on them covers whole pixels at 16 px.
    // The cut corner from (10, 1.5) to (12.5, 4) is the fold, and the two lines below draw its
    // edge.
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(10, 1.5);
    page.lineTo(12.5, 4);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x88, 0x8a, 0x85), 1));
    p.setBrush(fill);
    p.drawPath(page);
    p.drawLine(QPointF(10, 1.5), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(12.5, 4));
}

void drawTextLines(QPainter &p)
{
    p.setPen(QPen(QColor(0x9a, 0x9c, 0x98), 1));
    // Draws rows at y = 6, 8, 10 and 12, each shifted by half a pixel. The last row stops at x = 9
    // instead of 11, so the block ends with a shorter line.
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(QPointF(5, y + 0.5), QPointF(y == 12 ? 9 : 11, y + 0.5));
}

void drawFolder(QPainter &p)
{
    p.setPen(QPen(QColor(0xc4, 0x8e, 0x1a), 1));
    p.setBrush(QColor(0xe8, 0xb4, 0x3c));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xfc, 0xd3, 0x6a));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void drawArrow(QPainter &p, bool up, const QColor &colour)
{
    QPainterPath arrow;
    if (up) {
        arrow.moveTo(8, 1.5);
        arrow.lineTo(14, 8);
        arrow.lineTo(10.5, 8);
        arrow.lineTo(10.5, 14.5);
        arrow.lineTo(5.5, 14.5);
        arrow.lineTo(5.5, 8);
        arrow.lineTo(2, 8);
    } else {
        arrow.moveTo(8, 14.5);
        arrow.lineTo(14, 8);
        arrow.lineTo(10.5, 8);
        arrow.lineTo(10.5, 1.5);
        arrow.lineTo(5.5, 1.5);
        arrow.lineTo(5.5, 8);
        arrow.lineTo(2, 8);
    }
    arrow.closeSubpath();
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
}

void drawPadlock(QPainter &p, const QColor &body)
{
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.6));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the 7 x 8
    // rectangle. The two lines after it carry the arc's ends down from y = 6 to the body at y = 8.
    p.drawArc(QRectF(4.5, 2, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
    p.setPen(QPen(body.darker(150), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(200));
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.5, 11, 1, 2));
}

void drawIndex(QPainter &p, int index)
{
    switch (index) {
    case ImageList::Folder:
        drawFolder(p);
        break;
    case ImageList::TextFile:
        drawPage(p);
        drawTextLines(p);
        break;
    case ImageList::ParentEntry:
        drawFolder(p);
        // A thicker stroke draws an upward arrow over the folder: a stem from y 12 to 8 and a
        // chevron tip at (8, 7.5).
        p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 2));
        p.drawLine(QPointF(8, 12), QPointF(8, 8));
        p.drawPolyline(QPolygonF({QPointF(5.5, 10), QPointF(8, 7.5), QPointF(10.5, 10)}));
        break;
    case ImageList::Link: {
        drawPage(p);
        p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 1.6));
        p.setBrush(Qt::NoBrush);
        QPainterPath curve;
        curve.moveTo(5.5, 13);
        curve.cubicTo(5.5, 8.5, 7.5, 7.5, 10.5, 7.5);
        p.drawPath(curve);
        p.drawPolyline(QPolygonF({QPointF(8.5, 5.5), QPointF(10.5, 7.5), QPointF(8.5, 9.5)}));
        break;
    }
    case ImageList::BinaryFile:
        drawPage(p, QColor(0xee, 0xee, 0xec));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x55, 0x57, 0x53));
        // Fills only the cells where row + col is even, which gives 6 of the 12 cells in a checker
        // pattern. For example, row 0 fills columns 0 and 2, at x = 5 and x = 9.4.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                if ((row + col) % 2 == 0)
                    p.drawRect(QRectF(5 + col * 2.2, 6 + row * 2, 1.6, 1.4));
        break;
    case ImageList::UploadRow:
        drawArrow(p, true, QColor(0x73, 0xd2, 0x16));
        break;
    case ImageList::DownloadRow:
        drawArrow(p, false, QColor(0x72, 0x9f, 0xcf));
        break;
    case ImageList::ImageFile:
        drawPage(p, QColor(0xdd, 0xee, 0xff));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4e, 0x9a, 0x06));
        p.drawPolygon(QPolygonF(
            {QPointF(4, 14), QPointF(7, 9), QPointF(9, 12), QPointF(10.5, 10), QPointF(12, 14)}));
        p.setBrush(QColor(0xed, 0xd4, 0x00));
        p.drawEllipse(QRectF(5, 5, 2.5, 2.5));
        break;
    case ImageList::LocalDocumentTab:
        drawPage(p);
        drawTextLines(p);
        p.setPen(QPen(QColor(0x20, 0x4a, 0x87), 1));
        p.setBrush(QColor(0x72, 0x9f, 0xcf));
        p.drawRect(QRectF(8.5, 9.5, 6, 4));
        p.drawLine(QPointF(10, 15), QPointF(13, 15));
        break;
    case ImageList::LockedFile:
        drawPadlock(p, QColor(0xed, 0xd4, 0x00));
        break;
    case ImageList::SecureMark:
        drawPadlock(p, QColor(0x8a, 0xe2, 0x34));
        break;
    case ImageList::FinishedRow:
        p.setPen(QPen(QColor(0x3a, 0x7d, 0x0a), 1));
        p.setBrush(QColor(0x73, 0xd2, 0x16));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        break;
    default:
        break;
    }
}

QPixmap paintedPixmap(int index, int size)
{
    // Clearing to transparent is needed because a new pixmap's content is undefined, and anything
    // outside the drawing would otherwise show through.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the pixmap. At size 24 the factor is 1.5, so the grid point 8
    // lands on pixel 12.
    p.scale(size / 16.0, size / 16.0);
    drawIndex(p, index);
    return pixmap;
}

} // namespace

bool ImageList::isUsed(int index)
{
    return !themeNames(index).isEmpty();
}

QIcon ImageList::painted(int index)
{
    if (!isUsed(index))
        return QIcon();
    QIcon icon;
    // Adds one pixmap per common size, so QIcon can pick the closest drawn size instead of scaling
    // a single bitmap.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(paintedPixmap(index, size));
    return icon;
}

QIcon ImageList::icon(int index)
{
    // The cache is a function-local static, shared by all callers, and it is never emptied.
    static QHash<int, QIcon> cache;
    if (const auto it = cache.constFind(index); it != cache.cend())
        return *it;
    QIcon found;
    for (const QString &name : themeNames(index)) {
        found = QIcon::fromTheme(name);
        if (!found.isNull())
            break;
    }
    // Reached when the theme has none of the listed names, or when the position lists no names at
    // all. In the second case painted() also returns null, and that null is cached.
    if (found.isNull())
        found = painted(index);
    cache.insert(index, found);
    return found;
}

QIcon ImageList::command(const char *themeName, QStyle::StandardPixmap fallback)
{
    const QIcon themed = QIcon::fromTheme(QLatin1String(themeName));
    if (!themed.isNull())
        return themed;
    // Used when the current theme has no icon by that name; the application style always supplies
    // a standard icon.
    return QApplication::style()->standardIcon(fallback);
}

void ImageList::chooseIconTheme()
{
    // An empty theme name or "hicolor" counts as no theme chosen. Any other name that the platform
    // set is left alone.
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    // Adwaita's full-colour set is on most desktops; without it the drawings above stand in.
    for (const QString &dir : QIcon::themeSearchPaths()) {
        // Searches the theme paths in their given order; the first folder holding
        // Adwaita/index.theme decides. When no folder has one, the theme name stays as it was.
        if (QDir(dir).exists(QStringLiteral("Adwaita/index.theme"))) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}
