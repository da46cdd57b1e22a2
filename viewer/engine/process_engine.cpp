// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine in a helper process: its requests, and the queue that hands
// them to the helper as it has room.
#include "viewer/engine/process_engine.h"

#include "viewer/engine/path_resolver.h"
#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"

#include <utility>
#include <variant>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

using helper::FrameType;

ProcessEngine::ProcessEngine(const EngineOptions &options, const QString &helperPath)
    : options_(options)
    , slots_(schedule::workerThreads(options.threads))
    , helper_(this, options, helperPath, slots_, clock_,
              {[this](helper::Frame &frame) { return dispatch(frame); }, [this] { onGreeted(); },
               [this](const QString &why) { helperGone({}, why); }}) {
    clock_.start();
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    connect(&deadlineTimer_, &QTimer::timeout, this, [this] { onDeadline(); });
    // Started now, so that the first document does not wait for it.
    if (!helper_.unusable())
        startHelper();
}

ProcessEngine::~ProcessEngine() {
    deadlineTimer_.stop();
    helper_.shutdown();
}

void ProcessEngine::open(const OpenRequest &request) {
    if (docs_.count(request.document))
        close(request.document);
    Doc &doc = docs_[request.document];
    doc.epoch = ++epochs_;
    // Found and opened here: the helper has no file system, and what
    // cannot be opened (not there, a folder, not allowed) is the file's
    // fault, answered without it.
    ResolvedPath found = resolveDocumentPath(request.path);
    doc.path = found.path.isEmpty() ? request.path : found.path;
    if (!found.error.ok()) {
        doc.state = Doc::State::Failed;
        OpenReply reply = replyTo(request, found.error);
        reply.path = found.path;
        QMetaObject::invokeMethod(
            this,
            [this, reply, epoch = doc.epoch] {
                const auto it = docs_.find(reply.document);
                if (it != docs_.end() && it->second.epoch == epoch)
                    emit opened(reply);
            },
            Qt::QueuedConnection);
        return;
    }
    doc.file = std::move(found.file);
    doc.password = request.password;
    OpenRequest sent = request;
    sent.path = doc.path;
    sent.file = {}; // goes beside the frame
    enqueue({Kind::Open, request.document, 0}, sent, schedule::kOpen, options_.openLimitMs);
}

// Not answered, so not a job: a helper that dies meanwhile loses it.
void ProcessEngine::openAhead(const OpenRequest &request) {
    if (!helper_.running())
        return;
    const ResolvedPath found = resolveDocumentPath(request.path);
    if (!found.error.ok())
        return;
    OpenRequest sent;
    sent.path = found.path;
    sent.firstPageWidth = request.firstPageWidth;
    sent.firstPage.dark = request.firstPage.dark;
    helper_.send(FrameType::OpenAhead, helper::encode([&](QDataStream &s) { s << sent; }),
                 ::fcntl(found.file.fd(), F_DUPFD_CLOEXEC, 0));
}

void ProcessEngine::close(DocumentId document) {
    if (!docs_.erase(document))
        return;
    jobs_.drop([&](const Key &key) { return key.document == document; });
    if (helper_.running())
        helper_.send(FrameType::Close, helper::encode([&](QDataStream &s) { s << document; }));
    pump();
}

void ProcessEngine::requestPageSizes(const PageSizesRequest &request) {
    enqueue({Kind::Sizes, request.document, quint64(quint32(request.first))}, request,
            schedule::kPageSizes, options_.otherLimitMs);
}

void ProcessEngine::render(const RenderRequest &request) {
    enqueue({Kind::Render, request.document, request.request}, request,
            schedule::clientPriority(request.priority),
            request.timeoutMs > 0 ? request.timeoutMs : unlimitedRenderMs);
}

void ProcessEngine::cancel(DocumentId document, RequestId request) {
    const auto named = [&](const Key &key) {
        return key.document == document && key.id == request &&
               (key.kind == Kind::Render || key.kind == Kind::Info || key.kind == Kind::Search ||
                key.kind == Kind::Text || key.kind == Kind::Extract);
    };
    if (jobs_.drop(named) && helper_.running()) {
        helper_.send(FrameType::Cancel,
                     helper::encode([&](QDataStream &s) { s << document << request; }));
    }
    pump();
}

void ProcessEngine::requestPageInfo(const PageInfoRequest &request) {
    enqueue({Kind::Info, request.document, request.request}, request, schedule::kPageInfo,
            options_.otherLimitMs);
}

void ProcessEngine::requestPageText(const PageTextRequest &request) {
    enqueue({Kind::Text, request.document, request.request}, request,
            schedule::clientPriority(request.priority), options_.otherLimitMs);
}

void ProcessEngine::requestOutline(DocumentId document) {
    enqueue({Kind::Outline, document, 0}, OutlineRequest{document}, schedule::kOutline,
            options_.otherLimitMs);
}

void ProcessEngine::search(const SearchRequest &request) {
    enqueue({Kind::Search, request.document, request.request}, request, schedule::kSearch,
            options_.otherLimitMs);
}

void ProcessEngine::extractPages(const ExtractPagesRequest &request) {
    enqueue({Kind::Extract, request.document, request.request}, request, schedule::kPrintPage,
            extractLimitMs);
}

void ProcessEngine::enqueue(const Key &key, JobRequest request, int priority, int limitMs) {
    Job job;
    job.key = key;
    job.request = std::move(request);
    job.priority = priority;
    job.limitMs = limitMs;
    enqueue(std::move(job));
}

void ProcessEngine::enqueue(Job job) {
    const auto doc = docs_.find(job.key.document);
    // As with the threaded engine, asking about a document that is not
    // open gets no answer.
    if (doc == docs_.end())
        return;
    job.epoch = doc->second.epoch;
    if (job.key.kind == Kind::Open && !job.reopen)
        helper_.retryUnusable();
    jobs_.add(std::move(job));
    pump();
}

// Sends what the helper has room for, best first: as many requests at a
// time as it has threads and as many again waiting there, so that a
// worker that finishes finds its next page at hand instead of idling
// for the round trip to us. A waiting one's time limit starts when a
// worker is freed (restartWaiting()). Opening goes at once, ahead of
// everything else there (the helper's own queue puts it first), so that
// a click never waits for the pages of the document before.
void ProcessEngine::pump() {
    if (jobs_.empty())
        return;
    if (helper_.unusable() || (!helper_.running() && !startHelper())) {
        failQueuedLater(u"the engine helper cannot be started"_s);
        return;
    }
    const quint64 generation = helper_.generation();
    int working = jobs_.working();
    auto &queue = jobs_.waiting();
    for (auto it = queue.begin(); it != queue.end();) {
        Job &job = it->second;
        // Opening comes first in the queue: past it, a full helper takes
        // nothing more.
        if (job.key.kind != Kind::Open && working >= 2 * slots_)
            break;
        if (jobs_.sent(job.key)) {
            ++it;
            continue;
        }
        if (job.key.kind != Kind::Open) {
            Doc &doc = docs_.at(job.key.document);
            if (doc.state == Doc::State::Opening) {
                ++it;
                continue;
            }
            if (doc.state == Doc::State::Failed) {
                // Lost with a helper that went: our fault, not the
                // document's.
                answerLater(std::move(job), {doc.lost ? ErrorKind::EngineFailed : ErrorKind::Failed,
                                             u"document not open"_s});
                it = queue.erase(it);
                continue;
            }
            if (doc.helper != generation) {
                // Open in a helper that has gone: opened again first,
                // its requests held until that is done.
                if (!doc.reopening) {
                    doc.reopening = true;
                    Job reopen;
                    reopen.key = {Kind::Open, job.key.document, 0};
                    OpenRequest again{job.key.document, doc.path};
                    again.password = doc.password;
                    reopen.request = again;
                    reopen.priority = schedule::kOpen;
                    reopen.epoch = doc.epoch;
                    reopen.reopen = true;
                    reopen.limitMs = options_.openLimitMs;
                    jobs_.add(std::move(reopen));
                    it = queue.begin();
                    continue;
                }
                ++it;
                continue;
            }
        }
        if (!transmit(job)) {
            answerLater(std::move(job), {ErrorKind::Failed, u"cannot hand the file over"_s});
            it = queue.erase(it);
            continue;
        }
        job.deadline = clock_.elapsed() + job.limitMs + options_.helperGraceMs;
        job.waitsThere = job.key.kind != Kind::Open && working >= slots_;
        working += job.key.kind != Kind::Open;
        jobs_.send(std::move(job));
        it = queue.erase(it);
    }
    armDeadline();
}

// False when the document's file cannot be handed over.
bool ProcessEngine::transmit(const Job &job) {
    const auto doc = docs_.find(job.key.document);
    JobFrame frame;
    if (!frameOf(job, doc == docs_.end() ? -1 : doc->second.file.fd(), &frame))
        return false;
    helper_.send(frame.type, frame.payload, frame.fd);
    return true;
}

std::unique_ptr<DocumentEngine> createProcessEngine(const EngineOptions &options) {
    return std::make_unique<ProcessEngine>(options, findHelper(options));
}

} // namespace viewer::engine
