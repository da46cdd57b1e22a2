// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/frame_pace.h"

#include <utility>

namespace viewer {

// Runs the update inside request() or arms a one-shot timer for what is left of the frame;
// requests made while it waits fold into that one run.
FramePace::FramePace(std::function<void()> update, QObject *parent)
    : QObject(parent)
    , update_(std::move(update)) {
    timer_.setSingleShot(true);
    // Precise: a coarse timer may fire several milliseconds late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { run(); });
}

void FramePace::request() {
    if (timer_.isActive())
        return;
    // Until the first run a full frame counts as past.
    const qint64 since = last_.isValid() ? last_.elapsed() : frameMs;
    if (since >= frameMs)
        run();
    else
        timer_.start(int(frameMs - since));
}

void FramePace::run() {
    timer_.stop();
    last_.start();
    update_();
}

} // namespace viewer
