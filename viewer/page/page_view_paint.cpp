// Drawing the page view: the pages that have arrived, the marks over them,
// and the note on a page that could not be drawn.

#include "viewer/page/page_view.h"

#include "viewer/reader_words.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// Rounds to the nearest whole device pixel and returns logical units: 10.3 at a ratio of 1.5 is
// 15.45 device pixels, rounded to 15, which gives 10.
double snap(double value, double dpr) {
    return std::round(value * dpr) / dpr;
}

} // namespace

// A failed page counts as complete, since no picture is expected for it and waiting would hold up
// the first-paint signal. Otherwise each tile needed for the visible part must be in the cache.
// The lookup also marks those tiles as recently used.
bool PageView::isPageComplete(int page) {
    if (requests_.failure(page, scaleKey()) != engine::ErrorKind::None)
        return true;
    const double top = verticalScrollBar()->value();
    // At least one unit high, so that a view without height still asks about a real strip of the
    // page.
    const QList<TileKey> keys = keysFor(page, top, top + std::max(1, viewport()->height()));
    return std::all_of(keys.begin(), keys.end(), [this](const TileKey &key) {
        return requests_.images().find(key) != nullptr;
    });
}

// Unlike checkFirstPaint(), which looks at the top page alone, this asks about each page the
// viewport touches.
bool PageView::isScreenDrawn() {
    if (!document_ || layout_.pageCount() == 0)
        return false;
    const double top = verticalScrollBar()->value();
    const int last = layout_.pageAt(top + std::max(1, viewport()->height()));
    for (int page = layout_.pageAt(top); page <= last; ++page) {
        if (!isPageComplete(page))
            return false;
    }
    return true;
}

void PageView::checkFirstPaint(bool painted) {
    Q_UNUSED(painted)
    if (!awaitingFirstPaint_ || !document_ || layout_.pageCount() == 0)
        return;
    // Not ready yet: awaitingFirstPaint_ stays set and a later paint tries again.
    if (!isPageComplete(layout_.pageAt(verticalScrollBar()->value())))
        return;
    // Cleared before the call is queued, so that another paint in between does not queue a second
    // signal.
    awaitingFirstPaint_ = false;
    // Not from inside paintEvent: a receiver may want to grab or repaint.
    // What waited for the first page goes out first, so that a receiver sees
    // it pending.
    QMetaObject::invokeMethod(
        this,
        [this] {
            sendRequests();
            emit firstPagePainted();
        },
        Qt::QueuedConnection);
}

QString PageView::pageMessage(int page) const {
    const engine::ErrorKind failure = requests_.failure(page, scaleKey());
    return failure == engine::ErrorKind::None ? QString()
                                              : pageFailureText(failure, requests_.timeout());
}

void PageView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    const QColor gapColour = palette().color(QPalette::Dark);
    if (!document_ || layout_.pageCount() == 0) {
        painter.fillRect(event->rect(), gapColour);
        return;
    }

    const double dpr = devicePixelRatioF();
    const double top = verticalScrollBar()->value();
    const double left = horizontalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const int key = scaleKey();
    const int first = layout_.pageAt(top);
    const int last = layout_.pageAt(bottom);
    bool missing = false;
    const auto placeOf = [&](int page) {
        const QRectF content = layout_.pageRect(page, viewport()->width());
        // Position and size are both snapped, so that page pictures land on whole device pixels
        // and stay sharp at fractional ratios.
        return QRectF(snap(content.left() - left, dpr), snap(content.top() - top, dpr),
                      snap(content.width(), dpr), snap(content.height(), dpr));
    };

    // Each pixel once where it can be: the gaps around the pages first,
    // then each page's frame, paper and picture.
    QRegion gaps(event->rect());
    for (int page = first; page <= last; ++page) {
        const QRectF framed = placeOf(page).adjusted(-1, -1, 1, 1);
        // Whole pixels inside the frame only: a page's own painting covers
        // the parts of pixels at its edges.
        const QPoint from(int(std::ceil(framed.left())), int(std::ceil(framed.top())));
        const QPoint to(int(std::floor(framed.right())), int(std::floor(framed.bottom())));
        // A QRect built from two points includes both corners, hence the one taken off: 10 and 110
        // cover pixels 10 to 109. A frame too thin to hold a whole pixel is left out.
        if (to.x() > from.x() && to.y() > from.y())
            gaps -= QRect(from, to - QPoint(1, 1));
    }
    for (const QRect &gap : gaps)
        painter.fillRect(gap, gapColour);

    for (int page = first; page <= last; ++page) {
        const QRectF rect = placeOf(page);
        if (!rect.intersects(QRectF(event->rect())))
            continue;
        const QColor shadow = palette().color(QPalette::Shadow);
        // The top and bottom strips reach one unit past each side and so fill the corners; the
        // side strips cover just the page's height.
        painter.fillRect(QRectF(rect.left() - 1, rect.top() - 1, rect.width() + 2, 1), shadow);
        painter.fillRect(QRectF(rect.left() - 1, rect.bottom(), rect.width() + 2, 1), shadow);
        painter.fillRect(QRectF(rect.left() - 1, rect.top(), 1, rect.height()), shadow);
        painter.fillRect(QRectF(rect.right(), rect.top(), 1, rect.height()), shadow);
        // The images and marks are upright; turned onto the page's place.
        const QSizeF upright = layout_.quarterTurns() % 2 ? rect.size().transposed() : rect.size();
        RenderCache &cache = requests_.images();
        // The same range as the viewport, so only the tiles for the visible part of the page are
        // looked up and drawn.
        const QList<TileKey> keys = keysFor(page, top, bottom);
        // A picture of the whole page covers its paper.
        const QImage *whole =
            keys.size() == 1 && keys.first().tile.isNull() ? cache.find(keys.first()) : nullptr;
        // The image is measured in device pixels: a page 600 wide at a ratio of 1.5 needs 900. A
        // smaller one would leave a strip at the edge, so the paper is filled first.
        const bool covered = whole && whole->width() >= std::round(upright.width() * dpr) &&
                             whole->height() >= std::round(upright.height() * dpr);
        if (!covered || requests_.failure(page, key) != engine::ErrorKind::None)
            painter.fillRect(rect, dark_ ? Qt::black : Qt::white);

        // The message takes the place of the picture and marks. Leaving here also keeps a failed
        // page from setting missing, so painting it does not schedule requests.
        if (const engine::ErrorKind failure = requests_.failure(page, key);
            failure != engine::ErrorKind::None) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(rect.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             pageFailureText(failure, requests_.timeout()));
            continue;
        }
        // Qt applies the left factor first: the upright page is turned about its origin, then
        // moved to its place. At an odd number of quarter turns, a place 800 by 600 holds an
        // upright page of 600 by 800.
        const QTransform toRect = PageLayout::turn(layout_.quarterTurns(), upright) *
                                  QTransform::fromTranslate(rect.left(), rect.top());
        bool complete = true;
        for (const TileKey &tile : keys)
            complete = complete && cache.find(tile) != nullptr;
        painter.save();
        painter.setTransform(toRect);
        if (!complete) {
            missing = true;
            // A whole-page picture of another scale fills in while tiles are missing, stretched to
            // the page's size and so smoothed. Smoothing goes off again for the tiles, which are
            // drawn over it as they are.
            if (const QImage *stand = cache.placeholder(page, dark_)) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(QPointF(), upright), *stand);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        }
        for (const TileKey &tile : keys) {
            if (const QImage *image = cache.find(tile))
                painter.drawImage(QPointF(tile.tile.topLeft()) / dpr, *image);
        }
        painter.restore();
        const double scale = layout_.scale();
        // Marks are stored in page units, so the zoom scale comes before the turn and the move
        // used for the images.
        paintOverlays(painter, QTransform::fromScale(scale, scale) * toRect, page);
    }
    painter.end();
    // Comes after painter.end(), so the request work does not run while the viewport is being
    // painted.
    if (missing)
        scheduleRequests();
    checkFirstPaint(true);
}

// The order matters: other highlights first, then the selection, then the current highlight with
// its outline on top.
void PageView::paintOverlays(QPainter &painter, const QTransform &toRect, int page) {
    // One unit wider on each side, so that the mark does not touch the letters.
    const auto onScreen = [&](const QRectF &r) { return toRect.mapRect(r).adjusted(-1, -1, 1, 1); };
    painter.save();
    // On paper the marks multiply, so the letters stay black; on a dark page
    // they are laid over it.
    painter.setCompositionMode(dark_ ? QPainter::CompositionMode_SourceOver
                                     : QPainter::CompositionMode_Multiply);
    const QColor found = dark_ ? QColor(255, 220, 0, 90) : QColor(255, 238, 80);
    const QColor current = dark_ ? QColor(255, 130, 0, 150) : QColor(255, 150, 40);
    const auto range = highlightsByPage_.equal_range(page);
    for (auto it = range.first; it != range.second; ++it) {
        // Painted once, at the end; multiplying both colours over the same place would darken it.
        if (it->second == currentHighlight_)
            continue;
        for (const QRectF &r : highlights_[it->second].rects)
            painter.fillRect(onScreen(r), found);
    }
    if (selectionPage_ == page && hasSelection()) {
        if (const PageInfo *info = this->info(page)) {
            const QColor selected = dark_ ? QColor(60, 140, 255, 110) : QColor(150, 195, 255);
            for (const QRectF &r : info->text.rects(std::min(selectionFrom_, selectionTo_),
                                                    std::max(selectionFrom_, selectionTo_)))
                painter.fillRect(onScreen(r), selected);
        }
    }
    if (currentHighlight_ >= 0 && highlights_[currentHighlight_].page == page) {
        for (const QRectF &r : highlights_[currentHighlight_].rects)
            painter.fillRect(onScreen(r), current);
        // Back to plain painting so that the outline keeps its own colour instead of mixing with
        // the mark beneath it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(QColor(200, 80, 0), 1));
        for (const QRectF &r : highlights_[currentHighlight_].rects)
            painter.drawRect(onScreen(r).adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    painter.restore();
}

} // namespace viewer
