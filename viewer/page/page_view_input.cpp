// The reader's hands on the page view: selecting and copying text, links,
// keys, the wheel and the context menu.

#include "viewer/page/note_popup.h"
#include "viewer/page/page_view.h"
#include "viewer/page/table_text.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Keys the view keeps for itself even when a window menu has them.
bool isOwnShortcut(const QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    // Home and End are claimed only with Ctrl, where they jump to the first and last page; without
    // it they just scroll.
    return (event->modifiers() & Qt::ControlModifier) &&
           (event->key() == Qt::Key_Home || event->key() == Qt::Key_End);
}

// Plus and Equal both zoom in, since on many keyboards they share a key and Ctrl with it would
// otherwise need Shift too.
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

QString PageView::pageText(int page) const {
    const PageInfo *info = this->info(page);
    return info ? info->text.text : QString();
}

QString PageView::selectedText() const {
    // The model can hold another document than the one shown; its selection then counts as no text
    // here.
    return model_->document() == document_ ? model_->selectedText() : QString();
}

void PageView::selectAll() {
    if (layout_.pageCount() == 0 || model_->document() != document_)
        return;
    // The selection has to be made first, because readSelection asks the model which of the
    // selected pages still lack text.
    model_->selectAll();
    readSelection();
}

void PageView::clearSelection() {
    // Waiting copies are dropped along with the selection they were asked for, so text arriving
    // later does not revive them.
    copyPending_ = false;
    tablePending_ = false;
    if (model_->document() == document_)
        model_->clearSelection();
}

// Hands the model the text of selected pages that are already loaded and requests the others,
// whose text reaches the model through onInfoArrived.
void PageView::readSelection() {
    for (int page : model_->selectionPagesUnread()) {
        if (const PageInfo *info = this->info(page))
            model_->setPageText(page, info->text.text);
        else
            requests_.requestInfo(page);
    }
}

void PageView::copy() {
    copyPending_ = false;
    if (!hasSelection() || model_->document() != document_)
        return;
    // This call leaves the clipboard alone while a page is missing, even if readSelection can fill
    // the gaps at once from loaded pages. The flag goes up before readSelection, so whatever that
    // sets off already finds the copy marked as waiting.
    if (!model_->selectionPagesUnread().isEmpty()) {
        // In reading order, every page of it: copied once the rest is read.
        copyPending_ = true;
        readSelection();
        return;
    }
    const QString text = selectedText();
    // An empty result leaves the clipboard's old content in place.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Requests nothing: while a selected page is unread the answer is an empty string, unlike
// copyAsTable, which asks for the missing pages.
QString PageView::selectedTable() const {
    QList<engine::PageText> pages;
    return selectionPieces(&pages) ? tableAsTsv(pages) : QString();
}

// Cuts the selection into one piece per page and returns true only if each page in its range was
// loaded. On false, pieces may already hold some pages and unread, if given, lists the missing
// ones; an empty unread then means there was no selection to cut in this document.
bool PageView::selectionPieces(QList<engine::PageText> *pieces, QList<int> *unread) const {
    if (!hasSelection() || model_->document() != document_)
        return false;
    // All of it is every page, also those whose text is still to come.
    const bool all = model_->isAllSelected();
    // The smaller page comes first whichever end holds it: ends on pages 7 and 4 are walked as 4
    // to 7.
    const int first =
        all ? 0 : std::min(model_->selectionStart().page, model_->selectionEnd().page);
    const int last = all ? layout_.pageCount() - 1
                         : std::max(model_->selectionStart().page, model_->selectionEnd().page);
    bool whole = true;
    for (int page = first; page <= last; ++page) {
        const PageInfo *info = this->info(page);
        if (!info) {
            whole = false;
            if (unread)
                unread->append(page);
            continue;
        }
        qsizetype from = 0;
        qsizetype to = info->text.text.size();
        // With everything selected the full range set above stands and the model is not asked. A
        // page without a selected part adds no piece but does not make the result incomplete.
        if (!all && !model_->selectionOn(page, &from, &to))
            continue;
        engine::PageText piece;
        // Text and boxes are cut by the same range, so box i still belongs to character i: from 5
        // to 9 gives four of each.
        piece.text = info->text.text.mid(from, to - from);
        piece.boxes = info->text.boxes.mid(from, to - from);
        pieces->append(piece);
    }
    return whole;
}

void PageView::copyAsTable() {
    // The flag is lowered first and raised again only if pages are missing, because onInfoArrived
    // calls back here for each page that comes in. With three unread pages, the first two arrivals
    // request what remains and the third fills the clipboard. If the selection has gone meanwhile,
    // unread stays empty and the waiting ends.
    tablePending_ = false;
    QList<engine::PageText> pages;
    QList<int> unread;
    if (!selectionPieces(&pages, &unread)) {
        // The words' places on every page of it: copied once they are read.
        if (!unread.isEmpty()) {
            tablePending_ = true;
            for (int page : std::as_const(unread))
                requests_.requestInfo(page);
        }
        return;
    }
    const QString table = tableAsTsv(pages);
    if (!table.isEmpty())
        QGuiApplication::clipboard()->setText(table);
}

int PageView::selectionStartPage() const {
    return model_->hasSelection() ? model_->selectionStart().page : -1;
}

// A negative page clears the selection, and equal ends place a caret that a drag can extend.
// Waiting copies are not touched here, so mousePressEvent drops them itself before calling.
void PageView::setSelection(int page, qsizetype from, qsizetype to) {
    if (model_->document() != document_)
        return;
    if (page < 0)
        model_->clearSelection();
    else
        model_->select({page, from}, {page, to});
}

void PageView::onSelectionChanged() {
    requests_.keepInfo(currentPage_, selectionStartPage());
    viewport()->update();
    emit selectionChanged();
    qsizetype from = 0;
    qsizetype to = 0;
    // Announced only while an accessibility client is active and the selection reaches the current
    // page. The offsets are that page's own, as PageViewAccessible reports them.
    if (QAccessible::isActive() && model_->selectionOn(currentPage_, &from, &to)) {
        QAccessibleTextSelectionEvent event(this, int(from), int(to));
        QAccessible::updateAccessibility(&event);
    }
}

QPointF PageView::pointOnPage(int page, QPointF viewportPoint) const {
    return pageTransform(page).inverted().map(viewportPoint);
}

PageView::PagePoint PageView::pagePointAt(QPointF viewportPoint) const {
    PagePoint at;
    if (!document_ || layout_.pageCount() == 0)
        return at;
    // The scroll value turns the viewport's y into the layout's: scrolled to 1200 with the pointer
    // at 300, the page at 1500 is taken. Only the height decides, so a point beside a page still
    // belongs to it.
    at.page = layout_.pageAt(verticalScrollBar()->value() + viewportPoint.y());
    at.point = pointOnPage(at.page, viewportPoint);
    return at;
}

const engine::Link *PageView::linkAt(const PagePoint &at) const {
    const PageInfo *info = at.page >= 0 ? this->info(at.page) : nullptr;
    return info ? info->linkAt(at.point) : nullptr;
}

qsizetype PageView::caretAt(int page, QPointF point) const {
    const PageInfo *info = this->info(page);
    // An unread page answers 0, its start, so callers that need a real position check for the info
    // first.
    return info ? info->caretAt(point) : 0;
}

void PageView::setHoveredLink(const engine::Link *link) {
    const QRectF rect = link ? link->rect : QRectF();
    const int page = link ? pagePointAt(viewport()->mapFromGlobal(QCursor::pos())).page : -1;
    // Moving within one link emits nothing more. The page is compared too, since links on two
    // pages can have the same rectangle; without a link the empty rectangle is enough.
    if (rect == hoveredLink_ && (!link || page == hoveredPage_))
        return;
    hoveredLink_ = rect;
    hoveredPage_ = page;
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    emit linkHovered(link ? *link : engine::Link());
}

void PageView::showNote(int page, int index, bool pinned, bool takeFocus) {
    const PageInfo *info = page >= 0 ? this->info(page) : nullptr;
    // A page or index of -1 is how callers say that no note is under the pointer; this closes a
    // slip opened by hovering but leaves a held one.
    if (!info || index < 0 || index >= info->annotations.size()) {
        if (!notePopup_->isPinned())
            hideNote();
        return;
    }
    if (!pinned && notePopup_->isPinned() && (page != notePage_ || index != noteIndex_))
        return; // a held note stays until it is let go
    const engine::Annotation &note = info->annotations[index];
    const QRectF onScreen = toScreen(page, note.rect);
    if (!viewport()->rect().intersects(onScreen.toAlignedRect())) {
        hideNote();
        return;
    }
    // Has to be worked out before the two fields below are overwritten, or each note would look
    // like the one already shown.
    const bool again = page == notePage_ && index == noteIndex_ && notePopup_->isVisible();
    notePage_ = page;
    noteIndex_ = index;
    const QPoint at = onScreen.bottomLeft().toPoint() + QPoint(0, 4);
    // The slip is set up again only if the note, its place or its held state differs. Hovering
    // over the note of a held slip passes pinned as false, and the last argument keeps it held all
    // the same.
    if (!again || pinned != notePopup_->isPinned() || notePopup_->pos() != at)
        notePopup_->showNote(note, at, pinned || (again && notePopup_->isPinned()));
    // Held from a click, which has just given the page the focus.
    if (pinned && takeFocus)
        notePopup_->setFocus(Qt::OtherFocusReason);
}

void PageView::hideNote() {
    notePopup_->dismiss();
    // With the page reset, the next stepNote starts again from the first or last note.
    notePage_ = -1;
    noteIndex_ = -1;
}

void PageView::stepNote(int direction) {
    const PageInfo *info = this->info(currentPage_);
    const QList<int> notes = info ? info->notes() : QList<int>();
    if (notes.isEmpty())
        return;
    // The position is an index into notes, whose entries are in turn indexes into the annotations.
    // With three notes, stepping back from 0 gives (0 - 1 + 3) % 3 = 2; with no note shown yet,
    // forward starts at 0 and back at 2.
    qsizetype at = notePage_ == currentPage_ ? notes.indexOf(noteIndex_) : -1;
    at = at < 0 ? (direction > 0 ? 0 : notes.size() - 1)
                : (at + direction + notes.size()) % notes.size();
    const QRectF rect = info->annotations[notes[at]].rect;
    // Scrolling comes before showNote, which closes the slip instead of opening it for a note
    // outside the viewport. The target lies 20 page units above the note, so it does not stick to
    // the top edge.
    if (!viewport()->rect().contains(toScreen(currentPage_, rect).toAlignedRect()))
        goToPoint(currentPage_, rect.topLeft() - QPointF(0, 20));
    showNote(currentPage_, notes[at], true);
}

void PageView::onInfoArrived(int page) {
    if (model_ && model_->document() == document_) {
        if (const PageInfo *info = this->info(page))
            model_->setPageText(page, info->text.text);
    }
    if (tablePending_)
        copyAsTable();
    if (page == currentPage_) {
        emit pageTextChanged();
    }
    // The pointer may already be over one of the new links.
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // Skipped while a button is down, so text arriving in the middle of a press or drag does not
    // change the hover.
    if (viewport()->rect().contains(cursor) && QApplication::mouseButtons() == Qt::NoButton)
        setHoveredLink(linkAt(pagePointAt(cursor)));
}

void PageView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    pressPos_ = event->position().toPoint();
    // The reader points at the page: its text and links are wanted now.
    if (scrollPause_->isActive()) {
        scrollPause_->stop();
        requestInfoOnScreen();
    }
    // Tried in order: a note, then a link, then text. A note lying over a link therefore takes the
    // click.
    const PagePoint at = pagePointAt(event->position());
    // A click on a note holds its slip open; it starts no selection.
    if (const PageInfo *info = at.page >= 0 ? this->info(at.page) : nullptr) {
        if (const int note = info->noteAt(at.point); note >= 0) {
            showNote(at.page, note, true);
            linkPressed_ = false;
            selecting_ = false;
            event->accept();
            return;
        }
    }
    hideNote();
    if (const engine::Link *link = linkAt(at)) {
        // A copy rather than the pointer, so that the release can compare and emit the link
        // without relying on the page info used at the press.
        pressedLink_ = *link;
        linkPressed_ = true;
        setHoveredLink(link);
        event->accept();
        return;
    }
    linkPressed_ = false;
    // This press replaces the selection those copies were waiting for. A press on a link keeps
    // them, as the selection stays until a drag begins.
    copyPending_ = false;
    tablePending_ = false;
    if (at.page >= 0 && info(at.page)) {
        selecting_ = true;
        const qsizetype caret = caretAt(at.page, at.point);
        // The empty selection sets the anchor that mouseMoveEvent extends from.
        setSelection(at.page, caret, caret);
    } else {
        selecting_ = false;
        clearSelection();
    }
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent *event) {
    const QPointF position = event->position();
    if (scrollPause_->isActive()) {
        scrollPause_->stop();
        requestInfoOnScreen();
    }
    if (event->buttons() & Qt::LeftButton) {
        // The distance is across plus down: 6 and 5 make 11, enough for a drag distance of 10.
        // Smaller movements still count as a click on the link.
        if (linkPressed_ && (position.toPoint() - pressPos_).manhattanLength() >=
                                QApplication::startDragDistance()) {
            // A drag that began on a link selects text instead.
            linkPressed_ = false;
            // The anchor is taken where the button went down, not where the threshold was passed,
            // so the first characters are not lost.
            const PagePoint start = pagePointAt(pressPos_);
            if (start.page >= 0 && info(start.page)) {
                selecting_ = true;
                const qsizetype caret = caretAt(start.page, start.point);
                setSelection(start.page, caret, caret);
            }
        }
        if (selecting_ && model_->document() == document_ && model_->hasAnchor()) {
            // Into the page under the pointer, over the pages between.
            const PagePoint at = pagePointAt(position);
            if (at.page >= 0) {
                // Until the requested text arrives, caretAt gives 0 and the selection ends at the
                // start of that page; a later move finds the exact character.
                if (!info(at.page))
                    requestInfo(at.page);
                model_->select(model_->anchor(), {at.page, caretAt(at.page, at.point)});
            }
        }
        event->accept();
        return;
    }
    const PagePoint at = pagePointAt(position);
    setHoveredLink(linkAt(at));
    const PageInfo *info = at.page >= 0 ? this->info(at.page) : nullptr;
    // Over no note, or over an unread page, the index is -1 and a slip that is not held closes.
    showNote(at.page, info ? info->noteAt(at.point) : -1, false);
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
        // The button must come up over the link it went down on; releasing elsewhere activates
        // nothing.
        if (link && link->rect == pressedLink_.rect)
            emit linkActivated(pressedLink_);
    } else if (hasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
        // Fills the separate mouse selection clipboard of platforms that have one, such as X11,
        // and leaves the ordinary clipboard alone.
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
    const PageInfo *info = at.page >= 0 ? this->info(at.page) : nullptr;
    if (const int note = info ? info->noteAt(at.point) : -1; note >= 0) {
        showNote(at.page, note, true); // no word under it is selected
        event->accept();
        return;
    }
    // The first click of the pair has already activated the link. This event takes the place of
    // the second press, so linkPressed_ stays false and the second release does not activate it
    // again.
    if (!info || linkAt(at)) {
        event->accept();
        return;
    }
    const auto [from, to] = info->wordAt(at.point);
    // With selecting_ off, moving while the button is still down does not replace the word with a
    // dragged range.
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
    QAction *tableAction =
        menu.addAction(u"Копировать как таблицу"_s, this, &PageView::copyAsTable);
    tableAction->setObjectName(u"CopyAsTableAction"_s);
    tableAction->setEnabled(hasSelection());
    QAction *selectAllAction = menu.addAction(u"Выделить всё"_s, this, &PageView::selectAll);
    selectAllAction->setObjectName(u"SelectAllAction"_s);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(layout_.pageCount() > 0);
    // Blocks until the menu closes, after which the menu and its actions are destroyed. The
    // shortcuts set above therefore live only as long as the menu; otherwise keyPressEvent handles
    // those keys.
    menu.exec(event->globalPos());
    event->accept();
}

void PageView::leaveEvent(QEvent *event) {
    QAbstractScrollArea::leaveEvent(event);
    setHoveredLink(nullptr);
    // Onto the slip itself keeps it; elsewhere a hovered slip goes.
    if (!notePopup_->underMouse())
        showNote(-1, -1, false);
}

bool PageView::event(QEvent *event) {
    // Let the zoom and copy keys reach keyPressEvent even when a window menu
    // has the same shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        (isZoomKey(static_cast<QKeyEvent *>(event)) ||
         isOwnShortcut(static_cast<QKeyEvent *>(event)))) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing
        // the window's shortcut. The type is tested before the casts, which hold only for key
        // events.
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
        // Only Ctrl+0 gets here, as isZoomKey lets through just the four keys.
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
        // Goes by page, while Home and End without Ctrl, further down, move the scroll bar to its
        // limits.
        goToPage(event->key() == Qt::Key_Home ? 0 : layout_.pageCount() - 1);
        event->accept();
        return;
    }
    // N and Shift+N: the notes of the page, one after another.
    if (event->key() == Qt::Key_N &&
        (event->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Shift only picks the direction and the keypad flag is ignored; with Ctrl, Alt or Meta
        // held, N is not taken as a note key.
        stepNote(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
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
    // Other keys go to the base class, and returning here skips the accept below, so its decision
    // on the event stands.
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
    // Whole notches are used up and the rest is carried to the next event: eight touchpad steps of
    // 15 make one zoom step, and a turn of 250 makes two and leaves 10. Turning back first cancels
    // what is left over.
    while (wheelDelta_ >= 120) {
        wheelDelta_ -= 120;
        stepZoom(+1, viewY);
    }
    while (wheelDelta_ <= -120) {
        wheelDelta_ += 120;
        stepZoom(-1, viewY);
    }
    event->accept();
}

} // namespace viewer
