/*
 * Runs one search at a time by holding the engine's reply handle: dropping the handle ends the
 * search, and its progress replies become signals.
 */
#include "viewer/find/document_search.h"

#include "viewer/engine/document_engine.h"

namespace viewer {

DocumentSearch::DocumentSearch(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {}

DocumentSearch::~DocumentSearch() = default;

void DocumentSearch::start(engine::DocumentId document, const QString &query) {
    stop();
    pagesSearched_ = 0;
    searchedAll_ = false;
    // Here finished() is emitted before start() returns, so a caller must have set its own state
    // first.
    if (!document || query.trimmed().isEmpty()) {
        emit finished();
        return;
    }
    running_ = engine_->ask(engine::SearchRequest{document, 0, query});
    connect(running_.get(), &engine::ReplyHandle::searchProgress, this,
            &DocumentSearch::onProgress);
}

void DocumentSearch::stop() {
    running_.reset();
}

void DocumentSearch::onProgress(const engine::SearchReply &reply) {
    if (!reply.matches.isEmpty())
        emit matchesFound(reply.matches);
    // Both results are stored before finished(), because FindSession reads them in its slot.
    pagesSearched_ = reply.pagesSearched;
    if (reply.finished) {
        searchedAll_ = reply.error.ok();
        running_.reset();
        emit finished();
    }
}

} // namespace viewer
