#pragma once

// What every benchmark harness shares: one clock for all processes, child
// processes timed from fork to exit, memory figures and medians.

#include <QByteArray>
#include <QList>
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

// Writes a line to stdout at once (the parent reads it before the child
// exits) and, when asked, ends the process without running destructors.
void emitLine(const QString &line);
[[noreturn]] void quitNow(int code);

} // namespace bench
