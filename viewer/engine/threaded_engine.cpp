// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/threaded_engine.h"

#include <malloc.h>

using namespace Qt::StringLiterals;

// Keeps a session for each open document and turns requests into prioritised jobs on a thread
// pool. The session map and the document opened ahead are touched without a lock, so the public
// calls must come on the engine's own thread. A job holds its session by shared_ptr, so closing a
// document does not free it under running work. Cancelling and closing mark the work and abort it
// without waiting for it. Once the jobs queued through run() have drained, a timer leads to
// giveBack().
Q_LOGGING_CATEGORY(lcEngine, "lexaria.viewer.engine", QtWarningMsg)

namespace viewer::engine {

Error ThreadedEngine::aborted() {
    return {ErrorKind::Aborted, u"cancelled"_s};
}

ThreadedEngine::ThreadedEngine(const EngineOptions &options)
    : options_(options) {
    pool_.setMaxThreadCount(schedule::workerThreads(options.threads));
    pool_.setObjectName(u"lexaria-engine"_s);
    idle_.setSingleShot(true);
    idle_.setInterval(idleMs);
    connect(&idle_, &QTimer::timeout, this, [this] { giveBack(); });
}

ThreadedEngine::~ThreadedEngine() {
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
    // Jobs started by run() use this and count busy_ down when they end, so they must finish
    // before the members are destroyed.
    pool_.waitForDone();
}

void ThreadedEngine::open(const OpenRequest &request) {
    auto session = std::make_shared<Session>(request.document);
    // An id opened again replaces its document: the old session is closed and its entry erased
    // before the new one is stored, or its work would run on unaborted.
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
    // The job owns a hold on ahead, which keeps the plain pointer given to runOpen() valid to its
    // end; it is null when nothing fitting was opened ahead.
    run([this, session, options, request,
         ahead] { runOpen(session, options, request, ahead.get()); },
        schedule::kOpen);
}

void ThreadedEngine::openAhead(const OpenRequest &request) {
    if (ahead_)
        dropAhead(std::exchange(ahead_, nullptr));
    auto ahead = std::make_shared<Ahead>(request);
    ahead_ = ahead;
    const EngineOptions options = options_;
    run([this, ahead, options, file = request.file] { runAhead(*ahead, options, file); },
        schedule::kOpen);
}

void ThreadedEngine::close(DocumentId document) {
    const auto it = sessions_.find(document);
    if (it == sessions_.end())
        return;
    closeSession(it->second);
    std::vector<std::shared_ptr<Session>> sessions{std::move(it->second)};
    // The entry's pointer has been moved from and is null, so it must go before find() can hand it
    // out as an open document.
    sessions_.erase(it);
    release(std::move(sessions));
}

void ThreadedEngine::requestPageSizes(const PageSizesRequest &request) {
    if (auto session = find(request.document))
        run([this, session, request] { runPageSizes(*session, request); }, schedule::kPageSizes);
    else
        answerDropped(request);
}

void ThreadedEngine::render(const RenderRequest &request) {
    if (auto session = track(request))
        run([this, session, request] { runRender(*session, request); },
            schedule::clientPriority(request.priority));
}

void ThreadedEngine::requestPageInfo(const PageInfoRequest &request) {
    if (auto session = track(request))
        run([this, session, request] { runPageInfo(*session, request); }, schedule::kPageInfo);
}

void ThreadedEngine::requestPageText(const PageTextRequest &request) {
    if (auto session = track(request))
        run([this, session, request] { runPageText(*session, request); },
            schedule::clientPriority(request.priority));
}

void ThreadedEngine::requestOutline(DocumentId document) {
    if (auto session = find(document))
        run([this, session] { runOutline(*session); }, schedule::kOutline);
    else
        answerDropped(OutlineRequest{document});
}

void ThreadedEngine::search(const SearchRequest &request) {
    if (auto session = track(request)) {
        // Shared rather than local because a search runs in slices: the rest is queued again with
        // the same state and goes on from nextPage.
        auto state = std::make_shared<SearchState>();
        state->request = request;
        run([this, session, state] { runSearch(session, state); }, schedule::kSearch);
    }
}

void ThreadedEngine::extractPages(const ExtractPagesRequest &request) {
    if (auto session = track(request))
        pool_.start([this, session, request] { runExtract(*session, request); },
                    schedule::kPrintPage);
}

void ThreadedEngine::cancel(DocumentId document, RequestId request) {
    auto session = find(document);
    if (!session)
        return;
    // Workers share the request table, so lookup, abort and mark happen under one lock. A request
    // without a cookie is only marked; an unknown one is ignored.
    const std::lock_guard lock(session->requestMutex);
    const auto it = session->requests.find(request);
    if (it == session->requests.end())
        return;
    if (it->second.cookie)
        it->second.cookie->abort();
    it->second.state = Session::State::Cancelled;
}

void ThreadedEngine::giveBack() {
    // Work that came after the timer was started makes this round pointless; the last of those
    // jobs to end starts the timer again.
    if (busy_.load() != 0 || (sessions_.empty() && !options_.whenIdle))
        return;
    std::vector<std::shared_ptr<Session>> sessions;
    for (const auto &[id, session] : sessions_)
        sessions.push_back(session);
    // Started on the pool directly, not through run(): counted in busy_, this job would restart
    // the idle timer at its end and repeat for as long as the engine sat idle.
    pool_.start(
        [sessions = std::move(sessions), whenIdle = options_.whenIdle,
         aroundIdle = options_.aroundIdle] {
            // Refers to the captures of this job, so aroundIdle has to call it before returning
            // and must not keep it. The trim comes last so that it also covers what the sessions
            // and whenIdle have just freed.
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

std::shared_ptr<Session> ThreadedEngine::find(DocumentId document) const {
    const auto it = sessions_.find(document);
    return it == sessions_.end() ? nullptr : it->second;
}

void ThreadedEngine::release(std::vector<std::shared_ptr<Session>> sessions) {
    if (sessions.empty())
        return;
    // The vector is shared so that clear() empties the one copy on the worker, even if this
    // function's own pointer to it is the last to go.
    auto held = std::make_shared<std::vector<std::shared_ptr<Session>>>(std::move(sessions));
    pool_.start([held] { held->clear(); }, 0);
}

void ThreadedEngine::closeSession(const std::shared_ptr<Session> &session) {
    // Set before the abort: a job starting between the two steps then finds the document closed
    // instead of missing both signals.
    session->closed = true;
    session->abortAll();
}

std::unique_ptr<DocumentEngine> createThreadedEngine(const EngineOptions &options) {
    return std::make_unique<ThreadedEngine>(options);
}

} // namespace viewer::engine
