#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/page_layout.h"
#include "viewer/render_cache.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <map>
#include <set>

namespace viewer {

namespace engine {
class DocumentEngine;
}

// The pages of one document in a continuous vertical column. Asks the engine
// for the sizes and images of what is on screen plus a little ahead and paints
// what has arrived; the reader scrolls with the keyboard and zooms with
// Ctrl+wheel and Ctrl+plus/minus/0.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { FitWidth, FitPage, Custom };

    // What a reload keeps: the reader's place and zoom.
    struct ViewState {
        ZoomMode mode = ZoomMode::FitWidth;
        double zoom = 1.0;
        int page = 0;
        double pageOffset = 0; // share of the page above the top edge
        double horizontal = 0; // share of the scroll range
    };

    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 8.0;

    explicit PageView(engine::DocumentEngine *engine, QWidget *parent = nullptr);
    ~PageView() override;

    // Shows a newly opened document. When it is the same file reloaded, the
    // old images stand in until the new ones are drawn.
    void showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize,
                      bool sameFile);
    void clear();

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

    // Pages that take longer are abandoned and shown as a message.
    void setPageTimeout(int milliseconds) { pageTimeoutMs_ = milliseconds; }
    // Why the page could not be drawn at the current zoom; empty when it was
    // drawn or is still being drawn.
    QString pageMessage(int page) const;
    int pendingRequests() const { return int(pending_.size()); }

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);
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

private:
    struct Anchor {
        int page = -1;
        double share = 0; // of the page's height above the anchor line
        double inGap = 0; // pixels below the page when the line is in a gap
        double viewY = 0;
    };
    struct PageFailure {
        int scaleKey = 0;
        engine::ErrorKind kind = engine::ErrorKind::None;
    };

    void onRendered(const engine::RenderReply &reply);
    void onPageSizes(const engine::PageSizesReply &reply);

    Anchor anchorAt(double viewY) const;
    void restoreAnchor(const Anchor &anchor);
    void setZoomAnchored(ZoomMode mode, double zoom, double viewY);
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
    QString failureText(engine::ErrorKind kind) const;

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    PageLayout layout_;
    RenderCache cache_;
    ZoomMode mode_ = ZoomMode::FitWidth;
    double customZoom_ = 1.0;
    int currentPage_ = 0;
    int pinnedPage_ = -1; // set by goToPage() until the reader scrolls
    int pinnedValue_ = 0;
    bool awaitingFirstPaint_ = false;
    bool requestsScheduled_ = false;
    int wheelDelta_ = 0;
    int pageTimeoutMs_ = 5000;
    engine::RequestId nextRequest_ = 1;
    std::map<engine::RequestId, TileKey> pending_;
    std::map<TileKey, engine::RequestId> pendingByKey_;
    std::set<int> sizesRequested_; // first pages of chunks asked for
    QHash<int, PageFailure> failures_;
};

} // namespace viewer
