#include "viewer/document/reading_history.h"

namespace viewer {

void ReadingHistory::jump(const ReadingPlace &leaving, const ReadingPlace &arriving) {
    if (!arriving.isValid())
        return;
    if (leaving.isValid()) {
        if (current_ < 0) {
            places_.append(leaving);
            current_ = 0;
        } else {
            places_[current_] = leaving;
        }
    }
    places_.resize(current_ + 1);
    if (current_ >= 0 && places_[current_] == arriving)
        return; // already there: no step to go back over
    places_.append(arriving);
    if (places_.size() > maxPlaces)
        places_.removeFirst();
    current_ = int(places_.size()) - 1;
}

void ReadingHistory::replaceCurrent(const ReadingPlace &place) {
    if (!place.isValid())
        return;
    if (current_ < 0) {
        places_.append(place);
        current_ = 0;
        return;
    }
    places_[current_] = place;
}

ReadingPlace ReadingHistory::back(const ReadingPlace &here) {
    return canGoBack() ? step(-1, here) : ReadingPlace{};
}

ReadingPlace ReadingHistory::forward(const ReadingPlace &here) {
    return canGoForward() ? step(+1, here) : ReadingPlace{};
}

ReadingPlace ReadingHistory::step(int direction, const ReadingPlace &here) {
    // A place left for another document keeps its location even when the
    // reader is somewhere else by now (the document failed to open).
    if (here.isValid())
        places_[current_] = here;
    current_ += direction;
    return places_[current_];
}

} // namespace viewer
