#pragma once

#include <QList>
#include <QString>

namespace viewer {

// A place the reader has been: a document, a page and how far down it the
// view's top edge was.
struct ReadingPlace {
    QString location;  // as navigated; empty for no place
    int page = 0;      // 0-based
    double offset = 0; // share of the page above the view's top edge; 0: its top
    // How the document was turned there: a document gone back to is turned
    // so again. Not part of the place's identity.
    int quarterTurns = 0;

    bool isValid() const { return !location.isEmpty(); }
    friend bool operator==(const ReadingPlace &a, const ReadingPlace &b) {
        return a.location == b.location && a.page == b.page && a.offset == b.offset;
    }
    friend bool operator!=(const ReadingPlace &a, const ReadingPlace &b) { return !(a == b); }
};

// The places of this run the reader can go back and forward through, as in
// a web browser: a jump from one place to another adds the new one after the
// current one, dropping those ahead of it. Before the reader leaves a place
// it is updated to where the reader has scrolled since, so that coming back
// finds the page as it was left. Kept in memory only.
class ReadingHistory {
public:
    // At most this many places; the oldest go first.
    static constexpr int maxPlaces = 100;

    // The reader jumps from leaving (where they are now; not valid when
    // nothing was shown) to arriving.
    void jump(const ReadingPlace &leaving, const ReadingPlace &arriving);
    // The current place changes without a new step back (the next hit of
    // the same search, the exact place an open document went to).
    void replaceCurrent(const ReadingPlace &place);

    bool canGoBack() const { return current_ > 0; }
    bool canGoForward() const { return current_ >= 0 && current_ + 1 < places_.size(); }
    // here: where the reader is now, kept for the way back. The place to go
    // to; not valid when there is none in that direction.
    ReadingPlace back(const ReadingPlace &here);
    ReadingPlace forward(const ReadingPlace &here);

    const QList<ReadingPlace> &places() const { return places_; }
    int current() const { return current_; } // -1 when empty

private:
    ReadingPlace step(int direction, const ReadingPlace &here);

    QList<ReadingPlace> places_;
    int current_ = -1;
};

} // namespace viewer
