#pragma once

#include "viewer/engine/document_engine.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/image_arena.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QStringList>

#include <sys/types.h>

class QObject;
class QSocketNotifier;
class QTimer;

namespace viewer::engine {

// A helper process as started, and our end of its socket: close-on-exec and
// not blocking. pid -1 when it could not be started.
struct HelperLaunch {
    pid_t pid = -1;
    int socket = -1;
};

// The helper's arguments past its socket, for options and threads.
QStringList helperArguments(const EngineOptions &options, int threads);
// Starts the helper program at path; needs no application object. Its
// standard input and output are /dev/null, its errors ours.
HelperLaunch launchHelper(const QString &path, const QStringList &arguments);
// Lets a helper go: it ends as its socket closes; one still there after
// graceMs is killed. Waits for it.
void endHelper(HelperLaunch helper, int graceMs);

// The life of the helper process lexaria-engine: started, greeted, found
// dead, hung before its hello or talking nonsense, given up on after too
// many failed starts and tried again later. One helper at a time; each new
// one has a new generation, and shared memory of its own for the page images
// it sends (image_arena.h). What it says past its hello goes to onFrame.
class HelperProcess {
public:
    struct Handlers {
        // False when the frame cannot be from a working helper.
        std::function<bool(helper::Frame &)> onFrame;
        std::function<void()> onGreeted;
        // The helper has died, hung or talked nonsense; the owner answers
        // for what it was doing and calls drop().
        std::function<void(const QString &why)> onGone;
    };

    // Processes and notifiers are children of owner; clock is the owner's.
    // started: a helper already started with the same arguments, taken as
    // the first one.
    HelperProcess(QObject *owner, const EngineOptions &options, const QString &path, int threads,
                  const QElapsedTimer &clock, Handlers handlers, HelperLaunch started = {});
    ~HelperProcess();
    Q_DISABLE_COPY_MOVE(HelperProcess)

    bool running() const { return helper_ != nullptr; }
    bool unusable() const { return unusable_; }
    quint64 generation() const;
    bool greeted() const;
    // On the owner's clock; the largest value once greeted.
    qint64 helloDeadline() const;

    bool start();
    // A helper given up on gets one more start when its file has been put
    // back or replaced, or a while after.
    void retryUnusable();
    void send(helper::FrameType type, const QByteArray &payload, int attachedFd = -1);
    // The running helper's shared memory for page images; null when it has none.
    helper::ImageArena *arena() const;
    // A few megabytes at a time, so that a flood of replies cannot hold the
    // event loop; all there is when it matters who is late.
    void readAvailable(std::size_t budget = std::size_t(4) << 20);
    void readAll() { readAvailable(std::numeric_limits<std::size_t>::max()); }
    // Lets the running helper go, killing it if it has not gone by itself,
    // and counts a failed start when it never said hello.
    void drop(const QString &why);
    // For the owner's destructor: the helper ends when its socket closes;
    // one that does not is killed, as are those given up on still running.
    void shutdown();

private:
    struct Helper;

    bool current(quint64 generation) const;
    void writeQueued();
    void sendReleasedImages(quint64 generation);
    bool onHello(helper::Frame &frame);
    // Waits for the helpers let go of, without blocking.
    void reap();

    QObject *const owner_;
    const EngineOptions options_;
    QString path_;
    const int threads_;
    const QElapsedTimer &clock_;
    const Handlers handlers_;

    HelperLaunch started_;
    std::unique_ptr<Helper> helper_;
    std::vector<pid_t> ending_; // killed, not yet waited for
    QTimer *reaper_ = nullptr;
    quint64 generations_ = 0;
    int failedStarts_ = 0;
    bool unusable_ = false;
    QString givenUpOn_; // the helper's file when it was given up on
    qint64 givenUpAt_ = 0;
};

} // namespace viewer::engine
