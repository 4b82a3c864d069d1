#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace velmora
{

// The product's icon: a waveform whose middle has been cut to silence, on a rounded tile.
void paintVelmoraIcon(QPainter& painter, const QRectF& area);
QPixmap velmoraIcon(int size);

// The 380 x 228 start-up picture: the icon and the product's name.
QPixmap splashPicture();

} // namespace velmora
