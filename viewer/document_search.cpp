/*
 * Runs one engine search at a time as a search scope: start() sends a request, onProgress() passes
 * on its matches and its end, and running_, 0 when idle, ties replies to the request.
 */
#include "viewer/document_search.h"

#include "viewer/engine/document_engine.h"

namespace viewer {

DocumentSearch::DocumentSearch(engine::DocumentEngine *engine, QObject *parent)
    : SearchScope(parent)
    , engine_(engine) {
    connect(engine_, &engine::DocumentEngine::searchProgress, this, &DocumentSearch::onProgress);
}

void DocumentSearch::setDocument(engine::DocumentId document) {
    // Comes first, while document_ still names the document the request went to.
    stop();
    document_ = document;
}

void DocumentSearch::start(const QString &query) {
    stop();
    if (!document_ || query.trimmed().isEmpty()) {
        emit finished();
        return;
    }
    running_ = nextRequest_++;
    engine_->search({document_, running_, query});
}

void DocumentSearch::stop() {
    if (running_ && document_)
        engine_->cancel(document_, running_);
    running_ = 0;
}

void DocumentSearch::onProgress(const engine::SearchReply &reply) {
    if (!running_ || reply.document != document_ || reply.request != running_)
        return;
    if (!reply.matches.isEmpty()) {
        QList<SearchHit> hits;
        hits.reserve(reply.matches.size());
        for (const engine::TextMatch &match : reply.matches)
            hits.append({QString(), match.page, match.rects});
        emit hitsFound(hits);
    }
    if (reply.finished) {
        // Cleared before the signal, so that a search started by a receiver keeps its own number.
        running_ = 0;
        emit finished();
    }
}

} // namespace viewer
