/*
 * Runs one search at a time: start() drops the previous one and hands the engine a query under a
 * new request id, and replies come back through onProgress(). A nonzero running_ marks the search
 * under way.
 */
#include "viewer/find/document_search.h"

#include "viewer/engine/document_engine.h"

namespace viewer {

DocumentSearch::DocumentSearch(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {
    connect(engine_, &engine::DocumentEngine::searchProgress, this, &DocumentSearch::onProgress);
}

void DocumentSearch::start(engine::DocumentId document, const QString &query) {
    stop();
    document_ = document;
    pagesSearched_ = 0;
    searchedAll_ = false;
    if (!document || query.trimmed().isEmpty()) {
        emit finished();
        return;
    }
    running_ = engine_->newRequestId();
    engine_->search({document, running_, query});
}

// Emits no finished(); zeroing running_ makes onProgress() drop late replies.
void DocumentSearch::stop() {
    if (running_ && document_)
        engine_->cancel(document_, running_);
    running_ = 0;
}

void DocumentSearch::onProgress(const engine::SearchReply &reply) {
    if (!running_ || reply.document != document_ || reply.request != running_)
        return;
    if (!reply.matches.isEmpty())
        emit matchesFound(reply.matches);
    pagesSearched_ = reply.pagesSearched;
    if (reply.finished) {
        searchedAll_ = reply.error.ok();
        // Cleared before finished(), so a slot sees isRunning() false and can start another
        // search.
        running_ = 0;
        emit finished();
    }
}

} // namespace viewer
