/*
 * Keeps a list of page pictures that are rendered by the engine as rows come on screen.
 * setVisibleRows() drives the work: it drops requests for rows that have left the range, then asks
 * for pages that are neither pending, failed nor cached. Replies land in onRendered(), which fills
 * the cache or notes the failure and emits dataChanged, so that the view reads the row again
 * through data(). The cache key includes the document and the scale, so a picture made for another
 * document or box size is not found. showDocument() resets all of it.
 */
#include "viewer/thumbnails/thumbnail_model.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/schedule.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Some hundreds of pictures.
constexpr qint64 cacheBytes = qint64(24) << 20;

} // namespace

ThumbnailModel::ThumbnailModel(engine::DocumentEngine *engine, QObject *parent)
    : QAbstractListModel(parent)
    , engine_(engine)
    , cache_(cacheBytes) {
    // As the pages: what failed for the engine's fault is drawn again, once.
    connect(engine_, &engine::DocumentEngine::restarted, this, [this] {
        // Pages that failed for another cause, or that already had their second try, stay failed.
        // retried_ is emptied only by showDocument(), so a page that brings the engine down each
        // time cannot be asked for endlessly.
        for (auto it = failed_.begin(); it != failed_.end();) {
            if (it.value() != engine::FailureCause::Engine || retried_.contains(it.key())) {
                ++it;
                continue;
            }
            const int page = it.key();
            retried_.insert(page);
            it = failed_.erase(it);
            emit dataChanged(index(page), index(page), {ImageRole, FailedRole});
        }
        // The range last set is asked for again, since no scrolling may follow a restart. While
        // the strip is hidden that range is 0 to -1 and nothing is requested.
        setVisibleRows(firstVisible_, lastVisible_);
    });
}

// As PageRequests: the engine may be gone first; the handles then cancel nothing.
ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::setBox(QSize box, double pixelRatio) {
    if (box == box_ && pixelRatio == pixelRatio_)
        return;
    box_ = box;
    pixelRatio_ = pixelRatio;
    // Drawn again at the new scale as the rows come into view.
    cancelAll();
    if (pageCount_ > 0)
        emit dataChanged(index(0), index(pageCount_ - 1), {ImageRole});
}

void ThumbnailModel::showDocument(engine::DocumentId document, int pageCount,
                                  QSizeF firstPageSize) {
    beginResetModel();
    // Requests of the old document go before document_ changes, because onRendered() builds its
    // cache key from the current members and would file an old picture under the new document.
    cancelAll();
    cache_.clear();
    failed_.clear();
    retried_.clear();
    requested_.clear();
    document_ = document;
    pageCount_ = std::max(0, pageCount);
    firstPageSize_ = firstPageSize;
    current_ = -1;
    endResetModel();
}

void ThumbnailModel::clear() {
    showDocument(0, 0, {});
}

void ThumbnailModel::setCurrentPage(int page) {
    if (page == current_)
        return;
    // The old and the new row both need repainting; -1, for no current page, is skipped by the
    // range test below.
    const int old = std::exchange(current_, page);
    for (int row : {old, page}) {
        if (row >= 0 && row < pageCount_)
            emit dataChanged(index(row), index(row), {CurrentRole});
    }
}

int ThumbnailModel::scaleKey() const {
    if (firstPageSize_.isEmpty())
        return 0;
    // The smaller ratio makes the whole page fit. A first page of 612 x 792 points in a 96 x 128
    // box gives min(0.1569, 0.1616), so the key is 157 at pixel ratio 1 and 314 at 2. Rounding to
    // whole thousandths keeps the key an exact integer to compare.
    const double scale =
        std::min(box_.width() / firstPageSize_.width(), box_.height() / firstPageSize_.height()) *
        pixelRatio_;
    return int(std::lround(scale * 1000));
}

TileKey ThumbnailModel::keyOf(int page) const {
    return TileKey{document_, page, scaleKey(), QRect(), false};
}

void ThumbnailModel::setVisibleRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, pageCount_ - 1);
    // Without a document or a usable scale the range is made empty, so the loops below cancel what
    // is pending and ask for nothing.
    if (!document_ || scaleKey() <= 0)
        last = first - 1;
    firstVisible_ = first;
    lastVisible_ = last;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->first >= first && it->first <= last)
            ++it;
        else
            it = pending_.erase(it);
    }
    for (int page = first; page <= last; ++page) {
        // A failed page is not asked for again just by scrolling back to it; it first has to leave
        // failed_, on a restart or with a new document.
        if (pending_.count(page) || failed_.contains(page) || cache_.find(keyOf(page)))
            continue;
        engine::RenderRequest request;
        request.document = document_;
        request.page = page;
        // The scale comes from the rounded key, not from the exact ratio, so the picture matches
        // the key it is stored under.
        request.scale = scaleKey() / 1000.0;
        // The top row first among the pictures, all after the pages' own work.
        request.priority = engine::schedule::kThumbnail - std::min(page - first, 20);
        auto handle = engine_->ask(request);
        connect(handle.get(), &engine::ReplyHandle::rendered, this,
                [this, page](const engine::RenderReply &reply) { onRendered(page, reply); });
        pending_[page] = std::move(handle);
        requested_.insert(page);
    }
}

void ThumbnailModel::cancelAll() {
    pending_.clear();
}

void ThumbnailModel::onRendered(int page, const engine::RenderReply &reply) {
    // The page stops being pending whatever the result. An aborted drawing is then neither cached
    // nor failed, so the next setVisibleRows() covering the row asks for it again.
    pending_.erase(page);
    if (reply.error.ok()) {
        QImage image = reply.image;
        // With the ratio set, the picture's device independent size is in logical pixels, which is
        // what the delegate lays out with.
        image.setDevicePixelRatio(pixelRatio_);
        cache_.insert(keyOf(page), image);
    } else if (reply.error.kind != engine::ErrorKind::Aborted) {
        failed_.insert(page, reply.error.cause());
    }
    emit dataChanged(index(page), index(page), {ImageRole, FailedRole});
}

int ThumbnailModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : pageCount_;
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= pageCount_)
        return {};
    const int page = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(page + 1);
    case Qt::AccessibleTextRole:
        return page == current_ ? u"Страница %1, открыта"_s.arg(page + 1)
                                : u"Страница %1"_s.arg(page + 1);
    case ImageRole:
        if (const QImage *image = cache_.find(keyOf(page)))
            return *image;
        return QImage();
    case CurrentRole:
        return page == current_;
    case FailedRole:
        return failed_.contains(page);
    default:
        return {};
    }
}

} // namespace viewer
