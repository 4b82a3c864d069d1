/*
 * Paints the icon into any rectangle with a given painter, renders it into square transparent
 * pixmaps, and builds the fixed-size start-up picture from the icon and text.
 */
#include "ui/velmora_icon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace velmora
{

void paintVelmoraIcon(QPainter& painter, const QRectF& area)
{
    // Saved and restored so that a caller's painter, such as the start-up picture's, keeps its own
    // pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile is a square on the area's shorter side, centred in the area: a 200 x 100 area gets
    // a 100 x 100 tile starting 50 px from the left.
    const qreal s = std::min(area.width(), area.height());
    const QRectF tile(area.center().x() - s / 2, area.center().y() - s / 2, s, s);

    QLinearGradient background(tile.topLeft(), tile.bottomRight());
    background.setColorAt(0, QColor(0x1d, 0x6f, 0x8c));
    background.setColorAt(1, QColor(0x12, 0x3a, 0x5c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(tile, s * 0.18, s * 0.18);

    // Bars of a waveform; the three in the middle are flat: the silence Velmora deals with.
    static constexpr std::array<qreal, 11> heights{0.30, 0.52, 0.70, 0.44, 0.06, 0.06,
                                                   0.06, 0.48, 0.66, 0.40, 0.24};
    const qreal barWidth = s * 0.05;
    const qreal step = s * 0.072;
    // Centres the eleven bars: five steps left of the centre puts the sixth bar (index 5) on the
    // tile's centre.
    const qreal left = tile.center().x() - step * (heights.size() - 1) / 2;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const qreal h = s * heights[i];
        // Only the three flat bars fall under 0.1, so only they take the other colour.
        const bool quiet = heights[i] < 0.1;
        painter.setBrush(quiet ? QColor(0xf2, 0xb1, 0x34) : QColor(0xf4, 0xf7, 0xfa));
        painter.drawRoundedRect(
            QRectF(left + step * i - barWidth / 2, tile.center().y() - h / 2, barWidth, h),
            barWidth / 2, barWidth / 2);
    }
    painter.restore();
}

QPixmap velmoraIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined; the transparent fill keeps them out of the rounded
    // corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintVelmoraIcon(painter, QRectF(0, 0, size, size));
    return pixmap;
}

QPixmap splashPicture()
{
    QPixmap pixmap(380, 228);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient background(0, 0, 0, 228);
    background.setColorAt(0, QColor(0xf7, 0xf9, 0xfb));
    background.setColorAt(1, QColor(0xdd, 0xe7, 0xee));
    painter.fillRect(pixmap.rect(), background);
    painter.setPen(QColor(0x1d, 0x6f, 0x8c));
    // Inset by one pixel on the right and bottom so that the outline's last row and column stay
    // inside the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));

    // With 64 px above and below, the 100 px icon is centred in the 228 px height.
    paintVelmoraIcon(painter, QRectF(28, 64, 100, 100));

    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x12, 0x3a, 0x5c));
    painter.drawText(QRectF(146, 70, 220, 52), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Velmora"));
    QFont line(QStringLiteral("Verdana"));
    line.setPixelSize(13);
    painter.setFont(line);
    painter.setPen(QColor(0x3a, 0x4a, 0x58));
    painter.drawText(QRectF(148, 124, 226, 20), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Silence out, silence in."));
    painter.drawText(QRectF(148, 144, 226, 20), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Version 1.1.9"));
    return pixmap;
}

} // namespace velmora
