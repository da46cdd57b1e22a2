#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/page/page_text.h"
#include "viewer/page/render_cache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <list>
#include <map>
#include <memory>
#include <set>

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine
class PageLayout;

// The page view's dealings with the engine for the document it shows: the
// sizes, images and text it has asked for, what has come back (images in a
// cache, the text and links of the pages seen lately) and the pages that
// could not be drawn. The view says what it wants for the screen; what is
// missing is sent, what is no longer wanted is cancelled. No widget, so that
// the bookkeeping can be checked on its own.
class PageRequests : public QObject {
    Q_OBJECT
public:
    // One piece of a page the view wants drawn.
    struct Wanted {
        TileKey key;
        int priority = 0;
    };

    explicit PageRequests(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~PageRequests() override;

    // The priority of a page's image: the visible pages before the text of
    // the pages on screen, the pages ahead after it, nearer ones first.
    static int imagePriority(int page, int firstVisible, bool visible);

    // Cancels all that is under way and forgets what came back, for a newly
    // shown document (0: none). keepImages keeps the drawn pages of the one
    // before, to stand in while a reloaded file is drawn.
    void reset(engine::DocumentId document, bool keepImages);
    engine::DocumentId document() const { return document_; }

    // A piece the engine draws without being asked (the first page drawn
    // with the open), awaited from now on as if asked for.
    void expect(const engine::RenderRequest &request);

    // Drawing that takes longer is abandoned and the page marked failed.
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeout() const { return timeoutMs_; }

    // Asks for each wanted piece that is neither drawn, nor under way, nor
    // failed at its scale, and cancels the pieces under way not wanted any
    // more. Images that arrive get pixelRatio as their device pixel ratio.
    void requestImages(const QList<Wanted> &wanted, double pixelRatio);
    // Asks for the sizes of the pages near [first, last] that the layout has
    // only estimated, in chunks, each chunk once per document.
    void requestSizes(const PageLayout &layout, int first, int last);
    // Asks for a page's text and links unless they are here or under way.
    void requestInfo(int page);

    RenderCache &images() { return cache_; }
    const RenderCache &images() const { return cache_; }
    int pendingImages() const { return int(pending_.size()); }
    // Why the page could not be drawn at the scale; None when it was drawn,
    // is being drawn or was not asked for at that scale. Failures of the
    // engine's own (FailureCause::Engine) are forgotten once it restarts.
    engine::ErrorKind failure(int page, int scaleKey) const;
    // The page's text and links; null until they have arrived.
    const PageInfo *info(int page) const;
    // Pages whose text stays however many others arrive (-1: none).
    void keepInfo(int currentPage, int selectionPage);

signals:
    // Page sizes for the document shown.
    void sizesArrived(const viewer::engine::PageSizesReply &reply);
    // A piece of the page is drawn, failed or was given up by the engine;
    // pageSize is the page's size as the engine measured it (may be empty).
    void imageArrived(int page, QSizeF pageSize);
    void infoArrived(int page);

private:
    struct Failure {
        int scaleKey = 0;
        engine::ErrorKind kind = engine::ErrorKind::None;
    };

    using Handle = std::unique_ptr<engine::ReplyHandle>;

    void draw(const TileKey &key, Handle handle);
    void onRendered(TileKey key, const engine::RenderReply &reply);
    void onPageSizes(int chunk, const engine::PageSizesReply &reply);
    void onPageInfo(const engine::PageInfoReply &reply);
    void onEngineRestarted();
    void cancelAll();

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    int timeoutMs_ = 5000;
    double pixelRatio_ = 1;
    RenderCache cache_;
    // What is under way; dropping a handle cancels its request.
    std::map<TileKey, Handle> pending_;
    std::set<int> sizesRequested_;       // first pages of chunks asked for
    std::map<int, Handle> sizesPending_; // by first page
    QHash<int, Failure> failures_;
    QSet<int> retried_; // pages asked for again once the engine restarted

    // The newest first in infoOrder_.
    std::map<int, PageInfo> infos_;
    std::list<int> infoOrder_;
    std::map<int, Handle> infoPending_; // by page
    int keptPages_[2] = {-1, -1};
};

} // namespace viewer
