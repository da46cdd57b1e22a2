#include "viewer/engine/helper_process.h"

#include "viewer/engine/file_names.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const QByteArray name = fileNameBytes(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

// Tells one file at a path from another put there later.
QString fileIdentity(const QString &path) {
    struct stat info {};
    if (::stat(fileNameBytes(path).constData(), &info) != 0)
        return {};
    return u"%1:%2|%3|%4.%5"_s.arg(info.st_dev)
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec);
}

} // namespace

// One helper process and our end of its socket. The process and notifiers
// are children of the owner, let go of with deleteLater(): a helper is
// often given up from inside one of their own signals.
struct HelperProcess::Helper {
    quint64 generation = 0;
    QProcess *process = nullptr;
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
                             int threads, const QElapsedTimer &clock, Handlers handlers)
    : owner_(owner)
    , options_(options)
    , path_(path)
    , threads_(threads)
    , clock_(clock)
    , handlers_(std::move(handlers))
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
        QProcess *process = helper_->process;
        helper_.reset();
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(300))
            process->kill();
    }
    for (QProcess *process : owner_->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(owner_);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

void HelperProcess::retryUnusable() {
    if (!unusable_ || helper_)
        return;
    // Looked for on every call: one given up on for being missing is tried
    // as soon as it is back, whatever file it is.
    const QString found = findHelper(options_);
    if (found.isEmpty() || (!givenUpOn_.isEmpty() && fileIdentity(found) == givenUpOn_ &&
                            clock_.elapsed() - givenUpAt_ < retryUnusableMs))
        return;
    path_ = found;
    unusable_ = false;
    failedStarts_ = maxFailedStarts - 1;
}

void HelperProcess::giveUp() {
    unusable_ = true;
    givenUpOn_ = isExecutable(path_) ? fileIdentity(path_) : QString();
    givenUpAt_ = clock_.elapsed();
}

void HelperProcess::checkPresence() {
    if (!helper_ && !unusable_ && findHelper(options_).isEmpty())
        giveUp();
}

bool HelperProcess::start() {
    // Started from a file that has gone, it would die before its hello,
    // and say so only after a start or two.
    const QString found = findHelper(options_);
    if (found.isEmpty()) {
        giveUp();
        return false;
    }
    path_ = found;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    auto h = std::make_unique<Helper>();
    h->generation = ++generations_;
    h->channel = std::make_unique<helper::Channel>(fds[0]);
    h->process = new QProcess(owner_);
    const int child = fds[1];
    // Only this descriptor crosses into the helper, with the standard three
    // set below: everything else is closed on exec, also what was left open
    // to this program by whoever started it. (Qt's own pipe, which tells of
    // a failed exec, is closed on exec already.)
    h->process->setChildProcessModifier([child] {
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            // Kernels before 5.11: one at a time.
            const long most = ::sysconf(_SC_OPEN_MAX);
            for (long fd = 3; fd < most && fd < (1L << 20); ++fd)
                ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        }
        ::fcntl(child, F_SETFD, 0);
    });
    // A name that Qt would not pass on as it is (bytes that are not UTF-8)
    // is run through a descriptor of the file.
    QString program = path_;
    const QByteArray programName = fileNameBytes(path_);
    FileHandle programFile;
    if (QFile::encodeName(path_) != programName) {
        programFile = FileHandle(::open(programName.constData(), O_PATH | O_CLOEXEC));
        program = u"/proc/self/fd/%1"_s.arg(programFile.fd());
    }
    h->process->setProgram(program);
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
        QString::number(threads_),
        u"--max-pages"_s,
        QString::number(options_.maxPageCount),
        u"--max-image"_s,
        QString::number(options_.maxImageBytes),
    });
    h->process->setStandardInputFile(QProcess::nullDevice());
    h->process->setStandardOutputFile(QProcess::nullDevice());
    h->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const quint64 generation = h->generation;
    QObject::connect(h->process, &QProcess::finished, owner_,
                     [this, generation] { onProcessGone(generation); });
    QObject::connect(h->process, &QProcess::errorOccurred, owner_,
                     [this, generation](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             onFailedToStart(generation);
                         else if (e == QProcess::Crashed)
                             onProcessGone(generation);
                     });
    h->helloDeadline = clock_.elapsed() + options_.helloLimitMs;
    h->process->start();
    ::close(child);
    h->readable = new QSocketNotifier(fds[0], QSocketNotifier::Read, owner_);
    h->writable = new QSocketNotifier(fds[0], QSocketNotifier::Write, owner_);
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

// The program is there but cannot be run (not a program, no memory to start
// it): no use trying it again until the reader asks.
void HelperProcess::onFailedToStart(quint64 generation) {
    if (!current(generation))
        return;
    failedStarts_ = maxFailedStarts - 1;
    handlers_.onGone(u"the engine helper cannot be started"_s);
}

void HelperProcess::onProcessGone(quint64 generation) {
    if (!current(generation))
        return;
    // What it wrote before it went still counts.
    readAll();
    if (current(generation))
        handlers_.onGone(u"the engine helper stopped"_s);
}

void HelperProcess::drop(const QString &why) {
    const bool greeted = helper_->greeted;
    QProcess *process = helper_->process;
    helper_.reset();
    process->disconnect(owner_);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
    failedStarts_ = greeted ? 0 : failedStarts_ + 1;
    if (failedStarts_ >= maxFailedStarts)
        giveUp();
    qCDebug(lcHelper) << why;
}

namespace {

// The state letter of a process, from /proc/<pid>/stat after its name.
QByteArray processState(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 ? QByteArray() : line.mid(name + 2, 1);
}

} // namespace

bool HelperProcess::stopped() const {
    if (!helper_)
        return false;
    const QByteArray state = processState(helper_->process->processId());
    return state == "T" || state == "t";
}

QString findHelper(const EngineOptions &options) {
    if (!options.helperPath.isEmpty())
        return isExecutable(options.helperPath) ? options.helperPath : QString();
    const QString name = u"lexaria-engine"_s;
    // Beside the program, in the folder named as the system names it.
    const QByteArray folder = programFolderBytes();
    if (!folder.isEmpty()) {
        const QString beside = fileNameText(folder) + u'/' + name;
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

} // namespace viewer::engine
