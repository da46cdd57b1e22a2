// Drawing the page view: the pages that have arrived, the marks over them,
// and the note on a page that could not be drawn.

#include "viewer/page/page_view.h"

#include "viewer/words/reader_words.h"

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
    if (!document_ || layout_.pageCount() == 0) {
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        framePainted_ = viewport()->size();
        return;
    }

    const double dpr = devicePixelRatioF();
    const double top = verticalScrollBar()->value();
    const double left = horizontalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const int key = scaleKey();
    const int first = layout_.pageAt(top);
    const int last = layout_.pageAt(bottom);
    RenderCache &cache = requests_.images();

    // A newly shown document never shows a blank page that fills in later:
    // until its first page's image has come, the frame before stays on
    // screen, or the background alone where there is none.
    if (awaitingFirstPaint_ && !isPageComplete(first) && !cache.placeholder(first, dark_)) {
        if (framePainted_ != viewport()->size()) {
            painter.fillRect(event->rect(), palette().color(QPalette::Dark));
            framePainted_ = viewport()->size();
        }
        return;
    }

    struct Shown {
        int page;
        QRectF rect;
        QList<TileKey> keys;
        bool complete; // every piece on screen drawn at this zoom
    };
    QList<Shown> shown;
    // Every pixel is painted once: the background only where no drawn page
    // covers it, a drawn page with no white beneath.
    QRegion background(event->rect());
    for (int page = first; page <= last; ++page) {
        const QRectF content = layout_.pageRect(page, viewport()->width());
        const QRectF rect(snap(content.left() - left, dpr), snap(content.top() - top, dpr),
                          snap(content.width(), dpr), snap(content.height(), dpr));
        if (!rect.intersects(QRectF(event->rect())))
            continue;
        Shown s{page, rect, keysFor(page, top, bottom), false};
        if (requests_.failure(page, key) == engine::ErrorKind::None) {
            s.complete = std::all_of(s.keys.begin(), s.keys.end(),
                                     [&](const TileKey &tile) { return cache.find(tile); });
        }
        if (s.complete) {
            const QPoint from(int(std::ceil(rect.left())), int(std::ceil(rect.top())));
            const QPoint to(int(std::floor(rect.right())), int(std::floor(rect.bottom())));
            if (to.x() > from.x() && to.y() > from.y())
                background -= QRect(from, QSize(to.x() - from.x(), to.y() - from.y()));
        }
        shown.append(std::move(s));
    }
    painter.setClipRegion(background);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    painter.setClipping(false);

    bool missing = false;
    const QColor shadow = palette().color(QPalette::Shadow);
    for (const Shown &s : shown) {
        const QRectF &rect = s.rect;
        const int page = s.page;
        if (s.complete) {
            // The frame around the page alone; the image covers the rest.
            const QRectF frame = rect.adjusted(-1, -1, 1, 1);
            painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), 1), shadow);
            painter.fillRect(QRectF(frame.left(), rect.bottom(), frame.width(), 1), shadow);
            painter.fillRect(QRectF(frame.left(), rect.top(), 1, rect.height()), shadow);
            painter.fillRect(QRectF(rect.right(), rect.top(), 1, rect.height()), shadow);
        } else if (firstScreen_ && !cache.placeholder(page, dark_) &&
                   requests_.failure(page, key) == engine::ErrorKind::None) {
            // On the first screen a page comes in drawn, not as a blank box.
            missing = true;
            continue;
        } else {
            painter.fillRect(rect.adjusted(-1, -1, 1, 1), shadow);
            painter.fillRect(rect, dark_ ? Qt::black : Qt::white);
        }

        if (const engine::ErrorKind failure = requests_.failure(page, key);
            failure != engine::ErrorKind::None) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(rect.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             pageFailureText(failure, requests_.timeout()));
            continue;
        }
        // The images and marks are upright; turned onto the page's place.
        const QSizeF upright = layout_.quarterTurns() % 2 ? rect.size().transposed() : rect.size();
        const QTransform toRect = PageLayout::turn(layout_.quarterTurns(), upright) *
                                  QTransform::fromTranslate(rect.left(), rect.top());
        painter.save();
        painter.setTransform(toRect);
        if (!s.complete) {
            missing = true;
            if (const QImage *stand = cache.placeholder(page, dark_)) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(QPointF(), upright), *stand);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        }
        for (const TileKey &tile : s.keys) {
            if (const QImage *image = cache.find(tile))
                painter.drawImage(QPointF(tile.tile.topLeft()) / dpr, *image);
        }
        painter.restore();
        const double scale = layout_.scale();
        paintOverlays(painter, QTransform::fromScale(scale, scale) * toRect, page);
    }
    painter.end();
    framePainted_ = viewport()->size();
    if (missing)
        scheduleRequests();
    if (firstScreen_ && isScreenDrawn())
        firstScreen_ = false;
    checkFirstPaint(true);
}

void PageView::paintOverlays(QPainter &painter, const QTransform &toRect, int page) {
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
        if (it->second == currentHighlight_)
            continue;
        for (const QRectF &r : highlights_[it->second].rects)
            painter.fillRect(onScreen(r), found);
    }
    qsizetype from = 0;
    qsizetype to = 0;
    if (model_->document() == document_ && model_->selectionOn(page, &from, &to)) {
        if (const PageInfo *info = this->info(page)) {
            const QColor selected = dark_ ? QColor(60, 140, 255, 110) : QColor(150, 195, 255);
            for (const QRectF &r : info->text.rects(from, to))
                painter.fillRect(onScreen(r), selected);
        }
    }
    if (currentHighlight_ >= 0 && highlights_[currentHighlight_].page == page) {
        for (const QRectF &r : highlights_[currentHighlight_].rects)
            painter.fillRect(onScreen(r), current);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(QColor(200, 80, 0), 1));
        for (const QRectF &r : highlights_[currentHighlight_].rects)
            painter.drawRect(onScreen(r).adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    painter.restore();
}

} // namespace viewer
