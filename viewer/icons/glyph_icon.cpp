/*
 * Makes icons that keep only a glyph and a colour and are drawn on demand. The icon owns an
 * engine; painting goes through the engine's pixmap(), which looks in the application's shared
 * pixmap cache and on a miss scales the 16 x 16 drawing to the pixels asked for. Modes other than
 * normal are then derived by the widget style, and the finished result is cached. Pixel ratios are
 * dealt with in paint() alone, so cached pixmaps are counted in plain pixels.
 */
#include "viewer/icons/glyph_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Draws the glyph in a 16 x 16 square of the painter's coordinates.
void drawGlyph(QPainter &p, Glyph glyph, const QColor &colour) {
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
        // White whatever the colour asked for, so the sheet covers the body's outline behind it.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case Glyph::Outline:
        for (int row = 0; row < 4; ++row) {
            // Rows fall at 2.5, 6.2, 9.9 and 13.6, which keeps the last one inside the square.
            const double y = 2.5 + row * 3.7;
            const double indent = row == 1 || row == 2 ? 4 : 0;
            p.drawPoint(QPointF(2 + indent, y));
            p.drawLine(QPointF(4.5 + indent, y), QPointF(14.5, y));
        }
        break;
    case Glyph::Dark: {
        p.drawEllipse(QRectF(2, 2, 12, 12));
        QPainterPath half;
        half.moveTo(8, 2);
        // The current point is already the arc's start, (8, 2), so no joining line is added before
        // the left half circle.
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
            p.setTransform(QTransform(-1, 0, 0, 1, 16, 0), true);
        // The mirror maps x to 16 - x and is combined with the painter's transform, not put in its
        // place: the caller's shift and scale must survive, or the glyph would come out 16 pixels
        // wide at every size.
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
            p.setTransform(QTransform(1, 0, 0, -1, 0, 16), true);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Mirrored, y becomes 16 - y: the tip moves from 5.5 to 10.5 and the ends from 10.5 to
        // 5.5, so both chevrons fill the same band.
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
}

// Drawn when first shown, at the size and pixel ratio it is shown at: nothing
// is drawn at the start for buttons not yet seen, and the lines stay sharp at
// every ratio rather than scaled from one drawing.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(Glyph glyph, const QColor &colour)
        : glyph_(glyph)
        , colour_(colour) {}

    // The size is in device pixels. The on/off state is ignored, as the picture is the same for
    // both.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        // Glyph, colour with its alpha, size and mode tell the pictures apart; anything new that
        // changes the drawing has to join the key. Find in opaque #102030 at 24 x 24, normal, ends
        // in 1-ff102030-24x24-0.
        const QString key = u"lexaria-glyph-%1-%2-%3x%4-%5"_s.arg(int(glyph_))
                                .arg(colour_.rgba(), 0, 16)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        // A painter can't be opened on an empty pixmap, so a null one is returned and nothing is
        // cached.
        if (size.isEmpty())
            return {};
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the style reads the pixmap and the cache
            // shares it.
            QPainter p(&pixmap);
            const int side = std::min(size.width(), size.height());
            // Centres the largest square that fits. The shift comes before the scale so that it
            // counts in pixels: 40 x 24 gives a side of 24, a shift of (8, 0) and a scale of 1.5.
            p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
            p.scale(side / 16.0, side / 16.0);
            drawGlyph(p, glyph_, colour_);
        }
        if (mode != QIcon::Normal && QApplication::style()) {
            // Greyed as the style greys any other icon.
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        // Stored after the style's change, which is why the mode is part of the key.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The logical size is turned into device pixels: 16 x 16 at ratio 1.5 asks for 24 x 24.
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        // Makes those 24 pixels cover 16 logical units again. Setting the ratio detaches this
        // copy, so the cached pixmap keeps a ratio of 1.
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    // The caller owns the new engine; Qt clones one when a shared icon has to detach.
    QIconEngine *clone() const override { return new GlyphEngine(glyph_, colour_); }
    QString key() const override { return u"lexaria-glyph"_s; }

private:
    const Glyph glyph_;
    const QColor colour_;
};

} // namespace

QIcon glyphIcon(Glyph glyph, const QColor &colour) {
    if (glyph == Glyph::None)
        return {};
    // The icon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new GlyphEngine(glyph, colour));
}

} // namespace viewer
