// lexaria-engine: the PDF engine in a process of its own, so that a document
// that crashes or hangs it costs the viewer a restart of this helper, never
// the program. Started by the viewer's process engine with one end of a Unix
// socket; it serves the engine's requests on worker threads and exits when the
// socket closes. It opens nothing: each document comes as a descriptor the
// viewer opened, beside its open request, and before it reads any the helper
// shuts itself in a sandbox (sandbox.h) that kills it if it tries to open a
// file, make a socket or start a program.
//
//   lexaria-engine --socket FD [--address-space BYTES] [--memory-budget BYTES]
//                  [--store BYTES] [--threads N] [--max-pages N] [--max-image BYTES]

#include "viewer/engine/document_engine.h"
#include "viewer/engine/helper_hooks.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/image_arena.h"
#include "viewer/engine/sandbox.h"
#include "viewer/engine/schedule.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace viewer::engine;
using helper::FrameType;

namespace {

struct Arguments {
    int socket = -1;
    std::size_t addressSpace = 0;
    EngineOptions options;
};

bool parse(int argc, char **argv, Arguments *args) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        bool ok = false;
        const qulonglong value = QByteArray(argv[i + 1]).toULongLong(&ok);
        if (!ok)
            return false;
        if (name == "--socket")
            args->socket = int(value);
        else if (name == "--address-space")
            args->addressSpace = std::size_t(value);
        else if (name == "--memory-budget")
            args->options.memoryBudget = std::size_t(value);
        else if (name == "--store")
            args->options.storeSize = std::size_t(value);
        else if (name == "--threads")
            args->options.threads = int(value);
        else if (name == "--max-pages")
            args->options.maxPageCount = int(value);
        else if (name == "--max-image")
            args->options.maxImageBytes = std::size_t(value);
        else
            return false;
    }
    return args->socket >= 0 && argc % 2 == 1;
}

// Limits of the process, before anything is loaded. The address sanitizer
// reserves terabytes up front, so its builds keep only the budget.
void limitProcess(std::size_t addressSpace) {
    // A crash is reported by the viewer; no core files of documents.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
#ifndef LEXARIA_ADDRESS_SANITIZER
    if (addressSpace > 0) {
        const rlimit space{rlim_t(addressSpace), rlim_t(addressSpace)};
        setrlimit(RLIMIT_AS, &space);
    }
#else
    Q_UNUSED(addressSpace)
#endif
}

// What Qt and the C library read from files the first time they need it,
// read now, while files can still be opened: Qt's logging rules (on the first
// use of a logging category), and whether a thread's heap may shrink (on the
// first shrink of one; the answer is kept).
void readLazyFilesNow() {
    const QLoggingCategory category("lexaria.engine.helper");
    Q_UNUSED(category.isDebugEnabled())
    std::thread([] {
        // Below the threshold for a mapping of its own, so that they come
        // from this thread's heap, which shrinks when they go.
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 64; ++i) {
            blocks.emplace_back(new char[32 << 10]);
            blocks.back()[0] = char(i);
        }
        while (!blocks.empty())
            blocks.pop_back();
    }).join();
}

// malloc's thresholds, fixed at about what it adapts them to itself while
// pages are drawn: setting any of them (aroundIdle does) stops it adapting
// them. Blocks past mmapThreshold get a mapping of their own; the free top
// of a heap goes back once past trimThreshold, keeping the pad.
constexpr int heapMmapThreshold = 256 << 10;
constexpr int heapTrimThreshold = 512 << 10;
constexpr int heapTopPad = 128 << 10;

void fixHeapThresholds() {
    ::mallopt(M_MMAP_THRESHOLD, heapMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, heapTrimThreshold);
    ::mallopt(M_TOP_PAD, heapTopPad);
}

class Server : public QObject {
public:
    Server(int fd, const EngineOptions &options, bool sandboxed)
        : sandboxed_(sandboxed)
        , hooks_(helper::makeHooks())
        , channel_(fd)
        , images_(helper::SharedImages::create(options.maxImageBytes))
        , buffers_(helper::ImageBuffers::create(options.maxImageBytes,
                                                schedule::workerThreads(options.threads)))
        , notifier_(fd, QSocketNotifier::Read) {
        EngineOptions engineOptions = options;
        engineOptions.answerEveryRequest = true;
        engineOptions.repliesFromWorkers = true;
        // Pages are drawn into buffers kept for the next pages and copied
        // into the memory shared with the viewer for the reply
        // (sendRendered): a fresh mapping per page costs more than the copy
        // once several workers draw at once.
        engineOptions.allocateImage = [buffers = buffers_](int width, int height) {
            return buffers->allocate(width, height);
        };
        engineOptions.whenIdle = [buffers = buffers_] { buffers->drop(); };
        engineOptions.aroundIdle = [](const std::function<void()> &giveBack) {
            // The free memory at the top of a worker's heap goes back only
            // past the trim threshold when something next to it is freed,
            // and malloc_trim() leaves those tops alone: while the caches
            // are let go of, every such top goes back whole.
            ::mallopt(M_TRIM_THRESHOLD, 0);
            ::mallopt(M_TOP_PAD, 0);
            giveBack();
            ::mallopt(M_TOP_PAD, heapTopPad);
            ::mallopt(M_TRIM_THRESHOLD, heapTrimThreshold);
        };
        // The first page, drawn before any burst of pages, goes straight
        // into shared memory: the reader waits for it, not for a copy.
        engineOptions.allocateFirstPage = [images = images_](int width, int height) {
            return images->allocate(width, height);
        };
        engine_ = createThreadedEngine(engineOptions);
        // Replies are written from the worker that made them.
        forward<OpenReply>(&DocumentEngine::opened, FrameType::Opened);
        forward<PageSizesReply>(&DocumentEngine::pageSizesReady, FrameType::PageSizes);
        forward<PageInfoReply>(&DocumentEngine::pageInfoReady, FrameType::PageInfo);
        forward<PageTextReply>(&DocumentEngine::pageTextReady, FrameType::PageText);
        forward<OutlineReply>(&DocumentEngine::outlineReady, FrameType::Outline);
        forward<SearchReply>(&DocumentEngine::searchProgress, FrameType::Search);
        forward<ExtractPagesReply>(&DocumentEngine::pagesExtracted, FrameType::Extracted);
        connect(
            engine_.get(), &DocumentEngine::rendered, this,
            [this](const RenderReply &reply) { sendRendered(reply); }, Qt::DirectConnection);
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
        // The memory of images the viewer is done with goes back once the
        // pages stop coming for a moment; while they come, it is used again.
        giveBack_.setSingleShot(true);
        giveBack_.setInterval(giveBackMs);
        connect(&giveBack_, &QTimer::timeout, this, [this] {
            if (const auto arena = sharedArena())
                arena->giveBack();
        });
        send(FrameType::Hello, helper::encode([](QDataStream &s) {
                 s << helper::protocolVersion << qint64(::getpid());
             }));
    }

    ~Server() override {
        // The workers stop before the channel they answer through goes.
        engine_.reset();
    }

private:
    template <typename Reply>
    void forward(void (DocumentEngine::*signal)(const Reply &), FrameType type) {
        connect(
            engine_.get(), signal, this,
            [this, type](const Reply &reply) {
                send(type, helper::encode([&](QDataStream &s) { s << reply; }));
            },
            Qt::DirectConnection);
    }

    void onReadable() {
        const bool open = channel_.receive();
        helper::Frame frame;
        bool broken = false;
        while (channel_.next(&frame, &broken))
            dispatch(frame);
        if (!open || broken)
            stop();
    }

    void dispatch(const helper::Frame &frame) {
        FileHandle attached(frame.fd);
        QDataStream in(frame.payload);
        helper::prepare(in);
        switch (frame.type) {
        case FrameType::Open: {
            OpenRequest request;
            OpenReply reply;
            in >> request;
            const helper::Hooks::Open step =
                hooks_ ? hooks_->open(request, &reply) : helper::Hooks::Open::Go;
            if (step == helper::Hooks::Open::Answered)
                send(FrameType::Opened, helper::encode([&](QDataStream &s) { s << reply; }));
            if (step != helper::Hooks::Open::Go)
                break;
            // The document is read from the descriptor beside the request,
            // never looked up by its path.
            request.file = attached;
            if (!request.file.isValid()) {
                reply.document = request.document;
                reply.error = {ErrorKind::Failed, u"no file came with the request"_s};
                send(FrameType::Opened, helper::encode([&](QDataStream &s) { s << reply; }));
                break;
            }
            engine_->open(request);
            break;
        }
        case FrameType::OpenAhead: {
            OpenRequest request;
            in >> request;
            request.file = attached;
            if (request.file.isValid())
                engine_->openAhead(request);
            break;
        }
        case FrameType::ImageArena: {
            quint64 size = 0;
            in >> size;
            const int fd = attached.isValid() ? ::fcntl(attached.fd(), F_DUPFD_CLOEXEC, 0) : -1;
            std::shared_ptr<helper::ArenaSlots> arena =
                fd >= 0 ? helper::ArenaSlots::adopt(fd, size) : nullptr;
            const std::lock_guard lock(arenaMutex_);
            arena_ = std::move(arena);
            break;
        }
        case FrameType::ReleaseImages: {
            QList<quint64> offsets;
            in >> offsets;
            if (const auto arena = sharedArena()) {
                for (quint64 offset : offsets)
                    arena->release(offset);
            }
            giveBack_.start();
            break;
        }
        case FrameType::Close: {
            DocumentId document = 0;
            in >> document;
            if (hooks_)
                hooks_->closed(document);
            engine_->close(document);
            break;
        }
        case FrameType::RequestPageSizes: {
            PageSizesRequest request;
            in >> request;
            engine_->requestPageSizes(request);
            break;
        }
        case FrameType::Render: {
            RenderRequest request;
            in >> request;
            if (hooks_ && !hooks_->render(request))
                break;
            engine_->render(request);
            break;
        }
        case FrameType::Cancel: {
            DocumentId document = 0;
            RequestId request = 0;
            in >> document >> request;
            engine_->cancel(document, request);
            break;
        }
        case FrameType::RequestPageInfo: {
            PageInfoRequest request;
            in >> request;
            engine_->requestPageInfo(request);
            break;
        }
        case FrameType::RequestPageText: {
            PageTextRequest request;
            in >> request;
            engine_->requestPageText(request);
            break;
        }
        case FrameType::RequestOutline: {
            DocumentId document = 0;
            in >> document;
            engine_->requestOutline(document);
            break;
        }
        case FrameType::RequestSearch: {
            SearchRequest request;
            in >> request;
            engine_->search(request);
            break;
        }
        case FrameType::RequestExtractPages: {
            ExtractPagesRequest request;
            in >> request;
            // Written through the descriptor beside the request only.
            request.output = attached;
            if (!request.output.isValid()) {
                ExtractPagesReply reply;
                reply.document = request.document;
                reply.request = request.request;
                reply.finished = true;
                reply.error = {ErrorKind::Failed, u"no file came with the request"_s};
                send(FrameType::Extracted, helper::encode([&](QDataStream &s) { s << reply; }));
                break;
            }
            if (hooks_ && !hooks_->extract(request.document))
                break;
            engine_->extractPages(request);
            break;
        }
        default:
            stop();
            break;
        }
    }

    std::shared_ptr<helper::ArenaSlots> sharedArena() {
        const std::lock_guard lock(arenaMutex_);
        return arena_;
    }

    // On the worker that drew the page: into the shared memory when there
    // is room, else into a memfd of its own.
    void sendRendered(const RenderReply &reply) {
        if (hooks_ && hooks_->holds(reply))
            return;
        int fd = -1;
        qint64 offset = -1;
        if (!reply.image.isNull()) {
            // A page drawn straight into a memfd of its own (the first page)
            // goes as it is; any other is copied into the shared memory.
            fd = images_->descriptorOf(reply.image);
            if (fd < 0) {
                if (const auto arena = sharedArena())
                    offset = arena->place(reply.image);
            }
            if (offset < 0 && fd < 0)
                fd = helper::SharedImages::copyToMemfd(reply.image);
        }
        RenderReply header = reply;
        header.image = QImage();
        const bool hasImage = offset >= 0 || fd >= 0;
        if (!reply.image.isNull() && !hasImage)
            header.error = {ErrorKind::OutOfMemory, u"no shared memory for the image"_s};
        send(FrameType::Rendered, helper::encode([&](QDataStream &s) {
                 s << header << hasImage << qint32(reply.image.width())
                   << qint32(reply.image.height()) << offset;
             }),
             fd);
    }

    // Replies are written whole, from any thread; the viewer reads as it
    // can, so this waits for room in the socket when it has to.
    void send(FrameType type, const QByteArray &payload, int fd = -1) {
        const std::lock_guard lock(sendMutex_);
        if (stopped_) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        channel_.queue(type, payload, fd);
        while (channel_.hasPendingOutput()) {
            if (!channel_.flush()) {
                stopped_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { stop(); }, Qt::QueuedConnection);
                return;
            }
            if (channel_.hasPendingOutput()) {
                pollfd p{channel_.fd(), POLLOUT, 0};
                ::poll(&p, 1, -1);
            }
        }
    }

    // Nothing is kept, so nothing needs tearing down: the viewer waits for
    // the end of the process. Sanitizer builds go the long way, for their
    // report at exit. On the main thread.
    void stop() {
#ifndef LEXARIA_ADDRESS_SANITIZER
        std::_Exit(0);
#else
        // The leak checker's report needs what the sandbox forbids.
        if (sandboxed_)
            std::_Exit(0);
#endif
        {
            const std::lock_guard lock(sendMutex_);
            stopped_ = true;
        }
        notifier_.setEnabled(false);
        QCoreApplication::exit(0);
    }

    const bool sandboxed_;
    const std::unique_ptr<helper::Hooks> hooks_; // the tests' build only
    helper::Channel channel_;
    std::shared_ptr<helper::SharedImages> images_;
    std::shared_ptr<helper::ImageBuffers> buffers_;
    QSocketNotifier notifier_;
    std::unique_ptr<DocumentEngine> engine_;
    std::mutex arenaMutex_;
    std::shared_ptr<helper::ArenaSlots> arena_; // set by the viewer's first frame
    static constexpr int giveBackMs = 400;
    QTimer giveBack_;
    std::mutex sendMutex_;
    bool stopped_ = false; // under sendMutex_
};

} // namespace

int main(int argc, char *argv[]) {
    Arguments args;
    if (!parse(argc, argv, &args)) {
        std::fputs("lexaria-engine: started by the viewer only\n", stderr);
        return 2;
    }
    sandbox::closeInheritedDescriptors(args.socket);
    // Started through a descriptor when its folder's name is not UTF-8; its
    // name is its own all the same.
    ::prctl(PR_SET_NAME, "lexaria-engine");
    // Gone with the viewer, whatever becomes of the socket.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 0;
    std::signal(SIGPIPE, SIG_IGN);
    limitProcess(args.addressSpace);
    fixHeapThresholds();

    QCoreApplication app(argc, argv);
    const bool sandboxed = qgetenv(sandbox::disableVariable) != "1";
    Server server(args.socket, args.options, sandboxed);
    // As late as can be: Qt and the engine are set up, and nothing has been
    // read from the viewer yet.
    if (sandboxed) {
        readLazyFilesNow();
        QString why;
        if (!sandbox::enter(&why)) {
            std::fprintf(stderr, "lexaria-engine: no sandbox: %s\n", qPrintable(why));
            return 3;
        }
    } else {
        std::fprintf(stderr, "lexaria-engine: running without the sandbox (%s=1)\n",
                     sandbox::disableVariable);
    }
    return app.exec();
}
