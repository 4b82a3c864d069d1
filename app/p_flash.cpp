/*
 * Builds the fixed 380 by 228 frameless splash that shows splashPicture and centres it on the
 * primary screen.
 */
#include "app/p_flash.h"

#include "ui/velmora_icon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace velmora
{

Tflash::Tflash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Image1(new QLabel(this))
{
    setObjectName(QStringLiteral("flash"));
    setWindowTitle(QStringLiteral("Flash"));
    setFixedSize(380, 228);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setPixmap(splashPicture());
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

} // namespace velmora
