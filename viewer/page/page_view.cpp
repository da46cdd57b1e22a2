// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/page_view.h"

#include "viewer/engine/schedule.h"
#include "viewer/page/frame_pace.h"
#include "viewer/page/note_popup.h"
#include "viewer/page/page_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// The images drawn ahead the way the reader pages take at most about this
// much memory (PageView::travelScreens at most, one screen at least). They
// lie in memory the program shares with the engine's helper, so this is the
// budget of both processes together: a few pages for the workers to draw
// side by side, not screens of pages kept for later.
constexpr double travelAheadBytes = double(4 << 20);
// Pages bigger than the whole-page limit are drawn in tiles, so that one page
// at a high zoom does not need hundreds of megabytes at once.
constexpr int tileSize = 1024;

// Its thumb moves at most once a frame while the pages turn faster.
class PacedScrollBar : public QScrollBar {
public:
    explicit PacedScrollBar(QWidget *parent)
        : QScrollBar(Qt::Vertical, parent)
        , pace_([this] { update(); }, this) {}

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderValueChange)
            pace_.request();
        else
            QScrollBar::sliderChange(change);
    }

private:
    FramePace pace_;
};

} // namespace

PageView::PageView(engine::DocumentEngine *engine, QWidget *parent)
    : QAbstractScrollArea(parent)
    , ownModel_(new DocumentModel(nullptr, this))
    , model_(ownModel_)
    , requests_(engine) {
    connect(model_, &DocumentModel::changed, this, &PageView::onModelChanged);
    setObjectName(u"PageView"_s);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new PacedScrollBar(this));
    // Always there, so that fitting the width does not make it come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    viewport()->setMouseTracking(true);
    installPageViewAccessibility();
    notePopup_ = new NotePopup(viewport());
    connect(notePopup_, &NotePopup::dismissedByKey, this, [this] {
        notePage_ = -1;
        noteIndex_ = -1;
        setFocus(Qt::OtherFocusReason);
    });
    scrollPause_ = new QTimer(this);
    scrollPause_->setSingleShot(true);
    scrollPause_->setInterval(120);
    connect(scrollPause_, &QTimer::timeout, this, &PageView::requestInfoOnScreen);

    connect(&requests_, &PageRequests::imageArrived, this, &PageView::onImageArrived);
    connect(&requests_, &PageRequests::sizesArrived, this, &PageView::onPageSizes);
    connect(&requests_, &PageRequests::infoArrived, this, &PageView::onInfoArrived);
    connect(this, &PageView::pageTextChanged, this, [this] {
        const QString text = pageText(currentPage_);
        if (text == accessibleText_)
            return;
        const QString old = std::exchange(accessibleText_, text);
        if (!QAccessible::isActive())
            return;
        // The whole text of the page is replaced by the new page's.
        QAccessibleTextUpdateEvent event(this, 0, old, text);
        QAccessible::updateAccessibility(&event);
    });
}

PageView::~PageView() = default;

void PageView::showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize,
                            bool sameFile, const engine::RenderRequest &drawing) {
    requests_.reset(document, sameFile);
    if (drawing.request != 0)
        requests_.expect(drawing);
    resetContent();

    document_ = document;
    if (model_ == ownModel_)
        ownModel_->showDocument({}, document, pageCount, firstPageSize);
    layout_.reset(pageCount, firstPageSize);
    const bool turned = layout_.quarterTurns() != 0;
    layout_.setQuarterTurns(0);
    mode_ = ZoomMode::FitWidth;
    customZoom_ = 1.0;
    pinnedPage_ = -1;
    layout_.setScale(scaleFor(mode_, customZoom_));
    // Before the first page changes, so that its text waits for its image.
    awaitingFirstPaint_ = true;
    travel_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // Once the reader moves on, the pages come as they always do.
    firstScreen_ = true;
    currentPage_ = -1;
    updateCurrentPage();
    emit zoomChanged(zoom());
    if (turned)
        emit rotationChanged(0);
    viewport()->update();
    // The first page is asked for now, not after the window's next paint; a
    // reload is about to be moved to the reader's place.
    if (sameFile)
        scheduleRequests();
    else
        sendRequests();
}

void PageView::clear() {
    requests_.reset(0, false);
    resetContent();
    document_ = 0;
    if (model_ == ownModel_)
        ownModel_->clear();
    layout_.reset(0, {});
    awaitingFirstPaint_ = false;
    firstScreen_ = false;
    currentPage_ = 0;
    pinnedPage_ = -1;
    updateScrollBars();
    viewport()->update();
}

void PageView::setHighlights(const QList<Highlight> &highlights, int current) {
    highlights_ = highlights;
    highlightsByPage_.clear();
    for (int i = 0; i < highlights_.size(); ++i)
        highlightsByPage_.emplace(highlights_[i].page, i);
    currentHighlight_ = current >= 0 && current < highlights_.size() ? current : -1;
    viewport()->update();
}

void PageView::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    viewport()->update();
    scheduleRequests();
}

QRectF PageView::pageRectOnScreen(int page) const {
    if (page < 0 || page >= layout_.pageCount())
        return {};
    return layout_.pageRect(page, viewport()->width())
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QTransform PageView::pageTransform(int page) const {
    if (page < 0 || page >= layout_.pageCount())
        return {};
    const QRectF rect = pageRectOnScreen(page);
    const double scale = layout_.scale();
    return QTransform::fromScale(scale, scale) *
           PageLayout::turn(layout_.quarterTurns(), layout_.sourceSize(page) * scale) *
           QTransform::fromTranslate(rect.left(), rect.top());
}

QPointF PageView::toScreen(int page, QPointF point) const {
    return pageTransform(page).map(point);
}

QRectF PageView::toScreen(int page, const QRectF &area) const {
    return pageTransform(page).mapRect(area);
}

void PageView::resetContent() {
    hideNote();
    highlights_.clear();
    highlightsByPage_.clear();
    currentHighlight_ = -1;
    copyPending_ = false;
    tablePending_ = false;
    selecting_ = false;
    linkPressed_ = false;
    if (!hoveredLink_.isEmpty()) {
        hoveredLink_ = QRectF();
        viewport()->setCursor(Qt::ArrowCursor);
        emit linkHovered(engine::Link());
    }
}

void PageView::requestInfo(int page) {
    // Until the first page is on screen its image is all the engine works
    // on; the text of the pages on screen is asked for right after.
    if (document_ && !awaitingFirstPaint_)
        requests_.requestInfo(page);
}

void PageView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (layout_.pageCount() > 0 && mode_ != ZoomMode::Custom) {
        const double before = layout_.scale();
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
    // What the viewport held before it was hidden is no frame of it now.
    framePainted_ = QSize();
    scheduleRequests();
}

void PageView::scrollContentsBy(int, int dy) {
    if (dy != 0)
        travel_ = dy < 0 ? 1 : -1;
    firstScreen_ = false;
    // A note's slip stays beside its note.
    if (notePage_ >= 0)
        showNote(notePage_, noteIndex_, notePopup_->isPinned(), false);
    if (document_ && !awaitingFirstPaint_)
        scrollPause_->start();
    viewport()->update();
    updateCurrentPage();
    scheduleRequests();
}

void PageView::updateScrollBars() {
    const QSizeF content = layout_.contentSize(viewport()->width());
    const auto range = [](double extent) {
        return int(std::clamp(std::floor(extent), 0.0, double(INT_MAX)));
    };
    QScrollBar *v = verticalScrollBar();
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
    if (pinnedPage_ >= 0 && v->value() == pinnedValue_) {
        page = pinnedPage_;
    } else if (v->maximum() > 0 && v->value() >= v->maximum()) {
        // At the very end the last page is the one read, even when it is
        // shorter than the view and the one above still shows at the top.
        pinnedPage_ = -1;
        page = layout_.pageCount() - 1;
    } else {
        pinnedPage_ = -1;
        // One pixel of slack: the scroll position is a whole pixel, the
        // page's top may not be.
        page = layout_.pageAt(v->value() + PageLayout::margin + 1);
    }
    if (page != currentPage_) {
        currentPage_ = page;
        requests_.keepInfo(currentPage_, selectionStartPage());
        emit currentPageChanged(page);
        if (!scrollPause_->isActive())
            requestInfo(page);
        emit pageTextChanged();
    }
    report();
}

double PageView::openingPageWidth() const {
    // Hidden in a window laid out before it is shown, the view has its size.
    if (!isVisibleTo(window()) || testAttribute(Qt::WA_PendingResizeEvent))
        return 0;
    // As scaleFor() fits the width.
    return std::max(1.0, viewport()->width() - 2 * PageLayout::margin) * devicePixelRatioF();
}

double PageView::openingPageWidthFor(int viewWidth, qreal pixelRatio) {
    // The vertical scroll bar is always there.
    const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return std::max(1.0, viewWidth - bar - 2 * PageLayout::margin) * pixelRatio;
}

engine::RenderRequest PageView::openingFirstPage() const {
    engine::RenderRequest request;
    request.priority = PageRequests::imagePriority(0, 0, true);
    request.timeoutMs = requests_.timeout();
    request.dark = dark_;
    return request;
}

double PageView::deviceScale() const {
    return scaleKey() / 1000.0;
}

int PageView::scaleKey() const {
    return int(std::lround(layout_.scale() * devicePixelRatioF() * 1000.0));
}

bool PageView::useTiles(int page) const {
    const QSizeF pixels = layout_.pageSize(page) * deviceScale();
    return qint64(std::ceil(pixels.width())) * qint64(std::ceil(pixels.height())) >
           engine::schedule::kWholePagePixels;
}

QList<TileKey> PageView::keysFor(int page, double top, double bottom) const {
    const int key = scaleKey();
    if (!useTiles(page))
        return {TileKey{document_, page, key, QRect(), dark_}};

    // Tiles are cut from the upright page in device pixels: the part of the
    // page between top and bottom (content pixels), turned back upright.
    const QSizeF pixels = layout_.sourceSize(page) * deviceScale();
    const int width = int(std::ceil(pixels.width()));
    const int height = int(std::ceil(pixels.height()));
    const double scrolled = verticalScrollBar()->value();
    const QRectF band(0, top - scrolled, viewport()->width(), bottom - top);
    const QRectF part = pageTransform(page).inverted().mapRect(band);
    const double x0 = std::clamp(part.left() * deviceScale(), 0.0, double(width));
    const double x1 = std::clamp(part.right() * deviceScale(), 0.0, double(width));
    const double y0 = std::clamp(part.top() * deviceScale(), 0.0, double(height));
    const double y1 = std::clamp(part.bottom() * deviceScale(), 0.0, double(height));
    QList<TileKey> keys;
    if (y1 <= y0 || x1 <= x0)
        return keys;
    for (int ty = int(y0) / tileSize; ty <= (int(std::ceil(y1)) - 1) / tileSize; ++ty) {
        for (int tx = int(x0) / tileSize; tx <= (int(std::ceil(x1)) - 1) / tileSize; ++tx) {
            const QRect tile(tx * tileSize, ty * tileSize,
                             std::min(tileSize, width - tx * tileSize),
                             std::min(tileSize, height - ty * tileSize));
            keys.append(TileKey{document_, page, key, tile, dark_});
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
        requestsScheduled_ = false;
        sendRequests();
    });
}

void PageView::sendRequests() {
    if (!document_ || layout_.pageCount() == 0)
        return;
    const double height = std::max(1, viewport()->height());
    const double top = verticalScrollBar()->value();
    const double bottom = top + height;
    // A screen ahead either way, and more the way the reader goes, so that
    // the engine's workers draw several pages side by side before they are
    // needed.
    const double ahead = std::max(height, 200.0);
    // Fewer screens in a large window, whose pages take more memory each.
    const double dpr = devicePixelRatioF();
    const double screenBytes = std::max(1, viewport()->width()) * ahead * dpr * dpr * 4;
    const double screens = std::clamp(travelAheadBytes / screenBytes, 1.0, travelScreens);
    const int firstVisible = layout_.pageAt(top);
    const int lastVisible = layout_.pageAt(bottom);
    double behind = top - (travel_ < 0 ? screens * ahead : ahead);
    double beyond = bottom + (travel_ > 0 ? screens * ahead : ahead);
    // Whatever the budget, the next page the reader goes to is drawn ahead
    // (its top, when it is drawn in tiles).
    if (travel_ > 0 && lastVisible + 1 < layout_.pageCount())
        beyond = std::max(beyond, layout_.pageTop(lastVisible + 1) + 1);
    if (travel_ < 0 && firstVisible > 0)
        behind = std::min(behind, layout_.pageTop(firstVisible) - 1);
    const int first = layout_.pageAt(behind);
    const int last = layout_.pageAt(beyond);
    // A newly shown document asks for the images on screen alone: the other
    // requests would take turns with them at the document. The pages whose
    // sizes are not known yet are laid out like the first meanwhile.
    const bool firstPaint = awaitingFirstPaint_;

    if (!firstPaint)
        requests_.requestSizes(layout_, first, last);

    QList<PageRequests::Wanted> wanted;
    for (int page = first; page <= last; ++page) {
        const bool visible = page >= firstVisible && page <= lastVisible;
        if (firstPaint && !visible)
            continue;
        const int priority = PageRequests::imagePriority(page, firstVisible, visible);
        const QList<TileKey> keys =
            visible ? keysFor(page, top, bottom) : keysFor(page, behind, beyond);
        for (const TileKey &tile : keys)
            wanted.append({tile, priority});
    }
    requests_.requestImages(wanted, devicePixelRatioF());
    if (!scrollPause_->isActive())
        requestInfoOnScreen();
}

void PageView::requestInfoOnScreen() {
    if (!document_ || layout_.pageCount() == 0)
        return;
    // Text and links of what the reader can point at.
    const double top = verticalScrollBar()->value();
    const int last = layout_.pageAt(top + std::max(1, viewport()->height()));
    requestInfo(currentPage_);
    for (int page = layout_.pageAt(top); page <= last; ++page)
        requestInfo(page);
}

void PageView::onPageSizes(const engine::PageSizesReply &reply) {
    const Anchor anchor = anchorAt(0);
    bool changed = false;
    for (int i = 0; i < reply.sizes.size(); ++i) {
        const int page = reply.first + i;
        if (page >= layout_.pageCount())
            break;
        if (reply.sizes[i].isEmpty())
            layout_.markKnown(page);
        else
            changed = layout_.setPageSize(page, reply.sizes[i]) || changed;
    }
    if (!changed)
        return;
    const bool zoomed = refit();
    updateScrollBars();
    restoreAnchor(anchor);
    if (zoomed)
        emit zoomChanged(zoom());
    updateCurrentPage();
    viewport()->update();
    scheduleRequests();
}

void PageView::onImageArrived(int page, QSizeF pageSize) {
    bool moved = false;
    if (!pageSize.isEmpty() && page < layout_.pageCount()) {
        const Anchor anchor = anchorAt(0);
        if (layout_.setPageSize(page, pageSize)) {
            const bool zoomed = refit();
            updateScrollBars();
            restoreAnchor(anchor);
            updateCurrentPage();
            if (zoomed)
                emit zoomChanged(zoom());
            moved = true;
        }
    }
    // A page drawn ahead changes nothing on screen until it is scrolled to.
    const double top = verticalScrollBar()->value();
    if (moved || (page >= layout_.pageAt(top) &&
                  page <= layout_.pageAt(top + std::max(1, viewport()->height()))))
        viewport()->update();
    if (viewport()->visibleRegion().isEmpty())
        checkFirstPaint(false);
    scheduleRequests();
}

} // namespace viewer
