#include "viewer/page/page_requests.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/schedule.h"
#include "viewer/page/page_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace viewer {

namespace {

constexpr qint64 cacheBytes = qint64(192) << 20;
// Drawn pieces neither wanted for the screen and near it nor standing in for
// a page being drawn are given back: what is near is drawn ahead anyway.
constexpr qint64 spareBytes = 0;
constexpr int sizesChunk = 64;
// Sizes are asked for this many pages beyond the wanted ones.
constexpr int sizesAhead = 16;
// Pages whose text and links are kept.
constexpr std::size_t infosKept = 24;

// The engine draws pages on white, so every pixel is opaque: the same pixels
// seen as RGB32 are copied to the screen, where ARGB32 would be blended
// pixel by pixel on every paint.
QImage opaqueView(const QImage &image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return image;
    // The view borrows its pixels from this heap copy, which shares them with the engine's image;
    // the cleanup function deletes it once the last image using the view is gone.
    auto *held = new QImage(image);
    return QImage(
        held->constBits(), held->width(), held->height(), held->bytesPerLine(),
        QImage::Format_RGB32, [](void *info) { delete static_cast<QImage *>(info); }, held);
}

} // namespace

PageRequests::PageRequests(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , cache_(cacheBytes) {
    connect(engine_, &engine::DocumentEngine::restarted, this, &PageRequests::onEngineRestarted);
}

// The engine may be gone by now (the pane destroys it before its widgets):
// the handles then cancel nothing.
PageRequests::~PageRequests() = default;

// The distance is capped at 50, so that a far page does not sink further: 3 pages from the first
// visible one costs 3, 400 pages away costs 50.
int PageRequests::imagePriority(int page, int firstVisible, bool visible) {
    namespace schedule = engine::schedule;
    return visible ? schedule::kVisiblePage - std::min(page - firstVisible, 50)
                   : schedule::kPageAhead - std::min(std::abs(page - firstVisible), 50);
}

void PageRequests::cancelAll() {
    pending_.clear();
    infoPending_.clear();
    sizesPending_.clear();
}

void PageRequests::reset(engine::DocumentId document, bool keepImages) {
    cancelAll();
    sizesRequested_.clear();
    failures_.clear();
    retried_.clear();
    infos_.clear();
    infoOrder_.clear();
    keptPages_[0] = keptPages_[1] = -1;
    if (!keepImages)
        cache_.clear();
    document_ = document;
}

void PageRequests::expect(const engine::RenderRequest &request) {
    if (!document_ || request.document != document_)
        return;
    const TileKey key{document_, request.page, int(std::lround(request.scale * 1000.0)),
                      request.tile, request.dark};
    draw(key, engine_->await(request));
}

void PageRequests::draw(const TileKey &key, Handle handle) {
    connect(handle.get(), &engine::ReplyHandle::rendered, this,
            [this, key](const engine::RenderReply &reply) { onRendered(key, reply); });
    pending_[key] = std::move(handle);
}

void PageRequests::requestImages(const QList<Wanted> &wanted, double pixelRatio) {
    if (!document_)
        return;
    pixelRatio_ = pixelRatio;
    std::set<TileKey> needed;
    for (const Wanted &piece : wanted) {
        const TileKey &key = piece.key;
        if (failure(key.page, key.scaleKey) != engine::ErrorKind::None)
            continue;
        needed.insert(key);
        if (pending_.count(key) || cache_.find(key))
            continue;
        engine::RenderRequest request;
        request.document = document_;
        request.page = key.page;
        request.scale = key.scaleKey / 1000.0;
        request.tile = key.tile;
        request.priority = piece.priority;
        request.timeoutMs = timeoutMs_;
        request.dark = key.dark;
        draw(key, engine_->ask(request));
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (needed.count(it->first))
            ++it;
        else
            it = pending_.erase(it);
    }
    std::set<int> drawing; // pages whose old images stand in meanwhile
    for (const auto &[key, handle] : pending_)
        drawing.insert(key.page);
    cache_.trim([&](const TileKey &key) { return needed.count(key) || drawing.count(key.page); },
                spareBytes);
}

void PageRequests::requestSizes(const PageLayout &layout, int first, int last) {
    const int count = layout.pageCount();
    if (!document_ || count == 0)
        return;
    for (int chunk = std::max(0, first - sizesAhead) / sizesChunk * sizesChunk;
         chunk <= std::min(count - 1, last + sizesAhead); chunk += sizesChunk) {
        if (sizesRequested_.count(chunk))
            continue;
        bool unknown = false;
        for (int page = chunk; page < std::min(count, chunk + sizesChunk) && !unknown; ++page)
            unknown = !layout.isKnown(page);
        if (!unknown)
            continue;
        sizesRequested_.insert(chunk);
        Handle handle = engine_->ask(engine::PageSizesRequest{document_, chunk, sizesChunk});
        connect(handle.get(), &engine::ReplyHandle::pageSizesReady, this,
                [this, chunk](const engine::PageSizesReply &reply) { onPageSizes(chunk, reply); });
        sizesPending_[chunk] = std::move(handle);
    }
}

void PageRequests::requestInfo(int page) {
    if (!document_ || infos_.count(page) || infoPending_.count(page))
        return;
    Handle handle = engine_->ask(engine::PageInfoRequest{document_, 0, page});
    connect(handle.get(), &engine::ReplyHandle::pageInfoReady, this, &PageRequests::onPageInfo);
    infoPending_[page] = std::move(handle);
}

// One failure is held per page, the latest, so a page that failed at one scale and then at another
// may be tried again at the first.
engine::ErrorKind PageRequests::failure(int page, int scaleKey) const {
    const auto it = failures_.constFind(page);
    return it != failures_.constEnd() && it->scaleKey == scaleKey ? it->kind
                                                                  : engine::ErrorKind::None;
}

// The pointer is good until the entry is dropped, by reset() or when onPageInfo() makes room;
// don't hold it across either.
const PageInfo *PageRequests::info(int page) const {
    const auto it = infos_.find(page);
    return it == infos_.end() ? nullptr : &it->second;
}

void PageRequests::keepInfo(int currentPage, int selectionPage) {
    keptPages_[0] = currentPage;
    keptPages_[1] = selectionPage;
}

void PageRequests::onPageSizes(int chunk, const engine::PageSizesReply &reply) {
    sizesPending_.erase(chunk);
    emit sizesArrived(reply);
}

void PageRequests::onRendered(TileKey key, const engine::RenderReply &reply) {
    pending_.erase(key);
    if (reply.error.ok()) {
        QImage image = opaqueView(reply.image);
        image.setDevicePixelRatio(pixelRatio_);
        cache_.insert(key, image);
    } else if (reply.error.kind != engine::ErrorKind::Aborted) {
        failures_[reply.page] = {key.scaleKey, reply.error.kind};
    }
    emit imageArrived(reply.page, reply.pageSize);
}

// Pages that failed for the engine's own fault are asked for again, without
// waiting for a change of zoom: the page itself may be fine. Once: a page
// that takes the helper down each time it is drawn is not drawn for ever.
void PageRequests::onEngineRestarted() {
    QList<int> pages;
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (engine::Error::causeOf(it->kind) == engine::FailureCause::Engine &&
            !retried_.contains(it.key())) {
            retried_.insert(it.key());
            pages.append(it.key());
            it = failures_.erase(it);
        } else {
            ++it;
        }
    }
    for (const int page : pages)
        emit imageArrived(page, {});
}

void PageRequests::onPageInfo(const engine::PageInfoReply &reply) {
    infoPending_.erase(reply.page);

    // A page whose text cannot be read keeps an empty one, not asked again.
    infos_[reply.page] = PageInfo::fromReply(reply);
    infoOrder_.remove(reply.page);
    infoOrder_.push_front(reply.page);
    // The oldest go, but not the kept pages.
    for (auto it = infoOrder_.end(); infoOrder_.size() > infosKept && it != infoOrder_.begin();) {
        --it;
        if (*it == keptPages_[0] || *it == keptPages_[1])
            continue;
        infos_.erase(*it);
        it = infoOrder_.erase(it);
    }
    emit infoArrived(reply.page);
}

} // namespace viewer
