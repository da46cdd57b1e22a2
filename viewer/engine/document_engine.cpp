// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/document_engine.h"

#include "viewer/engine/replies.h"

#include <QMetaObject>
#include <QThread>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

using namespace Qt::StringLiterals;

namespace viewer::engine {

// The handles waiting for replies, shared by the engine and its handles so
// that either may go first. Replies may be emitted on the engine's workers
// and handles live on their clients' threads: all of it under the mutex.
struct Routes {
    // Guards the members below and also each handle's finished_, which the reply side sets and the
    // handle's destructor reads.
    std::mutex mutex;
    DocumentEngine *engine = nullptr; // null once the engine is gone
    // The pointers do not own: a handle belongs to whoever asked, and takes itself out in its
    // destructor.
    std::unordered_map<RequestId, ReplyHandle *> byRequest;
    std::unordered_map<DocumentId, ReplyHandle *> opens;
    // Page sizes by document and first page; equal keys in the order asked.
    std::multimap<std::pair<DocumentId, int>, ReplyHandle *> sizes;
};

namespace {

// Emits reply on handle, now when the handle lives on this thread (after the
// lock is let go, for its receivers may ask again or destroy it), else as an
// event of its own thread, which is dropped with the handle.
template <typename Reply>
void deliver(std::unique_lock<std::mutex> &lock, ReplyHandle *handle, const Reply &reply) {
    // The handle must not be touched after the emit, since a receiver may have destroyed it. The
    // callers therefore finish their own work on it before they call deliver().
    if (handle->thread() == QThread::currentThread()) {
        lock.unlock();
        emit(handle->*signalFor(reply))(reply);
        return;
    }
    // Posted with the lock still held: the handle's destructor needs the same mutex first, so the
    // handle cannot go away before the event is queued. The reply is copied into the event because
    // the emitter's own may be gone by then.
    QMetaObject::invokeMethod(
        handle, [handle, reply] { emit(handle->*signalFor(reply))(reply); }, Qt::QueuedConnection);
}

} // namespace

ReplyHandle::ReplyHandle(std::shared_ptr<Routes> routes, Kind kind, DocumentId document,
                         RequestId request)
    : routes_(std::move(routes))
    , kind_(kind)
    , document_(document)
    , request_(request) {}

// Destroying a handle is how a client gives up its request: the route goes first, so that no
// further reply finds the handle, then the engine is told to stop the work.
ReplyHandle::~ReplyHandle() {
    std::unique_lock lock(routes_->mutex);
    switch (kind_) {
    case Kind::Request:
        // The entry may belong to another handle by now, since registering the same id again
        // overwrites it; each handle removes just its own.
        if (const auto it = routes_->byRequest.find(request_);
            it != routes_->byRequest.end() && it->second == this)
            routes_->byRequest.erase(it);
        break;
    case Kind::Open:
        if (const auto it = routes_->opens.find(document_);
            it != routes_->opens.end() && it->second == this)
            routes_->opens.erase(it);
        break;
    case Kind::PageSizes:
        // The handle is not given the first page that is part of the key, so its entry is looked
        // for by pointer.
        for (auto it = routes_->sizes.begin(); it != routes_->sizes.end(); ++it) {
            if (it->second == this) {
                routes_->sizes.erase(it);
                break;
            }
        }
        break;
    }
    DocumentEngine *const engine = routes_->engine;
    // Page sizes cannot be cancelled; an open document is closed however far
    // it got.
    if (!engine || kind_ == Kind::PageSizes || (kind_ == Kind::Request && finished_))
        return;
    // Captures copies and not the handle, because a queued call runs after the handle is gone.
    const auto stop = [engine, kind = kind_, document = document_, request = request_] {
        if (kind == Kind::Open)
            engine->close(document);
        else
            engine->cancel(document, request);
    };
    // The lock is let go before calling into the engine: a reply emitted from within close() or
    // cancel() would come back to the routes and wait for this same mutex for good.
    if (engine->thread() == QThread::currentThread()) {
        lock.unlock();
        stop();
        return;
    }
    // The lock is still held here, so the engine's destructor cannot get past clearing its pointer
    // while the call is being posted. A call still queued when the engine goes is dropped with it.
    QMetaObject::invokeMethod(engine, stop, Qt::QueuedConnection);
}

DocumentEngine::DocumentEngine(QObject *parent)
    : ReplySignals(parent)
    , routes_(std::make_shared<Routes>()) {
    routes_->engine = this;
    // First among the receivers, on whatever thread the reply is emitted.
    connect(
        this, &DocumentEngine::opened, this,
        [this](const OpenReply &reply) {
            // Runs on the emitting thread, which may be a worker; deliver() then brings the reply
            // to the handle's thread. An open started without ask() has no entry and is left to
            // the signal's other receivers.
            std::unique_lock lock(routes_->mutex);
            const auto it = routes_->opens.find(reply.document);
            if (it == routes_->opens.end())
                return;
            ReplyHandle *const handle = it->second;
            // Taken out and marked before delivery, since a receiver may destroy the handle. Its
            // destructor still closes the document, finished or not.
            routes_->opens.erase(it);
            handle->finished_ = true;
            deliver(lock, handle, reply);
        },
        Qt::DirectConnection);
    connect(
        this, &DocumentEngine::pageSizesReady, this,
        [this](const PageSizesReply &reply) {
            std::unique_lock lock(routes_->mutex);
            // Page sizes are matched by what was asked for, the document and its first page, as
            // their handles carry no request id.
            const auto it = routes_->sizes.find({reply.document, reply.first});
            if (it == routes_->sizes.end())
                return;
            ReplyHandle *const handle = it->second;
            routes_->sizes.erase(it);
            handle->finished_ = true;
            deliver(lock, handle, reply);
        },
        Qt::DirectConnection);
    connect(
        this, &DocumentEngine::rendered, this,
        [this](const RenderReply &reply) { route(reply, true); }, Qt::DirectConnection);
    connect(
        this, &DocumentEngine::pageInfoReady, this,
        [this](const PageInfoReply &reply) { route(reply, true); }, Qt::DirectConnection);
    connect(
        this, &DocumentEngine::pageTextReady, this,
        [this](const PageTextReply &reply) { route(reply, true); }, Qt::DirectConnection);
    // A search answers in several replies under one request id; the route stays until the reply
    // marked finished, so that the handle gets them all.
    connect(
        this, &DocumentEngine::searchProgress, this,
        [this](const SearchReply &reply) { route(reply, reply.finished); }, Qt::DirectConnection);
    connect(
        this, &DocumentEngine::pagesExtracted, this,
        [this](const ExtractPagesReply &reply) { route(reply, reply.finished); },
        Qt::DirectConnection);
}

// Handles may outlive the engine: they share the routes, find the null pointer there and then have
// nothing to stop.
DocumentEngine::~DocumentEngine() {
    const std::lock_guard lock(routes_->mutex);
    routes_->engine = nullptr;
}

// A reply whose request has no entry is passed over: its handle was destroyed, or it was asked for
// without one. With last set, the handle counts as finished and its destructor sends no cancel.
template <typename Reply> void DocumentEngine::route(const Reply &reply, bool last) {
    std::unique_lock lock(routes_->mutex);
    const auto it = routes_->byRequest.find(reply.request);
    if (it == routes_->byRequest.end())
        return;
    ReplyHandle *const handle = it->second;
    if (last) {
        handle->finished_ = true;
        routes_->byRequest.erase(it);
    }
    deliver(lock, handle, reply);
}

// Works on its own copy of the request, as the id in it is replaced by a new one. May be called
// from a thread other than the engine's, so newRequestId() has to allow for that.
template <typename Request, typename Call>
std::unique_ptr<ReplyHandle> DocumentEngine::send(Request request, Call call) {
    request.request = newRequestId();
    std::unique_ptr<ReplyHandle> handle(
        new ReplyHandle(routes_, ReplyHandle::Kind::Request, request.document, request.request));
    {
        // Registered before the request goes out, or a quick reply from a worker would find no
        // handle. The lock ends with this block, because a reply emitted inside the call needs it.
        const std::lock_guard lock(routes_->mutex);
        routes_->byRequest[request.request] = handle.get();
    }
    // From another thread the request is queued. A handle destroyed right afterwards on that
    // thread queues its cancel behind it, so the engine sees the two in order.
    if (thread() == QThread::currentThread())
        (this->*call)(request);
    else
        QMetaObject::invokeMethod(
            this, [this, request, call] { (this->*call)(request); }, Qt::QueuedConnection);
    return handle;
}

// The document id is chosen here, whatever the caller put in the request. The handle stands for
// the open document too: destroying it closes the document, so it has to be kept for as long as
// the document is used.
std::unique_ptr<ReplyHandle> DocumentEngine::ask(OpenRequest request) {
    request.document = newDocumentId();
    std::unique_ptr<ReplyHandle> handle(
        new ReplyHandle(routes_, ReplyHandle::Kind::Open, request.document, 0));
    {
        const std::lock_guard lock(routes_->mutex);
        routes_->opens[request.document] = handle.get();
    }
    if (thread() == QThread::currentThread())
        open(request);
    else
        QMetaObject::invokeMethod(
            this, [this, request] { open(request); }, Qt::QueuedConnection);
    return handle;
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(RenderRequest request) {
    return send(std::move(request), &DocumentEngine::render);
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(PageInfoRequest request) {
    return send(std::move(request), &DocumentEngine::requestPageInfo);
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(PageTextRequest request) {
    return send(std::move(request), &DocumentEngine::requestPageText);
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(SearchRequest request) {
    return send(std::move(request), &DocumentEngine::search);
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(ExtractPagesRequest request) {
    return send(std::move(request), &DocumentEngine::extractPages);
}

std::unique_ptr<ReplyHandle> DocumentEngine::ask(const PageSizesRequest &request) {
    std::unique_ptr<ReplyHandle> handle(
        new ReplyHandle(routes_, ReplyHandle::Kind::PageSizes, request.document, 0));
    {
        const std::lock_guard lock(routes_->mutex);
        // Adds an entry even when the same sizes are already being waited for, so that each handle
        // gets a reply of its own.
        routes_->sizes.emplace(std::pair{request.document, request.first}, handle.get());
    }
    if (thread() == QThread::currentThread())
        requestPageSizes(request);
    else
        QMetaObject::invokeMethod(
            this, [this, request] { requestPageSizes(request); }, Qt::QueuedConnection);
    return handle;
}

// Sends nothing: it waits for a render that goes out by another way under an id already set in the
// request, such as the first page drawn by an open. Call it before that request is sent, as an
// earlier reply finds no route and is not kept.
std::unique_ptr<ReplyHandle> DocumentEngine::await(const RenderRequest &request) {
    std::unique_ptr<ReplyHandle> handle(
        new ReplyHandle(routes_, ReplyHandle::Kind::Request, request.document, request.request));
    // Taken after the handle is made, so that if registering throws, the lock is released before
    // the handle's destructor asks for it.
    const std::lock_guard lock(routes_->mutex);
    routes_->byRequest[request.request] = handle.get();
    return handle;
}

void DocumentEngine::openAhead(const OpenRequest &) {}

void DocumentEngine::deliverArrived() {}

// Answers with a failure instead of staying silent, so that whoever waits for the pages still gets
// a reply.
void DocumentEngine::extractPages(const ExtractPagesRequest &request) {
    // Later, as every reply comes: never inside the call.
    QMetaObject::invokeMethod(
        this,
        [this, reply = replyTo(request, {ErrorKind::Failed, u"this engine copies no pages"_s})] {
            emitReply(this, reply);
        },
        Qt::QueuedConnection);
}

} // namespace viewer::engine
