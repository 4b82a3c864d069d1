// Build tool: renders the program's own icon drawing as the PNGs that desktops look up, so the
// installed icons are the icon the program shows.
//   render_icons <icon theme directory> <size>...
// writes <icon theme directory>/<size>x<size>/apps/velmora.png for every size.

#include "ui/velmora_icon.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <icon theme directory> <size>...\n", argv[0]);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        int size = 0;
        const char* end = argv[i] + std::strlen(argv[i]);
        if (std::from_chars(argv[i], end, size).ptr != end || size < 1 || size > 4096) {
            std::fprintf(stderr, "render_icons: not a size: %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        velmora::paintVelmoraIcon(painter, QRectF(0, 0, size, size));
        painter.end();

        const QString dir = theme + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = dir + QStringLiteral("/velmora.png");
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
