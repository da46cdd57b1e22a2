#pragma once

// What every benchmark harness shares: one clock for all processes, child
// processes timed from fork to exit, memory figures and medians.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so that a
// child can say when it painted and the parent can subtract its own start.
qint64 nowNs();

inline double toMs(qint64 ns) {
    return double(ns) / 1e6;
}

struct ProcessRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // -1 when killed by a signal
    qint64 startNs = 0;  // just before the fork
    qint64 wallNs = 0;   // fork to reaped
    qint64 maxRssKb = 0; // the child's peak resident set
    QByteArray out;      // its standard output
    QByteArray err;      // its standard error
};

// Runs argv[0] (looked up in PATH) with the parent's environment plus extraEnv
// ("NAME=value"), stdin from /dev/null, and waits for it. A child still
// running after timeoutMs is killed.
ProcessRun runProcess(const QStringList &argv, const QStringList &extraEnv = {},
                      int timeoutMs = 60000);

// A process left running: started by spawnProcess in a process group of its
// own, ended by endProcess, which kills the whole group (the program and
// its helper) and reaps it.
struct Spawned {
    qint64 pid = 0;     // 0: not started
    qint64 startNs = 0; // just before the spawn
    int out = -1;       // its standard output, when asked for
};
Spawned spawnProcess(const QStringList &argv, const QStringList &extraEnv = {},
                     bool readOutput = false);
// The next line of its output, without the line end; empty after timeoutMs.
QByteArray readLineFrom(const Spawned &process, int timeoutMs);
void endProcess(Spawned &process);

// The first line of out that starts with "<word> ", split on spaces, without
// the word; empty when there is none.
QStringList lineFields(const QByteArray &out, const QByteArray &word);

// This process's resident set now and at its peak, from /proc/self/status.
qint64 residentKb();
qint64 peakResidentKb();

struct Summary {
    int count = 0;
    double median = 0;
    double min = 0;
    double max = 0;
};
Summary summarize(QList<double> values);

// Proportional set size of the process pid (0: this one), from
// /proc/<pid>/smaps_rollup, in kB; 0 when it cannot be read.
qint64 proportionalKb(qint64 pid = 0);
// Of that, the memory the process made itself (anonymous and shared memory,
// Pss_Anon + Pss_Shmem): without the pages of its files and libraries, whose
// share changes with how many other processes on the machine map them.
qint64 ownProportionalKb(qint64 pid = 0);
// The same summed over the process and every process it started and still
// runs (the program's engine helper), so that a memory figure holds both.
qint64 familyProportionalKb(qint64 pid = 0);
qint64 familyOwnProportionalKb(qint64 pid = 0);

// An X server of the benchmark's own (Xvfb), found free with -displayfd.
class VirtualScreen {
public:
    VirtualScreen() = default;
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen &) = delete;
    VirtualScreen &operator=(const VirtualScreen &) = delete;

    // Starts Xvfb and waits until it takes connections; false, with why,
    // when it cannot be started.
    bool start(QString *error);
    // ":<number>", for DISPLAY.
    QString display() const { return display_; }

private:
    qint64 pid_ = 0;
    QString display_;
};

// Writes a line to stdout at once (the parent reads it before the child
// exits) and, when asked, ends the process without running destructors.
void emitLine(const QString &line);
[[noreturn]] void quitNow(int code);

} // namespace bench
