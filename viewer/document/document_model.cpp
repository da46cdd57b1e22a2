// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/document/document_model.h"

#include "viewer/document/pane_state.h"

#include <algorithm>
#include <limits>

namespace viewer {

namespace {

// What differs between two places.
DocumentModel::Changes difference(const DocumentPlace &a, const DocumentPlace &b) {
    DocumentModel::Changes what;
    if (a.page != b.page)
        what |= DocumentModel::Page;
    if (a.pageOffset != b.pageOffset || a.horizontal != b.horizontal)
        what |= DocumentModel::Position;
    // The reader's own zoom counts even while a fitting mode is on, so a change to the stored
    // value alone is told as Zoom.
    if (a.mode != b.mode || a.zoom != b.zoom)
        what |= DocumentModel::Zoom;
    if (a.quarterTurns != b.quarterTurns)
        what |= DocumentModel::Rotation;
    return what;
}

} // namespace

// Only the pointer to state is kept, so state must outlive the model; here() and goTo() read it
// afresh at each call.
DocumentModel::DocumentModel(const PaneState *state, QObject *parent)
    : QObject(parent)
    , state_(state) {}

// Callers need not name History: it is found by comparing with what was last told, so a method
// that touched only history_ ends with tell({}). The new values are stored before the signal, so a
// slot that calls back into the model does not announce them twice.
void DocumentModel::tell(Changes what) {
    if (canGoBack() != couldGoBack_ || canGoForward() != couldGoForward_) {
        couldGoBack_ = canGoBack();
        couldGoForward_ = canGoForward();
        what |= History;
    }
    if (what)
        emit changed(what);
}

void DocumentModel::showDocument(const QString &location, engine::DocumentId document,
                                 int pageCount, QSizeF firstPageSize, const DocumentPlace *keep) {
    location_ = location;
    document_ = document;
    pageCount_ = std::max(0, pageCount);
    firstPageSize_ = firstPageSize;
    anchor_ = focus_ = {};
    allSelected_ = false;
    texts_.clear();
    keepPlaceFromSearch_ = false;
    Changes what = Document | Page | Position | Zoom | Rotation | Selection | Text;
    // With neither a kept place nor a matching place from the history, place_ stays as it was and
    // no Jump is told.
    if (keep) {
        place_ = *keep;
        target_ = {Target::Kind::Place, place_, 0, {}, {}, 0};
        what |= Jump;
    } else if (pendingPlace_.isValid() && pendingPlace_.location == location) {
        // The history's place in this document; the reader's zoom stays.
        place_.page = pendingPlace_.page;
        place_.pageOffset = pendingPlace_.offset;
        place_.quarterTurns = pendingPlace_.quarterTurns;
        target_ = {Target::Kind::Place, place_, 0, {}, {}, 0};
        what |= Jump;
        keepPlaceFromSearch_ = true;
    }
    // Used up or not, the waiting place goes now, so one meant for another location cannot move
    // the reader in a later document.
    pendingPlace_ = {};
    tell(what);
}

// The history and any place waiting for its document survive this; only what belongs to the
// document shown is reset.
void DocumentModel::clear() {
    location_.clear();
    document_ = 0;
    pageCount_ = 0;
    firstPageSize_ = {};
    anchor_ = focus_ = {};
    allSelected_ = false;
    texts_.clear();
    place_ = {};
    tell(Document | Page | Position | Zoom | Rotation | Selection | Text);
}

void DocumentModel::jump(const Target &target, Changes what) {
    // Stored before the signal, so that a slot reading target() finds this jump. Jump is added
    // even to an empty what: going to the page already current still sends the view there.
    target_ = target;
    tell(what | Jump);
}

void DocumentModel::goToPage(int page) {
    if (!document_)
        return; // nothing shown to move in
    // With 12 pages, 20 becomes 11 and -3 becomes 0; while the count is 0 the page passes
    // unchanged.
    if (pageCount_ > 0)
        page = std::clamp(page, 0, pageCount_ - 1);
    DocumentPlace next = place_;
    next.page = page;
    next.pageOffset = 0;
    const Changes what = difference(place_, next);
    place_ = next;
    jump({Target::Kind::Page, place_, page, {}, {}, 0}, what);
}

void DocumentModel::goToPoint(int page, QPointF point) {
    if (!document_)
        return; // nothing shown to move in
    if (pageCount_ > 0)
        page = std::clamp(page, 0, pageCount_ - 1);
    // The share of the page above the point is the view's to measure.
    const Changes what = page != place_.page ? Changes(Page | Position) : Changes(Position);
    // pageOffset keeps its old value until viewMoved() brings the measured one.
    place_.page = page;
    jump({Target::Kind::Point, place_, page, point, {}, 0}, what);
}

// Unlike goToPage(), a page out of range is ignored, not clamped. place_ is left alone, since
// where the view ends up is known only once it reports back.
void DocumentModel::revealArea(int page, const QRectF &area) {
    if (!document_ || page < 0 || (pageCount_ > 0 && page >= pageCount_))
        return;
    jump({Target::Kind::Area, place_, page, {}, area, 0}, Position);
}

void DocumentModel::restore(const DocumentPlace &place) {
    if (!document_)
        return; // nothing shown to move in
    DocumentPlace next = place;
    if (pageCount_ > 0)
        next.page = std::clamp(next.page, 0, pageCount_ - 1);
    const Changes what = difference(place_, next);
    place_ = next;
    jump({Target::Kind::Place, place_, 0, {}, {}, 0}, what);
}

void DocumentModel::rotate(int quarterTurns) {
    if (!document_)
        return; // nothing shown to move in
    // The remainder keeps the sign of its left side in C++, hence the added 4: from 0 turns, -1
    // gives -1, then 3. The target carries the turn as asked for, the place its result.
    place_.quarterTurns = ((place_.quarterTurns + quarterTurns) % 4 + 4) % 4;
    jump({Target::Kind::Turn, place_, 0, {}, {}, quarterTurns},
         quarterTurns % 4 ? Changes(Rotation) : Changes());
}

void DocumentModel::setZoom(ZoomMode mode, double zoom) {
    if (!document_)
        return; // nothing shown to move in
    DocumentPlace next = place_;
    next.mode = mode;
    // A fitting mode leaves the reader's own zoom in place.
    if (mode == ZoomMode::Custom)
        next.zoom = zoom;
    const Changes what = difference(place_, next);
    place_ = next;
    jump({Target::Kind::Zoom, place_, 0, {}, {}, 0}, what);
}

// Told without Jump, so the view is not sent to a place it has just reported. The drawn zoom is
// compared separately because a fitting zoom can change while mode and zoom stay equal.
void DocumentModel::viewMoved(const DocumentPlace &place, double shownZoom) {
    Changes what = difference(place_, place);
    if (shownZoom != shownZoom_)
        what |= Zoom;
    place_ = place;
    shownZoom_ = shownZoom;
    tell(what);
}

// --- The selection ---

void DocumentModel::select(TextPoint anchor, TextPoint focus) {
    // After selectAll() the same two points still count as a change, because allSelected_ has to
    // be lowered.
    if (!allSelected_ && anchor == anchor_ && focus == focus_)
        return;
    anchor_ = anchor;
    focus_ = focus;
    allSelected_ = false;
    tell(Selection);
}

void DocumentModel::selectAll() {
    if (pageCount_ == 0)
        return;
    allSelected_ = true;
    anchor_ = {0, 0};
    // The last page's length may not be known yet; selectionOn() cuts this index to the text read.
    focus_ = {pageCount_ - 1, std::numeric_limits<qsizetype>::max()};
    tell(Selection);
}

void DocumentModel::clearSelection() {
    // Tests the anchor, not hasSelection(), so that a bare click's empty selection is cleared too.
    if (!anchor_.isValid() && !allSelected_)
        return;
    anchor_ = focus_ = {};
    allSelected_ = false;
    tell(Selection);
}

bool DocumentModel::hasSelection() const {
    if (allSelected_)
        return pageCount_ > 0;
    return anchor_.isValid() && focus_.isValid() && !(anchor_ == focus_);
}

TextPoint DocumentModel::selectionStart() const {
    // Ordered by page, then index: a drag back from page 3, index 10 to page 1, index 5 starts at
    // the latter.
    return std::min(anchor_, focus_);
}

TextPoint DocumentModel::selectionEnd() const {
    return std::max(anchor_, focus_);
}

bool DocumentModel::selectionOn(int page, qsizetype *from, qsizetype *to) const {
    if (!hasSelection())
        return false;
    const TextPoint start = selectionStart();
    const TextPoint end = selectionEnd();
    if (page < start.page || page > end.page)
        return false;
    const auto it = texts_.find(page);
    // An unread page counts as empty, so it yields no range. For a selection from page 1, index 5
    // to page 3, a page 2 of 40 units gives [0, 40).
    const qsizetype size = it == texts_.end() ? 0 : it->second.size();
    *from = page == start.page ? std::min(start.index, size) : 0;
    *to = page == end.page ? std::min(end.index, size) : size;
    return *from < *to;
}

QString DocumentModel::selectedText() const {
    if (!hasSelection())
        return {};
    QString text;
    for (int page = selectionStart().page; page <= selectionEnd().page; ++page) {
        qsizetype from = 0;
        qsizetype to = 0;
        if (!selectionOn(page, &from, &to))
            continue;
        // at() finds its page, since selectionOn() is true only where text has been read. Trailing
        // line breaks go so that one break joins the pages: "ab\n\n" and "c" give "ab\nc".
        QString part = texts_.at(page).mid(from, to - from);
        while (part.endsWith(u'\n'))
            part.chop(1);
        if (part.isEmpty())
            continue;
        if (!text.isEmpty())
            text += u'\n';
        text += part;
    }
    return text;
}

QList<int> DocumentModel::selectionPagesUnread() const {
    QList<int> pages;
    if (!hasSelection())
        return pages;
    for (int page = selectionStart().page; page <= selectionEnd().page; ++page) {
        if (!hasPageText(page))
            pages.append(page);
    }
    return pages;
}

// --- The text read ---

void DocumentModel::setPageText(int page, const QString &text) {
    // An empty text given for the first time is still stored, which marks the page as read.
    const auto it = texts_.find(page);
    if (it != texts_.end() && it->second == text)
        return;
    texts_[page] = text;
    Changes what = Text;
    // The selected range on this page may have grown from nothing, though its two ends have not
    // moved.
    if (hasSelection() && page >= selectionStart().page && page <= selectionEnd().page)
        what |= Selection;
    tell(what);
}

QString DocumentModel::pageText(int page) const {
    const auto it = texts_.find(page);
    return it == texts_.end() ? QString() : it->second;
}

// --- The history ---

ReadingPlace DocumentModel::here() const {
    // While the current place's document opens, the reader is there already.
    if (placePending_ && history_.current() >= 0)
        return history_.places()[history_.current()];
    // A message on screen takes precedence over the document and counts as a place at the top of
    // its own location.
    if (state_ && state_->message != MessageKind::None)
        return {state_->messageLocation, 0, 0, 0};
    if (!document_ || (state_ && !state_->shownDocument))
        return {};
    return {location_, place_.page, place_.pageOffset, place_.quarterTurns};
}

void DocumentModel::arrive(const QString &location, bool hit) {
    pendingPlace_ = {};
    keepPlaceFromSearch_ = false;
    const int current = history_.current();
    // Loading the document of the current place again is no step.
    if (current < 0 || history_.places()[current].location != location) {
        const ReadingPlace arriving{location, 0, 0};
        if (placePending_)
            history_.replaceCurrent(arriving); // the one before never came
        else
            history_.jump(here(), arriving);
        placePending_ = true;
    }
    hitRun_ = hit;
    tell({});
}

void DocumentModel::goTo(const ReadingPlace &place) {
    // The quick way needs the document really on screen, with no other being opened; otherwise the
    // place waits for showDocument().
    const bool shown = !state_ || (state_->showsDocument() && !state_->pendingDocument);
    if (shown && document_ && place.location == location_) {
        // The reader's zoom and turn stay; only the place changes.
        DocumentPlace next = place_;
        next.page = place.page;
        next.pageOffset = place.offset;
        restore(next);
        return;
    }
    // Set before the signal, so that a slot showing the document at once finds the place waiting.
    pendingPlace_ = place;
    placePending_ = true;
    emit openRequested(place.location);
}

// Runs after the move, so place_ must be up to date by then: a revealArea() is recorded only if
// the view calls viewMoved() while changed() is being told.
void DocumentModel::recordMove(const ReadingPlace &before, bool hit) {
    const ReadingPlace after = here();
    if (!after.isValid() || after == before)
        return;
    // The first hit after another kind of move is a jump from before; the hits following it
    // replace that entry, so going back skips the whole run.
    if (hit && hitRun_)
        history_.replaceCurrent(after);
    else
        history_.jump(before, after);
    hitRun_ = hit;
    keepPlaceFromSearch_ = false;
    tell({});
}

void DocumentModel::revealHit(int page, const QRectF &area) {
    // Holds for one hit only: the next one moves the reader again.
    if (keepPlaceFromSearch_) {
        // The search going on in a document gone back to: its marks show,
        // the reader stays where they were.
        keepPlaceFromSearch_ = false;
        return;
    }
    move(
        [&] {
            if (area.isNull())
                goToPage(page);
            else
                revealArea(page, area);
        },
        true);
}

void DocumentModel::step(int direction) {
    hitRun_ = false;
    keepPlaceFromSearch_ = false;
    const ReadingPlace from = here();
    const ReadingPlace to = direction < 0 ? history_.back(from) : history_.forward(from);
    if (to.isValid())
        goTo(to);
    // goTo() tells nothing itself when it asks for another document, so the change in going back
    // or forward is told here.
    tell({});
}

} // namespace viewer
