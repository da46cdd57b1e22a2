#pragma once

#include "viewer/engine/engine_types.h"

#include <QObject>

#include <cstddef>
#include <memory>

namespace viewer::engine {

// Everything the viewer may ask of the PDF engine. Requests return at once;
// each is answered by one of the signals, emitted on the thread that owns the
// engine object. Replies for a document that has been closed are dropped, and
// so are replies to cancelled render requests.
class DocumentEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void open(const OpenRequest &request) = 0;
    // Forgets the document; work under way for it is aborted.
    virtual void close(DocumentId document) = 0;
    virtual void requestPageSizes(const PageSizesRequest &request) = 0;
    virtual void render(const RenderRequest &request) = 0;
    // Also stops a page info request or a search.
    virtual void cancel(DocumentId document, RequestId request) = 0;
    virtual void requestPageInfo(const PageInfoRequest &request) = 0;
    virtual void requestOutline(DocumentId document) = 0;
    // Answered by searchProgress replies, the last one finished.
    virtual void search(const SearchRequest &request) = 0;

signals:
    void opened(const viewer::engine::OpenReply &reply);
    void pageSizesReady(const viewer::engine::PageSizesReply &reply);
    void rendered(const viewer::engine::RenderReply &reply);
    void pageInfoReady(const viewer::engine::PageInfoReply &reply);
    void outlineReady(const viewer::engine::OutlineReply &reply);
    void searchProgress(const viewer::engine::SearchReply &reply);
};

struct EngineOptions {
    // Each open document gets its own allocator with this budget, shared by
    // all threads working on it, so one hostile file cannot eat the machine.
    std::size_t memoryBudget = std::size_t(512) << 20;
    // The engine's cache of decoded resources, within the budget.
    std::size_t storeSize = std::size_t(128) << 20;
    int threads = 0; // 0 = pick from the number of cores
    // More pages than this (or than bytes in the file) means a damaged file.
    int maxPageCount = 200000;
};

// The engine running on worker threads of this process.
std::unique_ptr<DocumentEngine> createThreadedEngine(const EngineOptions &options = {});

} // namespace viewer::engine
