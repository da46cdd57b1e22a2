// SPDX-License-Identifier: AGPL-3.0-or-later
// The page view's place: where the reader is, zoom and turn, kept with the
// document model when the view has one.

#include "viewer/page/page_view.h"

#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace viewer {

namespace {

// 100 % shows a page at its printed size on a 96 dpi screen.
constexpr double pixelsPerPoint = 96.0 / 72.0;

// The steps must stay in rising order, since nextZoomStep takes the first match from either end.
constexpr std::array<double, 20> zoomSteps = {0.1, 0.25, 0.33, 0.5,  0.67, 0.75, 0.8,
                                              0.9, 1.0,  1.1,  1.25, 1.5,  1.75, 2.0,
                                              2.5, 3.0,  4.0,  5.0,  6.0,  8.0};

// Takes the nearest step more than about 1 % away, so that a zoom a rounding error short of a step
// does not move by a hair and seem stuck. Going up, 0.995 gives 1.1, because 1.0 is not above
// 0.995 * 1.01 = 1.00495; going down, 1.0 gives 0.9. With no step left in that direction the end
// of the table is returned.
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

} // namespace

// The old model is cut off before model_ changes, or it would go on moving this view. Null puts
// the view back on ownModel_.
void PageView::setModel(DocumentModel *model) {
    disconnect(model_, nullptr, this, nullptr);
    model_ = model ? model : ownModel_;
    connect(model_, &DocumentModel::changed, this, &PageView::onModelChanged);
}

// One call can carry several flags, so selection and text are dealt with before the early returns
// for the place. A model that holds another document than the view is ignored.
void PageView::onModelChanged(DocumentModel::Changes what) {
    if (!document_ || model_->document() != document_)
        return;
    if (what & DocumentModel::Selection)
        onSelectionChanged();
    // A copy left pending is tried again now that the model has more text.
    if ((what & DocumentModel::Text) && copyPending_)
        copy();
    if (!(what & (DocumentModel::Jump | DocumentModel::Document)))
        return;
    // A change of document without a jump does not move the view; the model is only told where the
    // view stands.
    if (!(what & DocumentModel::Jump)) {
        report();
        return;
    }
    const DocumentModel::Target &target = model_->target();
    using Kind = DocumentModel::Target::Kind;
    switch (target.kind) {
    case Kind::Place:
        restoreState(target.place);
        break;
    case Kind::Page:
        goToPage(target.page);
        break;
    case Kind::Point:
        goToPoint(target.page, target.point);
        break;
    case Kind::Area:
        revealArea(target.page, target.area);
        break;
    case Kind::Turn:
        // The turn is added to the present one, unlike the turn in a restored place, which
        // replaces it.
        rotate(target.turn);
        break;
    case Kind::Zoom:
        if (target.place.mode == ZoomMode::FitWidth)
            fitWidth();
        else if (target.place.mode == ZoomMode::FitPage)
            fitPage();
        else
            setZoom(target.place.zoom);
        break;
    }
    // Also where the view could not move, so that the model says where it is.
    report();
}

// The place as the reader sees it: the current page, and the share of it
// above the top edge measured on screen (a page the view was just sent to
// counts from its top in state(), which would lose the point a link leads to).
void PageView::report() {
    if (!document_ || model_->document() != document_ || layout_.pageCount() == 0)
        return;
    DocumentPlace place = state();
    place.page = std::clamp(currentPage_, 0, layout_.pageCount() - 1);
    const QRectF rect = pageRectOnScreen(place.page);
    // A page 800 pixels high whose top is 200 above the view's edge gives 0.25; one that starts at
    // or below the edge gives 0.
    place.pageOffset = rect.height() > 0 && rect.top() < 0 ? -rect.top() / rect.height() : 0;
    model_->viewMoved(place, zoom());
}
PageView::ViewState PageView::state() const {
    ViewState state;
    state.mode = mode_;
    // Under a fit the zoom in effect is saved, not the custom zoom kept from earlier.
    state.zoom = mode_ == ZoomMode::Custom ? customZoom_ : zoom();
    state.quarterTurns = layout_.quarterTurns();
    if (layout_.pageCount() == 0)
        return state;
    // The pin holds only while the scroll bar is where goToPage or a like move left it. After any
    // other scroll the place is measured at the top edge.
    if (pinnedPage_ >= 0 && verticalScrollBar()->value() == pinnedValue_) {
        state.page = pinnedPage_;
    } else {
        const Anchor anchor = anchorAt(0);
        state.page = anchor.page;
        state.pageOffset = anchor.share;
    }
    const QScrollBar *h = horizontalScrollBar();
    // Kept as a share of the scroll range, so that it still means something in a window of another
    // width.
    state.horizontal = h->maximum() > 0 ? double(h->value()) / h->maximum() : 0;
    return state;
}

// Turn, scale and scroll ranges are set before any scrolling, because a scroll bar cuts a value to
// the range it has at that moment. Page and zoom are clamped, so a saved place may name a page
// past the end of the document.
void PageView::restoreState(const ViewState &state) {
    if (layout_.pageCount() == 0)
        return;
    const int page = std::clamp(state.page, 0, layout_.pageCount() - 1);
    mode_ = state.mode;
    customZoom_ = std::clamp(state.zoom, minZoom, maxZoom);
    // The page a whole-page fit is measured on, for the moment: the move
    // below makes it current, and says so, when it was not.
    const int shown = std::exchange(currentPage_, page);
    const int turns = layout_.quarterTurns();
    layout_.setQuarterTurns(state.quarterTurns);
    layout_.setScale(scaleFor(mode_, customZoom_));
    currentPage_ = shown;
    updateScrollBars();
    if (turns != layout_.quarterTurns())
        emit rotationChanged(rotation());
    // An offset of 0 goes through goToPage, which leaves the margin above the page and pins it.
    // Otherwise, a page top at 1000 with height 800 and offset 0.25 scrolls to 1200.
    if (state.pageOffset == 0) {
        goToPage(page);
    } else {
        const double y = layout_.pageTop(page) + state.pageOffset * layout_.pageHeight(page);
        verticalScrollBar()->setValue(int(std::lround(y)));
    }
    QScrollBar *h = horizontalScrollBar();
    h->setValue(int(std::lround(state.horizontal * h->maximum())));
    updateCurrentPage();
    emit zoomChanged(zoom());
    viewport()->update();
    scheduleRequests();
}

// Worked out from the layout's scale, so it is right under a fit too: 1.0 stands for 96 / 72
// pixels per point.
double PageView::zoom() const {
    return layout_.scale() / pixelsPerPoint;
}

void PageView::setZoom(double zoom) {
    setZoomAnchored(ZoomMode::Custom, zoom, viewport()->height() / 2.0);
}

void PageView::zoomIn() {
    stepZoom(+1, viewport()->height() / 2.0);
}

void PageView::zoomOut() {
    stepZoom(-1, viewport()->height() / 2.0);
}

// Steps from the zoom on screen, not from customZoom_: a fit that came to 1.13 goes up to 1.25 or
// down to 1.1. The line at viewY stays in place.
void PageView::stepZoom(int direction, double viewY) {
    setZoomAnchored(ZoomMode::Custom, nextZoomStep(zoom(), direction), viewY);
}

void PageView::fitWidth() {
    setZoomAnchored(ZoomMode::FitWidth, customZoom_, viewport()->height() / 2.0);
}

void PageView::fitPage() {
    // Read first, since setZoomAnchored updates the current page and may settle on another.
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
    const int value = std::clamp(int(std::lround(layout_.pageTop(page) - PageLayout::margin)),
                                 v->minimum(), v->maximum());
    // Near the end the page may not reach the top edge; it is still the one
    // the reader asked for.
    pinnedPage_ = page;
    // The clamped value is kept, as the pin is compared with what the scroll bar really holds. If
    // the page asks for 5000 and the range ends at 4600, the pin is 4600.
    pinnedValue_ = value;
    v->setValue(value);
    updateCurrentPage();
}

void PageView::goToPoint(int page, QPointF point) {
    if (layout_.pageCount() == 0)
        return;
    page = std::clamp(page, 0, layout_.pageCount() - 1);
    // The coordinate that runs down the screen once the page is turned.
    if ((layout_.quarterTurns() % 2 ? point.x() : point.y()) <= 0) {
        goToPage(page);
        return;
    }
    QScrollBar *v = verticalScrollBar();
    // toScreen counts from the view's top edge; adding the scroll value gives the position in the
    // whole layout.
    const double y = toScreen(page, point).y() + v->value();
    const int value =
        std::clamp(int(std::lround(y - PageLayout::margin)), v->minimum(), v->maximum());
    pinnedPage_ = page;
    pinnedValue_ = value;
    v->setValue(value);
    updateCurrentPage();
}

// Scrolls only in a direction where the area is not already in view with some room. Unlike
// goToPage, it ignores a page out of range instead of taking the nearest.
void PageView::revealArea(int page, const QRectF &area) {
    if (layout_.pageCount() == 0 || page < 0 || page >= layout_.pageCount())
        return;
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    const QRectF rect = toScreen(page, area).translated(h->value(), v->value());
    const int height = viewport()->height();
    const int width = viewport()->width();
    // Not flush against an edge either.
    constexpr double room = 16;
    if (rect.top() < v->value() + room || rect.bottom() > v->value() + height - room) {
        // A third of the way down, where the eye looks for it.
        const int value =
            std::clamp(int(std::lround(rect.top() - height / 3.0)), v->minimum(), v->maximum());
        v->setValue(value);
        pinnedPage_ = page;
        pinnedValue_ = value;
    }
    if (rect.left() < h->value() + room || rect.right() > h->value() + width - room)
        h->setValue(int(std::lround(rect.left() - width / 3.0)));
    updateCurrentPage();
    viewport()->update();
}

void PageView::rotate(int quarterTurns) {
    if (layout_.pageCount() == 0 || quarterTurns % 4 == 0)
        return;
    const double before = zoom();
    // Taken before the turn, while the layout still matches the scroll position.
    const Anchor anchor = anchorAt(0);
    layout_.setQuarterTurns(layout_.quarterTurns() + quarterTurns);
    layout_.setScale(scaleFor(mode_, customZoom_));
    updateScrollBars();
    restoreAnchor(anchor);
    updateCurrentPage();
    if (zoom() != before)
        emit zoomChanged(zoom());
    emit rotationChanged(rotation());
    viewport()->update();
    scheduleRequests();
}

// Describes the line viewY pixels below the view's top as a share of a page's height plus pixels
// outside the page. The two are apart because only the share grows with the scale: 30 pixels below
// a page is share 1 and inGap 30, and above a page inGap is negative.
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

// The reverse of anchorAt. The scroll ranges must already fit the new layout, since the value is
// clamped to them.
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

double PageView::scaleFor(ZoomMode mode, double zoom) const {
    double scale = zoom * pixelsPerPoint;
    if (layout_.pageCount() > 0 && mode != ZoomMode::Custom) {
        // At least 1, so that a view smaller than its margins gives no zero or negative scale.
        const double width = std::max(1.0, viewport()->width() - 2 * PageLayout::margin);
        const double height = std::max(1.0, viewport()->height() - 2 * PageLayout::margin);
        if (mode == ZoomMode::FitWidth) {
            // The widest page fits, so that none is cut; the zoom changes
            // only when the engine reports a wider one than known before.
            scale = width / layout_.widestPage();
        } else {
            const QSizeF page =
                layout_.pageSize(std::clamp(currentPage_, 0, layout_.pageCount() - 1));
            // The tighter side decides: 800 by 600 pixels for a page of 600 by 800 points gives
            // min(1.33, 0.75) = 0.75.
            scale = std::min(width / page.width(), height / page.height());
        }
    }
    // The limits bind the fits too, so a fit may stop short of filling the view.
    return std::clamp(scale, minZoom * pixelsPerPoint, maxZoom * pixelsPerPoint);
}

// Sets only the layout's scale and tells whether it changed; scroll bars and position are left to
// the caller.
bool PageView::refit() {
    if (mode_ == ZoomMode::Custom)
        return false;
    const double before = layout_.scale();
    layout_.setScale(scaleFor(mode_, customZoom_));
    return layout_.scale() != before;
}

// Both anchors are measured before the scale changes and applied after the scroll ranges follow.
// Sideways it is the view's centre that stays, as a share of the full width: view 800, range 800
// and value 400 give 0.5, and a new range of 2400 then gives 1200.
void PageView::applyScale(double viewY) {
    const Anchor anchor = anchorAt(viewY);
    const QScrollBar *h = horizontalScrollBar();
    const double hCentre = h->value() + viewport()->width() / 2.0;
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
    // Mode and zoom are stored first, because applyScale reads them from the members.
    mode_ = mode;
    customZoom_ = std::clamp(zoom, minZoom, maxZoom);
    if (layout_.pageCount() > 0)
        applyScale(viewY);
    else
        layout_.setScale(scaleFor(mode_, customZoom_));
    if (this->zoom() != before)
        emit zoomChanged(this->zoom());
    updateCurrentPage();
    viewport()->update();
    scheduleRequests();
}

} // namespace viewer
