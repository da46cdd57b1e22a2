// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace viewer {

// Brings a piece of the window up to date at most once a frame: at once
// when it last was a frame ago or more, else once at the end of that frame,
// with whatever is newest then. For what changes with every step of the
// pages but is not the pages (the scroll bar's thumb): turned faster than
// the screen shows, the steps in between need not be drawn.
class FramePace : public QObject {
public:
    static constexpr int frameMs = 16;

    FramePace(std::function<void()> update, QObject *parent);

    void request();

private:
    void run();

    const std::function<void()> update_;
    QElapsedTimer last_;
    QTimer timer_;
};

} // namespace viewer
