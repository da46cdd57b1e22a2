// SPDX-License-Identifier: AGPL-3.0-or-later
// make-sample-course: lays out a sample course (every document of the
// contents, as PDF) in a folder so that the program can be run and tested
// without the real course material.

#include "samplecourse/sample_course.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    // Runs during the build and in tests, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    // The build lays its course out afresh: nothing stays of an earlier table.
    const bool afresh = args.size() == 3 && args[1] == u"--afresh"_s;
    if (afresh)
        args.removeAt(1);
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        err << "usage: make-sample-course [--afresh] <output folder>\n"
               "Writes the sample course's documents (Pract/..., Lab/...) into the folder;\n"
               "files that are already there are kept. With --afresh the folder's Pract/\n"
               "and Lab/ are removed first, with all they hold.\n";
        return 2;
    }

    const QString folder = QDir(args[1]).absolutePath();
    QString error;
    if (afresh && !samplecourse::RemoveSampleCourse(folder, &error)) {
        err << "make-sample-course: " << error << '\n';
        return 1;
    }
    const samplecourse::WriteSummary summary = samplecourse::WriteSampleCourse(folder);
    for (const QString &failure : summary.failed)
        err << "make-sample-course: " << failure << '\n';
    out << u"make-sample-course: %1 written, %2 already present, %3 failed in %4\n"_s
               .arg(summary.written)
               .arg(summary.skipped)
               .arg(summary.failed.size())
               .arg(QDir::toNativeSeparators(folder));
    return summary.failed.isEmpty() ? 0 : 1;
}
