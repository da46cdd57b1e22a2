// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The start of a program timed from outside it, on an X screen set up as a
// desktop is: Xvfb, a window manager (openbox) and a session bus. From the
// spawn to the first change of the screen after which the program's page
// shows its ink, the program itself untouched.

#include "bench/bench_support.h"
#include "bench/screen_watch.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace bench {

class Desktop {
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the screen, the window manager and the bus; false, with why,
    // when one of them cannot be started.
    bool start(QString *error);
    // What a program started on it is given: DISPLAY, the session bus, the
    // xcb platform.
    QStringList environment() const;
    ScreenWatch &watch() { return *watch_; }

private:
    VirtualScreen screen_;
    Spawned windowManager_;
    Spawned bus_;
    QString busAddress_;
    std::unique_ptr<ScreenWatch> watch_;
};

// What a start is waited for: the page's visible part in the window (the
// window's own coordinates) as a finished start shows it.
struct StartTarget {
    QStringList argv;
    QRect page;
    PageInk ink;
};

struct StartRun {
    double inkMs = 0;    // spawn → the change that put the page's ink on screen
    double memoryMb = 0; // proportional set size of the process and its children then
    QString error;       // set when no ink came
};

// Starts target.argv on desktop and times it; ends it (and what it started)
// right after. With framesDir, every change of the screen is saved there as
// frame-<n>-<ms>.png, the whole window, for 400 ms past the ink.
StartRun timeStart(Desktop &desktop, const StartTarget &target, int timeoutMs = 20000,
                   const QString &framesDir = {});

// Starts argv, waits until its window has not changed for quietMs and takes
// the part page of it as the finished page; ends it. A null PageInk, with
// why, when there is no window or no ink in that part.
PageInk finishedPage(Desktop &desktop, const QStringList &argv, const QRect &page, QString *error,
                     int quietMs = 800);

} // namespace bench
