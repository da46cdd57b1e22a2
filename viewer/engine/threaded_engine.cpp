#include "viewer/engine/document_engine.h"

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
#include <cmath>
#include <condition_variable>
#include <list>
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

constexpr std::size_t displayListsKept = 6;
constexpr std::size_t displayListsKeptIdle = 2;
// Text kept for searching the same document again as the reader types: a
// unit costs 34 bytes with its box, so this is some 70 MB at most, a few
// thousand pages of a textbook.
constexpr qsizetype textCacheUnits = qsizetype(2) << 20;
constexpr int textTimeoutMs = 5000;
// A search runs a few pages at a time, so that drawing can come in between.
constexpr int searchSliceMs = 40;
// The first page drawn ahead: no longer than a render request's default,
// and never bigger than a page drawn whole (schedule::kWholePagePixels).
constexpr int firstPageTimeoutMs = 5000;
// How often a copy of pages into a new PDF says how far it got.
constexpr int extractProgressMs = 200;

// The scale that draws a page of size points across width device pixels, in
// thousandths as the page view asks; 0 when nothing is to be drawn ahead.
double scaleAcross(double width, QSizeF size) {
    if (!(width > 0) || size.isEmpty())
        return 0;
    const double scale = double(std::lround(width / size.width() * 1000.0)) / 1000.0;
    const double pixels = std::ceil(size.width() * scale) * std::ceil(size.height() * scale);
    return scale > 0 && pixels <= double(schedule::kWholePagePixels) ? scale : 0;
}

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

// The first page, recorded and drawn by the open job before the client asks
// for it. The first render request of page 0 waits for it rather than doing
// the same work again.
struct FirstPage {
    std::mutex mutex;
    std::condition_variable finished;
    bool wanted = false;  // the open job prepares it
    bool running = false; // and is at it
    bool taken = false;   // a render request has had it
    double scale = 0;     // 0 = recorded only
    mupdf::Cookie cookie;
    bool recorded = false;
    Error error;
    QSizeF pageSize;
    QImage image;
    QRect tile;
};

// Everything one open document holds. Workers keep it alive while they run;
// the client forgets it on close.
struct Session {
    explicit Session(DocumentId id)
        : id(id) {}

    const DocumentId id;
    std::atomic<bool> closed{false};

    // Guards the engine objects below; the document is not thread-safe.
    std::mutex documentMutex;
    std::shared_ptr<mupdf::ContextFamily> family;
    std::unique_ptr<mupdf::Document> document;

    // Copies of the document for the other workers, so that pages are
    // interpreted side by side rather than one at a time under
    // documentMutex. They share the family, and so its memory budget.
    std::mutex copiesMutex;
    std::vector<std::unique_ptr<mupdf::Document>> idleCopies;
    int copies = 0;    // made, idle or lent
    int maxCopies = 0; // set at open
    bool copyFailed = false;

    // Pages recorded lately, for drawing again at another scale or tile.
    std::mutex listMutex;
    std::list<std::pair<int, std::shared_ptr<mupdf::DisplayList>>> displayLists; // newest first

    // Text read, for searching again.
    std::mutex textMutex;
    std::unordered_map<int, PageText> texts;
    qsizetype textUnits = 0;

    enum class State { Queued, Running, Cancelled };
    struct Request {
        State state = State::Queued;
        mupdf::Cookie *cookie = nullptr;
    };
    std::mutex requestMutex;
    std::unordered_map<RequestId, Request> requests;

    FirstPage firstPage;

    std::shared_ptr<mupdf::DisplayList> cachedList(int page) {
        const std::lock_guard lock(listMutex);
        for (auto it = displayLists.begin(); it != displayLists.end(); ++it) {
            if (it->first == page) {
                displayLists.splice(displayLists.begin(), displayLists, it);
                return it->second;
            }
        }
        return {};
    }
    void keepList(int page, std::shared_ptr<mupdf::DisplayList> list) {
        const std::lock_guard lock(listMutex);
        displayLists.emplace_front(page, std::move(list));
        while (displayLists.size() > displayListsKept)
            displayLists.pop_back();
    }

    // The text of a page, from the cache or read now from doc (the document
    // or a copy, held by the caller).
    Error pageText(const mupdf::Document &doc, int page, mupdf::Cookie *cookie, PageText *text) {
        {
            const std::lock_guard lock(textMutex);
            const auto it = texts.find(page);
            if (it != texts.end()) {
                *text = it->second;
                return {};
            }
        }
        const mupdf::ThreadContext ctx(doc.family());
        const Error error = doc.pageContent(ctx, page, cookie, nullptr, text, nullptr);
        const std::lock_guard lock(textMutex);
        if (error.ok() && !texts.count(page) && textUnits + text->text.size() <= textCacheUnits) {
            texts.emplace(page, *text);
            textUnits += text->text.size();
        }
        return error;
    }

    // The document to read pages from for the calling worker, held until
    // the lease ends: the document itself when it is free, else an idle
    // copy, else a new copy while there may be more, else the document when
    // it is free again. Empty when the document is not open.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&) = default;
        Lease &operator=(Lease &&) = default;
        ~Lease() {
            if (copy_) {
                const std::lock_guard lock(session_->copiesMutex);
                session_->idleCopies.push_back(std::move(copy_));
            }
        }
        explicit operator bool() const { return doc_ != nullptr; }
        const mupdf::Document *operator->() const { return doc_; }
        const mupdf::Document &operator*() const { return *doc_; }

    private:
        friend struct Session;
        Session *session_ = nullptr;
        std::unique_lock<std::mutex> primary_;
        std::unique_ptr<mupdf::Document> copy_;
        const mupdf::Document *doc_ = nullptr;
    };

    Lease lease() {
        Lease lease;
        lease.session_ = this;
        std::unique_lock primary(documentMutex, std::try_to_lock);
        if (primary.owns_lock()) {
            if (!document)
                return lease;
            lease.doc_ = document.get();
            lease.primary_ = std::move(primary);
            return lease;
        }
        bool make = false;
        {
            const std::lock_guard lock(copiesMutex);
            if (!idleCopies.empty()) {
                lease.copy_ = std::move(idleCopies.back());
                idleCopies.pop_back();
            } else if (copies < maxCopies && !copyFailed && !closed) {
                ++copies;
                make = true;
            }
        }
        if (make)
            lease.copy_ = makeCopy();
        if (lease.copy_) {
            lease.doc_ = lease.copy_.get();
            return lease;
        }
        primary.lock();
        if (document) {
            lease.doc_ = document.get();
            lease.primary_ = std::move(primary);
        }
        return lease;
    }

    // A new copy of the document, opened without holding it: null when it
    // cannot be made (then no more are tried) or memory is short.
    std::unique_ptr<mupdf::Document> makeCopy() {
        std::unique_ptr<mupdf::Document> copy;
        const mupdf::Document *original = nullptr;
        {
            // The document is only ever replaced at open and dropped with
            // the session, so it can be read from here.
            const std::lock_guard lock(copiesMutex);
            original = document.get();
        }
        // A family of its own, under the same budget: every allocation takes
        // a lock of the family, which the workers would otherwise take turns at.
        if (family && family->bytesInUse() < copyBudget) {
            if (auto own = family->sibling(copyStoreSize, nullptr)) {
                const mupdf::ThreadContext ctx(own);
                if (!original->duplicate(ctx, &copy).ok())
                    copy.reset();
            }
        }
        const std::lock_guard lock(copiesMutex);
        if (!copy) {
            --copies;
            copyFailed = true;
        }
        return copy;
    }
    std::size_t copyBudget = 0;    // bytes in use past which no copy is made
    std::size_t copyStoreSize = 0; // the resource store of each copy

    // Gives back what the document and its idle copies hold of objects read
    // from the file, once no page of it is wanted for now.
    void dropCachedObjects() {
        {
            // The pages drawn last stay recorded, for another zoom or tile.
            const std::lock_guard lock(listMutex);
            while (displayLists.size() > displayListsKeptIdle)
                displayLists.pop_back();
        }
        std::unique_lock primary(documentMutex, std::try_to_lock);
        if (!primary.owns_lock() || !document)
            return;
        const mupdf::ThreadContext ctx(document->family());
        document->dropCachedObjects(ctx);
        const std::lock_guard lock(copiesMutex);
        // Idle copies go: another burst of pages makes them again.
        copies -= int(idleCopies.size());
        idleCopies.clear();
    }

    bool isCancelled(RequestId request) {
        const std::lock_guard lock(requestMutex);
        const auto it = requests.find(request);
        return closed || it == requests.end() || it->second.state == State::Cancelled;
    }
    // Sets or clears the cookie of a running request; false when cancelled.
    bool setCookie(RequestId request, mupdf::Cookie *cookie) {
        const std::lock_guard lock(requestMutex);
        auto &entry = requests[request];
        entry.cookie = cookie;
        if (cookie && entry.state == State::Cancelled)
            cookie->abort();
        return entry.state != State::Cancelled;
    }
    void forget(RequestId request) {
        const std::lock_guard lock(requestMutex);
        requests.erase(request);
    }

    void abortAll() {
        const std::lock_guard lock(requestMutex);
        firstPage.cookie.abort();
        for (auto &[id, request] : requests) {
            if (request.cookie)
                request.cookie->abort();
            request.state = State::Cancelled;
        }
    }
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
        const EngineOptions options = options_;
        run([this, session, options, request] { runOpen(*session, options, request); },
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
        if (busy_.load() != 0 || sessions_.empty())
            return;
        std::vector<std::shared_ptr<Session>> sessions;
        for (const auto &[id, session] : sessions_)
            sessions.push_back(session);
        pool_.start(
            [sessions = std::move(sessions)] {
                for (const std::shared_ptr<Session> &session : sessions)
                    session->dropCachedObjects();
                ::malloc_trim(0);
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

    void runOpen(Session &session, const EngineOptions &options, const OpenRequest &request) {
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
        if (reply.error.ok()) {
            const std::lock_guard lock(session.documentMutex);
            auto family =
                mupdf::ContextFamily::create(options.memoryBudget, options.storeSize, &reply.error);
            std::unique_ptr<mupdf::Document> document;
            if (family) {
                const mupdf::ThreadContext ctx(family);
                reply.error = mupdf::Document::open(ctx, resolved.file, options.maxPageCount,
                                                    request.password, &document);
                if (reply.error.ok()) {
                    reply.pageCount = document->pageCount();
                    reply.title = document->title();
                    QSizeF size;
                    // A first page without a size is drawn as a failed page
                    // later; it does not make the whole document unreadable.
                    if (!document->pageSize(ctx, 0, &size).ok())
                        size = QSizeF(595, 842);
                    reply.firstPageSize = size;
                }
            }
            if (reply.error.ok()) {
                session.family = std::move(family);
                session.document = std::move(document);
                const std::lock_guard copiesLock(session.copiesMutex);
                // One document for each worker, within a quarter of the budget.
                session.maxCopies = pool_.maxThreadCount() - 1;
                session.copyBudget = options.memoryBudget / 4;
                session.copyStoreSize = options.storeSize / 4;
            }
        }
        if (!reply.error.ok())
            qCDebug(lcEngine) << "cannot open" << path << reply.error.message;
        const bool ahead = reply.error.ok() && request.showFirstPage;
        if (ahead) {
            // Before the reply, so that a request for the page finds it under way.
            const std::lock_guard lock(session.firstPage.mutex);
            session.firstPage.wanted = true;
            session.firstPage.running = true;
            session.firstPage.scale = scaleAcross(request.firstPageWidth, reply.firstPageSize);
        }
        deliver(reply);
        // While the reply waits for the client's thread and the page is asked
        // for, the page is interpreted and drawn.
        if (ahead)
            prepareFirstPage(session);
    }

    void prepareFirstPage(Session &session) {
        FirstPage &ahead = session.firstPage;
        const std::uint64_t token = watchdog_.arm(&ahead.cookie, firstPageTimeoutMs);
        std::shared_ptr<mupdf::DisplayList> list;
        Error error{ErrorKind::Aborted, u"closed"_s};
        if (!session.closed) {
            list = session.cachedList(0);
            error = {};
            if (!list) {
                const Session::Lease doc = session.lease();
                if (!doc) {
                    error = {ErrorKind::Aborted, u"closed"_s};
                } else {
                    const mupdf::ThreadContext ctx(doc->family());
                    error = doc->recordPage(ctx, 0, &ahead.cookie, &list);
                    if (error.ok())
                        session.keepList(0, list);
                }
            }
        }
        double scale = 0;
        {
            const std::lock_guard lock(ahead.mutex);
            scale = ahead.scale;
        }
        QImage image;
        QRect tile;
        if (error.ok() && scale > 0) {
            const mupdf::ThreadContext ctx(list->family());
            error = list->render(ctx, scale, QRect(), &ahead.cookie, &image, &tile,
                                 options_.allocateImage);
        }
        if (watchdog_.disarm(token) && !error.ok())
            error = {ErrorKind::Timeout, u"the first page took too long"_s};
        {
            const std::lock_guard lock(ahead.mutex);
            ahead.running = false;
            ahead.recorded = list != nullptr;
            ahead.error = error;
            ahead.pageSize = list ? list->pageSize() : QSizeF();
            if (error.ok()) {
                ahead.image = std::move(image);
                ahead.tile = tile;
            }
        }
        ahead.finished.notify_all();
    }

    // The first render request of page 0 waits for the page being prepared
    // ahead (under its own time limit, and cancelled with it), then takes the
    // image when it was drawn at the same scale, or the error when the page
    // cannot be recorded at all. False when the page is to be drawn as
    // usual, from the list recorded ahead if there is one.
    bool takeFirstPage(Session &session, const RenderRequest &request, mupdf::Cookie *own,
                       RenderReply *reply, bool *timedOut) {
        if (request.page != 0)
            return false;
        FirstPage &ahead = session.firstPage;
        std::unique_lock lock(ahead.mutex);
        if (!ahead.wanted || ahead.taken)
            return false;
        ahead.taken = true;
        const bool same = request.scale == ahead.scale && request.tile.isNull();
        if (!same)
            ahead.scale = 0; // no use drawing it, if not begun yet
        if (ahead.running) {
            session.setCookie(request.request, &ahead.cookie);
            const std::uint64_t token = watchdog_.arm(&ahead.cookie, request.timeoutMs);
            ahead.finished.wait(lock, [&ahead] { return !ahead.running; });
            *timedOut = watchdog_.disarm(token);
            session.setCookie(request.request, own);
        }
        QImage image = std::exchange(ahead.image, QImage());
        if (*timedOut) {
            reply->error = {ErrorKind::Aborted, u"aborted"_s};
            return true;
        }
        const Error &error = ahead.error;
        // Given up on its own time limit, which may be shorter than this one.
        if (error.kind == ErrorKind::Aborted || error.kind == ErrorKind::Timeout)
            return false;
        if (!ahead.recorded) {
            reply->error = error;
            return true;
        }
        if (!same)
            return false;
        reply->error = error;
        reply->pageSize = ahead.pageSize;
        reply->image = std::move(image);
        reply->tile = ahead.tile;
        return true;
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
        const bool taken = takeFirstPage(session, request, &cookie, &reply, &waitedTooLong);
        const std::uint64_t token = taken ? 0 : watchdog_.arm(&cookie, request.timeoutMs);

        std::shared_ptr<mupdf::DisplayList> list;
        if (!taken) {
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
        if (reply.error.ok() && !taken) {
            reply.pageSize = list->pageSize();
            const mupdf::ThreadContext ctx(list->family());
            reply.error = list->render(ctx, request.scale, request.tile, &cookie, &reply.image,
                                       &reply.tile, options_.allocateImage);
            if (reply.error.ok() && request.dark)
                invertLightness(&reply.image);
        } else if (reply.error.ok() && request.dark) {
            invertLightness(&reply.image);
        }
        const bool timedOut = watchdog_.disarm(token) || waitedTooLong;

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
            reply.error = session.document->outline(ctx, &reply.entries);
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
    QThreadPool pool_;
};

} // namespace

std::unique_ptr<DocumentEngine> createThreadedEngine(const EngineOptions &options) {
    return std::make_unique<ThreadedEngine>(options);
}

} // namespace viewer::engine
