// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/document/reading_history.h"
#include "viewer/engine/engine_types.h"

#include <QFlags>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>

namespace viewer {

struct PaneState;

enum class ZoomMode { FitWidth, FitPage, Custom };

// Where the reader is in a document and how it is shown: what a reload and
// the history keep.
struct DocumentPlace {
    ZoomMode mode = ZoomMode::FitWidth;
    double zoom = 1.0; // the reader's own zoom, used in Custom
    int page = 0;
    double pageOffset = 0; // share of the page above the view's top edge
    double horizontal = 0; // share of the scroll range
    int quarterTurns = 0;  // clockwise

    friend bool operator==(const DocumentPlace &a, const DocumentPlace &b) {
        return a.mode == b.mode && a.zoom == b.zoom && a.page == b.page &&
               a.pageOffset == b.pageOffset && a.horizontal == b.horizontal &&
               a.quarterTurns == b.quarterTurns;
    }
};

// A place in a document's text: a page and the index of the unit of its text
// after it.
struct TextPoint {
    int page = -1;
    qsizetype index = 0;

    bool isValid() const { return page >= 0; }
    friend bool operator==(const TextPoint &a, const TextPoint &b) {
        return a.page == b.page && a.index == b.index;
    }
    friend bool operator<(const TextPoint &a, const TextPoint &b) {
        return a.page != b.page ? a.page < b.page : a.index < b.index;
    }
};

// The state of the document a pane shows, below the widgets: the current
// place (page, position, zoom, turn), the selection, the text read of its
// pages and the history of places. Every change is made in full, then told
// once through changed() with what changed. Parts ask it to change; the page
// view goes where it is asked (a Jump), and tells it where the reader is.
class DocumentModel : public QObject {
    Q_OBJECT
public:
    enum Change : unsigned {
        Document = 1u << 0, // another document, or none
        Page = 1u << 1,     // the current page
        Position = 1u << 2, // the place on the page, or across it
        Zoom = 1u << 3,
        Rotation = 1u << 4,
        Selection = 1u << 5,
        Text = 1u << 6,    // more of the document's text has been read
        History = 1u << 7, // going back or forward became possible or not
        Jump = 1u << 8,    // a place was asked for: the view goes to target()
    };
    Q_DECLARE_FLAGS(Changes, Change)

    // Where a jump goes: a whole place, a page's top, a point of a page to
    // put at the top, an area to bring into view, a turn by quarter turns,
    // or a zoom.
    struct Target {
        enum class Kind { Place, Page, Point, Area, Turn, Zoom };
        Kind kind = Kind::Place;
        DocumentPlace place;
        int page = 0;
        QPointF point;
        QRectF area;
        int turn = 0;
    };

    // state: what the pane has on screen and is opening (may be null: a
    // model without a pane, whose documents are always on screen).
    explicit DocumentModel(const PaneState *state = nullptr, QObject *parent = nullptr);

    // --- The document ---
    // A newly shown document; keep: the place a reload keeps (null: a new
    // document, which starts where the view put it, or at the place of the
    // history that asked for it).
    void showDocument(const QString &location, engine::DocumentId document, int pageCount,
                      QSizeF firstPageSize, const DocumentPlace *keep = nullptr);
    void clear();
    const QString &location() const { return location_; }
    engine::DocumentId document() const { return document_; }
    int pageCount() const { return pageCount_; }
    QSizeF firstPageSize() const { return firstPageSize_; }

    // --- The place ---
    const DocumentPlace &place() const { return place_; }
    int currentPage() const { return place_.page; }
    // The zoom as drawn, 1.0 = actual size (a fitting zoom as measured).
    double shownZoom() const { return shownZoom_; }
    int rotation() const { return place_.quarterTurns * 90; }
    const Target &target() const { return target_; }

    // Asked for by any part; a Jump the view carries out. Nothing while no
    // document is shown.
    void goToPage(int page);
    void goToPoint(int page, QPointF point);
    void revealArea(int page, const QRectF &area);
    void restore(const DocumentPlace &place);
    void rotate(int quarterTurns);
    void setZoom(ZoomMode mode, double zoom);

    // Told by the view: where the reader is now, and the zoom as drawn.
    void viewMoved(const DocumentPlace &place, double shownZoom);

    // --- The selection, able to span pages ---
    // From anchor (where the drag began) to focus (where it is).
    void select(TextPoint anchor, TextPoint focus);
    // The whole document, page by page as its text is read.
    void selectAll();
    void clearSelection();
    bool isAllSelected() const { return allSelected_; }
    // Where the selection began, and where it is now.
    bool hasAnchor() const { return anchor_.isValid(); }
    TextPoint anchor() const { return anchor_; }
    TextPoint focus() const { return focus_; }
    bool hasSelection() const;
    // In reading order: the first and the last point.
    TextPoint selectionStart() const;
    TextPoint selectionEnd() const;
    // The part of page's text selected, [from, to); false when none.
    bool selectionOn(int page, qsizetype *from, qsizetype *to) const;
    // The text selected, pages in order, as far as their text has been read.
    QString selectedText() const;
    // Pages of the selection whose text has not been read yet.
    QList<int> selectionPagesUnread() const;

    // --- The text read ---
    void setPageText(int page, const QString &text);
    bool hasPageText(int page) const { return texts_.count(page) > 0; }
    QString pageText(int page) const;

    // --- The history ---
    bool canGoBack() const { return history_.canGoBack(); }
    bool canGoForward() const { return history_.canGoForward(); }
    const ReadingHistory &history() const { return history_; }
    // The reader or a hit (hit) opens location: a step of its own unless it
    // is the current place's document.
    void arrive(const QString &location, bool hit);
    // The open under way is answered (before the pane's state says how).
    void settle() { placePending_ = false; }
    // The document asked for failed to open: no place waits for it.
    void dropPending() { pendingPlace_ = {}; }
    // Runs a move of the reader's (a Jump asked for inside it) and, when it
    // went somewhere, keeps the place left for the way back; consecutive
    // hits of a search are one step.
    template <typename Go> void move(Go &&go, bool hit = false) {
        const ReadingPlace before = here();
        go();
        recordMove(before, hit);
    }
    // A search's hit at area of page (null: the page's top).
    void revealHit(int page, const QRectF &area);
    void step(int direction); // -1 back, +1 forward
    // The reader acts in the find bar: the search may move them again.
    void releaseFromSearch() { keepPlaceFromSearch_ = false; }
    // The next search's hits are a step of their own.
    void endHitRun() { hitRun_ = false; }

signals:
    void changed(viewer::DocumentModel::Changes what);
    // A place of the history in another document: the pane opens it.
    void openRequested(const QString &location);

private:
    ReadingPlace here() const;
    void goTo(const ReadingPlace &place);
    void recordMove(const ReadingPlace &before, bool hit);
    void jump(const Target &target, Changes what);
    void tell(Changes what);

    const PaneState *const state_;
    QString location_;
    engine::DocumentId document_ = 0;
    int pageCount_ = 0;
    QSizeF firstPageSize_;
    DocumentPlace place_;
    double shownZoom_ = 1.0;
    Target target_;

    TextPoint anchor_;
    TextPoint focus_;
    bool allSelected_ = false;
    std::map<int, QString> texts_;

    ReadingHistory history_;
    ReadingPlace pendingPlace_; // to go to once its document is shown
    bool placePending_ = false; // the current place's document is being opened
    bool hitRun_ = false;       // the current place is a search hit's
    // A document just opened from history, whose search going on would move
    // the reader off the place gone back to.
    bool keepPlaceFromSearch_ = false;
    bool couldGoBack_ = false;
    bool couldGoForward_ = false;
};

} // namespace viewer

Q_DECLARE_OPERATORS_FOR_FLAGS(viewer::DocumentModel::Changes)
