// SPDX-License-Identifier: MIT
// Draws Quavel's button glyphs and application icons, so the images can be
// regenerated from source instead of being edited by hand.
// Usage: drawglyphs <resources-dir>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

enum class Glyph { Play, Pause, Search };

// All geometry is in a 200 x 200 design square; smaller images scale the painter.
static void drawGlyph(QPainter &p, Glyph g, QColor colour, qreal lineWidth)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Qt angles run counter-clockwise from 3 o'clock in 1/16 degree.
    auto arcWithGap = [&p](QRectF box, int gapCentre, int gapWidth) {
        p.drawArc(box, (gapCentre + gapWidth / 2) * 16, (360 - gapWidth) * 16);
    };
    switch (g) {
    case Glyph::Play: {
        arcWithGap(QRectF(18, 18, 164, 164), 225, 40); // gap at lower left
        // The triangle sits a little right of centre so it looks optically centred.
        const QPointF tri[] = {{80, 62}, {80, 138}, {140, 100}};
        p.drawPolygon(tri, 3);
        break;
    }
    case Glyph::Pause:
        p.drawEllipse(QRectF(18, 18, 164, 164));
        p.drawLine(QPointF(82, 68), QPointF(82, 132));
        p.drawLine(QPointF(118, 68), QPointF(118, 132));
        break;
    case Glyph::Search: {
        // Lens up-left so the handle has room toward the lower-right corner.
        const QPointF c(84, 84);
        const qreal r = 60;
        arcWithGap(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 315, 44); // gap at lower right
        const qreal d = qDegreesToRadians(45.0);
        const QPointF dir(qCos(d), qSin(d)); // down-right in screen coordinates
        p.drawLine(c + dir * r, c + dir * 134);
        break;
    }
    }
}

static QImage render(Glyph g, QColor colour, int size, qreal lineWidth)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(size / 200.0, size / 200.0);
    drawGlyph(p, g, colour, lineWidth);
    return img;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // loads the image format plugins (ico)
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = QDir(dir).mkpath(QStringLiteral("icons"));
    auto save = [&](const QImage &img, const QString &name, const char *format) {
        if (!img.save(dir + QLatin1Char('/') + name, format)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            ok = false;
        }
    };

    const struct { const char *name; Glyph g; const char *colour; } buttons[] = {
        {"btn_play.png", Glyph::Play, "#CD9931"},     {"btn_play2.png", Glyph::Play, "#E2D219"},
        {"btn_stop.png", Glyph::Pause, "#E2D219"},    {"btn_stop2.png", Glyph::Pause, "#E0AE4A"},
        {"btn_search.png", Glyph::Search, "#EFE13F"}, {"btn_search2.png", Glyph::Search, "#CEA24B"},
    };
    for (const auto &b : buttons)
        save(render(b.g, QColor(b.colour), 200, 12), QLatin1String(b.name), "PNG");

    const QColor iconColour("#CD9931");
    save(render(Glyph::Play, iconColour, 200, 12), QStringLiteral("quavel.png"), "PNG");
    // The desktop's icon theme sizes (QUAVEL_ICON_SIZES in the top-level CMakeLists.txt). Drawn
    // rather than scaled, so each size is sharp; small sizes get a thicker line, as the ico below.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        save(render(Glyph::Play, iconColour, size, qMax(12.0, 272.0 / size)),
             QStringLiteral("icons/quavel-%1.png").arg(size), "PNG");
    // At 16 px a 12-unit line would be under one pixel and wash out; 17 units keeps
    // the circle's gap and the triangle's hollow readable.
    if (!QImageWriter::supportedImageFormats().contains("ico")) {
        std::fprintf(stderr, "Qt ico image plugin missing; quavel.ico not written\n");
        return 1;
    }
    save(render(Glyph::Play, iconColour, 16, 17), QStringLiteral("quavel.ico"), "ICO");
    return ok ? 0 : 1;
}
