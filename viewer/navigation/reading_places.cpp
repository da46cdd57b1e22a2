#include "viewer/navigation/reading_places.h"

#include "viewer/document/pane_state.h"
#include "viewer/page/page_view.h"

namespace viewer {

ReadingPlaces::ReadingPlaces(const PaneState *state, PageView *view, QObject *parent)
    : QObject(parent)
    , state_(state)
    , view_(view) {}

void ReadingPlaces::arrive(const QString &location, bool hit) {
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
    updateActions();
}

void ReadingPlaces::documentShown(const QString &location) {
    keepPlaceFromSearch_ = false;
    if (pendingPlace_.isValid() && pendingPlace_.location == location) {
        goTo(pendingPlace_);
        keepPlaceFromSearch_ = true;
    }
    pendingPlace_ = {};
}

ReadingPlace ReadingPlaces::here() const {
    // While the current place's document opens, the reader is there already.
    if (placePending_ && history_.current() >= 0)
        return history_.places()[history_.current()];
    if (state_->message != MessageKind::None)
        return {state_->messageLocation, 0, 0};
    if (!state_->shownDocument)
        return {};
    // Measured on screen: a page the view was just sent to counts from its
    // top in the view's state, which would lose the point a link leads to.
    const int page = view_->state().page;
    const QRectF rect = view_->pageRectOnScreen(page);
    const double offset = rect.height() > 0 && rect.top() < 0 ? -rect.top() / rect.height() : 0;
    return {state_->shownLocation, page, offset};
}

void ReadingPlaces::goTo(const ReadingPlace &place) {
    if (state_->showsDocument() && !state_->pendingDocument &&
        place.location == state_->shownLocation) {
        // The reader's zoom stays; only the place changes.
        PageView::ViewState viewState = view_->state();
        viewState.page = place.page;
        viewState.pageOffset = place.offset;
        view_->restoreState(viewState);
        return;
    }
    pendingPlace_ = place;
    placePending_ = true;
    emit openRequested(place.location);
}

void ReadingPlaces::move(const std::function<void()> &go, bool hit) {
    const ReadingPlace before = here();
    go();
    const ReadingPlace after = here();
    if (!after.isValid() || after == before)
        return;
    if (hit && hitRun_)
        history_.replaceCurrent(after);
    else
        history_.jump(before, after);
    hitRun_ = hit;
    keepPlaceFromSearch_ = false;
    updateActions();
}

void ReadingPlaces::reveal(int page, const QRectF &area) {
    if (keepPlaceFromSearch_) {
        // The search going on in a document gone back to: its marks show,
        // the reader stays where they were.
        keepPlaceFromSearch_ = false;
        return;
    }
    move(
        [&] {
            if (area.isNull())
                view_->goToPage(page);
            else
                view_->revealArea(page, area);
        },
        true);
}

void ReadingPlaces::step(int direction) {
    hitRun_ = false;
    keepPlaceFromSearch_ = false;
    const ReadingPlace from = here();
    const ReadingPlace to = direction < 0 ? history_.back(from) : history_.forward(from);
    if (to.isValid())
        goTo(to);
    updateActions();
}

void ReadingPlaces::updateActions() {
    emit historyChanged(history_.canGoBack(), history_.canGoForward());
}

} // namespace viewer
