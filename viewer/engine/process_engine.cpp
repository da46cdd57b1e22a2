#include "viewer/engine/document_engine.h"

#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/path_resolver.h"
#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHelper, "lexaria.viewer.helper", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

using helper::FrameType;

// A render without a time limit of its own still has one here.
constexpr int unlimitedRenderMs = 60000;
// Copying pages into a new PDF, between its replies: writing the file sends
// none until it is done.
constexpr int extractLimitMs = 60000;
// Helpers that die, hang or talk nonsense before saying hello, one after
// another: then the helper is taken as unusable and requests fail at once,
// until a document opened later gives it one more try (retryUnusable).
constexpr int maxFailedStarts = 3;
// A helper given up on is tried again this long after, or at once when
// another file is put in its place.
constexpr qint64 retryUnusableMs = 30000;

enum class Kind : quint8 { Open, Sizes, Render, Info, Outline, Search, Text, Extract };

// What names a request and its reply: render, page info, page text, search
// and extract requests by their id, the others by document (and first page).
struct Key {
    Kind kind = Kind::Open;
    DocumentId document = 0;
    quint64 id = 0;

    bool operator<(const Key &o) const {
        return std::tie(kind, document, id) < std::tie(o.kind, o.document, o.id);
    }
    bool operator==(const Key &o) const {
        return kind == o.kind && document == o.document && id == o.id;
    }
};

using Request = std::variant<OpenRequest, PageSizesRequest, RenderRequest, PageInfoRequest,
                             OutlineRequest, SearchRequest, PageTextRequest, ExtractPagesRequest>;

struct Job {
    Key key;
    Request request;
    int priority = 0;
    quint64 order = 0;     // of arrival, among equal priorities
    quint64 epoch = 0;     // of the document's open it belongs to
    bool reopen = false;   // our own open in a new helper, not the client's
    bool dropped = false;  // cancelled: its answer from the helper is awaited, not passed on
    bool answered = false; // a search that has sent progress already
    int limitMs = 0;
    qint64 deadline = 0; // while in flight, on clock_
    // Sent while every worker of the helper was busy: it waits there for
    // one, and its time limit starts again each time one is freed.
    bool waitsThere = false;
};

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

// One helper process and our end of its socket. The process and notifiers
// are children of the engine, let go of with deleteLater(): a helper is
// often given up from inside one of their own signals.
struct Helper {
    quint64 generation = 0;
    QProcess *process = nullptr;
    std::unique_ptr<helper::Channel> channel;
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
    bool greeted = false;
    qint64 helloDeadline = 0; // on clock_: a helper silent until then hangs

    ~Helper() {
        for (QSocketNotifier *notifier : {readable, writable}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
};

bool isExecutable(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Tells one file at a path from another put there later.
QString fileIdentity(const QString &path) {
    const QFileInfo info(path);
    return info.canonicalFilePath() + u'|' + QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

class ProcessEngine final : public DocumentEngine {
public:
    ProcessEngine(const EngineOptions &options, const QString &helperPath)
        : options_(options)
        , helperPath_(helperPath)
        , slots_(schedule::workerThreads(options.threads)) {
        clock_.start();
        deadlineTimer_.setSingleShot(true);
        deadlineTimer_.setTimerType(Qt::PreciseTimer);
        connect(&deadlineTimer_, &QTimer::timeout, this, [this] { onDeadline(); });
        // Started now, so that the first document does not wait for it.
        if (helperPath_.isEmpty())
            unusable_ = true;
        else
            startHelper();
    }

    ~ProcessEngine() override {
        deadlineTimer_.stop();
        if (helper_) {
            // The helper ends when its socket closes; one that does not is
            // killed.
            QProcess *process = helper_->process;
            helper_.reset();
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(300))
                process->kill();
        }
        for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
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

    void close(DocumentId document) override {
        if (!docs_.erase(document))
            return;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->second.key.document == document)
                it = queue_.erase(it);
            else
                ++it;
        }
        for (auto &[key, job] : inFlight_) {
            if (key.document == document)
                job.dropped = true;
        }
        if (helper_)
            send(FrameType::Close, helper::encode([&](QDataStream &s) { s << document; }));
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
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (named(it->second.key))
                it = queue_.erase(it);
            else
                ++it;
        }
        bool told = false;
        for (auto &[key, job] : inFlight_) {
            if (!named(key) || job.dropped)
                continue;
            job.dropped = true;
            if (!told && helper_) {
                send(FrameType::Cancel,
                     helper::encode([&](QDataStream &s) { s << document << request; }));
                told = true;
            }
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

    void enqueue(const Key &key, Request request, int priority, int limitMs) {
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
        job.order = ++orders_;
        if (job.key.kind == Kind::Open && !job.reopen)
            retryUnusable();
        queue_.emplace(std::make_pair(-job.priority, job.order), std::move(job));
        pump();
    }

    // The reader asks for a document again: a helper given up on gets one
    // more start when it has been put back or replaced, or a while after, so
    // that one that hangs does not make every click wait for it.
    void retryUnusable() {
        if (!unusable_ || helper_)
            return;
        const QString found = findHelper(options_);
        if (found.isEmpty() ||
            (fileIdentity(found) == givenUpOn_ && clock_.elapsed() - givenUpAt_ < retryUnusableMs))
            return;
        helperPath_ = found;
        unusable_ = false;
        failedStarts_ = maxFailedStarts - 1;
    }

    // Sends what the helper has room for, best first: as many requests at a
    // time as it has threads and as many again waiting there, so that a
    // worker that finishes finds its next page at hand instead of idling
    // for the round trip to us. A waiting one's time limit starts when a
    // worker is freed (restartWaiting()). Opening goes at once, ahead of
    // everything else there (the helper's own queue puts it first), so that
    // a click never waits for the pages of the document before.
    void pump() {
        if (queue_.empty())
            return;
        if (unusable_ || (!helper_ && !startHelper())) {
            failQueuedLater(u"the engine helper cannot be started"_s);
            return;
        }
        const quint64 generation = helper_->generation;
        int working = 0;
        for (const auto &[key, job] : inFlight_)
            working += key.kind != Kind::Open;
        for (auto it = queue_.begin(); it != queue_.end();) {
            Job &job = it->second;
            // Opening comes first in the queue: past it, a full helper takes
            // nothing more.
            if (job.key.kind != Kind::Open && working >= 2 * slots_)
                break;
            if (inFlight_.count(job.key)) {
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
                    it = queue_.erase(it);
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
                        reopen.order = ++orders_;
                        reopen.epoch = doc.epoch;
                        reopen.reopen = true;
                        reopen.limitMs = options_.openLimitMs;
                        queue_.emplace(std::make_pair(-reopen.priority, reopen.order),
                                       std::move(reopen));
                        it = queue_.begin();
                        continue;
                    }
                    ++it;
                    continue;
                }
            }
            if (!transmit(job)) {
                answerLater(std::move(job), {ErrorKind::Failed, u"cannot hand the file over"_s});
                it = queue_.erase(it);
                continue;
            }
            job.deadline = clock_.elapsed() + job.limitMs + options_.helperGraceMs;
            job.waitsThere = job.key.kind != Kind::Open && working >= slots_;
            const Key key = job.key;
            working += key.kind != Kind::Open;
            inFlight_.emplace(key, std::move(job));
            it = queue_.erase(it);
        }
        armDeadline();
    }

    // False when the document's file cannot be handed over.
    bool transmit(const Job &job) {
        switch (job.key.kind) {
        case Kind::Open: {
            // A copy of the descriptor for each helper: the channel closes
            // what it sends.
            const int fd = ::fcntl(docs_.at(job.key.document).file.fd(), F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return false;
            send(FrameType::Open,
                 helper::encode([&](QDataStream &s) { s << std::get<OpenRequest>(job.request); }),
                 fd);
            break;
        }
        case Kind::Sizes:
            send(FrameType::RequestPageSizes, helper::encode([&](QDataStream &s) {
                     s << std::get<PageSizesRequest>(job.request);
                 }));
            break;
        case Kind::Render:
            send(FrameType::Render, helper::encode([&](QDataStream &s) {
                     s << std::get<RenderRequest>(job.request);
                 }));
            break;
        case Kind::Info:
            send(FrameType::RequestPageInfo, helper::encode([&](QDataStream &s) {
                     s << std::get<PageInfoRequest>(job.request);
                 }));
            break;
        case Kind::Outline:
            send(FrameType::RequestOutline, helper::encode([&](QDataStream &s) {
                     s << std::get<OutlineRequest>(job.request).document;
                 }));
            break;
        case Kind::Search:
            send(FrameType::RequestSearch, helper::encode([&](QDataStream &s) {
                     s << std::get<SearchRequest>(job.request);
                 }));
            break;
        case Kind::Text:
            send(FrameType::RequestPageText, helper::encode([&](QDataStream &s) {
                     s << std::get<PageTextRequest>(job.request);
                 }));
            break;
        case Kind::Extract: {
            // The helper writes the file through a copy of its descriptor.
            const auto &request = std::get<ExtractPagesRequest>(job.request);
            const int fd = ::fcntl(request.output.fd(), F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return false;
            send(FrameType::RequestExtractPages,
                 helper::encode([&](QDataStream &s) { s << request; }), fd);
            break;
        }
        }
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
        auto queue = std::exchange(queue_, {});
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
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
            return false;
        auto h = std::make_unique<Helper>();
        h->generation = ++generations_;
        h->channel = std::make_unique<helper::Channel>(fds[0]);
        h->process = new QProcess(this);
        const int child = fds[1];
        // Only this descriptor crosses into the helper; everything else of
        // ours is closed on exec.
        h->process->setChildProcessModifier([child] { ::fcntl(child, F_SETFD, 0); });
        h->process->setProgram(helperPath_);
        h->process->setArguments({
            u"--socket"_s,
            QString::number(child),
            u"--address-space"_s,
            QString::number(options_.helperAddressSpace),
            u"--memory-budget"_s,
            QString::number(options_.memoryBudget),
            u"--store"_s,
            QString::number(options_.storeSize),
            u"--threads"_s,
            QString::number(slots_),
            u"--max-pages"_s,
            QString::number(options_.maxPageCount),
            u"--max-image"_s,
            QString::number(options_.maxImageBytes),
        });
        h->process->setStandardInputFile(QProcess::nullDevice());
        h->process->setStandardOutputFile(QProcess::nullDevice());
        h->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const quint64 generation = h->generation;
        connect(h->process, &QProcess::finished, this,
                [this, generation] { onProcessGone(generation); });
        connect(h->process, &QProcess::errorOccurred, this,
                [this, generation](QProcess::ProcessError e) {
                    if (e == QProcess::FailedToStart)
                        onFailedToStart(generation);
                    else if (e == QProcess::Crashed)
                        onProcessGone(generation);
                });
        h->helloDeadline = clock_.elapsed() + options_.helloLimitMs;
        h->process->start();
        ::close(child);
        h->readable = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
        h->writable = new QSocketNotifier(fds[0], QSocketNotifier::Write, this);
        h->writable->setEnabled(false);
        connect(h->readable, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        connect(h->writable, &QSocketNotifier::activated, this, [this] { writeQueued(); });
        helper_ = std::move(h);
        armDeadline();
        return true;
    }

    void send(FrameType type, const QByteArray &payload, int attachedFd = -1) {
        helper_->channel->queue(type, payload, attachedFd);
        writeQueued();
    }

    void writeQueued() {
        if (!helper_)
            return;
        // A helper that stopped reading is found out by its end of stream
        // or its time limits; nothing waits here.
        helper_->channel->flush();
        helper_->writable->setEnabled(helper_->channel->hasPendingOutput());
    }

    // A few megabytes at a time, so that a flood of replies cannot hold the
    // event loop; all there is when it matters who is late.
    void readAvailable(std::size_t budget = std::size_t(4) << 20) {
        if (!helper_)
            return;
        const quint64 generation = helper_->generation;
        const bool open = helper_->channel->receive(budget);
        bool broken = false;
        helper::Frame frame;
        while (current(generation) && helper_->channel->next(&frame, &broken)) {
            if (!dispatch(frame)) {
                broken = true;
                break;
            }
        }
        if (current(generation) && (!open || broken)) {
            helperGone({}, broken ? u"the engine helper sent nonsense"_s
                                  : u"the engine helper stopped"_s);
        }
    }

    // The program is there but cannot be run (not a program, no memory to
    // start it): no use trying it again until the reader asks.
    void onFailedToStart(quint64 generation) {
        if (!current(generation))
            return;
        failedStarts_ = maxFailedStarts - 1;
        helperGone({}, u"the engine helper cannot be started"_s);
    }

    bool current(quint64 generation) const { return helper_ && helper_->generation == generation; }

    void onProcessGone(quint64 generation) {
        if (!current(generation))
            return;
        // What it wrote before it went still counts.
        readAvailable(std::numeric_limits<std::size_t>::max());
        if (current(generation))
            helperGone({}, u"the engine helper stopped"_s);
    }

    void onDeadline() {
        if (!helper_)
            return;
        // Replies that have arrived are read before anyone is taken as late.
        readAvailable(std::numeric_limits<std::size_t>::max());
        if (!helper_)
            return;
        const qint64 now = clock_.elapsed();
        if (!helper_->greeted && helper_->helloDeadline <= now) {
            helperGone({}, u"the engine helper did not start in time"_s);
            return;
        }
        std::vector<Key> late;
        for (const auto &[key, job] : inFlight_) {
            if (job.deadline <= now)
                late.push_back(key);
        }
        if (late.empty()) {
            armDeadline();
            return;
        }
        helperGone(late, u"the engine helper did not answer in time"_s);
    }

    void armDeadline() {
        if (!helper_ || (inFlight_.empty() && helper_->greeted)) {
            deadlineTimer_.stop();
            return;
        }
        qint64 first =
            helper_->greeted ? std::numeric_limits<qint64>::max() : helper_->helloDeadline;
        for (const auto &[key, job] : inFlight_)
            first = std::min(first, job.deadline);
        deadlineTimer_.start(int(std::clamp<qint64>(first - clock_.elapsed(), 0, 1 << 30)));
    }

    // The helper has died, hung before its hello or talked nonsense, or is
    // killed because the requests in late ran past their limits. Late pages
    // and the like get Timeout, a late open EngineFailed (no one can tell a
    // document that hangs the engine from an engine that hangs); when it was
    // killed, the others it was working on go to the next helper; when it
    // went by itself, no one can tell which request did it, so all of them
    // get EngineFailed, or EngineUnavailable once it has failed to start
    // too often.
    void helperGone(const std::vector<Key> &late, const QString &why) {
        const bool killed = !late.empty();
        const bool greeted = helper_->greeted;
        QProcess *process = helper_->process;
        helper_.reset();
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        }
        deadlineTimer_.stop();
        failedStarts_ = greeted ? 0 : failedStarts_ + 1;
        if (failedStarts_ >= maxFailedStarts) {
            unusable_ = true;
            givenUpOn_ = fileIdentity(helperPath_);
            givenUpAt_ = clock_.elapsed();
        }
        qCDebug(lcHelper) << why;

        const ErrorKind fault = unusable_ ? ErrorKind::EngineUnavailable : ErrorKind::EngineFailed;
        auto flying = std::exchange(inFlight_, {});
        for (auto &[key, job] : flying) {
            if (!wanted(job))
                continue;
            const bool overran = std::find(late.begin(), late.end(), key) != late.end();
            if (overran) {
                answer(job, {key.kind == Kind::Open ? ErrorKind::EngineFailed : ErrorKind::Timeout,
                             u"no answer in %1 ms"_s.arg(job.limitMs)});
            } else if (killed && !job.answered) {
                if (job.reopen)
                    docs_.at(key.document).reopening = false;
                else
                    queue_.emplace(std::make_pair(-job.priority, job.order), std::move(job));
            } else {
                answer(job, {fault, why});
            }
        }
        pump();
    }

    // --- replies -----------------------------------------------------------

    // Takes the job a reply answers off the list; nullptr for a reply to
    // nothing we sent (ignored).
    std::unique_ptr<Job> take(const Key &key) {
        const auto it = inFlight_.find(key);
        if (it == inFlight_.end())
            return {};
        auto job = std::make_unique<Job>(std::move(it->second));
        inFlight_.erase(it);
        restartWaiting();
        return job;
    }

    // A worker of the helper is free: the requests waiting there may start
    // now, so their time limits start again; once no more are in flight than
    // it has workers, each is being worked on.
    void restartWaiting() {
        int working = 0;
        for (const auto &[key, job] : inFlight_)
            working += key.kind != Kind::Open;
        const qint64 now = clock_.elapsed();
        for (auto &[key, job] : inFlight_) {
            if (!job.waitsThere)
                continue;
            job.deadline = now + job.limitMs + options_.helperGraceMs;
            job.waitsThere = working > slots_;
        }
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
        case FrameType::Hello: {
            QDataStream in(frame.payload);
            helper::prepare(in);
            quint32 version = 0;
            qint64 pid = 0;
            in >> version >> pid;
            if (in.status() != QDataStream::Ok || version != helper::protocolVersion)
                return false;
            helper_->greeted = true;
            armDeadline();
            return true;
        }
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
            const auto it = inFlight_.find(key);
            if (it == inFlight_.end())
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
            doc.helper = helper_->generation;
            if (!reply.path.isEmpty())
                doc.path = reply.path;
        }
        if (!job->reopen)
            emit opened(reply);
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
        {
            QDataStream in(frame.payload);
            helper::prepare(in);
            in >> reply >> hasImage >> width >> height;
            if (in.status() != QDataStream::Ok || hasImage != (closer.fd >= 0))
                return false;
        }
        const auto job = take({Kind::Render, reply.document, reply.request});
        if (!job || !wanted(*job))
            return true;
        if (hasImage) {
            QString why;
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
    QString helperPath_;
    const int slots_;
    QElapsedTimer clock_;
    QTimer deadlineTimer_;

    std::unordered_map<DocumentId, Doc> docs_;
    std::map<std::pair<int, quint64>, Job> queue_; // best first
    std::map<Key, Job> inFlight_;
    quint64 orders_ = 0;
    quint64 epochs_ = 0;

    std::unique_ptr<Helper> helper_;
    quint64 generations_ = 0;
    int failedStarts_ = 0;
    bool unusable_ = false;
    QString givenUpOn_; // the helper's file when it was given up on
    qint64 givenUpAt_ = 0;
};

} // namespace

QString findHelper(const EngineOptions &options) {
    if (!options.helperPath.isEmpty())
        return isExecutable(options.helperPath) ? options.helperPath : QString();
    const QString name = u"lexaria-engine"_s;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
        if (isExecutable(beside))
            return beside;
    }
#ifdef LEXARIA_ENGINE_BUILD_DIR
    // Tests of other folders run from the build tree, away from the program.
    const QString built = QStringLiteral(LEXARIA_ENGINE_BUILD_DIR) + u'/' + name;
    if (isExecutable(built))
        return built;
#endif
    return {};
}

std::unique_ptr<DocumentEngine> createProcessEngine(const EngineOptions &options) {
    return std::make_unique<ProcessEngine>(options, findHelper(options));
}

} // namespace viewer::engine
