// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/document_engine.h"

#include "viewer/engine/helper_process.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/path_resolver.h"
#include "viewer/engine/process_jobs.h"
#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

using helper::FrameType;

// A render without a time limit of its own still has one here.
constexpr int unlimitedRenderMs = 60000;
// Copying pages into a new PDF, between its replies: writing the file sends
// none until it is done.
constexpr int extractLimitMs = 60000;

using Kind = JobKind;
using Key = JobKey;

struct Doc {
    enum class State { Opening, Open, Failed };
    QString path;     // the file found, else the path asked for
    FileHandle file;  // opened here, read-only; each helper is handed a copy
    QString password; // for opening it again in a new helper; gone with the document
    State state = State::Opening;
    quint64 epoch = 0;
    quint64 helper = 0; // the generation of the helper it is open in
    bool reopening = false;
    bool lost = false; // opened once, and not again in a new helper
};

class ProcessEngine final : public DocumentEngine {
public:
    ProcessEngine(const EngineOptions &options, const QString &helperPath)
        : options_(options)
        , slots_(schedule::workerThreads(options.threads))
        , helper_(this, options, helperPath, slots_, clock_,
                  {[this](helper::Frame &frame) { return dispatch(frame); },
                   [this] { onGreeted(); }, [this](const QString &why) { helperGone({}, why); }}) {
        clock_.start();
        deadlineTimer_.setSingleShot(true);
        deadlineTimer_.setTimerType(Qt::PreciseTimer);
        connect(&deadlineTimer_, &QTimer::timeout, this, [this] { onDeadline(); });
        // Started now, so that the first document does not wait for it.
        if (!helper_.unusable())
            startHelper();
    }

    ~ProcessEngine() override {
        deadlineTimer_.stop();
        helper_.shutdown();
    }

    void open(const OpenRequest &request) override {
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

    void deliverArrived() override { helper_.readAll(); }

    // Not answered, so not a job: a helper that dies meanwhile loses it.
    void openAhead(const OpenRequest &request) override {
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

    void close(DocumentId document) override {
        if (!docs_.erase(document))
            return;
        jobs_.drop([&](const Key &key) { return key.document == document; });
        if (helper_.running())
            helper_.send(FrameType::Close, helper::encode([&](QDataStream &s) { s << document; }));
        pump();
    }

    void requestPageSizes(const PageSizesRequest &request) override {
        enqueue({Kind::Sizes, request.document, quint64(quint32(request.first))}, request,
                schedule::kPageSizes, options_.otherLimitMs);
    }

    void render(const RenderRequest &request) override {
        enqueue({Kind::Render, request.document, request.request}, request,
                schedule::clientPriority(request.priority),
                request.timeoutMs > 0 ? request.timeoutMs : unlimitedRenderMs);
    }

    void cancel(DocumentId document, RequestId request) override {
        const auto named = [&](const Key &key) {
            return key.document == document && key.id == request &&
                   (key.kind == Kind::Render || key.kind == Kind::Info ||
                    key.kind == Kind::Search || key.kind == Kind::Text ||
                    key.kind == Kind::Extract);
        };
        if (jobs_.drop(named) && helper_.running()) {
            helper_.send(FrameType::Cancel,
                         helper::encode([&](QDataStream &s) { s << document << request; }));
        }
        pump();
    }

    void requestPageInfo(const PageInfoRequest &request) override {
        enqueue({Kind::Info, request.document, request.request}, request, schedule::kPageInfo,
                options_.otherLimitMs);
    }

    void requestPageText(const PageTextRequest &request) override {
        enqueue({Kind::Text, request.document, request.request}, request,
                schedule::clientPriority(request.priority), options_.otherLimitMs);
    }

    void requestOutline(DocumentId document) override {
        enqueue({Kind::Outline, document, 0}, OutlineRequest{document}, schedule::kOutline,
                options_.otherLimitMs);
    }

    void search(const SearchRequest &request) override {
        enqueue({Kind::Search, request.document, request.request}, request, schedule::kSearch,
                options_.otherLimitMs);
    }

    void extractPages(const ExtractPagesRequest &request) override {
        enqueue({Kind::Extract, request.document, request.request}, request, schedule::kPrintPage,
                extractLimitMs);
    }

private:
    // --- the queue ---------------------------------------------------------

    void enqueue(const Key &key, JobRequest request, int priority, int limitMs) {
        Job job;
        job.key = key;
        job.request = std::move(request);
        job.priority = priority;
        job.limitMs = limitMs;
        enqueue(std::move(job));
    }

    void enqueue(Job job) {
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
    void pump() {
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
                    answerLater(std::move(job),
                                {doc.lost ? ErrorKind::EngineFailed : ErrorKind::Failed,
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
    bool transmit(const Job &job) {
        const auto doc = docs_.find(job.key.document);
        JobFrame frame;
        if (!frameOf(job, doc == docs_.end() ? -1 : doc->second.file.fd(), &frame))
            return false;
        helper_.send(frame.type, frame.payload, frame.fd);
        return true;
    }

    // --- answering without the helper --------------------------------------

    // Whether a reply for job still has someone waiting for it.
    bool wanted(const Job &job) const {
        if (job.dropped)
            return false;
        const auto doc = docs_.find(job.key.document);
        return doc != docs_.end() && doc->second.epoch == job.epoch;
    }

    // The error reply to job, as the threaded engine would send it.
    void answer(const Job &job, const Error &error) {
        if (!wanted(job))
            return;
        if (job.key.kind == Kind::Open) {
            Doc &doc = docs_.at(job.key.document);
            doc.state = Doc::State::Failed;
            doc.reopening = false;
            if (job.reopen) {
                doc.lost = true;
                return;
            }
        }
        std::visit([&](const auto &request) { emitReply(this, replyTo(request, error)); },
                   job.request);
    }

    // Replies are never emitted from inside a request call.
    void answerLater(Job job, const Error &error) {
        QMetaObject::invokeMethod(
            this, [this, job = std::move(job), error] { answer(job, error); },
            Qt::QueuedConnection);
    }

    void failQueuedLater(const QString &why) {
        helperLost_ = true;
        auto queue = jobs_.takeWaiting();
        for (auto &[order, job] : queue) {
            if (job.reopen) {
                if (const auto doc = docs_.find(job.key.document); doc != docs_.end()) {
                    doc->second.state = Doc::State::Failed;
                    doc->second.lost = true;
                }
            }
            answerLater(std::move(job), {ErrorKind::EngineUnavailable, why});
        }
    }

    // --- the helper --------------------------------------------------------

    bool startHelper() {
        if (!helper_.start())
            return false;
        armDeadline();
        return true;
    }

    // Told once the helper after one that went or never started is up.
    void onGreeted() {
        armDeadline();
        if (std::exchange(helperLost_, false)) {
            QMetaObject::invokeMethod(
                this, [this] { emit restarted(); }, Qt::QueuedConnection);
        }
    }

    void onDeadline() {
        if (!helper_.running())
            return;
        // Replies that have arrived are read before anyone is taken as late.
        helper_.readAll();
        if (!helper_.running())
            return;
        const qint64 now = clock_.elapsed();
        if (helper_.helloDeadline() <= now) {
            helperGone({}, u"the engine helper did not start in time"_s);
            return;
        }
        const std::vector<Key> late = jobs_.late(now);
        if (late.empty()) {
            armDeadline();
            return;
        }
        helperGone(late, u"the engine helper did not answer in time"_s);
    }

    void armDeadline() {
        if (!helper_.running() || (jobs_.inFlight().empty() && helper_.greeted())) {
            deadlineTimer_.stop();
            return;
        }
        const qint64 first = std::min(helper_.helloDeadline(), jobs_.firstDeadline());
        deadlineTimer_.start(int(std::clamp<qint64>(first - clock_.elapsed(), 0, 1 << 30)));
    }

    // The helper has died, hung before its hello or talked nonsense, or is
    // killed because the requests in late ran past their limits. Late pages
    // and the like get Timeout, a late open EngineFailed (no one can tell a
    // document that hangs the engine from an engine that hangs); when it was
    // killed, the others it was working on go to the next helper; when it
    // went by itself, no one can tell which request did it, so all of them
    // get EngineFailed, or EngineUnavailable once it has failed to start
    // too often or its file has gone.
    void helperGone(const std::vector<Key> &late, const QString &why) {
        const bool killed = !late.empty();
        // Requests past their limits in a helper stopped meanwhile (by a
        // signal, a debugger) did not run long: the helper stalled.
        const bool stopped = killed && helper_.stopped();
        helperLost_ = true;
        helper_.drop(why);
        deadlineTimer_.stop();
        // When its file has gone, no document shows until it is back: the
        // reader is told that rather than of a failure.
        helper_.checkPresence();

        const ErrorKind fault =
            helper_.unusable() ? ErrorKind::EngineUnavailable : ErrorKind::EngineFailed;
        auto flying = jobs_.takeInFlight();
        for (auto &[key, job] : flying) {
            if (!wanted(job))
                continue;
            const bool overran = std::find(late.begin(), late.end(), key) != late.end();
            if (overran) {
                const QString late =
                    stopped ? u"no answer in %1 ms, the helper stopped"_s : u"no answer in %1 ms"_s;
                answer(job, {key.kind == Kind::Open || stopped ? ErrorKind::EngineFailed
                                                               : ErrorKind::Timeout,
                             late.arg(job.limitMs)});
            } else if (killed && !job.answered) {
                if (job.reopen)
                    docs_.at(key.document).reopening = false;
                else
                    jobs_.putBack(std::move(job));
            } else {
                answer(job, {fault, why});
            }
        }
        pump();
        // What failed with a stopped helper is asked again once the next
        // one greets (restarted()): it is started now, not when next needed.
        if (stopped && !helper_.running() && !helper_.unusable())
            startHelper();
    }

    // --- replies -----------------------------------------------------------

    // Takes the job a reply answers off the list; nothing for a reply to
    // nothing we sent (ignored).
    std::optional<Job> take(const Key &key) {
        Job job;
        if (!jobs_.take(key, &job))
            return std::nullopt;
        jobs_.restartWaiting(clock_.elapsed(), options_.helperGraceMs, slots_);
        return job;
    }

    template <typename Reply> static bool read(const helper::Frame &frame, Reply *reply) {
        QDataStream in(frame.payload);
        helper::prepare(in);
        in >> *reply;
        return in.status() == QDataStream::Ok;
    }

    // False when the frame cannot be from a working helper.
    bool dispatch(helper::Frame &frame) {
        // The helper is not trusted with our memory: a count in a frame
        // that asks for more than there is ends the helper, not us.
        try {
            return dispatchFrame(frame);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    bool dispatchFrame(helper::Frame &frame) {
        if (frame.type != FrameType::Rendered && frame.fd >= 0) {
            ::close(frame.fd);
            frame.fd = -1;
        }
        switch (frame.type) {
        case FrameType::Opened: {
            OpenReply reply;
            if (!read(frame, &reply))
                return false;
            onOpened(reply);
            break;
        }
        case FrameType::PageSizes: {
            PageSizesReply reply;
            if (!read(frame, &reply))
                return false;
            const auto job = take({Kind::Sizes, reply.document, quint64(quint32(reply.first))});
            if (job && wanted(*job))
                emit pageSizesReady(reply);
            break;
        }
        case FrameType::Rendered:
            if (!onRendered(frame))
                return false;
            break;
        case FrameType::PageInfo: {
            PageInfoReply reply;
            if (!read(frame, &reply))
                return false;
            const auto job = take({Kind::Info, reply.document, reply.request});
            if (job && wanted(*job))
                emit pageInfoReady(reply);
            break;
        }
        case FrameType::PageText: {
            PageTextReply reply;
            if (!read(frame, &reply))
                return false;
            const auto job = take({Kind::Text, reply.document, reply.request});
            if (job && wanted(*job))
                emit pageTextReady(reply);
            break;
        }
        case FrameType::Outline: {
            OutlineReply reply;
            if (!read(frame, &reply))
                return false;
            const auto job = take({Kind::Outline, reply.document, 0});
            if (job && wanted(*job))
                emit outlineReady(reply);
            break;
        }
        case FrameType::Search: {
            SearchReply reply;
            if (!read(frame, &reply))
                return false;
            if (!onProgress({Kind::Search, reply.document, reply.request}, reply))
                return true;
            break;
        }
        case FrameType::Extracted: {
            ExtractPagesReply reply;
            if (!read(frame, &reply))
                return false;
            if (!onProgress({Kind::Extract, reply.document, reply.request}, reply))
                return true;
            break;
        }
        default:
            return false;
        }
        pump();
        return true;
    }

    // A reply of a request answered as it goes (a search, a copy of pages):
    // passed on when wanted. False while the request is still running, its
    // time limit then starting again.
    template <typename Reply> bool onProgress(const Key &key, const Reply &reply) {
        if (!reply.finished) {
            const auto it = jobs_.inFlight().find(key);
            if (it == jobs_.inFlight().end())
                return false;
            it->second.answered = true;
            it->second.deadline = clock_.elapsed() + it->second.limitMs + options_.helperGraceMs;
            const bool want = wanted(it->second);
            armDeadline();
            if (want)
                emitReply(this, reply);
            return false;
        }
        const auto job = take(key);
        if (job && wanted(*job))
            emitReply(this, reply);
        return true;
    }

    void onOpened(const OpenReply &reply) {
        const auto job = take({Kind::Open, reply.document, 0});
        if (!job || !wanted(*job))
            return;
        Doc &doc = docs_.at(reply.document);
        doc.reopening = false;
        if (!reply.error.ok()) {
            doc.state = Doc::State::Failed;
            doc.lost = job->reopen;
        } else {
            doc.state = Doc::State::Open;
            doc.helper = helper_.generation();
            if (!reply.path.isEmpty())
                doc.path = reply.path;
        }
        if (reply.error.ok() && reply.firstPage.request != 0)
            expectFirstPage(*job, reply.firstPage);
        if (!job->reopen)
            emit opened(reply);
    }

    // The helper draws the first page in the open job, unasked: its reply is
    // awaited as that of a render request sent now, under the same limits,
    // and is cancelled, lost or sent again with a new helper the same way.
    void expectFirstPage(const Job &open, const RenderRequest &drawing) {
        Job job;
        job.key = {Kind::Render, drawing.document, drawing.request};
        job.request = drawing;
        job.priority = schedule::clientPriority(drawing.priority);
        job.epoch = open.epoch;
        job.limitMs = drawing.timeoutMs > 0 ? drawing.timeoutMs : unlimitedRenderMs;
        job.deadline = clock_.elapsed() + job.limitMs + options_.helperGraceMs;
        jobs_.send(std::move(job));
        armDeadline();
    }

    bool onRendered(helper::Frame &frame) {
        struct Closer {
            int fd;
            ~Closer() {
                if (fd >= 0)
                    ::close(fd);
            }
        } closer{std::exchange(frame.fd, -1)};
        RenderReply reply;
        bool hasImage = false;
        qint32 width = 0;
        qint32 height = 0;
        qint64 offset = -1;
        {
            QDataStream in(frame.payload);
            helper::prepare(in);
            in >> reply >> hasImage >> width >> height >> offset;
            const bool inArena = hasImage && offset >= 0;
            if (in.status() != QDataStream::Ok || (inArena && !helper_.arena()) ||
                (hasImage && !inArena) != (closer.fd >= 0))
                return false;
        }
        QString why;
        if (hasImage && offset >= 0) {
            // Taken even when nobody waits for it, so that the helper gets
            // the part back; refused, the helper is not to be trusted.
            reply.image = helper_.arena()->image(quint64(offset), width, height,
                                                 options_.maxImageBytes, &why);
            if (reply.image.isNull())
                return false;
        }
        const auto job = take({Kind::Render, reply.document, reply.request});
        if (!job || !wanted(*job))
            return true;
        if (hasImage && offset < 0) {
            reply.image = helper::mapSharedImage(std::exchange(closer.fd, -1), width, height,
                                                 options_.maxImageBytes, &why);
            if (reply.image.isNull() && reply.error.ok())
                reply.error = {ErrorKind::EngineFailed, why};
        }
        if (!reply.error.ok())
            reply.image = QImage();
        emit rendered(reply);
        return true;
    }

    const EngineOptions options_;
    const int slots_;
    QElapsedTimer clock_;
    QTimer deadlineTimer_;

    std::unordered_map<DocumentId, Doc> docs_;
    JobQueue jobs_;
    quint64 epochs_ = 0;
    // A helper went or did not start since the last one greeted.
    bool helperLost_ = false;

    HelperProcess helper_;
};

} // namespace

std::unique_ptr<DocumentEngine> createProcessEngine(const EngineOptions &options) {
    return std::make_unique<ProcessEngine>(options, findHelper(options));
}

} // namespace viewer::engine
