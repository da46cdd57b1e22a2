#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/search_scope.h"

namespace viewer {

namespace engine {
class DocumentEngine;
}

// The document on screen as a search scope: the engine searches its text
// page by page on a worker, pages not drawn yet included.
class DocumentSearch : public SearchScope {
    Q_OBJECT
public:
    explicit DocumentSearch(engine::DocumentEngine *engine, QObject *parent = nullptr);

    // The document searched from now on; 0 for none. A search under way
    // stops.
    void setDocument(engine::DocumentId document);

    void start(const QString &query) override;
    void stop() override;

private:
    void onProgress(const engine::SearchReply &reply);

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    // Apart from the ids the page view uses for the same document.
    engine::RequestId nextRequest_ = engine::RequestId(1) << 60;
    engine::RequestId running_ = 0;
};

} // namespace viewer
