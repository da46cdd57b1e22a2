// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/document/document_model.h"
#include "viewer/engine/engine_types.h"
#include "viewer/page/page_layout.h"
#include "viewer/page/page_requests.h"

#include <QAbstractScrollArea>
#include <QTransform>

#include <map>

class QTimer;

namespace viewer {

class NotePopup;

namespace engine {
class DocumentEngine;
}

// The pages of one document in a continuous vertical column. Wants the sizes
// and images of what is on screen plus a little ahead, which its PageRequests
// asks the engine for, and paints what has arrived; the reader scrolls with the keyboard and zooms
// with Ctrl+wheel and Ctrl+plus/minus/0. The text and links of the pages on screen are asked for
// too: the reader selects text by dragging (a word by a double click) and copies it, and follows
// links, which the view only reports.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using ZoomMode = viewer::ZoomMode;
    // What a reload keeps: the reader's place and zoom.
    using ViewState = DocumentPlace;

    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 8.0;

    explicit PageView(engine::DocumentEngine *engine, QWidget *parent = nullptr);
    ~PageView() override;

    // The model of the document shown, which the view tells where the reader
    // is and the text it has read, and whose jumps it carries out. Without
    // one the view keeps to itself.
    void setModel(DocumentModel *model);
    // The model in use: the one set, or the view's own.
    DocumentModel *model() const { return model_; }

    // Shows a newly opened document. When it is the same file reloaded, the
    // old images stand in until the new ones are drawn. drawing is the first
    // page the engine draws unasked, as the open reply told (request 0:
    // none): awaited like a page asked for.
    void showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize,
                      bool sameFile, const engine::RenderRequest &drawing = {});
    void clear();
    // The width in device pixels that the first page of a document shown now
    // is drawn across (a document opens fitting the width); 0 while its size
    // is not settled (hidden, and not laid out).
    double openingPageWidth() const;
    // The same for a view of that width, laid out, before it is made.
    static double openingPageWidthFor(int viewWidth, qreal pixelRatio);
    // The first page of a document opened now as this view would ask for
    // it (its priority, time limit and darkness), for the open request.
    engine::RenderRequest openingFirstPage() const;

    engine::DocumentId document() const { return document_; }
    int pageCount() const { return layout_.pageCount(); }
    int currentPage() const { return currentPage_; }
    ViewState state() const;
    void restoreState(const ViewState &state);

    ZoomMode zoomMode() const { return mode_; }
    double zoom() const; // 1.0 = actual size
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    void goToPage(int page);
    // Turns the pages by quarter turns, clockwise for positive ones, keeping
    // the page read at the top. A newly shown document starts upright.
    void rotate(int quarterTurns);
    int rotation() const { return layout_.quarterTurns() * 90; } // degrees clockwise

    // Scrolls so that the point (page points) is at the top of the view, or
    // the page's top when the point has no height.
    void goToPoint(int page, QPointF point);
    // Scrolls as little as needed to bring the area (page points) into view.
    void revealArea(int page, const QRectF &area);

    // Found places to mark on the pages; the current one, an index into
    // them or -1, stands out.
    struct Highlight {
        int page = 0;
        QList<QRectF> rects; // page points
    };
    void setHighlights(const QList<Highlight> &highlights, int current);
    void clearHighlights() { setHighlights({}, -1); }
    int highlightCount() const { return int(highlights_.size()); }
    int currentHighlight() const { return currentHighlight_; }

    // Pages drawn with lightness inverted, hue kept.
    void setDark(bool dark);
    bool isDark() const { return dark_; }

    // The text of a page as far as it has arrived; empty while it has not.
    QString pageText(int page) const;
    bool hasPageText(int page) const { return requests_.info(page) != nullptr; }
    QString selectedText() const;
    bool hasSelection() const { return model()->hasSelection(); }
    // Selects the whole document; its pages' text is read for it.
    void selectAll();
    void clearSelection();
    // Puts the selection on the clipboard as plain text, once the text of
    // every page in it has been read.
    void copy();
    // The selection read as a table (tableAsTsv): tab-separated cells, the
    // numbers as a spreadsheet reads them; empty without a selection.
    QString selectedTable() const;
    // Puts selectedTable() on the clipboard.
    void copyAsTable();

    // Where a page is on screen, in viewport pixels; null when not laid out.
    QRectF pageRectOnScreen(int page) const;
    // From page points (upright, as the engine gives them) to viewport
    // pixels, through pageTransform().
    QPointF toScreen(int page, QPointF point) const;
    QRectF toScreen(int page, const QRectF &area) const;
    // A page's size in points, upright; estimated until the engine has said.
    QSizeF pagePoints(int page) const { return layout_.sourceSize(page); }

    // Pages that take longer are abandoned and shown as a message.
    void setPageTimeout(int milliseconds) { requests_.setTimeout(milliseconds); }
    // Why the page could not be drawn at the current zoom; empty when it was
    // drawn or is still being drawn.
    QString pageMessage(int page) const;
    int pendingRequests() const { return requests_.pendingImages(); }
    // Every page on screen is drawn at the current zoom, or failed: a paint
    // now shows no stand-in and no blank.
    bool isScreenDrawn();

signals:
    void currentPageChanged(int page);
    // The text of the current page has arrived, or another page is current.
    void pageTextChanged();
    void selectionChanged();
    // The pointer is over a link, or has left it (a link with an empty rect).
    void linkHovered(const viewer::engine::Link &link);
    // The reader clicked a link; following it is the receiver's decision.
    void linkActivated(const viewer::engine::Link &link);
    void zoomChanged(double zoom);
    void rotationChanged(int degrees);
    // The top page on screen after showDocument() has been painted in full
    // (or as a page that cannot be drawn).
    void firstPagePainted();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class PageViewAccessible;

    struct Anchor {
        int page = -1;
        double share = 0; // of the page's height above the anchor line
        double inGap = 0; // pixels below the page when the line is in a gap
        double viewY = 0;
    };
    // Where the pointer is: a page and a point on it in page points.
    struct PagePoint {
        int page = -1;
        QPointF point;
    };

    void onModelChanged(DocumentModel::Changes what);
    // Tells the model where the reader is now.
    void report();
    void onImageArrived(int page, QSizeF pageSize);
    void onPageSizes(const engine::PageSizesReply &reply);
    void onInfoArrived(int page);
    // The selection's part of each page it covers, with the places of its
    // units; false (and the pages not at hand in unread) while one of them
    // has not arrived.
    bool selectionPieces(QList<engine::PageText> *pieces, QList<int> *unread = nullptr) const;
    void requestInfo(int page);
    // The text and links of the pages on screen, once the reader has
    // stopped scrolling for a moment: pages flown past need none.
    void requestInfoOnScreen();
    const PageInfo *info(int page) const { return requests_.info(page); }
    void resetContent();
    PagePoint pagePointAt(QPointF viewportPoint) const;
    QPointF pointOnPage(int page, QPointF viewportPoint) const;
    const engine::Link *linkAt(const PagePoint &at) const;
    // The place between two units of text nearest to a point: index of the
    // unit after it.
    qsizetype caretAt(int page, QPointF point) const;
    void setSelection(int page, qsizetype from, qsizetype to);
    void onSelectionChanged();
    // Asks for the text of the selection's pages not read yet.
    void readSelection();
    int selectionStartPage() const;
    void setHoveredLink(const engine::Link *link);
    // Shows note index of page beside it, held or while hovered; a negative
    // index hides what is shown unless it is held. A held note takes the
    // focus, unless it is only moved along with the page.
    void showNote(int page, int index, bool pinned, bool takeFocus = true);
    void hideNote(); // held or not
    // To the next note of the page on screen (direction > 0) or the one before.
    void stepNote(int direction);
    void paintOverlays(QPainter &painter, const QTransform &toRect, int page);
    // The one mapping from a page's points to the viewport: zoom, turn and
    // scroll position.
    QTransform pageTransform(int page) const;
    // Keeps the zoom fitting after pages changed size; true when it changed.
    bool refit();

    Anchor anchorAt(double viewY) const;
    void restoreAnchor(const Anchor &anchor);
    void setZoomAnchored(ZoomMode mode, double zoom, double viewY);
    // To the next zoom step up (direction > 0) or down.
    void stepZoom(int direction, double viewY);
    double scaleFor(ZoomMode mode, double zoom) const;
    void applyScale(double viewY);
    void updateScrollBars();
    void updateCurrentPage();
    void scheduleRequests();
    void sendRequests();
    double deviceScale() const;
    int scaleKey() const;
    bool useTiles(int page) const;
    QList<TileKey> keysFor(int page, double top, double bottom) const;
    bool isPageComplete(int page);
    void checkFirstPaint(bool painted);

    engine::DocumentId document_ = 0;
    DocumentModel *const ownModel_; // while no other is set
    DocumentModel *model_;
    PageLayout layout_;
    PageRequests requests_;
    ZoomMode mode_ = ZoomMode::FitWidth;
    double customZoom_ = 1.0;
    int currentPage_ = 0;
    int pinnedPage_ = -1; // set by goToPage() until the reader scrolls
    int pinnedValue_ = 0;
    bool awaitingFirstPaint_ = false;
    // A newly shown document shows no page box before its image: until the
    // first screen is drawn, the pages still being drawn are left out.
    bool firstScreen_ = false;
    // The viewport's size at its last paint: while it is the same, what the
    // viewport shows is a whole frame that can stay on screen.
    QSize framePainted_;
    bool requestsScheduled_ = false;
    int wheelDelta_ = 0;
    bool dark_ = false;
    // The way the reader last scrolled (1 down, -1 up, 0 not yet), and how
    // many screens ahead that way are drawn at most: enough for the engine's
    // workers to draw side by side while the reader pages on.
    int travel_ = 0;
    static constexpr double travelScreens = 16;
    QTimer *scrollPause_ = nullptr; // runs while the reader scrolls

    QList<Highlight> highlights_;
    std::multimap<int, int> highlightsByPage_;
    int currentHighlight_ = -1;

    bool copyPending_ = false;  // copy() waits for the selection's text
    bool tablePending_ = false; // copyAsTable() waits for its words' places
    bool selecting_ = false;
    QPoint pressPos_;
    engine::Link pressedLink_;
    bool linkPressed_ = false;
    QString accessibleText_; // as last told to assistive tools
    QRectF hoveredLink_;     // page points; empty when none
    int hoveredPage_ = -1;
    NotePopup *notePopup_ = nullptr;
    int notePage_ = -1; // the note shown, or -1
    int noteIndex_ = -1;
};

} // namespace viewer
