/*
 * Runs one search at a time in the engine and keeps its matches for place(). Replies arrive in
 * portions through onProgress(), gather in found_ and move to matches_ only with the last one, so
 * place() never works from half a search.
 */
#include "viewer/hit_locator.h"

#include "viewer/engine/document_engine.h"

#include <QHash>

namespace viewer {

HitLocator::HitLocator(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {
    connect(engine_, &engine::DocumentEngine::searchProgress, this, &HitLocator::onProgress);
}

void HitLocator::setDocument(engine::DocumentId document) {
    if (running_ && document_)
        engine_->cancel(document_, running_);
    running_ = 0;
    document_ = document;
    query_.clear();
    matches_.clear();
    found_.clear();
}

void HitLocator::locate(const QString &query) {
    // The same query again does nothing, so located() is not emitted a second time for it.
    if (!document_ || query.trimmed().isEmpty() || query == query_)
        return;
    if (running_)
        engine_->cancel(document_, running_);
    query_ = query;
    matches_.clear();
    found_.clear();
    running_ = nextRequest_++;
    engine_->search({document_, running_, query});
}

void HitLocator::onProgress(const engine::SearchReply &reply) {
    // Replies to a cancelled or older search, or to someone else's, may still arrive and are
    // dropped here.
    if (!running_ || reply.document != document_ || reply.request != running_)
        return;
    found_ += reply.matches;
    if (reply.finished) {
        running_ = 0;
        matches_ = std::exchange(found_, {});
        emit located();
    }
}

bool HitLocator::place(QList<SearchHit> *hits,
                       const std::function<bool(const QString &location)> &isShown) const {
    if (matches_.isEmpty())
        return false;
    QHash<int, QList<const engine::TextMatch *>> byPage;
    for (const engine::TextMatch &match : matches_)
        byPage[match.page].append(&match);
    QHash<int, int> seen; // hits so far on each page
    bool placed = false;
    for (SearchHit &hit : *hits) {
        if (!isShown(hit.location))
            continue;
        // Counted before the rectangles are checked, so a hit that already has some still uses up
        // its match: if the second of three hits is placed, the third still gets onPage[2].
        const int n = seen[hit.page]++;
        const auto &onPage = byPage.value(hit.page);
        if (hit.rects.isEmpty() && n < onPage.size()) {
            hit.rects = onPage[n]->rects;
            placed = true;
        }
    }
    return placed;
}

} // namespace viewer
