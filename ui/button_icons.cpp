/*
 * Paints the main window's button icons in code and picks the window font. Each icon function
 * hands a drawing function to painted, which supplies a transparent 24-pixel square with
 * antialiasing. The add and add-folder icons share the plus helper.
 */
#include "ui/button_icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace velmora
{

namespace
{

constexpr int side = 24;
const QColor green(0x2e, 0x8b, 0x3a);
const QColor red(0xc0, 0x39, 0x2b);

// Coordinates given to paint are pixels of the 24 by 24 square; whatever it leaves undrawn stays
// transparent.
QIcon painted(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return QIcon(pixmap);
}

// Each bar is a quarter of the area's side thick and centred on it. For addIcon's 18-pixel area at
// 3 the bars are 4.5 thick, the horizontal one running from y 9.75 to 14.25.
void plus(QPainter& p, const QRectF& area, const QColor& colour)
{
    const qreal w = area.width() / 4;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(area.left(), area.center().y() - w / 2, area.width(), w), 1, 1);
    p.drawRoundedRect(QRectF(area.center().x() - w / 2, area.top(), w, area.height()), 1, 1);
}

} // namespace

QIcon addIcon()
{
    return painted([](QPainter& p) { plus(p, QRectF(3, 3, 18, 18), green); });
}

QIcon addFolderIcon()
{
    return painted([](QPainter& p) {
        const QPolygonF folder{{1, 5}, {8, 5}, {10, 7}, {19, 7}, {19, 20}, {1, 20}};
        p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawPolygon(folder);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::white);
        // A white disc from 11 to 23 sits under the plus's 13-to-21 area, setting the plus apart
        // from the folder it overlaps.
        p.drawEllipse(QRectF(11, 11, 12, 12));
        plus(p, QRectF(13, 13, 8, 8), green);
    });
}

QIcon removeIcon()
{
    return painted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        // This is the same bar as the horizontal bar of addIcon's plus (y 9.75, 4.5 thick), so the
        // minus lines up with the plus.
        p.drawRoundedRect(QRectF(3, 9.75, 18, 4.5), 1, 1);
    });
}

QIcon clearIcon()
{
    return painted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x44, 0x50));
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(QColor(0xf4, 0xf7, 0xfa));
        p.drawRect(QRectF(5, 10, 14, 4));
    });
}

QIcon processIcon()
{
    return painted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPolygon(QPolygonF{{6, 3}, {21, 12}, {6, 21}});
    });
}

QFont windowFont()
{
    QFont font;
    // The pixel size is set on either branch, so the system font is also brought to 11 pixels.
    if (QFontDatabase::hasFamily(QStringLiteral("Verdana")))
        font.setFamily(QStringLiteral("Verdana"));
    else
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

} // namespace velmora
