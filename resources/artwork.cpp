// SPDX-License-Identifier: AGPL-3.0-or-later
#include "resources/artwork.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace artwork {
namespace {

// One SVG drawn for a given pixel size; the largest drawing also serves every
// size above it.
struct Drawing {
    // The largest pixel side this drawing is chosen for, unless it is the last in the list.
    int designSize;
    QString path;
};

// Returns a null image if the SVG did not load. Taking a loaded renderer lets one parsed drawing
// serve several sizes.
QImage render(QSvgRenderer &renderer, const QSize &pixels) {
    if (!renderer.isValid())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, which would show wherever the drawing leaves pixels
    // uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

QImage render(const QString &path, const QSize &pixels) {
    QSvgRenderer renderer(path);
    return render(renderer, pixels);
}

// Where a drawing rendered at a pixel size is kept, faded or not.
QString pictureKey(const QString &path, const QSize &pixels, bool dim) {
    // The pixmap cache is shared by the whole application, hence the prefix. A normal 16-pixel
    // picture ends in ":16x16:0", its faded twin in ":16x16:1".
    return u"lexaria-artwork:%1:%2x%3:%4"_s.arg(path)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(int(dim));
}

// A faded grey version for disabled controls, done here to keep Widgets (and
// its style's generatedIconPixmap) out of this library.
QImage disabled(const QImage &image) {
    // Without premultiplication, colour and alpha can be changed independently.
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(plain.scanLine(y));
        for (int x = 0; x < plain.width(); ++x) {
            // Squeezes grey into 64 to 191: black becomes 64, white 64 + 127 = 191. Opaque alpha
            // 255 drops to 127.
            const int grey = 64 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return plain.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The sizes an icon offers, as a window's icon is handed to the desktop.
constexpr int kIconSides[] = {16, 24, 32, 48, 64, 128};

// Picks, for each requested pixel size, the drawing made for it, and renders
// that through QSvgRenderer, so a 16-pixel icon uses the pixel-aligned drawing
// while a HiDPI or large icon uses the detailed one.
class SizedSvgEngine final : public QIconEngine {
public:
    explicit SizedSvgEngine(std::vector<Drawing> drawings)
        : m_drawings(std::move(drawings)) {
        // drawingFor() takes the first drawing that is large enough, which is the closest one only
        // in ascending order.
        std::sort(m_drawings.begin(), m_drawings.end(),
                  [](const Drawing &a, const Drawing &b) { return a.designSize < b.designSize; });
    }

    // The copy has its own list of drawings but points to the same renderers, so it does not parse
    // them again.
    QIconEngine *clone() const override { return new SizedSvgEngine(*this); }
    QString key() const override { return u"lexaria-artwork"_s; }
    bool isNull() override { return m_drawings.empty(); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : kIconSides)
            sizes.append(QSize(side, side));
        return sizes;
    }

    // The drawing made for side pixels.
    const Drawing &drawingFor(int side) const {
        // With drawings for 16, 24 and 48, side 20 takes the 24 one and 32 the 48 one; 64 falls
        // through to the last. The list must not be empty.
        for (const Drawing &d : m_drawings) {
            if (d.designSize >= side)
                return d;
        }
        return m_drawings.back();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0 || m_drawings.empty())
            return {};
        const QString &path = drawingFor(side).path;
        // Only Disabled looks different; the other modes share one cache entry.
        const bool dim = mode == QIcon::Disabled;
        const QString cacheKey = pictureKey(path, QSize(side, side), dim);
        QPixmap pm;
        if (QPixmapCache::find(cacheKey, &pm))
            return pm;
        QImage image = render(rendererFor(path), QSize(side, side));
        if (dim)
            image = disabled(image);
        pm = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(cacheKey, pm);
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The drawing is chosen by device pixels: a 16-pixel icon at ratio 1.5 is rendered at 24
        // and so uses the drawing for 24.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QPixmap pm = pixmap(QSize(qRound(side * dpr), qRound(side * dpr)), mode, state);
        pm.setDevicePixelRatio(dpr);
        // The target is in logical units and centres the square: in a 20x16 rectangle the side is
        // 16 and the left margin 2.
        const QRect target(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, pm);
    }

private:
    // Each drawing read once: a window's icon is drawn at every size at once.
    QSvgRenderer &rendererFor(const QString &path) {
        // A reference to the map's slot, so the renderer created below stays in the map for the
        // next call.
        std::unique_ptr<QSvgRenderer> &renderer = (*m_renderers)[path];
        if (!renderer)
            renderer = std::make_unique<QSvgRenderer>(path);
        return *renderer;
    }

    std::vector<Drawing> m_drawings;
    // Shared with the engine's copies.
    std::shared_ptr<std::map<QString, std::unique_ptr<QSvgRenderer>>> m_renderers =
        std::make_shared<std::map<QString, std::unique_ptr<QSvgRenderer>>>();
};

QIcon sizedIcon(std::vector<Drawing> drawings) {
    // QIcon takes ownership of the engine.
    return QIcon(new SizedSvgEngine(std::move(drawings)));
}

// Used by both programIcon() and PicturesAhead, so both arrive at the same paths and cache keys.
std::vector<Drawing> programDrawings() {
    return {{16, u":/artwork/books-16.svg"_s},
            {24, u":/artwork/books-24.svg"_s},
            {48, u":/artwork/books.svg"_s}};
}

const QString kTreeBooks = u":/artwork/tree-books.svg"_s;
const QString kTreeChecked = u":/artwork/tree-checked.svg"_s;

// The pixel size is part of the cache key, so drawing ahead and drawing on demand must round
// alike. At ratio 1.5, 33x35 becomes 50x53.
QSize devicePixels(const QSize &logical, qreal devicePixelRatio) {
    return {qRound(logical.width() * devicePixelRatio),
            qRound(logical.height() * devicePixelRatio)};
}

QPixmap renderPixmap(const QString &path, const QSize &logical, qreal devicePixelRatio) {
    // Written as a negation so that NaN is replaced too, along with zero and negative ratios.
    if (!(devicePixelRatio > 0))
        devicePixelRatio = 1.0;
    const QSize pixels = devicePixels(logical, devicePixelRatio);
    QPixmap pm;
    // The same key PicturesAhead builds, so a tree picture drawn ahead is found here once
    // collect() has run.
    if (!QPixmapCache::find(pictureKey(path, pixels, false), &pm))
        pm = QPixmap::fromImage(render(path, pixels));
    // Set for cached pictures too, since the key records device pixels but not the ratio.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace

QIcon programIcon() {
    return sizedIcon(programDrawings());
}

// Sizes up to 16 use the small drawing, everything larger the detailed one.
QIcon informationIcon() {
    return sizedIcon(
        {{16, u":/artwork/information-16.svg"_s}, {48, u":/artwork/information.svg"_s}});
}

QIcon graduationCapIcon() {
    return sizedIcon(
        {{16, u":/artwork/graduation-cap-16.svg"_s}, {48, u":/artwork/graduation-cap.svg"_s}});
}

QIcon globeIcon() {
    return sizedIcon({{16, u":/artwork/globe-16.svg"_s}, {48, u":/artwork/globe.svg"_s}});
}

// An index other than 0 or 1 gives a null pixmap.
QPixmap treePicture(int index, qreal devicePixelRatio) {
    switch (index) {
    case 0:
        return renderPixmap(kTreeBooks, QSize(16, 16), devicePixelRatio);
    case 1:
        return renderPixmap(kTreeChecked, QSize(16, 16), devicePixelRatio);
    default:
        return {};
    }
}

QPixmap informationSign(qreal devicePixelRatio) {
    return renderPixmap(u":/artwork/information-sign.svg"_s, QSize(33, 35), devicePixelRatio);
}

// Starts drawing on a worker thread at once; the results reach the pixmap cache only through
// collect().
PicturesAhead::PicturesAhead(qreal devicePixelRatio) {
    if (!(devicePixelRatio > 0))
        devicePixelRatio = 1.0;
    // Only images here: pixmaps belong to the GUI thread.
    thread_ = std::thread([this, devicePixelRatio] {
        // Serves only to choose drawings by the same rule as the real icon; nothing is rendered
        // through it.
        const SizedSvgEngine program(programDrawings());
        // Local to the thread, so the renderers are created, used and destroyed there. Sides 32,
        // 48, 64 and 128 all share one parsed books.svg.
        std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
        const auto draw = [&](const QString &path, const QSize &pixels, qreal ratio) {
            std::unique_ptr<QSvgRenderer> &renderer = renderers[path];
            if (!renderer)
                renderer = std::make_unique<QSvgRenderer>(path);
            QImage image = render(*renderer, pixels);
            image.setDevicePixelRatio(ratio);
            // The worker fills drawn_ without a lock, which holds because collect() reads it only
            // after joining. Faded versions are not drawn ahead.
            drawn_.emplace_back(pictureKey(path, pixels, false), std::move(image));
        };
        for (const int side : kIconSides)
            draw(program.drawingFor(side).path, QSize(side, side), 1.0);
        for (const QString &path : {kTreeBooks, kTreeChecked})
            draw(path, devicePixels(QSize(16, 16), devicePixelRatio), devicePixelRatio);
    });
}

// Destroying a std::thread that is still joinable ends the program, so the worker is awaited even
// if collect() was never called; its pictures are then dropped.
PicturesAhead::~PicturesAhead() {
    if (thread_.joinable())
        thread_.join();
}

// Call on the GUI thread, since it makes pixmaps. It blocks until the worker has finished; a
// second call finds nothing to join and returns.
void PicturesAhead::collect() {
    if (!thread_.joinable())
        return;
    thread_.join();
    for (auto &[key, image] : drawn_) {
        // A drawing that failed is left out, so a later request misses the cache and tries to
        // render it again.
        if (!image.isNull())
            QPixmapCache::insert(key, QPixmap::fromImage(std::move(image)));
    }
    drawn_.clear();
}

} // namespace artwork
