#include "viewer/engine/helper_process.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(lcHelper, "lexaria.viewer.helper", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

using helper::FrameType;

// Helpers that die, hang or talk nonsense before saying hello, one after
// another: then the helper is taken as unusable and requests fail at once,
// until a document opened later gives it one more try (retryUnusable).
constexpr int maxFailedStarts = 3;
// A helper given up on is tried again this long after, or at once when
// another file is put in its place.
constexpr qint64 retryUnusableMs = 30000;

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

} // namespace

// One helper process and our end of its socket. The notifiers are children
// of the owner, let go of with deleteLater(): a helper is often given up from
// inside one of their own signals. A helper that dies closes its end, which
// is how it is found gone.
struct HelperProcess::Helper {
    quint64 generation = 0;
    pid_t pid = -1;
    std::unique_ptr<helper::Channel> channel;
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
    std::shared_ptr<helper::ImageArena> arena; // outlives us while its images are shown
    bool greeted = false;
    qint64 helloDeadline = 0; // on clock_: a helper silent until then hangs

    ~Helper() {
        if (arena)
            arena->detach();
        for (QSocketNotifier *notifier : {readable, writable}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
};

HelperProcess::HelperProcess(QObject *owner, const EngineOptions &options, const QString &path,
                             int threads, const QElapsedTimer &clock, Handlers handlers,
                             HelperLaunch started)
    : owner_(owner)
    , options_(options)
    , path_(path)
    , threads_(threads)
    , clock_(clock)
    , handlers_(std::move(handlers))
    , started_(started)
    , unusable_(path.isEmpty()) {}

HelperProcess::~HelperProcess() {
    shutdown();
}

helper::ImageArena *HelperProcess::arena() const {
    return helper_ ? helper_->arena.get() : nullptr;
}

quint64 HelperProcess::generation() const {
    return helper_ ? helper_->generation : 0;
}

bool HelperProcess::greeted() const {
    return helper_ && helper_->greeted;
}

qint64 HelperProcess::helloDeadline() const {
    return helper_ && !helper_->greeted ? helper_->helloDeadline
                                        : std::numeric_limits<qint64>::max();
}

bool HelperProcess::current(quint64 generation) const {
    return helper_ && helper_->generation == generation;
}

void HelperProcess::shutdown() {
    if (helper_) {
        const pid_t pid = helper_->pid;
        helper_.reset();
        endHelper({pid, -1}, 300);
    }
    if (started_.pid >= 0)
        endHelper(std::exchange(started_, {}), 0);
    for (const pid_t pid : std::exchange(ending_, {}))
        endHelper({pid, -1}, 0);
}

void HelperProcess::reap() {
    ending_.erase(std::remove_if(ending_.begin(), ending_.end(),
                                 [](pid_t pid) {
                                     int status = 0;
                                     const pid_t got = ::waitpid(pid, &status, WNOHANG);
                                     return got == pid || (got < 0 && errno != EINTR);
                                 }),
                  ending_.end());
    if (ending_.empty()) {
        if (reaper_)
            reaper_->stop();
        return;
    }
    if (!reaper_) {
        reaper_ = new QTimer(owner_);
        reaper_->setInterval(20);
        QObject::connect(reaper_, &QTimer::timeout, owner_, [this] { reap(); });
    }
    if (!reaper_->isActive())
        reaper_->start();
}

void HelperProcess::retryUnusable() {
    if (!unusable_ || helper_)
        return;
    const QString found = findHelper(options_);
    if (found.isEmpty() ||
        (fileIdentity(found) == givenUpOn_ && clock_.elapsed() - givenUpAt_ < retryUnusableMs))
        return;
    path_ = found;
    unusable_ = false;
    failedStarts_ = maxFailedStarts - 1;
}

bool HelperProcess::start() {
    HelperLaunch launch = std::exchange(started_, {});
    if (launch.pid < 0)
        launch = launchHelper(path_, helperArguments(options_, threads_));
    if (launch.pid < 0) {
        // There but not to be run (not a program, no memory to start it): no
        // use trying it again until it is replaced, or a while later.
        failedStarts_ = maxFailedStarts;
        unusable_ = true;
        givenUpOn_ = fileIdentity(path_);
        givenUpAt_ = clock_.elapsed();
        qCDebug(lcHelper) << "the engine helper cannot be started";
        return false;
    }
    const int fd = launch.socket;
    auto h = std::make_unique<Helper>();
    h->generation = ++generations_;
    h->channel = std::make_unique<helper::Channel>(fd);
    h->pid = launch.pid;
    const quint64 generation = h->generation;
    h->helloDeadline = clock_.elapsed() + options_.helloLimitMs;
    h->readable = new QSocketNotifier(fd, QSocketNotifier::Read, owner_);
    h->writable = new QSocketNotifier(fd, QSocketNotifier::Write, owner_);
    h->writable->setEnabled(false);
    QObject::connect(h->readable, &QSocketNotifier::activated, owner_, [this] { readAvailable(); });
    QObject::connect(h->writable, &QSocketNotifier::activated, owner_, [this] { writeQueued(); });
    // The first thing the helper reads; without it, each image comes in a
    // memfd of its own.
    if (options_.imageArenaBytes > 0)
        h->arena = helper::ImageArena::create(options_.imageArenaBytes);
    if (h->arena) {
        const int shared = h->arena->duplicateDescriptor();
        if (shared >= 0) {
            h->channel->queue(
                FrameType::ImageArena,
                helper::encode([&](QDataStream &s) { s << quint64(h->arena->size()); }), shared);
            // Images are let go of on this thread, as a rule; the helper
            // hears of them in batches, from the event loop.
            h->arena->setReleaseHandler([this, generation] {
                QMetaObject::invokeMethod(
                    owner_, [this, generation] { sendReleasedImages(generation); },
                    Qt::QueuedConnection);
            });
        } else {
            h->arena.reset();
        }
    }
    helper_ = std::move(h);
    writeQueued();
    return true;
}

void HelperProcess::sendReleasedImages(quint64 generation) {
    if (!current(generation) || !helper_->arena)
        return;
    const QList<quint64> offsets = helper_->arena->takeReleased();
    if (offsets.isEmpty())
        return;
    // Not urgent: written with the next request, or once the socket is
    // found writable, rather than with a write and a wake-up of its own.
    helper_->channel->queue(FrameType::ReleaseImages,
                            helper::encode([&](QDataStream &s) { s << offsets; }));
    helper_->writable->setEnabled(true);
}

void HelperProcess::send(FrameType type, const QByteArray &payload, int attachedFd) {
    helper_->channel->queue(type, payload, attachedFd);
    writeQueued();
}

void HelperProcess::writeQueued() {
    if (!helper_)
        return;
    // A helper that stopped reading is found out by its end of stream or
    // its time limits; nothing waits here.
    helper_->channel->flush();
    helper_->writable->setEnabled(helper_->channel->hasPendingOutput());
}

void HelperProcess::readAvailable(std::size_t budget) {
    if (!helper_)
        return;
    const quint64 generation = helper_->generation;
    const bool open = helper_->channel->receive(budget);
    bool broken = false;
    helper::Frame frame;
    while (current(generation) && helper_->channel->next(&frame, &broken)) {
        const bool sound =
            frame.type == FrameType::Hello ? onHello(frame) : handlers_.onFrame(frame);
        if (!sound) {
            broken = true;
            break;
        }
    }
    if (current(generation) && (!open || broken)) {
        handlers_.onGone(broken ? u"the engine helper sent nonsense"_s
                                : u"the engine helper stopped"_s);
    }
}

bool HelperProcess::onHello(helper::Frame &frame) {
    if (frame.fd >= 0) {
        ::close(frame.fd);
        frame.fd = -1;
    }
    QDataStream in(frame.payload);
    helper::prepare(in);
    quint32 version = 0;
    qint64 pid = 0;
    in >> version >> pid;
    if (in.status() != QDataStream::Ok || version != helper::protocolVersion)
        return false;
    helper_->greeted = true;
    handlers_.onGreeted();
    return true;
}

void HelperProcess::drop(const QString &why) {
    const bool greeted = helper_->greeted;
    const pid_t pid = helper_->pid;
    helper_.reset();
    ::kill(pid, SIGKILL);
    ending_.push_back(pid);
    reap();
    failedStarts_ = greeted ? 0 : failedStarts_ + 1;
    if (failedStarts_ >= maxFailedStarts) {
        unusable_ = true;
        givenUpOn_ = fileIdentity(path_);
        givenUpAt_ = clock_.elapsed();
    }
    qCDebug(lcHelper) << why;
}

QString findHelper(const EngineOptions &options) {
    if (!options.helperPath.isEmpty())
        return isExecutable(options.helperPath) ? options.helperPath : QString();
    const QString name = u"lexaria-engine"_s;
    // Before the application object is made too, for a helper started then.
    const QString folder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_s)).absolutePath();
    if (!folder.isEmpty() && isExecutable(folder + u'/' + name))
        return folder + u'/' + name;
#ifdef LEXARIA_ENGINE_BUILD_DIR
    // Tests of other folders run from the build tree, away from the program.
    const QString built = QStringLiteral(LEXARIA_ENGINE_BUILD_DIR) + u'/' + name;
    if (isExecutable(built))
        return built;
#endif
    return {};
}

QStringList helperArguments(const EngineOptions &options, int threads) {
    return {
        u"--address-space"_s, QString::number(options.helperAddressSpace),
        u"--memory-budget"_s, QString::number(options.memoryBudget),
        u"--store"_s,         QString::number(options.storeSize),
        u"--threads"_s,       QString::number(threads),
        u"--max-pages"_s,     QString::number(options.maxPageCount),
        u"--max-image"_s,     QString::number(options.maxImageBytes),
    };
}

HelperLaunch launchHelper(const QString &path, const QStringList &arguments) {
    int fds[2];
    if (path.isEmpty() ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return {};
    int child = fds[1];
    if (child <= STDERR_FILENO) {
        // Clear of the standard descriptors the helper gets.
        const int moved = ::fcntl(child, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(child);
        child = moved;
    }
    QList<QByteArray> words{QFile::encodeName(path), "--socket", QByteArray::number(child)};
    for (const QString &argument : arguments)
        words.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The one descriptor of ours that crosses into the helper: duplicated
    // onto itself, it loses its close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, child, child);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed =
        child < 0 ? EBADF
                  : ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (child >= 0)
        ::close(child);
    if (failed != 0) {
        ::close(fds[0]);
        qCDebug(lcHelper) << "cannot start" << path << ::strerror(failed);
        return {};
    }
    return {pid, fds[0]};
}

void endHelper(HelperLaunch helper, int graceMs) {
    if (helper.socket >= 0)
        ::close(helper.socket);
    if (helper.pid < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(helper.pid, &status, WNOHANG);
        if (got == helper.pid || (got < 0 && errno != EINTR))
            return;
        if (waited.elapsed() >= graceMs)
            break;
        QThread::msleep(2);
    }
    ::kill(helper.pid, SIGKILL);
    while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace viewer::engine
