// lexaria-check-course [FOLDER] [--json]: whether every document of the course
// under FOLDER (by default the folder of the installed program) opens in the
// program, and whether its texts file can be used. Exit status 0 when the
// course is ready, 1 when something is to be fixed, 2 when the check itself
// cannot run.

#include "checkcourse/course_check.h"
#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"lexaria-check-course"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LEXARIA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Проверяет курс Лексарии: открывается ли каждый из 61 документа оглавления так, как его "
        u"откроет программа, и годится ли файл текстов курса (course-texts.json).\n"
        u"Код выхода: 0 — курс готов, 1 — есть что исправить, 2 — проверка не выполнена."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption json(u"json"_s, u"Вывести отчёт в формате JSON."_s);
    parser.addOption(json);
    parser.addPositionalArgument(
        u"папка"_s, u"Папка курса с Pract/ и Lab/; по умолчанию папка установленной программы."_s,
        u"[папка]"_s);
    parser.process(app);

    QTextStream err(stderr);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1) {
        err << u"lexaria-check-course: нужна одна папка курса, а дано %1\n"_s.arg(arguments.size());
        return 2;
    }
    // The folder as the system names it, bytes that need not be UTF-8:
    // arguments() would hold U+FFFD in place of such bytes.
    QString folder = QString::fromStdU16String(contents::ProgramFolder());
    if (!arguments.isEmpty()) {
        folder = arguments.first();
        for (int i = 1; i < argc; ++i) {
            if (QString::fromLocal8Bit(argv[i]) == arguments.first()) {
                folder = QString::fromStdU16String(contents::FromFileName(argv[i]));
                break;
            }
        }
    }
    struct stat info {};
    if (::stat(contents::ToFileName(folder.toStdU16String()).c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        err << u"lexaria-check-course: нет папки %1\n"_s.arg(folder);
        return 2;
    }

    // The same helper as the program's viewer, with its limits.
    const viewer::engine::EngineOptions options;
    if (viewer::engine::findHelper(options).isEmpty()) {
        err << u"lexaria-check-course: не найдена программа lexaria-engine рядом с "
               u"lexaria-check-course\n"_s;
        return 2;
    }
    const auto engine = viewer::engine::createProcessEngine(options);
    const checkcourse::CourseReport report = checkcourse::CheckCourse(folder, *engine);

    if (parser.isSet(json)) {
        const QByteArray out = checkcourse::FormatJson(report);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    } else {
        QTextStream(stdout) << checkcourse::FormatTable(report);
    }
    return report.ready() ? 0 : 1;
}
