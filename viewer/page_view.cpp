/*
 * Shows a document as a scrolling column of pages, painted from pictures the engine renders on
 * request. Scrolling, resizing, zooming and replies lead to scheduleRequests; sendRequests then
 * compares what the view needs with the cache and the pending requests, asks for what is missing
 * and cancels what is no longer needed. onRendered stores each picture under its TileKey and
 * repaints, while paintEvent works with whatever is there. When the layout changes, the scroll bar
 * ranges must be updated before a position is set, or it is clamped to the old range. pending_ and
 * pendingByKey_ mirror each other and change together.
 */
#include "viewer/page_view.h"

#include "viewer/engine/document_engine.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// 100 % shows a page at its printed size on a 96 dpi screen.
constexpr double pixelsPerPoint = 96.0 / 72.0;
// Bigger pages are drawn in tiles, so that one page at a high zoom does not
// need hundreds of megabytes at once.
constexpr qint64 wholePageLimit = qint64(4) << 20; // device pixels
// In device pixels; tiles in the last column and row are cut to the page.
constexpr int tileSize = 1024;
// Pages per request for sizes. Requests start at multiples of it, so sizesRequested_ can record
// them by first page.
constexpr int sizesChunk = 64;
constexpr qint64 cacheBytes = qint64(192) << 20;

// Must stay in ascending order, as nextZoomStep takes the first match from either end.
constexpr std::array<double, 20> zoomSteps = {0.1, 0.25, 0.33, 0.5,  0.67, 0.75, 0.8,
                                              0.9, 1.0,  1.1,  1.25, 1.5,  1.75, 2.0,
                                              2.5, 3.0,  4.0,  5.0,  6.0,  8.0};

// A fitted zoom usually lies between two steps. The 1 % slack skips a step that would hardly
// change anything: up from 0.995 the limit is 1.00495, so 1.0 is passed over and 1.1 returned.
// Beyond the list's ends its last or first step is returned.
double nextZoomStep(double zoom, int direction) {
    if (direction > 0) {
        for (double step : zoomSteps) {
            if (step > zoom * 1.01)
                return step;
        }
        return zoomSteps.back();
    }
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it) {
        if (*it < zoom / 1.01)
            return *it;
    }
    return zoomSteps.front();
}

// Moves a logical coordinate to the nearest whole device pixel: at ratio 1.5, 10.4 is 15.6 device
// pixels, becomes 16, and comes back as about 10.67.
double snap(double value, double dpr) {
    return std::round(value * dpr) / dpr;
}

bool isZoomKey(const QKeyEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    // Plus and Equal share a key on many keyboards, so zooming in works without Shift.
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_0:
        return true;
    default:
        return false;
    }
}

} // namespace

PageView::PageView(engine::DocumentEngine *engine, QWidget *parent)
    : QAbstractScrollArea(parent)
    , engine_(engine)
    , cache_(cacheBytes) {
    setObjectName(u"PageView"_s);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Always there, so that fitting the width does not make it come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt then does not clear the viewport before painting, so paintEvent has to fill the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);

    connect(engine_, &engine::DocumentEngine::rendered, this, &PageView::onRendered);
    connect(engine_, &engine::DocumentEngine::pageSizesReady, this, &PageView::onPageSizes);
}

PageView::~PageView() = default;

void PageView::showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize,
                            bool sameFile) {
    // Must run while document_ still names the document these requests were sent for.
    for (const auto &[request, key] : pending_)
        engine_->cancel(document_, request);
    pending_.clear();
    pendingByKey_.clear();
    sizesRequested_.clear();
    failures_.clear();
    // For the same file the old pictures stay: even if their keys no longer match, placeholder()
    // takes images from any document and can show them until new ones are drawn.
    if (!sameFile)
        cache_.clear();

    document_ = document;
    layout_.reset(pageCount, firstPageSize);
    mode_ = ZoomMode::FitWidth;
    customZoom_ = 1.0;
    pinnedPage_ = -1;
    // After the reset, because fitting the width reads the first page's size from the layout.
    layout_.setScale(scaleFor(mode_, customZoom_));
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // No page has this number, so updateCurrentPage announces the first page even if the previous
    // document was on the same one.
    currentPage_ = -1;
    updateCurrentPage();
    awaitingFirstPaint_ = true;
    emit zoomChanged(zoom());
    viewport()->update();
    scheduleRequests();
}

void PageView::clear() {
    for (const auto &[request, key] : pending_)
        engine_->cancel(document_, request);
    pending_.clear();
    pendingByKey_.clear();
    sizesRequested_.clear();
    failures_.clear();
    cache_.clear();
    // Document 0 stands for none: sendRequests and paintEvent stop early on it. The zoom mode and
    // custom zoom are kept.
    document_ = 0;
    layout_.reset(0, {});
    awaitingFirstPaint_ = false;
    currentPage_ = 0;
    pinnedPage_ = -1;
    updateScrollBars();
    viewport()->update();
}

PageView::ViewState PageView::state() const {
    ViewState state;
    state.mode = mode_;
    state.zoom = mode_ == ZoomMode::Custom ? customZoom_ : zoom();
    if (layout_.pageCount() == 0)
        return state;
    // A page that was asked for and not scrolled away from is saved by its number, since near the
    // end of the document another page may be at the top edge.
    if (pinnedPage_ >= 0 && verticalScrollBar()->value() == pinnedValue_) {
        state.page = pinnedPage_;
    } else {
        const Anchor anchor = anchorAt(0);
        state.page = anchor.page;
        state.pageOffset = anchor.share;
    }
    const QScrollBar *h = horizontalScrollBar();
    // Kept as a share of the range, so that it can be applied to a range of another length.
    state.horizontal = h->maximum() > 0 ? double(h->value()) / h->maximum() : 0;
    return state;
}

void PageView::restoreState(const ViewState &state) {
    if (layout_.pageCount() == 0)
        return;
    // The saved page may lie beyond the end of the document now shown.
    const int page = std::clamp(state.page, 0, layout_.pageCount() - 1);
    mode_ = state.mode;
    customZoom_ = std::clamp(state.zoom, minZoom, maxZoom);
    currentPage_ = page; // the page a whole-page fit is measured on
    layout_.setScale(scaleFor(mode_, customZoom_));
    updateScrollBars();
    // An offset of 0 means the page itself, so goToPage pins it and leaves the margin above it.
    // Otherwise the offset is a share of the height: 0.25 of a page 800 high with its top at 1000
    // scrolls to 1200.
    if (state.pageOffset == 0) {
        goToPage(page);
    } else {
        const double y = layout_.pageTop(page) + state.pageOffset * layout_.pageHeight(page);
        verticalScrollBar()->setValue(int(std::lround(y)));
    }
    QScrollBar *h = horizontalScrollBar();
    // Multiplied by the new maximum, so updateScrollBars must have run for the new scale.
    h->setValue(int(std::lround(state.horizontal * h->maximum())));
    updateCurrentPage();
    emit zoomChanged(zoom());
    viewport()->update();
    scheduleRequests();
}

double PageView::zoom() const {
    // Taken from the layout, so it is the zoom in use after clamping, in the fit modes too.
    return layout_.scale() / pixelsPerPoint;
}

void PageView::setZoom(double zoom) {
    setZoomAnchored(ZoomMode::Custom, zoom, viewport()->height() / 2.0);
}

void PageView::zoomIn() {
    // Starts from the zoom in use, so stepping out of a fit goes to the nearest step beyond it.
    setZoom(nextZoomStep(zoom(), +1));
}

void PageView::zoomOut() {
    setZoom(nextZoomStep(zoom(), -1));
}

void PageView::fitWidth() {
    setZoomAnchored(ZoomMode::FitWidth, customZoom_, viewport()->height() / 2.0);
}

void PageView::fitPage() {
    // Remembered here because setZoomAnchored updates currentPage_ and may land on a neighbour.
    const int page = currentPage_;
    setZoomAnchored(ZoomMode::FitPage, customZoom_, 0);
    if (page >= 0)
        goToPage(page);
}

void PageView::goToPage(int page) {
    if (layout_.pageCount() == 0)
        return;
    page = std::clamp(page, 0, layout_.pageCount() - 1);
    QScrollBar *v = verticalScrollBar();
    // Clamped here and not just by the scroll bar: pinnedValue_ is later compared with the bar's
    // value and must be the value it really takes.
    const int value = std::clamp(int(std::lround(layout_.pageTop(page) - PageLayout::margin)),
                                 v->minimum(), v->maximum());
    // Near the end the page may not reach the top edge; it is still the one
    // the reader asked for.
    pinnedPage_ = page;
    // Set before setValue, which can reach updateCurrentPage through scrollContentsBy; with the
    // old pin still in place the page would be worked out from the position instead.
    pinnedValue_ = value;
    v->setValue(value);
    // Needed when the bar is already at this value, as setValue then causes no scroll.
    updateCurrentPage();
}

bool PageView::event(QEvent *event) {
    // Let the zoom keys reach keyPressEvent even when a window menu has the
    // same shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isZoomKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void PageView::keyPressEvent(QKeyEvent *event) {
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    if (isZoomKey(event)) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomIn();
            break;
        case Qt::Key_Minus:
            zoomOut();
            break;
        default:
            // Ctrl+0 is the one zoom key left here.
            fitWidth();
            break;
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Space:
        v->triggerAction(event->modifiers() & Qt::ShiftModifier
                             ? QAbstractSlider::SliderPageStepSub
                             : QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PageView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Touchpads send small steps; a notch of a wheel is 120.
    wheelDelta_ += event->angleDelta().y();
    // Zooming keeps the spot at the pointer's height where it is, rather than the middle of the
    // view.
    const double viewY = event->position().y();
    // The remainder is carried over: three events of 50 add up to 150, which makes one step and
    // leaves 30. A fast turn can make several steps in one event.
    while (wheelDelta_ >= 120) {
        wheelDelta_ -= 120;
        setZoomAnchored(ZoomMode::Custom, nextZoomStep(zoom(), +1), viewY);
    }
    while (wheelDelta_ <= -120) {
        wheelDelta_ += 120;
        setZoomAnchored(ZoomMode::Custom, nextZoomStep(zoom(), -1), viewY);
    }
    event->accept();
}

void PageView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (layout_.pageCount() > 0 && mode_ != ZoomMode::Custom) {
        const double before = layout_.scale();
        // The fit modes follow the new size, keeping what is at the top edge; a custom zoom keeps
        // its scale and needs new scroll ranges only.
        applyScale(0);
        if (layout_.scale() != before)
            emit zoomChanged(zoom());
    } else {
        updateScrollBars();
    }
    updateCurrentPage();
    scheduleRequests();
}

void PageView::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    scheduleRequests();
}

// Runs when a scroll bar's value changes, by setValue as well as by the user. A move away from the
// pinned position is noticed here, through updateCurrentPage.
void PageView::scrollContentsBy(int, int) {
    viewport()->update();
    updateCurrentPage();
    scheduleRequests();
}

// Describes a height in the view by page, so that it can be found again after the layout changes.
// For a page with its top at 1000 and 800 high, 1200 gives share 0.25, 1805 gives share 1 with 5
// in the gap, and 994 gives -6 in the gap. The share grows with the page, while the gap part is
// carried over in pixels.
PageView::Anchor PageView::anchorAt(double viewY) const {
    Anchor anchor;
    anchor.viewY = viewY;
    if (layout_.pageCount() == 0)
        return anchor;
    const double y = verticalScrollBar()->value() + viewY;
    anchor.page = layout_.pageAt(y);
    const double top = layout_.pageTop(anchor.page);
    const double height = layout_.pageHeight(anchor.page);
    if (y < top) {
        anchor.inGap = y - top;
    } else if (y < top + height) {
        anchor.share = height > 0 ? (y - top) / height : 0;
    } else {
        anchor.share = 1;
        anchor.inGap = y - top - height;
    }
    return anchor;
}

// The reverse of anchorAt, against the new layout: share 0.25 of a page now at 2000 and 1600 high
// is 2400, less viewY to get the scroll position. The scroll ranges must already be those of the
// new layout.
void PageView::restoreAnchor(const Anchor &anchor) {
    if (anchor.page < 0 || anchor.page >= layout_.pageCount())
        return;
    const double y = layout_.pageTop(anchor.page) + anchor.share * layout_.pageHeight(anchor.page) +
                     anchor.inGap;
    QScrollBar *v = verticalScrollBar();
    const int value = std::clamp(int(std::lround(y - anchor.viewY)), v->minimum(), v->maximum());
    // A page asked for by number stays the current one while its place moves.
    if (pinnedPage_ >= 0 && v->value() == pinnedValue_)
        pinnedValue_ = value;
    v->setValue(value);
}

// Gives logical pixels per point. With 800 x 600 left inside the margins and a page of 600 x 800
// points, fitting the width gives 1.333 (zoom 1.0) and fitting the page gives 0.75 (zoom 0.5625).
// The zoom argument matters in Custom mode or without pages.
double PageView::scaleFor(ZoomMode mode, double zoom) const {
    double scale = zoom * pixelsPerPoint;
    if (layout_.pageCount() > 0 && mode != ZoomMode::Custom) {
        const double width = std::max(1.0, viewport()->width() - 2 * PageLayout::margin);
        const double height = std::max(1.0, viewport()->height() - 2 * PageLayout::margin);
        if (mode == ZoomMode::FitWidth) {
            // The first page stands for the document, so that scrolling past
            // a wider page does not change the zoom.
            scale = width / layout_.pageSize(0).width();
        } else {
            const QSizeF page =
                layout_.pageSize(std::clamp(currentPage_, 0, layout_.pageCount() - 1));
            scale = std::min(width / page.width(), height / page.height());
        }
    }
    // Applies to the fits as well, so a page of extreme size may not fit exactly.
    return std::clamp(scale, minZoom * pixelsPerPoint, maxZoom * pixelsPerPoint);
}

void PageView::applyScale(double viewY) {
    // The anchor and the horizontal centre are read from the old layout and must be taken before
    // setScale.
    const Anchor anchor = anchorAt(viewY);
    const QScrollBar *h = horizontalScrollBar();
    const double hCentre = h->value() + viewport()->width() / 2.0;
    // Maximum plus viewport width is the content's width. At value 100 of 200 with a viewport of
    // 800 the centre is 500 of 1000, a share of 0.5; if the maximum becomes 1200, the new value is
    // 0.5 * 2000 - 400 = 600. Without a range to scroll, the middle is used.
    const double hShare = h->maximum() > 0 ? hCentre / (h->maximum() + viewport()->width()) : 0.5;

    layout_.setScale(scaleFor(mode_, customZoom_));
    updateScrollBars();
    restoreAnchor(anchor);
    QScrollBar *hb = horizontalScrollBar();
    hb->setValue(int(
        std::lround(hShare * (hb->maximum() + viewport()->width()) - viewport()->width() / 2.0)));
}

void PageView::setZoomAnchored(ZoomMode mode, double zoom, double viewY) {
    const double before = this->zoom();
    mode_ = mode;
    // The fits pass the old custom zoom back in, so it survives them.
    customZoom_ = std::clamp(zoom, minZoom, maxZoom);
    if (layout_.pageCount() > 0)
        applyScale(viewY);
    else
        layout_.setScale(scaleFor(mode_, customZoom_));
    // Compares the zoom really in use: a change of mode that ends at the same scale is not
    // announced.
    if (this->zoom() != before)
        emit zoomChanged(this->zoom());
    updateCurrentPage();
    viewport()->update();
    scheduleRequests();
}

void PageView::updateScrollBars() {
    const QSizeF content = layout_.contentSize(viewport()->width());
    // Negative when the content is smaller than the view, which becomes 0. The upper bound keeps
    // the conversion to int defined for huge documents.
    const auto range = [](double extent) {
        return int(std::clamp(std::floor(extent), 0.0, double(INT_MAX)));
    };
    QScrollBar *v = verticalScrollBar();
    // A tenth of the view stays visible across a page step: 900 of 1000 pixels.
    v->setPageStep(std::max(1, viewport()->height() * 9 / 10));
    v->setRange(0, range(content.height() - viewport()->height()));
    QScrollBar *h = horizontalScrollBar();
    h->setPageStep(std::max(1, viewport()->width()));
    h->setRange(0, range(content.width() - viewport()->width()));
}

void PageView::updateCurrentPage() {
    if (layout_.pageCount() == 0)
        return;
    const QScrollBar *v = verticalScrollBar();
    int page = 0;
    // The pin holds while the scroll value is the one set with it; any other value drops it, and
    // the position decides again.
    if (pinnedPage_ >= 0 && v->value() == pinnedValue_) {
        page = pinnedPage_;
    } else {
        pinnedPage_ = -1;
        // One pixel of slack: the scroll position is a whole pixel, the
        // page's top may not be.
        page = layout_.pageAt(v->value() + PageLayout::margin + 1);
    }
    if (page != currentPage_) {
        currentPage_ = page;
        emit currentPageChanged(page);
    }
}

// Goes through the rounded key instead of the layout's scale, so that tiles are cut for exactly
// the scale sendRequests asks the engine for.
double PageView::deviceScale() const {
    return scaleKey() / 1000.0;
}

int PageView::scaleKey() const {
    // Zoom 1.0 is 1.3333 pixels per point, so at device pixel ratio 2 the key is 2667.
    return int(std::lround(layout_.scale() * devicePixelRatioF() * 1000.0));
}

bool PageView::useTiles(int page) const {
    const QSizeF pixels = layout_.pageSize(page) * deviceScale();
    // A 600 x 800 point page at scale 2.667 has 1601 x 2134, about 3.4 million pixels, and is
    // drawn whole; at 4.0 it has 7.68 million and is tiled. Widened before multiplying, so that
    // the product does not overflow an int.
    return qint64(std::ceil(pixels.width())) * qint64(std::ceil(pixels.height())) > wholePageLimit;
}

// Lists the pictures needed for the band from top to bottom, given in the logical pixels of the
// scrolled content. A page small enough to be drawn whole gives one key with a null tile, wherever
// the band is. A tiled page gives the tiles that touch the band and the viewport's width, or none
// if it is out of view.
QList<TileKey> PageView::keysFor(int page, double top, double bottom) const {
    const int key = scaleKey();
    if (!useTiles(page))
        return {TileKey{document_, page, key, QRect()}};

    const double dpr = devicePixelRatioF();
    const QSizeF pixels = layout_.pageSize(page) * deviceScale();
    const int width = int(std::ceil(pixels.width()));
    const int height = int(std::ceil(pixels.height()));
    const QRectF rect = layout_.pageRect(page, viewport()->width());
    const double left = horizontalScrollBar()->value();
    // From here on in device pixels counted from the page's corner, as the tiles are.
    const double y0 = std::clamp((top - rect.top()) * dpr, 0.0, double(height));
    const double y1 = std::clamp((bottom - rect.top()) * dpr, 0.0, double(height));
    const double x0 = std::clamp((left - rect.left()) * dpr, 0.0, double(width));
    const double x1 =
        std::clamp((left + viewport()->width() - rect.left()) * dpr, 0.0, double(width));
    QList<TileKey> keys;
    if (y1 <= y0 || x1 <= x0)
        return keys;
    // The -1 keeps out a tile that is merely touched: a band from 1500 to 2048 needs row 1 alone,
    // and one to 2500 needs rows 1 and 2. On a page 2400 wide the third column starts at 2048 and
    // is cut to 352.
    for (int ty = int(y0) / tileSize; ty <= (int(std::ceil(y1)) - 1) / tileSize; ++ty) {
        for (int tx = int(x0) / tileSize; tx <= (int(std::ceil(x1)) - 1) / tileSize; ++tx) {
            const QRect tile(tx * tileSize, ty * tileSize,
                             std::min(tileSize, width - tx * tileSize),
                             std::min(tileSize, height - ty * tileSize));
            keys.append(TileKey{document_, page, key, tile});
        }
    }
    return keys;
}

void PageView::scheduleRequests() {
    if (requestsScheduled_)
        return;
    requestsScheduled_ = true;
    // Coalesces the scroll and resize events of one turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change made during it can schedule another pass.
        requestsScheduled_ = false;
        sendRequests();
    });
}

// Works out everything wanted for the current position and scale, so it can be called at any time.
// It first asks for missing page sizes, then for pictures, and last cancels pending pictures not
// in the needed set.
void PageView::sendRequests() {
    if (!document_ || layout_.pageCount() == 0)
        return;
    const int count = layout_.pageCount();
    const double height = std::max(1, viewport()->height());
    const double top = verticalScrollBar()->value();
    const double bottom = top + height;
    // One screen in each direction is drawn in advance, and at least 200 pixels when the view is
    // very low.
    const double ahead = std::max(height, 200.0);
    const int first = layout_.pageAt(top - ahead);
    const int last = layout_.pageAt(bottom + ahead);
    const int firstVisible = layout_.pageAt(top);
    const int lastVisible = layout_.pageAt(bottom);

    // Takes 16 pages on either side and rounds down to the start of a chunk: pages 100 to 103
    // widen to 84 to 119, which lies in the chunk starting at 64.
    for (int chunk = std::max(0, first - 16) / sizesChunk * sizesChunk;
         chunk <= std::min(count - 1, last + 16); chunk += sizesChunk) {
        if (sizesRequested_.count(chunk))
            continue;
        bool unknown = false;
        for (int page = chunk; page < std::min(count, chunk + sizesChunk) && !unknown; ++page)
            unknown = !layout_.isKnown(page);
        if (!unknown)
            continue;
        // Marked when asked, so a chunk is requested once per document, whatever the reply brings.
        sizesRequested_.insert(chunk);
        engine_->requestPageSizes({document_, chunk, sizesChunk});
    }

    const int key = scaleKey();
    std::set<TileKey> needed;
    for (int page = first; page <= last; ++page) {
        const auto failure = failures_.constFind(page);
        // A page that failed at this scale is not tried again until the scale changes. Its tiles
        // stay out of the needed set, so those still pending are cancelled below.
        if (failure != failures_.constEnd() && failure->scaleKey == key)
            continue;
        const bool visible = page >= firstVisible && page <= lastVisible;
        // Visible pages count down from 400 and stop at 350; the others start from 100, lose one
        // per page of distance and stop at 50. The two groups never overlap: a page three away off
        // screen gets 97.
        const int priority = visible ? 400 - std::min(page - firstVisible, 50)
                                     : 100 - std::min(std::abs(page - firstVisible), 50);
        const QList<TileKey> keys =
            visible ? keysFor(page, top, bottom) : keysFor(page, top - ahead, bottom + ahead);
        for (const TileKey &tile : keys) {
            // Entered before the check for pending ones, or the last loop would cancel requests
            // that are still wanted.
            needed.insert(tile);
            if (pendingByKey_.count(tile) || cache_.find(tile))
                continue;
            engine::RenderRequest request;
            request.document = document_;
            request.request = nextRequest_++;
            request.page = page;
            request.scale = key / 1000.0;
            request.tile = tile.tile;
            request.priority = priority;
            request.timeoutMs = pageTimeoutMs_;
            pending_[request.request] = tile;
            pendingByKey_[tile] = request.request;
            engine_->render(request);
        }
    }
    // After a zoom the old requests carry another scale in their keys, so they are all dropped
    // here.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (needed.count(it->second)) {
            ++it;
            continue;
        }
        engine_->cancel(document_, it->first);
        pendingByKey_.erase(it->second);
        it = pending_.erase(it);
    }
}

void PageView::onPageSizes(const engine::PageSizesReply &reply) {
    if (reply.document != document_)
        return;
    // Taken before any size changes: pages above that grow or shrink would otherwise move what the
    // reader is looking at.
    const Anchor anchor = anchorAt(0);
    bool changed = false;
    for (int i = 0; i < reply.sizes.size(); ++i) {
        const int page = reply.first + i;
        // A chunk is asked for at full length, so its reply may run past the last page.
        if (page >= layout_.pageCount())
            break;
        // A page without a usable size keeps the assumed one but counts as known, so it does not
        // cause another request. In the other branch setPageSize stands left of the ||, so that it
        // runs for each page even after one has changed.
        if (reply.sizes[i].isEmpty())
            layout_.markKnown(page);
        else
            changed = layout_.setPageSize(page, reply.sizes[i]) || changed;
    }
    if (!changed)
        return;
    updateScrollBars();
    restoreAnchor(anchor);
    updateCurrentPage();
    viewport()->update();
    scheduleRequests();
}

void PageView::onRendered(const engine::RenderReply &reply) {
    if (reply.document != document_)
        return;
    const auto it = pending_.find(reply.request);
    if (it == pending_.end())
        return;
    // Copied, since erasing the entry ends the iterator's life and the key is used further down.
    const TileKey key = it->second;
    pending_.erase(it);
    pendingByKey_.erase(key);

    // A drawn page also brings its size, possibly before the sizes asked for in chunks, so the
    // place in view has to be kept here too.
    if (!reply.pageSize.isEmpty() && reply.page < layout_.pageCount()) {
        const Anchor anchor = anchorAt(0);
        if (layout_.setPageSize(reply.page, reply.pageSize)) {
            updateScrollBars();
            restoreAnchor(anchor);
            updateCurrentPage();
        }
    }
    if (reply.error.ok()) {
        QImage image = reply.image;
        image.setDevicePixelRatio(devicePixelRatioF());
        // Stored under the key it was asked for, which may differ from the one wanted by now.
        cache_.insert(key, image);
    } else if (reply.error.kind != engine::ErrorKind::Aborted) {
        // One failure is kept per page, so a single failed tile replaces the whole page with the
        // message. Aborted requests are not recorded and may be sent again.
        failures_[reply.page] = {key.scaleKey, reply.error.kind};
    }
    viewport()->update();
    // With nothing of the viewport visible no paint event follows, so the first page is checked
    // from here.
    if (viewport()->visibleRegion().isEmpty())
        checkFirstPaint(false);
    scheduleRequests();
}

bool PageView::isPageComplete(int page) {
    const auto failure = failures_.constFind(page);
    // A page that failed at this scale has its final look too; waiting for its picture would hold
    // firstPagePainted back for good.
    if (failure != failures_.constEnd() && failure->scaleKey == scaleKey())
        return true;
    const double top = verticalScrollBar()->value();
    const QList<TileKey> keys = keysFor(page, top, top + std::max(1, viewport()->height()));
    return std::all_of(keys.begin(), keys.end(),
                       [this](const TileKey &key) { return cache_.find(key) != nullptr; });
}

void PageView::checkFirstPaint(bool painted) {
    Q_UNUSED(painted)
    if (!awaitingFirstPaint_ || !document_ || layout_.pageCount() == 0)
        return;
    // Concerns the part of the topmost page in view, not the whole document.
    if (!isPageComplete(layout_.pageAt(verticalScrollBar()->value())))
        return;
    // Makes the signal go out once for each showDocument.
    awaitingFirstPaint_ = false;
    // Not from inside paintEvent: a receiver may want to grab or repaint.
    QMetaObject::invokeMethod(
        this, [this] { emit firstPagePainted(); }, Qt::QueuedConnection);
}

QString PageView::failureText(engine::ErrorKind kind) const {
    switch (kind) {
    case engine::ErrorKind::Timeout:
        // Milliseconds shown as seconds with two significant digits: 2500 becomes 2.5.
        return u"Страница не нарисована: она слишком сложная и рисуется дольше %1 с."_s.arg(
            QString::number(pageTimeoutMs_ / 1000.0, 'g', 2));
    case engine::ErrorKind::OutOfMemory:
        return u"Страница не нарисована: для неё не хватило памяти."_s;
    default:
        return u"Страница не нарисована: она повреждена."_s;
    }
}

QString PageView::pageMessage(int page) const {
    const auto failure = failures_.constFind(page);
    // A failure at another scale does not count: after a zoom the page is tried again and has no
    // message meanwhile.
    if (failure == failures_.constEnd() || failure->scaleKey != scaleKey())
        return {};
    return failureText(failure->kind);
}

void PageView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!document_ || layout_.pageCount() == 0)
        return;

    const double dpr = devicePixelRatioF();
    const double top = verticalScrollBar()->value();
    const double left = horizontalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const int key = scaleKey();
    const int first = layout_.pageAt(top);
    const int last = layout_.pageAt(bottom);
    bool missing = false;

    for (int page = first; page <= last; ++page) {
        const QRectF content = layout_.pageRect(page, viewport()->width());
        // Page edges are put on whole device pixels, so that pictures drawn at device resolution
        // are not blurred by fractional positions.
        const QRectF rect(snap(content.left() - left, dpr), snap(content.top() - top, dpr),
                          snap(content.width(), dpr), snap(content.height(), dpr));
        if (!rect.intersects(QRectF(event->rect())))
            continue;
        painter.fillRect(rect.adjusted(-1, -1, 1, 1), palette().color(QPalette::Shadow));
        painter.fillRect(rect, Qt::white);

        const auto failure = failures_.constFind(page);
        if (failure != failures_.constEnd() && failure->scaleKey == key) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(rect.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             failureText(failure->kind));
            continue;
        }
        const QList<TileKey> keys = keysFor(page, top, bottom);
        bool complete = true;
        for (const TileKey &tile : keys)
            complete = complete && cache_.find(tile) != nullptr;
        if (!complete) {
            // The placeholder is a whole-page image stretched over the page; tiles that are ready
            // are painted over it below, so the page sharpens piece by piece.
            missing = true;
            if (const QImage *stand = cache_.placeholder(page)) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(rect, *stand);
                painter.restore();
            }
        }
        for (const TileKey &tile : keys) {
            // Tile positions are in device pixels: at ratio 2 a tile starting at 1024 is painted
            // 512 from the page's edge.
            if (const QImage *image = cache_.find(tile))
                painter.drawImage(rect.topLeft() + QPointF(tile.tile.topLeft()) / dpr, *image);
        }
    }
    painter.end();
    // Covers pictures that have dropped out of the cache. Those already pending are skipped by
    // sendRequests, so repeated paints do not ask twice.
    if (missing)
        scheduleRequests();
    checkFirstPaint(true);
}

} // namespace viewer
