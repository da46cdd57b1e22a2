// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"

#include <QObject>

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace viewer::engine {

struct Routes;

// The replies a request may have, one signal each: a ReplyHandle carries
// those of its own request, the DocumentEngine every one of them.
class ReplySignals : public QObject {
    Q_OBJECT
public:
    explicit ReplySignals(QObject *parent = nullptr)
        : QObject(parent) {}

signals:
    void opened(const viewer::engine::OpenReply &reply);
    void pageSizesReady(const viewer::engine::PageSizesReply &reply);
    void rendered(const viewer::engine::RenderReply &reply);
    void pageInfoReady(const viewer::engine::PageInfoReply &reply);
    void pageTextReady(const viewer::engine::PageTextReply &reply);
    void searchProgress(const viewer::engine::SearchReply &reply);
    void pagesExtracted(const viewer::engine::ExtractPagesReply &reply);
};

// The receiver of one request's replies, made by DocumentEngine::ask() and
// owned by the part that asked: its replies, progress and failure come here
// and nowhere else, on the thread the handle lives on. Destroying it before
// the last reply cancels the request; nothing of it arrives afterwards. The
// handle of an open is the document's: destroying it closes the document.
class ReplyHandle : public ReplySignals {
    Q_OBJECT
public:
    ~ReplyHandle() override;

    DocumentId document() const { return document_; }
    RequestId request() const { return request_; }
    // The last reply has been sent to the handle.
    bool isFinished() const { return finished_; }

private:
    friend class DocumentEngine;
    friend struct Routes;
    enum class Kind { Request, PageSizes, Open };
    ReplyHandle(std::shared_ptr<Routes> routes, Kind kind, DocumentId document, RequestId request);

    const std::shared_ptr<Routes> routes_;
    const Kind kind_;
    const DocumentId document_;
    const RequestId request_;
    std::atomic<bool> finished_{false};
};

// Everything the viewer may ask of the PDF engine. Requests return at once;
// each is answered by one of the signals, emitted on the thread that owns the
// engine object. Replies for a document that has been closed are dropped, and
// so are replies to cancelled requests (unless answerEveryRequest).
class DocumentEngine : public ReplySignals {
    Q_OBJECT
public:
    explicit DocumentEngine(QObject *parent = nullptr);
    ~DocumentEngine() override;

    // Sends a request with a new id and returns the handle its replies go
    // to. Callable on any thread: the request is passed to the engine's own
    // thread. The signals below still carry every reply, for the engine's
    // own tests and the helper, which answers for its whole process.
    // An open with a new document id, the handle owning the document.
    std::unique_ptr<ReplyHandle> ask(OpenRequest request);
    std::unique_ptr<ReplyHandle> ask(RenderRequest request);
    std::unique_ptr<ReplyHandle> ask(PageInfoRequest request);
    std::unique_ptr<ReplyHandle> ask(PageTextRequest request);
    std::unique_ptr<ReplyHandle> ask(SearchRequest request);
    std::unique_ptr<ReplyHandle> ask(ExtractPagesRequest request);
    // Page sizes carry no request id: the handle is answered by the reply
    // for the same document and first page, in the order asked.
    std::unique_ptr<ReplyHandle> ask(const PageSizesRequest &request);
    // The handle for a reply the engine sends unasked: the first page drawn
    // with an open (OpenReply::firstPage), taken when the open is answered.
    std::unique_ptr<ReplyHandle> await(const RenderRequest &request);

    // Ids unique among all the clients of this engine: each document opened
    // and each request sent takes a new one.
    DocumentId newDocumentId() { return ++lastDocument_; }
    RequestId newRequestId() { return ++lastRequest_; }

    virtual void open(const OpenRequest &request) = 0;
    // A document likely to be opened next (request.path, and request.file
    // when it is open already): the engine may open it and record its first
    // page now, while the client is still busy, and the next open of the same
    // file takes that work over. Given request.firstPageWidth (and
    // firstPage.dark), the first page is drawn too, and an open that asks
    // for it at the same scale and lightness is answered with that image.
    // Nothing is answered; the next open drops what it does not take. The
    // default does nothing.
    virtual void openAhead(const OpenRequest &request);
    // Emits now the replies that have come in already, rather than when the
    // event loop next looks: before a window's first paint, for instance,
    // so that it shows them. The default does nothing.
    virtual void deliverArrived();
    // Forgets the document; work under way for it is aborted.
    virtual void close(DocumentId document) = 0;
    virtual void requestPageSizes(const PageSizesRequest &request) = 0;
    virtual void render(const RenderRequest &request) = 0;
    // Also stops a page info or page text request, or a search.
    virtual void cancel(DocumentId document, RequestId request) = 0;
    virtual void requestPageInfo(const PageInfoRequest &request) = 0;
    // The text alone, at request.priority: for documents not on screen.
    virtual void requestPageText(const PageTextRequest &request) = 0;
    virtual void requestOutline(DocumentId document) = 0;
    // Answered by searchProgress replies, the last one finished.
    virtual void search(const SearchRequest &request) = 0;
    // Writes pages into a new PDF (for printing to a file); answered by
    // pagesExtracted replies, the last one finished, and stopped by cancel().
    // An engine that cannot answers with a failure.
    virtual void extractPages(const ExtractPagesRequest &request);

signals:
    // Beside the replies of ReplySignals: the bookmarks, asked of the
    // engine itself.
    void outlineReady(const viewer::engine::OutlineReply &reply);
    // The engine works again after failing for its own fault (a new helper
    // is up after one that went or did not start): what failed with the
    // cause FailureCause::Engine may be asked for again.
    void restarted();

private:
    template <typename Request, typename Call>
    std::unique_ptr<ReplyHandle> send(Request request, Call call);
    template <typename Reply> void route(const Reply &reply, bool last);

    const std::shared_ptr<Routes> routes_;
    std::atomic<DocumentId> lastDocument_{0};
    std::atomic<RequestId> lastRequest_{0};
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

    // Where page images are drawn: an opaque ARGB32 premultiplied image of
    // that size, rows width * 4 bytes apart, or a null one when there is no
    // room. Unset: ordinary QImages.
    std::function<QImage(int width, int height)> allocateImage;
    // Called on a worker once the engine has been idle a moment, before the
    // memory freed goes back to the system: for what the caller keeps for
    // drawing, such as the buffers behind allocateImage.
    std::function<void()> whenIdle;
    // Runs that giving back (the documents' caches let go of, whenIdle, the
    // memory freed returned to the system) inside it, for what has to hold
    // while the memory is freed, such as the allocator's thresholds. Unset:
    // it runs as it is.
    std::function<void(const std::function<void()> &giveBack)> aroundIdle;
    // The same for the first page drawn at open (OpenRequest::firstPage),
    // when it is to go elsewhere; unset: allocateImage.
    std::function<QImage(int width, int height)> allocateFirstPage;
    // Every request answered, also when cancelled or its document closed (the
    // reply then has error Aborted, or no sizes), so that a caller counting
    // what it sent knows when each is done. The helper process needs it.
    bool answerEveryRequest = false;
    // Replies emitted on the worker that made them rather than on the
    // engine's thread, for receivers that are thread-safe: the helper writes
    // them to its socket from there, saving a wake-up of its main thread.
    bool repliesFromWorkers = false;

    // --- The helper process (createProcessEngine) ---
    // The helper program; empty: lexaria-engine beside the running program.
    QString helperPath;
    // The helper's address space (RLIMIT_AS): past it allocations fail there
    // instead of the machine running out of memory. 0 = no limit.
    std::size_t helperAddressSpace = std::size_t(2) << 30;
    // A page image larger than this is refused, in bytes.
    std::size_t maxImageBytes = std::size_t(256) << 20;
    // The shared memory page images come through, mapped once for the
    // helper's life; only the part in use takes memory. An image that does
    // not fit comes in a memfd of its own; 0: every image does.
    std::size_t imageArenaBytes = std::size_t(128) << 20;
    // A helper that has not answered a request this long after the request's
    // own time limit (or the limits below for requests without one) is taken
    // as hung, and killed.
    int helperGraceMs = 1500;
    // A helper that has not greeted this long after it was started is taken
    // as one that cannot start.
    int helloLimitMs = 8000;
    int openLimitMs = 15000;
    int otherLimitMs = 10000; // page sizes, text, bookmarks, a step of a search
};

// The engine running on worker threads of this process: in the helper, and
// for tests and the bench (target viewer_engine, which the program does not
// link).
std::unique_ptr<DocumentEngine> createThreadedEngine(const EngineOptions &options = {});

// The engine in a helper process (lexaria-engine), started at once and
// again, when next needed, after it dies or hangs: a document that crashes
// or hangs the engine costs its own requests an error reply (EngineFailed),
// never this process; a page whose helper stalled (stopped, or given no
// processor time) rather than worked past its limit is one too, not a
// Timeout. Once a new helper has greeted, restarted() is emitted. Page images cross through shared
// memory. Documents that were open in a helper that died are opened again in the next one when next
// asked for. Without a helper that starts, requests fail with EngineUnavailable; a new open looks
// for it again and tries it once it has been put back or replaced, or a while later. The engine
// never runs in this process instead.
std::unique_ptr<DocumentEngine> createProcessEngine(const EngineOptions &options = {});

// The helper program createProcessEngine() would start: options.helperPath,
// else lexaria-engine in the folder of the running program (or, in a build
// tree with tests, the build's program folder); empty when there is none.
QString findHelper(const EngineOptions &options = {});

} // namespace viewer::engine
