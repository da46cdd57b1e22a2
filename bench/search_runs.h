#pragma once

// The course-wide search's part of the runner: the larger course it writes
// and the runs of bench-course-search.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace bench {

// A folder holding copies folders, each laid out as the course beside the
// program (Pract/, Lab/): 61 × copies documents. Empty when it cannot be
// written.
QStringList prepareSearchCourses(const QString &dataDir, const QString &programDir, int copies);

struct SearchRun {
    QList<QPair<double, double>> cold;   // ms, ours and pdfgrep's
    QList<QPair<double, double>> repeat; // the same query again
    // The same query again, and the kept text looked through directly.
    QList<QPair<double, double>> lookup;
    int ourPages = 0;
    int pdfgrepPages = 0;
    int bothPages = 0;
    QStringList differences; // the pages found by one side only
    QString error;           // set when the harness failed
};

// Runs bench-course-search on the courses (program folders) together.
SearchRun runCourseSearch(const QString &program, int rounds, const QString &query,
                          const QStringList &courses);

} // namespace bench
