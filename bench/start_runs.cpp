// SPDX-License-Identifier: AGPL-3.0-or-later
#include "bench/start_runs.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace bench {

// Times a program's start from outside, on a virtual X screen with its own session bus and window
// manager. Desktop brings these up in turn and gives child processes the environment to reach
// them. finishedPage runs a program until its window stays still and keeps the page's ink;
// timeStart spawns a program afresh and watches the screen until that ink shows. Both use the
// desktop's one ScreenWatch, rearm it before the spawn, and end by stopping the process and
// waiting for a still screen, so that the changes of one run do not mix with those of the next.
Desktop::~Desktop() {
    endProcess(windowManager_);
    endProcess(bus_);
}

bool Desktop::start(QString *error) {
    if (!screen_.start(error))
        return false;
    watch_ = std::make_unique<ScreenWatch>(screen_.display());
    if (!watch_->isValid()) {
        *error = watch_->error();
        return false;
    }
    // The bus a desktop session has before any program starts.
    bus_ = spawnProcess({u"dbus-daemon"_s, u"--session"_s, u"--nofork"_s, u"--print-address=1"_s},
                        {}, true);
    // An empty line here stands for a bus that gave no address; start() then stops, as
    // environment() would have nothing to hand on.
    busAddress_ = QString::fromUtf8(readLineFrom(bus_, 10000));
    if (busAddress_.isEmpty()) {
        *error = u"dbus-daemon did not start (scripts/install-deps installs it)"_s;
        return false;
    }
    windowManager_ =
        spawnProcess({u"openbox"_s, u"--sm-disable"_s}, {u"DISPLAY="_s + screen_.display()});
    // Polls for up to 100 × 100 ms = 10 s. A spawn without a pid skips the wait, and the check
    // below decides by whether a window manager really runs.
    for (int i = 0; i < 100 && windowManager_.pid && !watch_->windowManagerRuns(); ++i)
        usleep(100000);
    if (!watch_->windowManagerRuns()) {
        *error = u"openbox did not start (scripts/install-deps installs it)"_s;
        return false;
    }
    return true;
}

QStringList Desktop::environment() const {
    return {u"DISPLAY="_s + screen_.display(), u"DBUS_SESSION_BUS_ADDRESS="_s + busAddress_,
            u"QT_QPA_PLATFORM=xcb"_s, u"QT_LOGGING_RULES=*.debug=false;qt.qpa.*=false"_s};
}

namespace {

// Ends a started program and lets the screen take its window away, so that
// the next start begins on a still screen.
void endAndSettle(Desktop &desktop, Spawned &process) {
    // The process has to be ended first, since the loop drains the changes its vanishing window
    // causes: it goes on until 30 ms pass with none.
    endProcess(process);
    while (desktop.watch().waitForChange(30) != 0) {
    }
    desktop.watch().rearm();
}

} // namespace

StartRun timeStart(Desktop &desktop, const StartTarget &target, int timeoutMs,
                   const QString &framesDir) {
    ScreenWatch &watch = desktop.watch();
    watch.rearm();
    StartRun run;
    Spawned process = spawnProcess(target.argv, desktop.environment());
    if (!process.pid) {
        run.error = u"cannot start "_s + target.argv.value(0);
        return run;
    }
    // The cast comes before the multiplication: 20000 ms is 20,000,000,000 ns, more than a 32-bit
    // int holds. Counted from the spawn, like inkMs.
    const qint64 deadline = process.startNs + qint64(timeoutMs) * 1000000;
    quint32 window = 0;
    qint64 lastChange = 0;
    qint64 inkAt = 0;
    int frame = 0;
    const auto saveFrame = [&](qint64 at) {
        const QRect whole = watch.rectOf(window);
        if (!whole.isEmpty())
            watch.grab(whole).save(
                QDir(framesDir).filePath(u"frame-%1-%2ms.png"_s.arg(frame++, 3, 10, QChar(u'0'))
                                             .arg(toMs(at - process.startNs), 0, 'f', 1)));
    };
    while (inkAt == 0) {
        const qint64 left = (deadline - nowNs()) / 1000000;
        if (left <= 0)
            break;
        // Until its window is listed, looked for every few milliseconds.
        const qint64 changed = watch.waitForChange(int(std::min<qint64>(left, window ? 1000 : 5)));
        if (changed)
            lastChange = changed;
        // True only in the round that first finds the window. Its pixels are then read even
        // without a change, as the page may have been drawn before the window was known.
        const bool found = window == 0 && (window = watch.windowOf(process.pid)) != 0;
        if (window == 0 || (!changed && !found))
            continue;
        const std::optional<QPoint> origin = watch.originOf(window);
        if (!origin)
            continue;
        const QImage seen = watch.grab(target.page.translated(*origin));
        const qint64 answered = nowNs();
        if (!framesDir.isEmpty())
            saveFrame(lastChange ? lastChange : answered);
        if (qEnvironmentVariableIsSet("LEXARIA_BENCH_VERBOSE"))
            std::fprintf(stderr, "change at %.1f ms, pixels at %.1f ms: page %.3f\n",
                         toMs((changed ? changed : answered) - process.startNs),
                         toMs(answered - process.startNs), target.ink.match(seen));
        if (target.ink.shows(seen)) {
            // A change that came in while the pixels were read may be the
            // one that drew them: then the answer's moment is taken.
            inkAt = watch.changePending() || !lastChange ? answered : lastChange;
        }
    }
    if (inkAt == 0) {
        run.error =
            u"%1: no page on the screen within %2 ms"_s.arg(target.argv.join(u' ')).arg(timeoutMs);
    } else {
        run.inkMs = toMs(inkAt - process.startNs);
        // Read before endAndSettle, while the process still has its memory.
        run.memoryMb = double(familyProportionalKb(process.pid)) / 1024.0;
        if (!framesDir.isEmpty()) {
            const qint64 until = nowNs() + 400 * qint64(1000000);
            while (nowNs() < until) {
                if (const qint64 at = watch.waitForChange(int((until - nowNs()) / 1000000) + 1))
                    saveFrame(at);
            }
        }
    }
    endAndSettle(desktop, process);
    return run;
}

PageInk finishedPage(Desktop &desktop, const QStringList &argv, const QRect &page, QString *error,
                     int quietMs) {
    ScreenWatch &watch = desktop.watch();
    watch.rearm();
    Spawned process = spawnProcess(argv, desktop.environment());
    if (!process.pid) {
        *error = u"cannot start "_s + argv.value(0);
        return {};
    }
    const qint64 deadline = process.startNs + qint64(30000) * 1000000;
    quint32 window = 0;
    while (nowNs() < deadline) {
        // Quiet means a full quietMs without a change, with the window known. A program that keeps
        // drawing runs to the 30 s deadline, and its page is then taken as it stands.
        const bool changed = watch.waitForChange(quietMs) != 0;
        if (window == 0)
            window = watch.windowOf(process.pid);
        if (window && !changed)
            break;
    }
    PageInk ink;
    // Without a window or its origin, ink stays null, and the error below covers this as well as a
    // part with no ink.
    if (const std::optional<QPoint> origin = window ? watch.originOf(window) : std::nullopt)
        ink = PageInk(watch.grab(page.translated(*origin)));
    endAndSettle(desktop, process);
    if (ink.isNull())
        *error =
            u"%1: no page with ink at %2, %3 %4×%5 in the finished window"_s.arg(argv.join(u' '))
                .arg(page.x())
                .arg(page.y())
                .arg(page.width())
                .arg(page.height());
    return ink;
}

} // namespace bench
