#include "viewer/page/page_view.h"

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view_accessible.h"
#include "viewer/reader_words.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// 100 % shows a page at its printed size on a 96 dpi screen.
constexpr double pixelsPerPoint = 96.0 / 72.0;
// Bigger pages are drawn in tiles, so that one page at a high zoom does not
// need hundreds of megabytes at once.
constexpr qint64 wholePageLimit = qint64(4) << 20; // device pixels
constexpr int tileSize = 1024;
constexpr int sizesChunk = 64;
constexpr qint64 cacheBytes = qint64(192) << 20;
// Pages whose text and links are kept.
constexpr std::size_t infosKept = 24;

constexpr std::array<double, 20> zoomSteps = {0.1, 0.25, 0.33, 0.5,  0.67, 0.75, 0.8,
                                              0.9, 1.0,  1.1,  1.25, 1.5,  1.75, 2.0,
                                              2.5, 3.0,  4.0,  5.0,  6.0,  8.0};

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

double snap(double value, double dpr) {
    return std::round(value * dpr) / dpr;
}

bool isWordUnit(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_' || c == QChar(0x00AD) || c.isSurrogate();
}

// Keys the view keeps for itself even when a window menu has them.
bool isOwnShortcut(const QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    return (event->modifiers() & Qt::ControlModifier) &&
           (event->key() == Qt::Key_Home || event->key() == Qt::Key_End);
}

bool isZoomKey(const QKeyEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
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
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    viewport()->setMouseTracking(true);
    installPageViewAccessibility();

    connect(engine_, &engine::DocumentEngine::rendered, this, &PageView::onRendered);
    connect(engine_, &engine::DocumentEngine::pageSizesReady, this, &PageView::onPageSizes);
    connect(engine_, &engine::DocumentEngine::pageInfoReady, this, &PageView::onPageInfo);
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
                            bool sameFile) {
    for (const auto &[request, key] : pending_)
        engine_->cancel(document_, request);
    pending_.clear();
    pendingByKey_.clear();
    sizesRequested_.clear();
    failures_.clear();
    if (!sameFile)
        cache_.clear();
    resetContent();

    document_ = document;
    layout_.reset(pageCount, firstPageSize);
    mode_ = ZoomMode::FitWidth;
    customZoom_ = 1.0;
    pinnedPage_ = -1;
    layout_.setScale(scaleFor(mode_, customZoom_));
    // Before the first page changes, so that its text waits for its image.
    awaitingFirstPaint_ = true;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    currentPage_ = -1;
    updateCurrentPage();
    emit zoomChanged(zoom());
    viewport()->update();
    // The first page is asked for now, not after the window's next paint; a
    // reload is about to be moved to the reader's place.
    if (sameFile)
        scheduleRequests();
    else
        sendRequests();
}

void PageView::clear() {
    for (const auto &[request, key] : pending_)
        engine_->cancel(document_, request);
    pending_.clear();
    pendingByKey_.clear();
    sizesRequested_.clear();
    failures_.clear();
    cache_.clear();
    resetContent();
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
    if (pinnedPage_ >= 0 && verticalScrollBar()->value() == pinnedValue_) {
        state.page = pinnedPage_;
    } else {
        const Anchor anchor = anchorAt(0);
        state.page = anchor.page;
        state.pageOffset = anchor.share;
    }
    const QScrollBar *h = horizontalScrollBar();
    state.horizontal = h->maximum() > 0 ? double(h->value()) / h->maximum() : 0;
    return state;
}

void PageView::restoreState(const ViewState &state) {
    if (layout_.pageCount() == 0)
        return;
    const int page = std::clamp(state.page, 0, layout_.pageCount() - 1);
    mode_ = state.mode;
    customZoom_ = std::clamp(state.zoom, minZoom, maxZoom);
    currentPage_ = page; // the page a whole-page fit is measured on
    layout_.setScale(scaleFor(mode_, customZoom_));
    updateScrollBars();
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

double PageView::zoom() const {
    return layout_.scale() / pixelsPerPoint;
}

void PageView::setZoom(double zoom) {
    setZoomAnchored(ZoomMode::Custom, zoom, viewport()->height() / 2.0);
}

void PageView::zoomIn() {
    setZoom(nextZoomStep(zoom(), +1));
}

void PageView::zoomOut() {
    setZoom(nextZoomStep(zoom(), -1));
}

void PageView::fitWidth() {
    setZoomAnchored(ZoomMode::FitWidth, customZoom_, viewport()->height() / 2.0);
}

void PageView::fitPage() {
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
    pinnedValue_ = value;
    v->setValue(value);
    updateCurrentPage();
}

void PageView::goToPoint(int page, QPointF point) {
    if (layout_.pageCount() == 0)
        return;
    page = std::clamp(page, 0, layout_.pageCount() - 1);
    if (point.y() <= 0) {
        goToPage(page);
        return;
    }
    QScrollBar *v = verticalScrollBar();
    const double y = layout_.pageTop(page) + point.y() * layout_.scale();
    const int value =
        std::clamp(int(std::lround(y - PageLayout::margin)), v->minimum(), v->maximum());
    pinnedPage_ = page;
    pinnedValue_ = value;
    v->setValue(value);
    updateCurrentPage();
}

void PageView::revealArea(int page, const QRectF &area) {
    if (layout_.pageCount() == 0 || page < 0 || page >= layout_.pageCount())
        return;
    const double scale = layout_.scale();
    const QRectF pageRect = layout_.pageRect(page, viewport()->width());
    const QRectF rect(pageRect.left() + area.left() * scale, pageRect.top() + area.top() * scale,
                      area.width() * scale, area.height() * scale);
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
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

QString PageView::pageText(int page) const {
    const auto it = infos_.find(page);
    return it == infos_.end() ? QString() : it->second.text.text;
}

QString PageView::selectedText() const {
    if (!hasSelection())
        return {};
    const auto it = infos_.find(selectionPage_);
    if (it == infos_.end())
        return {};
    const qsizetype from = std::min(selectionFrom_, selectionTo_);
    const qsizetype to = std::max(selectionFrom_, selectionTo_);
    QString text = it->second.text.text.mid(from, to - from);
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

void PageView::selectAll() {
    if (layout_.pageCount() == 0)
        return;
    const int page = currentPage_;
    const auto it = infos_.find(page);
    if (it == infos_.end()) {
        selectAllPending_ = true;
        requestInfo(page);
        return;
    }
    selectAllPending_ = false;
    setSelection(page, 0, it->second.text.text.size());
}

void PageView::clearSelection() {
    selectAllPending_ = false;
    setSelection(-1, 0, 0);
}

void PageView::copy() {
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void PageView::setSelection(int page, qsizetype from, qsizetype to) {
    if (page == selectionPage_ && from == selectionFrom_ && to == selectionTo_)
        return;
    const bool had = hasSelection();
    selectionPage_ = page;
    selectionFrom_ = from;
    selectionTo_ = to;
    if (had || hasSelection()) {
        viewport()->update();
        emit selectionChanged();
        if (page == currentPage_ && QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, int(std::min(from, to)),
                                                int(std::max(from, to)));
            QAccessible::updateAccessibility(&event);
        }
    }
}

QRectF PageView::pageRectOnScreen(int page) const {
    if (page < 0 || page >= layout_.pageCount())
        return {};
    return layout_.pageRect(page, viewport()->width())
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QPointF PageView::toScreen(int page, QPointF point) const {
    return pageRectOnScreen(page).topLeft() + point * layout_.scale();
}

QPointF PageView::pointOnPage(int page, QPointF viewportPoint) const {
    const QRectF rect = pageRectOnScreen(page);
    return (viewportPoint - rect.topLeft()) / layout_.scale();
}

PageView::PagePoint PageView::pagePointAt(QPointF viewportPoint) const {
    PagePoint at;
    if (!document_ || layout_.pageCount() == 0)
        return at;
    at.page = layout_.pageAt(verticalScrollBar()->value() + viewportPoint.y());
    at.point = pointOnPage(at.page, viewportPoint);
    return at;
}

const engine::Link *PageView::linkAt(const PagePoint &at) const {
    if (at.page < 0)
        return nullptr;
    const auto it = infos_.find(at.page);
    if (it == infos_.end())
        return nullptr;
    for (const engine::Link &link : it->second.links) {
        if (link.rect.contains(at.point))
            return &link;
    }
    return nullptr;
}

qsizetype PageView::caretAt(int page, QPointF point) const {
    const auto it = infos_.find(page);
    if (it == infos_.end() || it->second.lines.isEmpty())
        return 0;
    const PageInfo &info = it->second;
    // The line nearest the point, so that a pointer in the margin or past a
    // line's end picks the line beside it.
    const PageInfo::Line *best = nullptr;
    double bestScore = 0;
    for (const PageInfo::Line &line : info.lines) {
        const QRectF &r = line.rect;
        const double dy = std::max({r.top() - point.y(), point.y() - r.bottom(), 0.0});
        const double dx = std::max({r.left() - point.x(), point.x() - r.right(), 0.0});
        // Height first: only lines level with the pointer compete in width.
        const double score = dy * 1000 + dx;
        if (!best || score < bestScore) {
            best = &line;
            bestScore = score;
        }
    }
    for (qsizetype i = best->from; i < best->to; ++i) {
        const QRectF &box = info.text.boxes.at(i);
        if (!box.isEmpty() && point.x() < box.center().x())
            return i;
    }
    return best->to;
}

void PageView::setHoveredLink(const engine::Link *link) {
    const QRectF rect = link ? link->rect : QRectF();
    const int page = link ? pagePointAt(viewport()->mapFromGlobal(QCursor::pos())).page : -1;
    if (rect == hoveredLink_ && (!link || page == hoveredPage_))
        return;
    hoveredLink_ = rect;
    hoveredPage_ = page;
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    emit linkHovered(link ? *link : engine::Link());
}

void PageView::resetContent() {
    for (const auto &[page, request] : infoPending_)
        engine_->cancel(document_, request);
    infoPending_.clear();
    infos_.clear();
    infoOrder_.clear();
    highlights_.clear();
    highlightsByPage_.clear();
    currentHighlight_ = -1;
    selectionPage_ = -1;
    selectionFrom_ = selectionTo_ = 0;
    selectAllPending_ = false;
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
    if (!document_ || awaitingFirstPaint_ || infos_.count(page) || infoPending_.count(page))
        return;
    const engine::RequestId request = nextRequest_++;
    infoPending_[page] = request;
    engine_->requestPageInfo({document_, request, page});
}

void PageView::onPageInfo(const engine::PageInfoReply &reply) {
    if (reply.document != document_)
        return;
    const auto pending = infoPending_.find(reply.page);
    if (pending == infoPending_.end() || pending->second != reply.request)
        return;
    infoPending_.erase(pending);

    // A page whose text cannot be read keeps an empty one, not asked again.
    PageInfo info;
    info.text = reply.text;
    info.links = reply.links;
    qsizetype from = 0;
    for (qsizetype i = 0; i < info.text.text.size(); ++i) {
        if (info.text.text.at(i) != u'\n')
            continue;
        const QList<QRectF> rects = info.text.rects(from, i);
        if (!rects.isEmpty())
            info.lines.append({from, i, rects.first()});
        from = i + 1;
    }
    infos_[reply.page] = std::move(info);
    infoOrder_.remove(reply.page);
    infoOrder_.push_front(reply.page);
    // The oldest go, but not the page with the selection or the current one.
    for (auto it = infoOrder_.end(); infoOrder_.size() > infosKept && it != infoOrder_.begin();) {
        --it;
        if (*it == selectionPage_ || *it == currentPage_)
            continue;
        infos_.erase(*it);
        it = infoOrder_.erase(it);
    }
    if (reply.page == currentPage_) {
        if (selectAllPending_)
            selectAll();
        emit pageTextChanged();
    }
    // The pointer may already be over one of the new links.
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(cursor) && QApplication::mouseButtons() == Qt::NoButton)
        setHoveredLink(linkAt(pagePointAt(cursor)));
}

void PageView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    pressPos_ = event->position().toPoint();
    const PagePoint at = pagePointAt(event->position());
    if (const engine::Link *link = linkAt(at)) {
        pressedLink_ = *link;
        linkPressed_ = true;
        setHoveredLink(link);
        event->accept();
        return;
    }
    linkPressed_ = false;
    selectAllPending_ = false;
    if (at.page >= 0 && infos_.count(at.page)) {
        selecting_ = true;
        const qsizetype caret = caretAt(at.page, at.point);
        setSelection(at.page, caret, caret);
    } else {
        selecting_ = false;
        clearSelection();
    }
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent *event) {
    const QPointF position = event->position();
    if (event->buttons() & Qt::LeftButton) {
        if (linkPressed_ && (position.toPoint() - pressPos_).manhattanLength() >=
                                QApplication::startDragDistance()) {
            // A drag that began on a link selects text instead.
            linkPressed_ = false;
            const PagePoint start = pagePointAt(pressPos_);
            if (start.page >= 0 && infos_.count(start.page)) {
                selecting_ = true;
                const qsizetype caret = caretAt(start.page, start.point);
                setSelection(start.page, caret, caret);
            }
        }
        if (selecting_ && selectionPage_ >= 0) {
            setSelection(selectionPage_, selectionFrom_,
                         caretAt(selectionPage_, pointOnPage(selectionPage_, position)));
        }
        event->accept();
        return;
    }
    setHoveredLink(linkAt(pagePointAt(position)));
    event->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    if (linkPressed_) {
        linkPressed_ = false;
        const engine::Link *link = linkAt(pagePointAt(event->position()));
        if (link && link->rect == pressedLink_.rect)
            emit linkActivated(pressedLink_);
    } else if (hasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    event->accept();
}

void PageView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const PagePoint at = pagePointAt(event->position());
    const auto it = infos_.find(at.page);
    if (it == infos_.end() || linkAt(at)) {
        event->accept();
        return;
    }
    const engine::PageText &text = it->second.text;
    // The unit under the pointer, or the word's unit just left of the caret
    // when the pointer is on that unit's right half.
    qsizetype unit = caretAt(at.page, at.point);
    const bool onUnit = unit < text.text.size() && isWordUnit(text.text.at(unit)) &&
                        text.boxes.at(unit).contains(at.point);
    if (!onUnit && unit > 0 && isWordUnit(text.text.at(unit - 1)))
        --unit;
    qsizetype from = unit;
    qsizetype to = unit;
    while (from > 0 && isWordUnit(text.text.at(from - 1)))
        --from;
    while (to < text.text.size() && isWordUnit(text.text.at(to)))
        ++to;
    selecting_ = false;
    setSelection(at.page, from, to);
    event->accept();
}

void PageView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    menu.setObjectName(u"PageContextMenu"_s);
    QAction *copyAction = menu.addAction(u"Копировать"_s, this, &PageView::copy);
    copyAction->setObjectName(u"CopyAction"_s);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction *selectAllAction = menu.addAction(u"Выделить всё"_s, this, &PageView::selectAll);
    selectAllAction->setObjectName(u"SelectAllAction"_s);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(layout_.pageCount() > 0);
    menu.exec(event->globalPos());
    event->accept();
}

void PageView::leaveEvent(QEvent *event) {
    QAbstractScrollArea::leaveEvent(event);
    setHoveredLink(nullptr);
}

bool PageView::event(QEvent *event) {
    // Let the zoom and copy keys reach keyPressEvent even when a window menu
    // has the same shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        (isZoomKey(static_cast<QKeyEvent *>(event)) ||
         isOwnShortcut(static_cast<QKeyEvent *>(event)))) {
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
            fitWidth();
            break;
        }
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        goToPage(event->key() == Qt::Key_Home ? 0 : layout_.pageCount() - 1);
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
    const double viewY = event->position().y();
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

void PageView::scrollContentsBy(int, int) {
    viewport()->update();
    updateCurrentPage();
    scheduleRequests();
}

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
    return std::clamp(scale, minZoom * pixelsPerPoint, maxZoom * pixelsPerPoint);
}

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
        emit currentPageChanged(page);
        requestInfo(page);
        emit pageTextChanged();
    }
}

double PageView::openingPageWidth() const {
    if (!isVisible())
        return 0;
    // As scaleFor() fits the width.
    return std::max(1.0, viewport()->width() - 2 * PageLayout::margin) * devicePixelRatioF();
}

double PageView::deviceScale() const {
    return scaleKey() / 1000.0;
}

int PageView::scaleKey() const {
    return int(std::lround(layout_.scale() * devicePixelRatioF() * 1000.0));
}

bool PageView::useTiles(int page) const {
    const QSizeF pixels = layout_.pageSize(page) * deviceScale();
    return qint64(std::ceil(pixels.width())) * qint64(std::ceil(pixels.height())) > wholePageLimit;
}

QList<TileKey> PageView::keysFor(int page, double top, double bottom) const {
    const int key = scaleKey();
    if (!useTiles(page))
        return {TileKey{document_, page, key, QRect(), dark_}};

    const double dpr = devicePixelRatioF();
    const QSizeF pixels = layout_.pageSize(page) * deviceScale();
    const int width = int(std::ceil(pixels.width()));
    const int height = int(std::ceil(pixels.height()));
    const QRectF rect = layout_.pageRect(page, viewport()->width());
    const double left = horizontalScrollBar()->value();
    const double y0 = std::clamp((top - rect.top()) * dpr, 0.0, double(height));
    const double y1 = std::clamp((bottom - rect.top()) * dpr, 0.0, double(height));
    const double x0 = std::clamp((left - rect.left()) * dpr, 0.0, double(width));
    const double x1 =
        std::clamp((left + viewport()->width() - rect.left()) * dpr, 0.0, double(width));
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
    const int count = layout_.pageCount();
    const double height = std::max(1, viewport()->height());
    const double top = verticalScrollBar()->value();
    const double bottom = top + height;
    const double ahead = std::max(height, 200.0);
    const int first = layout_.pageAt(top - ahead);
    const int last = layout_.pageAt(bottom + ahead);
    const int firstVisible = layout_.pageAt(top);
    const int lastVisible = layout_.pageAt(bottom);
    // A newly shown document asks for the images on screen alone: the other
    // requests would take turns with them at the document. The pages whose
    // sizes are not known yet are laid out like the first meanwhile.
    const bool firstPaint = awaitingFirstPaint_;

    for (int chunk = std::max(0, first - 16) / sizesChunk * sizesChunk;
         chunk <= std::min(count - 1, last + 16); chunk += sizesChunk) {
        if (firstPaint || sizesRequested_.count(chunk))
            continue;
        bool unknown = false;
        for (int page = chunk; page < std::min(count, chunk + sizesChunk) && !unknown; ++page)
            unknown = !layout_.isKnown(page);
        if (!unknown)
            continue;
        sizesRequested_.insert(chunk);
        engine_->requestPageSizes({document_, chunk, sizesChunk});
    }

    const int key = scaleKey();
    std::set<TileKey> needed;
    for (int page = first; page <= last; ++page) {
        const auto failure = failures_.constFind(page);
        if (failure != failures_.constEnd() && failure->scaleKey == key)
            continue;
        const bool visible = page >= firstVisible && page <= lastVisible;
        if (firstPaint && !visible)
            continue;
        const int priority = visible ? 400 - std::min(page - firstVisible, 50)
                                     : 100 - std::min(std::abs(page - firstVisible), 50);
        const QList<TileKey> keys =
            visible ? keysFor(page, top, bottom) : keysFor(page, top - ahead, bottom + ahead);
        for (const TileKey &tile : keys) {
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
            request.dark = dark_;
            pending_[request.request] = tile;
            pendingByKey_[tile] = request.request;
            engine_->render(request);
        }
    }
    // Text and links of what the reader can point at.
    for (int page = firstVisible; page <= lastVisible; ++page)
        requestInfo(page);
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
    const TileKey key = it->second;
    pending_.erase(it);
    pendingByKey_.erase(key);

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
        cache_.insert(key, image);
    } else if (reply.error.kind != engine::ErrorKind::Aborted) {
        failures_[reply.page] = {key.scaleKey, reply.error.kind};
    }
    viewport()->update();
    if (viewport()->visibleRegion().isEmpty())
        checkFirstPaint(false);
    scheduleRequests();
}

bool PageView::isPageComplete(int page) {
    const auto failure = failures_.constFind(page);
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
    if (!isPageComplete(layout_.pageAt(verticalScrollBar()->value())))
        return;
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
    const auto failure = failures_.constFind(page);
    if (failure == failures_.constEnd() || failure->scaleKey != scaleKey())
        return {};
    return pageFailureText(failure->kind, pageTimeoutMs_);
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
        const QRectF rect(snap(content.left() - left, dpr), snap(content.top() - top, dpr),
                          snap(content.width(), dpr), snap(content.height(), dpr));
        if (!rect.intersects(QRectF(event->rect())))
            continue;
        painter.fillRect(rect.adjusted(-1, -1, 1, 1), palette().color(QPalette::Shadow));
        painter.fillRect(rect, dark_ ? Qt::black : Qt::white);

        const auto failure = failures_.constFind(page);
        if (failure != failures_.constEnd() && failure->scaleKey == key) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(rect.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             pageFailureText(failure->kind, pageTimeoutMs_));
            continue;
        }
        const QList<TileKey> keys = keysFor(page, top, bottom);
        bool complete = true;
        for (const TileKey &tile : keys)
            complete = complete && cache_.find(tile) != nullptr;
        if (!complete) {
            missing = true;
            if (const QImage *stand = cache_.placeholder(page, dark_)) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(rect, *stand);
                painter.restore();
            }
        }
        for (const TileKey &tile : keys) {
            if (const QImage *image = cache_.find(tile))
                painter.drawImage(rect.topLeft() + QPointF(tile.tile.topLeft()) / dpr, *image);
        }
        paintOverlays(painter, page, rect);
    }
    painter.end();
    if (missing)
        scheduleRequests();
    checkFirstPaint(true);
}

void PageView::paintOverlays(QPainter &painter, int page, const QRectF &rect) {
    const double scale = layout_.scale();
    const auto onScreen = [&](const QRectF &r) {
        return QRectF(rect.left() + r.left() * scale, rect.top() + r.top() * scale,
                      r.width() * scale, r.height() * scale)
            .adjusted(-1, -1, 1, 1);
    };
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
    if (selectionPage_ == page && hasSelection()) {
        const auto info = infos_.find(page);
        if (info != infos_.end()) {
            const QColor selected = dark_ ? QColor(60, 140, 255, 110) : QColor(150, 195, 255);
            for (const QRectF &r : info->second.text.rects(std::min(selectionFrom_, selectionTo_),
                                                           std::max(selectionFrom_, selectionTo_)))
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
