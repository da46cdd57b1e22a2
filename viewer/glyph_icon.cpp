/*
 * Draws a toolbar picture at once, on every call, into a single 32 x 32 pixmap and wraps it in an
 * icon. The pixmap has a device pixel ratio of 2, so all shapes are given in 16 x 16 logical
 * units. A common pen and an empty brush are set first, and each case changes them only where its
 * shape needs it.
 */
#include "viewer/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace viewer {

QIcon glyphIcon(Glyph glyph, const QColor &colour) {
    if (glyph == Glyph::None)
        return {};
    QPixmap pixmap(32, 32);
    // Set before the painter starts, as the painter takes its scale from it; otherwise the shapes
    // would fill just the top left quarter.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Find:
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case Glyph::Print:
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        // The sheet is filled so that it hides the lower edge of the printer's body, at y 11.5,
        // which would otherwise run through it.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case Glyph::Outline:
        for (int row = 0; row < 4; ++row) {
            const double y = 2.5 + row * 3.7;
            // The two middle rows are set in by 4 like child entries; their lines still end at
            // 14.5.
            const double indent = row == 1 || row == 2 ? 4 : 0;
            p.drawPoint(QPointF(2 + indent, y));
            p.drawLine(QPointF(4.5 + indent, y), QPointF(14.5, y));
        }
        break;
    case Glyph::Dark: {
        p.drawEllipse(QRectF(2, 2, 12, 12));
        QPainterPath half;
        half.moveTo(8, 2);
        // Qt's angles run anticlockwise from three o'clock: from the top at 90, through the left,
        // to the bottom. Closing the path along the diameter leaves the left half to fill.
        half.arcTo(QRectF(2, 2, 12, 12), 90, 180);
        half.closeSubpath();
        p.fillPath(half, colour);
        break;
    }
    case Glyph::RotateLeft:
    case Glyph::RotateRight: {
        // Three quarters of a circle, the arrow head at its open end going
        // clockwise; mirrored for the other way.
        if (glyph == Glyph::RotateLeft)
            p.setTransform(QTransform(-1, 0, 0, 1, 16, 0));
        // Angles here are in sixteenths of a degree. The arc runs anticlockwise from the top to
        // three o'clock, leaving the upper right quarter open.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(8, 5.5), QPointF(11.5, 3)}));
        break;
    }
    case Glyph::Thumbnails:
        for (int row = 0; row < 3; ++row)
            p.drawRect(QRectF(4.5, 1.5 + row * 4.5, 7, 3.5));
        break;
    case Glyph::FullScreen:
        // Four corners pointing outwards.
        for (const QPointF &corner :
             {QPointF(2, 2), QPointF(14, 2), QPointF(2, 14), QPointF(14, 14)}) {
            // Both arms run towards the middle: from (14, 2) they reach (10, 2) and (14, 6).
            const double dx = corner.x() < 8 ? 4 : -4;
            const double dy = corner.y() < 8 ? 4 : -4;
            p.drawLine(corner, corner + QPointF(dx, 0));
            p.drawLine(corner, corner + QPointF(0, dy));
        }
        break;
    case Glyph::Up:
    case Glyph::Down: {
        // A chevron, pointing up or mirrored to point down.
        if (glyph == Glyph::Down)
            p.setTransform(QTransform(1, 0, 0, -1, 0, 16));
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 10.5), QPointF(8, 5.5), QPointF(13, 10.5)}));
        break;
    }
    case Glyph::Close:
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Glyph::More:
        // Two chevrons pointing right.
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const double x : {3.5, 8.5})
            p.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 4, 8), QPointF(x, 12)}));
        break;
    case Glyph::None:
        break;
    }
    // Painting ends before the icon takes its copy of the pixmap, as the painter itself lives
    // until the function returns.
    p.end();
    return QIcon(pixmap);
}

} // namespace viewer
