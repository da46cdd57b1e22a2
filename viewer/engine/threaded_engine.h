// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The engine on worker threads of this process: the requests come in on the
// engine's own thread, the work runs on a pool, and the replies go back
// through deliver(). createThreadedEngine() makes one; only the engine's
// sources include this header. Its work is spread over three sources: the
// requests and the pool (threaded_engine.cpp), opening a document and its
// first page (threaded_engine_open.cpp), and the work on pages
// (threaded_engine_pages.cpp).

#include "viewer/engine/document_engine.h"

#include "viewer/engine/document_session.h"
#include "viewer/engine/file_check.h"
#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"
#include "viewer/engine/watchdog.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace viewer::engine {

// Inverts lightness and keeps hue and saturation: with lightness taken as
// (max + min) / 2, that is adding 1 − max − min to each component.
void invertLightness(QImage *image);

// A first page drawn before it was asked for, at scale, lightness inverted
// when dark.
struct DrawnAhead {
    QImage image;
    QRect tile;
    double scale = 0;
    bool dark = false;
};

// A document opened, and its first page recorded, before it was asked for;
// given the width it is to be shown across, the page is drawn too.
struct Ahead {
    explicit Ahead(const OpenRequest &request)
        : path(request.path)
        , width(request.firstPageWidth)
        , dark(request.firstPage.dark)
        , session(std::make_shared<Session>(0))
        , done(finished.get_future().share()) {}

    const QString path;                     // as asked for
    const double width;                     // in device pixels; 0: recorded only
    const bool dark;                        // drawn with lightness inverted
    const std::shared_ptr<Session> session; // never among the client's documents
    std::promise<void> finished;            // set by its job, once
    const std::shared_future<void> done;
    // What was opened, and as it was then: written by its job before finished.
    FileHandle file;
    FileState state;
    DrawnAhead drawn; // taken by the open that draws the page at its scale
};

class ThreadedEngine final : public DocumentEngine {
public:
    explicit ThreadedEngine(const EngineOptions &options);
    ~ThreadedEngine() override;
    void open(const OpenRequest &request) override;
    void openAhead(const OpenRequest &request) override;
    void close(DocumentId document) override;
    void requestPageSizes(const PageSizesRequest &request) override;
    void render(const RenderRequest &request) override;
    void requestPageInfo(const PageInfoRequest &request) override;
    void requestPageText(const PageTextRequest &request) override;
    void requestOutline(DocumentId document) override;
    void search(const SearchRequest &request) override;
    void extractPages(const ExtractPagesRequest &request) override;
    void cancel(DocumentId document, RequestId request) override;

private:
    static Error aborted();

    // Work for the pool. Once all of it is done and no more has come for a
    // moment, what the documents hold beyond what is in use is given back.
    template <typename Job> void run(Job job, int priority) {
        busy_.fetch_add(1);
        pool_.start(
            [this, job = std::move(job)]() mutable {
                job();
                if (busy_.fetch_sub(1) == 1)
                    QMetaObject::invokeMethod(
                        this, [this] { idle_.start(); }, Qt::QueuedConnection);
            },
            priority);
    }

    // On the engine's thread, the pool idle: the copies of the documents go
    // and the objects read from their files are let go of, on a worker; then
    // the memory freed goes back to the system, not only to the allocator.
    void giveBack();

    // A request dropped because it was cancelled or its document closed (or
    // never opened) is answered only when every request is to be.
    template <typename Request, typename... Extra>
    void answerDropped(const Request &request, Extra... extra) {
        if (options_.answerEveryRequest)
            deliver(replyTo(request, aborted(), extra...));
    }

    std::shared_ptr<Session> find(DocumentId document) const;

    // The session of a request that can be cancelled, with the request
    // entered there; null, the request answered as dropped, when its
    // document is not open.
    template <typename Request> std::shared_ptr<Session> track(const Request &request) {
        auto session = find(request.document);
        if (!session) {
            answerDropped(request);
            return nullptr;
        }
        const std::lock_guard lock(session->requestMutex);
        session->requests[request.request] = {};
        return session;
    }

    // Drops the engine's hold on sessions on a worker: the last hold frees
    // the document, which is engine work and may take a while.
    void release(std::vector<std::shared_ptr<Session>> sessions);

    static void closeSession(const std::shared_ptr<Session> &session);

    // Hands a reply to the engine's own thread, where it is dropped if its
    // document has been closed meanwhile (unless every request is answered).
    template <typename Reply> void deliver(const Reply &reply) {
        if (options_.repliesFromWorkers) {
            emitReply(this, reply);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, reply] {
                if (options_.answerEveryRequest || sessions_.count(reply.document))
                    emitReply(this, reply);
            },
            Qt::QueuedConnection);
    }

    // Opens the file into session, with what the open reply tells of it.
    static void openInto(Session &session, const EngineOptions &options, const FileHandle &file,
                         const QString &password, OpenReply *reply);

    static void describe(const mupdf::ThreadContext &ctx, const mupdf::Document &document,
                         OpenReply *reply);

    // Under session.documentMutex.
    static void adopt(Session &session, const EngineOptions &options,
                      std::shared_ptr<mupdf::ContextFamily> family,
                      std::unique_ptr<mupdf::Document> document);

    // The document opened ahead, when it is the file found for this open
    // (and no password is given): taken over by session, its first page
    // recorded already, after waiting for its job to end.
    static bool takeOver(Ahead &ahead, Session &session, const EngineOptions &options,
                         const FileHandle &file, const QString &password, OpenReply *reply);

    // Opens the file and records its first page for an open to come; the
    // work is let go of when no open takes it over.
    void runAhead(Ahead &ahead, const EngineOptions &options, const FileHandle &handed);

    void dropAhead(const std::shared_ptr<Ahead> &ahead);

    void runOpen(const std::shared_ptr<Session> &held, const EngineOptions &options,
                 const OpenRequest &request, Ahead *ahead);

    // The image of a page of size points drawn whole at scale, made on
    // another worker and written over once, so that the page faults (or the
    // shared memory) of a fresh image do not wait for the page's recording.
    std::future<QImage> prepareImage(QSizeF size, double scale);

    // The first page, recorded and, for the request the open reply told
    // of, drawn and answered, in the open job; drawn ahead, it is answered
    // with that image when it is the one asked for.
    void runFirstPage(const std::shared_ptr<Session> &session, const RenderRequest &drawing,
                      QSizeF size, DrawnAhead ahead = {});

    void runPageSizes(Session &session, const PageSizesRequest &request);

    void runRender(Session &session, const RenderRequest &request);

    // Sends the reply of a render request that has run, unless it was
    // cancelled or its document closed meanwhile.
    void finishRender(Session &session, const RenderRequest &request, RenderReply reply,
                      bool timedOut);

    void runPageInfo(Session &session, const PageInfoRequest &request);

    // Like the page's info, without its links; the text comes from the cache
    // the search reads, and goes into it.
    void runPageText(Session &session, const PageTextRequest &request);

    // Reads from a page under the text's time limit, on a document leased
    // for it, through read(document, cookie, reply); a request cancelled
    // meanwhile is dropped.
    template <typename Request, typename Read>
    void readPage(Session &session, const Request &request, Read read);

    void runOutline(Session &session);

    // Copies the pages with the document locked: the print run is the
    // reader's own doing, and the pages on screen wait the little while.
    // Progress goes out a few times a second.
    void runExtract(Session &session, const ExtractPagesRequest &request);

    struct SearchState {
        SearchRequest request;
        int nextPage = 0;
    };

    // Searches pages for a slice of time, sends what it found and queues the
    // rest behind the work waiting on the pool.
    void runSearch(const std::shared_ptr<Session> &session,
                   const std::shared_ptr<SearchState> &state);

    const EngineOptions options_;
    // Declared before the pool so that it outlives the workers.
    Watchdog watchdog_;
    static constexpr int idleMs = 400;
    std::atomic<int> busy_{0}; // jobs queued or running
    QTimer idle_;
    std::unordered_map<DocumentId, std::shared_ptr<Session>> sessions_; // engine thread only
    std::shared_ptr<Ahead> ahead_;                                      // engine thread only
    QThreadPool pool_;
};

} // namespace viewer::engine
