#pragma once

#include "viewer/engine/document_engine.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/image_arena.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <limits>
#include <memory>

class QObject;
class QProcess;
class QSocketNotifier;

namespace viewer::engine {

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
    HelperProcess(QObject *owner, const EngineOptions &options, const QString &path, int threads,
                  const QElapsedTimer &clock, Handlers handlers);
    ~HelperProcess();
    Q_DISABLE_COPY_MOVE(HelperProcess)

    bool running() const { return helper_ != nullptr; }
    bool unusable() const { return unusable_; }
    quint64 generation() const;
    bool greeted() const;
    // On the owner's clock; the largest value once greeted.
    qint64 helloDeadline() const;

    // Looks for the helper's file afresh first: without it, the helper is
    // given up on at once (unusable()) and false returned.
    bool start();
    // Whether the running helper is stopped, by a signal or a debugger.
    bool stopped() const;
    // With no helper running, gives it up at once when its file has gone.
    void checkPresence();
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
    void onFailedToStart(quint64 generation);
    void giveUp();
    void onProcessGone(quint64 generation);
    bool onHello(helper::Frame &frame);

    QObject *const owner_;
    const EngineOptions options_;
    QString path_;
    const int threads_;
    const QElapsedTimer &clock_;
    const Handlers handlers_;

    std::unique_ptr<Helper> helper_;
    quint64 generations_ = 0;
    int failedStarts_ = 0;
    bool unusable_ = false;
    QString givenUpOn_; // the helper's file when it was given up on; empty when it had none
    qint64 givenUpAt_ = 0;
};

} // namespace viewer::engine
