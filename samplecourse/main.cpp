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
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        err << "usage: make-sample-course <output folder>\n"
               "Writes the sample course's documents (Pract/..., Lab/...) into the folder;\n"
               "files that are already there are kept.\n";
        return 2;
    }

    const QString folder = QDir(args[1]).absolutePath();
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
