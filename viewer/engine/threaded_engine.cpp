#include "viewer/engine/document_engine.h"

#include "viewer/engine/document_session.h"
#include "viewer/engine/file_check.h"
#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/path_resolver.h"
#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"
#include "viewer/engine/text_search.h"
#include "viewer/engine/watchdog.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <malloc.h>

Q_LOGGING_CATEGORY(lcEngine, "lexaria.viewer.engine", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

constexpr int textTimeoutMs = 5000;
// A search runs a few pages at a time, so that drawing can come in between.
constexpr int searchSliceMs = 40;
// How often a copy of pages into a new PDF says how far it got.
constexpr int extractProgressMs = 200;

// Inverts lightness and keeps hue and saturation: with lightness taken as
// (max + min) / 2, that is adding 1 − max − min to each component.
void invertLightness(QImage *image) {
    for (int y = 0; y < image->height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const QRgb p = line[x];
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
            line[x] = qRgba(r + shift, g + shift, b + shift, qAlpha(p));
        }
    }
}

// The first page recorded ahead without a request to draw it for: no longer
// than a render request's default.
constexpr int recordAheadMs = 5000;

// A document opened, and its first page recorded, before it was asked for.
struct Ahead {
    explicit Ahead(QString path)
        : path(std::move(path))
        , session(std::make_shared<Session>(0))
        , done(finished.get_future().share()) {}

    const QString path;                     // as asked for
    const std::shared_ptr<Session> session; // never among the client's documents
    std::promise<void> finished;            // set by its job, once
    const std::shared_future<void> done;
    // What was opened, and as it was then: written by its job before finished.
    FileHandle file;
    FileState state;
};

class ThreadedEngine final : public DocumentEngine {
public:
    explicit ThreadedEngine(const EngineOptions &options)
        : options_(options) {
        pool_.setMaxThreadCount(schedule::workerThreads(options.threads));
        pool_.setObjectName(u"lexaria-engine"_s);
        idle_.setSingleShot(true);
        idle_.setInterval(idleMs);
        connect(&idle_, &QTimer::timeout, this, [this] { giveBack(); });
    }

    ~ThreadedEngine() override {
        // Queued work returns at once for a closed document; the documents
        // themselves are dropped on a worker, as always.
        for (auto &[id, session] : sessions_)
            closeSession(session);
        if (ahead_)
            dropAhead(std::exchange(ahead_, nullptr));
        std::vector<std::shared_ptr<Session>> sessions;
        for (auto &[id, session] : sessions_)
            sessions.push_back(std::move(session));
        sessions_.clear();
        release(std::move(sessions));
        pool_.waitForDone();
    }

    void open(const OpenRequest &request) override {
        auto session = std::make_shared<Session>(request.document);
        if (sessions_.count(request.document))
            close(request.document);
        sessions_[request.document] = session;
        // Only the open right after is worth waiting for.
        std::shared_ptr<Ahead> ahead = std::exchange(ahead_, nullptr);
        if (ahead && ahead->path != request.path) {
            dropAhead(ahead);
            ahead.reset();
        }
        const EngineOptions options = options_;
        run([this, session, options, request,
             ahead] { runOpen(session, options, request, ahead.get()); },
            schedule::kOpen);
    }

    void openAhead(const OpenRequest &request) override {
        if (ahead_)
            dropAhead(std::exchange(ahead_, nullptr));
        auto ahead = std::make_shared<Ahead>(request.path);
        ahead_ = ahead;
        const EngineOptions options = options_;
        run([this, ahead, options, file = request.file] { runAhead(*ahead, options, file); },
            schedule::kOpen);
    }

    void close(DocumentId document) override {
        const auto it = sessions_.find(document);
        if (it == sessions_.end())
            return;
        closeSession(it->second);
        std::vector<std::shared_ptr<Session>> sessions{std::move(it->second)};
        sessions_.erase(it);
        release(std::move(sessions));
    }

    void requestPageSizes(const PageSizesRequest &request) override {
        if (auto session = find(request.document))
            run([this, session, request] { runPageSizes(*session, request); },
                schedule::kPageSizes);
        else
            answerDropped(request);
    }

    void render(const RenderRequest &request) override {
        if (auto session = track(request))
            run([this, session, request] { runRender(*session, request); },
                schedule::clientPriority(request.priority));
    }

    void requestPageInfo(const PageInfoRequest &request) override {
        if (auto session = track(request))
            run([this, session, request] { runPageInfo(*session, request); }, schedule::kPageInfo);
    }

    void requestPageText(const PageTextRequest &request) override {
        if (auto session = track(request))
            run([this, session, request] { runPageText(*session, request); },
                schedule::clientPriority(request.priority));
    }

    void requestOutline(DocumentId document) override {
        if (auto session = find(document))
            run([this, session] { runOutline(*session); }, schedule::kOutline);
        else
            answerDropped(OutlineRequest{document});
    }

    void search(const SearchRequest &request) override {
        if (auto session = track(request)) {
            auto state = std::make_shared<SearchState>();
            state->request = request;
            run([this, session, state] { runSearch(session, state); }, schedule::kSearch);
        }
    }

    void extractPages(const ExtractPagesRequest &request) override {
        if (auto session = track(request))
            pool_.start([this, session, request] { runExtract(*session, request); },
                        schedule::kPrintPage);
    }

    void cancel(DocumentId document, RequestId request) override {
        auto session = find(document);
        if (!session)
            return;
        const std::lock_guard lock(session->requestMutex);
        const auto it = session->requests.find(request);
        if (it == session->requests.end())
            return;
        if (it->second.cookie)
            it->second.cookie->abort();
        it->second.state = Session::State::Cancelled;
    }

private:
    static Error aborted() { return {ErrorKind::Aborted, u"cancelled"_s}; }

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
    void giveBack() {
        if (busy_.load() != 0 || (sessions_.empty() && !options_.whenIdle))
            return;
        std::vector<std::shared_ptr<Session>> sessions;
        for (const auto &[id, session] : sessions_)
            sessions.push_back(session);
        pool_.start(
            [sessions = std::move(sessions), whenIdle = options_.whenIdle,
             aroundIdle = options_.aroundIdle] {
                const auto giveBack = [&] {
                    for (const std::shared_ptr<Session> &session : sessions)
                        session->dropCachedObjects();
                    if (whenIdle)
                        whenIdle();
                    ::malloc_trim(0);
                };
                if (aroundIdle)
                    aroundIdle(giveBack);
                else
                    giveBack();
            },
            0);
    }

    // A request dropped because it was cancelled or its document closed (or
    // never opened) is answered only when every request is to be.
    template <typename Request, typename... Extra>
    void answerDropped(const Request &request, Extra... extra) {
        if (options_.answerEveryRequest)
            deliver(replyTo(request, aborted(), extra...));
    }

    std::shared_ptr<Session> find(DocumentId document) const {
        const auto it = sessions_.find(document);
        return it == sessions_.end() ? nullptr : it->second;
    }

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
    void release(std::vector<std::shared_ptr<Session>> sessions) {
        if (sessions.empty())
            return;
        auto held = std::make_shared<std::vector<std::shared_ptr<Session>>>(std::move(sessions));
        pool_.start([held] { held->clear(); }, 0);
    }

    static void closeSession(const std::shared_ptr<Session> &session) {
        session->closed = true;
        session->abortAll();
    }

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
                         const QString &password, OpenReply *reply) {
        const std::lock_guard lock(session.documentMutex);
        auto family =
            mupdf::ContextFamily::create(options.memoryBudget, options.storeSize, &reply->error);
        std::unique_ptr<mupdf::Document> document;
        if (family) {
            const mupdf::ThreadContext ctx(family);
            reply->error =
                mupdf::Document::open(ctx, file, options.maxPageCount, password, &document);
            if (reply->error.ok())
                describe(ctx, *document, reply);
        }
        if (reply->error.ok())
            adopt(session, options, std::move(family), std::move(document));
    }

    static void describe(const mupdf::ThreadContext &ctx, const mupdf::Document &document,
                         OpenReply *reply) {
        reply->pageCount = document.pageCount();
        reply->title = document.title();
        QSizeF size;
        // A first page without a size is drawn as a failed page later; it
        // does not make the whole document unreadable.
        if (!document.pageSize(ctx, 0, &size).ok())
            size = QSizeF(595, 842);
        reply->firstPageSize = size;
    }

    // Under session.documentMutex.
    static void adopt(Session &session, const EngineOptions &options,
                      std::shared_ptr<mupdf::ContextFamily> family,
                      std::unique_ptr<mupdf::Document> document) {
        session.family = std::move(family);
        session.document = std::move(document);
        const std::lock_guard copiesLock(session.copiesMutex);
        // One document for each worker, within a quarter of the budget.
        session.maxCopies = schedule::workerThreads(options.threads) - 1;
        session.copyBudget = options.memoryBudget / 4;
        session.copyStoreSize = options.storeSize / 4;
    }

    // The document opened ahead, when it is the file found for this open
    // (and no password is given): taken over by session, its first page
    // recorded already, after waiting for its job to end.
    static bool takeOver(Ahead &ahead, Session &session, const EngineOptions &options,
                         const FileHandle &file, const QString &password, OpenReply *reply) {
        ahead.done.wait();
        Session &from = *ahead.session;
        if (!password.isEmpty() || !ahead.file.isValid() || ahead.state.size < 0 ||
            !(fileState(file.fd()) == ahead.state))
            return false;
        const std::scoped_lock locks(session.documentMutex, from.documentMutex);
        if (!from.document)
            return false;
        const mupdf::ThreadContext ctx(from.family);
        describe(ctx, *from.document, reply);
        adopt(session, options, std::move(from.family), std::move(from.document));
        if (auto list = from.cachedList(0))
            session.keepList(0, std::move(list));
        return true;
    }

    // Opens the file and records its first page for an open to come; the
    // work is let go of when no open takes it over.
    void runAhead(Ahead &ahead, const EngineOptions &options, const FileHandle &handed) {
        Session &session = *ahead.session;
        const ResolvedPath resolved = handed.isValid() ? ResolvedPath{ahead.path, {}, handed}
                                                       : resolveDocumentPath(ahead.path);
        OpenReply reply;
        reply.error = resolved.error;
        if (reply.error.ok())
            reply.error = checkFileEnd(resolved.file.fd());
        // Taken before reading: a change while it is read shows as one.
        const FileState state = fileState(resolved.file.fd());
        if (reply.error.ok() && !session.closed)
            openInto(session, options, resolved.file, {}, &reply);
        if (reply.error.ok() && !session.closed) {
            mupdf::Cookie &cookie = session.firstPage.cookie;
            const std::uint64_t token = watchdog_.arm(&cookie, recordAheadMs);
            Error error;
            session.recordFirstPage(&error);
            watchdog_.disarm(token);
            ahead.file = resolved.file;
            ahead.state = state;
        }
        ahead.finished.set_value();
    }

    void dropAhead(const std::shared_ptr<Ahead> &ahead) {
        closeSession(ahead->session);
        ahead->session->firstPage.cookie.abort();
        release({ahead->session});
    }

    void runOpen(const std::shared_ptr<Session> &held, const EngineOptions &options,
                 const OpenRequest &request, Ahead *ahead) {
        Session &session = *held;
        const QString &path = request.path;
        if (session.closed) {
            answerDropped(request);
            return;
        }
        OpenReply reply;
        reply.document = session.id;
        // A file handed over was found and opened by the viewer already.
        ResolvedPath resolved;
        if (request.file.isValid())
            resolved = {path, {}, request.file};
        else
            resolved = resolveDocumentPath(path);
        reply.error = resolved.error;
        reply.path = resolved.path;
        // Said at once, rather than after minutes of looking for objects in
        // gigabytes that hold none.
        if (reply.error.ok())
            reply.error = checkFileEnd(resolved.file.fd());
        if (reply.error.ok() &&
            !(ahead && takeOver(*ahead, session, options, resolved.file, request.password, &reply)))
            openInto(session, options, resolved.file, request.password, &reply);
        if (!reply.error.ok())
            qCDebug(lcEngine) << "cannot open" << path << reply.error.message;
        const bool firstPage = reply.error.ok() && request.showFirstPage;
        // Before the reply, so that a request for the page finds it under way.
        if (firstPage)
            reply.firstPage = session.expectFirstPage(request, reply.firstPageSize);
        deliver(reply);
        // While the reply travels, the page is interpreted and drawn.
        if (firstPage)
            runFirstPage(held, reply.firstPage, reply.firstPageSize);
    }

    // The image of a page of size points drawn whole at scale, made on
    // another worker and written over once, so that the page faults (or the
    // shared memory) of a fresh image do not wait for the page's recording.
    std::future<QImage> prepareImage(QSizeF size, double scale) {
        auto promise = std::make_shared<std::promise<QImage>>();
        std::future<QImage> image = promise->get_future();
        // As the engine rounds the page's corners to pixels, for a page
        // whose corner is at the origin.
        const int width = int(std::ceil(size.width() * scale - 0.001));
        const int height = int(std::ceil(size.height() * scale - 0.001));
        const auto &allocate =
            options_.allocateFirstPage ? options_.allocateFirstPage : options_.allocateImage;
        pool_.start(
            [promise, width, height, allocate] {
                QImage made = allocate ? allocate(width, height)
                                       : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
                if (!made.isNull())
                    made.fill(Qt::white);
                promise->set_value(std::move(made));
            },
            schedule::kOpen);
        return image;
    }

    // The first page, recorded and, for the request the open reply told
    // of, drawn and answered, in the open job.
    void runFirstPage(const std::shared_ptr<Session> &session, const RenderRequest &drawing,
                      QSizeF size) {
        mupdf::Cookie &cookie = session->firstPage.cookie;
        const std::uint64_t token =
            watchdog_.arm(&cookie, drawing.request ? drawing.timeoutMs : recordAheadMs);
        std::future<QImage> prepared;
        if (drawing.request)
            prepared = prepareImage(size, drawing.scale);
        Error error;
        const std::shared_ptr<mupdf::DisplayList> list = session->recordFirstPage(&error);
        if (!drawing.request) {
            watchdog_.disarm(token);
            return;
        }
        RenderReply reply = replyTo(drawing, error);
        if (list) {
            reply.pageSize = list->pageSize();
            // The image prepared, if it is there by now and fits.
            const auto &fallback =
                options_.allocateFirstPage ? options_.allocateFirstPage : options_.allocateImage;
            const auto allocate = [&prepared, &fallback](int width, int height) {
                if (prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    QImage image = prepared.get();
                    if (image.size() == QSize(width, height))
                        return image;
                }
                return fallback ? fallback(width, height)
                                : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            };
            const mupdf::ThreadContext ctx(list->family());
            reply.error = list->render(ctx, drawing.scale, QRect(), &session->firstPage.cookie,
                                       &reply.image, &reply.tile, allocate);
            if (reply.error.ok() && drawing.dark)
                invertLightness(&reply.image);
        }
        finishRender(*session, drawing, std::move(reply), watchdog_.disarm(token));
    }

    void runPageSizes(Session &session, const PageSizesRequest &request) {
        PageSizesReply reply;
        reply.document = session.id;
        reply.first = request.first;
        if (session.closed) {
            answerDropped(request);
            return;
        }
        {
            const std::lock_guard lock(session.documentMutex);
            if (!session.document) {
                answerDropped(request);
                return;
            }
            const int last = std::min(request.first + request.count, session.document->pageCount());
            const mupdf::ThreadContext ctx(session.family);
            for (int page = std::max(0, request.first); page < last && !session.closed; ++page) {
                QSizeF size;
                if (!session.document->pageSize(ctx, page, &size).ok())
                    size = QSizeF();
                reply.sizes.append(size);
            }
        }
        deliver(reply);
    }

    void runRender(Session &session, const RenderRequest &request) {
        mupdf::Cookie cookie;
        {
            const std::lock_guard lock(session.requestMutex);
            auto &entry = session.requests[request.request];
            if (session.closed || entry.state == Session::State::Cancelled) {
                session.requests.erase(request.request);
                answerDropped(request);
                return;
            }
            entry.state = Session::State::Running;
            entry.cookie = &cookie;
        }
        RenderReply reply = replyTo(request);

        bool waitedTooLong = false;
        session.awaitFirstPage(watchdog_, request, &cookie, &waitedTooLong);
        const std::uint64_t token = watchdog_.arm(&cookie, request.timeoutMs);
        std::shared_ptr<mupdf::DisplayList> list;
        if (waitedTooLong) {
            reply.error = {ErrorKind::Aborted, u"aborted"_s};
        } else {
            list = session.cachedList(request.page);
            if (!list) {
                // Recorded on a document of this worker's own, beside the
                // other workers' pages.
                const Session::Lease doc = session.lease();
                if (!doc) {
                    reply.error = {ErrorKind::Failed, u"document not open"_s};
                } else {
                    const mupdf::ThreadContext ctx(doc->family());
                    reply.error = doc->recordPage(ctx, request.page, &cookie, &list);
                    if (reply.error.ok())
                        session.keepList(request.page, list);
                }
            }
        }
        if (reply.error.ok()) {
            reply.pageSize = list->pageSize();
            const mupdf::ThreadContext ctx(list->family());
            reply.error = list->render(ctx, request.scale, request.tile, &cookie, &reply.image,
                                       &reply.tile, options_.allocateImage);
            if (reply.error.ok() && request.dark)
                invertLightness(&reply.image);
        }
        finishRender(session, request, std::move(reply), watchdog_.disarm(token) || waitedTooLong);
    }

    // Sends the reply of a render request that has run, unless it was
    // cancelled or its document closed meanwhile.
    void finishRender(Session &session, const RenderRequest &request, RenderReply reply,
                      bool timedOut) {
        bool cancelled = false;
        {
            const std::lock_guard lock(session.requestMutex);
            cancelled = session.requests[request.request].state == Session::State::Cancelled;
            session.requests.erase(request.request);
        }
        if (session.closed || cancelled) {
            answerDropped(request);
            return;
        }
        if (timedOut && !reply.error.ok())
            reply.error = {
                ErrorKind::Timeout,
                u"page %1 took longer than %2 ms"_s.arg(request.page + 1).arg(request.timeoutMs)};
        if (!reply.error.ok()) {
            reply.image = QImage();
            qCDebug(lcEngine) << "cannot draw page" << request.page << reply.error.message;
        }
        deliver(reply);
    }

    void runPageInfo(Session &session, const PageInfoRequest &request) {
        readPage(session, request,
                 [&](const mupdf::Document &doc, mupdf::Cookie *cookie, PageInfoReply *reply) {
                     const mupdf::ThreadContext ctx(doc.family());
                     return doc.pageContent(ctx, request.page, cookie, &reply->pageSize,
                                            &reply->text, &reply->links);
                 });
    }

    // Like the page's info, without its links; the text comes from the cache
    // the search reads, and goes into it.
    void runPageText(Session &session, const PageTextRequest &request) {
        readPage(session, request,
                 [&](const mupdf::Document &doc, mupdf::Cookie *cookie, PageTextReply *reply) {
                     return session.pageText(doc, request.page, cookie, &reply->text);
                 });
    }

    // Reads from a page under the text's time limit, on a document leased
    // for it, through read(document, cookie, reply); a request cancelled
    // meanwhile is dropped.
    template <typename Request, typename Read>
    void readPage(Session &session, const Request &request, Read read) {
        mupdf::Cookie cookie;
        if (!session.setCookie(request.request, &cookie)) {
            session.forget(request.request);
            answerDropped(request);
            return;
        }
        const std::uint64_t token = watchdog_.arm(&cookie, textTimeoutMs);
        auto reply = replyTo(request);
        {
            const Session::Lease doc = session.lease();
            if (!doc)
                reply.error = {ErrorKind::Failed, u"document not open"_s};
            else
                reply.error = read(*doc, &cookie, &reply);
        }
        const bool timedOut = watchdog_.disarm(token);
        const bool cancelled = session.isCancelled(request.request);
        session.forget(request.request);
        if (cancelled) {
            answerDropped(request);
            return;
        }
        if (timedOut && !reply.error.ok())
            reply.error = {ErrorKind::Timeout, u"page %1 text took too long"_s.arg(request.page)};
        if (!reply.error.ok()) {
            reply.text = {};
            if constexpr (std::is_same_v<Request, PageInfoRequest>)
                reply.links.clear();
        }
        deliver(reply);
    }

    void runOutline(Session &session) {
        OutlineReply reply;
        reply.document = session.id;
        if (session.closed) {
            answerDropped(OutlineRequest{session.id});
            return;
        }
        {
            const std::lock_guard lock(session.documentMutex);
            if (!session.document) {
                answerDropped(OutlineRequest{session.id});
                return;
            }
            const mupdf::ThreadContext ctx(session.family);
            reply.error = session.document->outline(ctx, &reply.entries, &reply.cut);
        }
        deliver(reply);
    }

    // Copies the pages with the document locked: the print run is the
    // reader's own doing, and the pages on screen wait the little while.
    // Progress goes out a few times a second.
    void runExtract(Session &session, const ExtractPagesRequest &request) {
        if (session.isCancelled(request.request)) {
            session.forget(request.request);
            answerDropped(request);
            return;
        }
        ExtractPagesReply reply = replyTo(request);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        const auto step = [&](int done) {
            if (session.isCancelled(request.request))
                return false;
            if (done > 0 && sinceProgress.elapsed() >= extractProgressMs) {
                sinceProgress.restart();
                ExtractPagesReply progress = replyTo(request);
                progress.finished = false;
                progress.pagesDone = done;
                deliver(progress);
            }
            return true;
        };
        {
            const std::lock_guard lock(session.documentMutex);
            if (!session.document) {
                reply.error = {ErrorKind::Failed, u"document not open"_s};
            } else {
                const mupdf::ThreadContext ctx(session.family);
                reply.error = session.document->extractPages(ctx, request.pages, request.output,
                                                             step, &reply.bytes);
            }
        }
        const bool cancelled = session.isCancelled(request.request);
        session.forget(request.request);
        if (cancelled) {
            answerDropped(request);
            return;
        }
        if (reply.error.ok())
            reply.pagesDone = int(request.pages.size());
        else
            qCDebug(lcEngine) << "cannot copy pages" << reply.error.message;
        deliver(reply);
    }

    struct SearchState {
        SearchRequest request;
        int nextPage = 0;
    };

    // Searches pages for a slice of time, sends what it found and queues the
    // rest behind the work waiting on the pool.
    void runSearch(const std::shared_ptr<Session> &session,
                   const std::shared_ptr<SearchState> &state) {
        const RequestId id = state->request.request;
        SearchReply reply;
        reply.document = session->id;
        reply.request = id;
        QElapsedTimer slice;
        slice.start();
        int pageCount = 0;
        while (!session->isCancelled(id)) {
            mupdf::Cookie cookie;
            PageText text;
            Error error;
            {
                const Session::Lease doc = session->lease();
                if (!doc) {
                    reply.error = {ErrorKind::Failed, u"document not open"_s};
                    break;
                }
                pageCount = doc->pageCount();
                if (state->nextPage >= pageCount)
                    break;
                session->setCookie(id, &cookie);
                const std::uint64_t token = watchdog_.arm(&cookie, textTimeoutMs);
                error = session->pageText(*doc, state->nextPage, &cookie, &text);
                watchdog_.disarm(token);
                session->setCookie(id, nullptr);
            }
            // A page whose text cannot be read has no matches; the search
            // goes on.
            if (error.ok()) {
                for (const auto &[from, to] : findInText(text.text, state->request.query))
                    reply.matches.append({state->nextPage, text.rects(from, to)});
            }
            ++state->nextPage;
            if (slice.elapsed() >= searchSliceMs)
                break;
        }
        if (session->isCancelled(id)) {
            session->forget(id);
            answerDropped(state->request, state->nextPage);
            return;
        }
        reply.pagesSearched = state->nextPage;
        reply.finished = !reply.error.ok() || state->nextPage >= pageCount;
        if (reply.finished)
            session->forget(id);
        deliver(reply);
        if (!reply.finished)
            run([this, session, state] { runSearch(session, state); }, schedule::kSearch);
    }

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

} // namespace

std::unique_ptr<DocumentEngine> createThreadedEngine(const EngineOptions &options) {
    return std::make_unique<ThreadedEngine>(options);
}

} // namespace viewer::engine
