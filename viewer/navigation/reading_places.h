#pragma once

#include "viewer/navigation/reading_history.h"

#include <QObject>
#include <QRectF>

#include <functional>

namespace viewer {

class PageView;
struct PaneState;

// The way back and forward through the places the reader has been: keeps
// the history, the place to go to once its document is shown, and whether
// a search may still move the reader. Measures places on the page view; a
// place in another document is asked for through openRequested.
class ReadingPlaces : public QObject {
    Q_OBJECT
public:
    ReadingPlaces(const PaneState *state, PageView *view, QObject *parent = nullptr);

    bool canGoBack() const { return history_.canGoBack(); }
    bool canGoForward() const { return history_.canGoForward(); }

    // The reader or a hit (hit) opens location: a step of its own unless it
    // is the current place's document.
    void arrive(const QString &location, bool hit);
    // The open under way is answered (before the pane's state says how).
    void settle() { placePending_ = false; }
    // The document asked for failed to open: no place waits for it.
    void dropPending() { pendingPlace_ = {}; }
    // location is now on screen: the place waiting for it is gone to.
    void documentShown(const QString &location);

    // Makes a move of the reader's and, when it went somewhere, keeps the
    // place left for the way back; consecutive hits of a search are one step.
    void move(const std::function<void()> &go, bool hit = false);
    // The search's hit at area of page (null: the page's top).
    void reveal(int page, const QRectF &area);
    void step(int direction); // -1 back, +1 forward

    // The reader acts in the find bar: the search may move them again.
    void releaseFromSearch() { keepPlaceFromSearch_ = false; }
    // The next search's hits are a step of their own.
    void endHitRun() { hitRun_ = false; }

signals:
    void openRequested(const QString &location);
    void historyChanged(bool canGoBack, bool canGoForward);

private:
    ReadingPlace here() const;
    void goTo(const ReadingPlace &place);
    void updateActions();

    const PaneState *const state_;
    PageView *const view_;
    ReadingHistory history_;
    ReadingPlace pendingPlace_; // to go to once its document is shown
    bool placePending_ = false; // the current place's document is being opened
    bool hitRun_ = false;       // the current place is a search hit's
    // A document just opened from history, whose search going on would move
    // the reader off the place gone back to.
    bool keepPlaceFromSearch_ = false;
};

} // namespace viewer
