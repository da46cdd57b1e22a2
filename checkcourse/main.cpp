// lexaria-check-course [--json] [--quick] [FOLDER] | --list: whether every
// document of the course under FOLDER (by default the folder of the installed
// program) opens and draws in the program, whether its texts file can be used
// and fits the windows, and what else is in the folder. Exit status 0 when the
// course is ready, 1 when something is to be fixed, 2 when the check itself
// cannot run.

#include "checkcourse/course_check.h"
#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kHelp =
    u"Использование: lexaria-check-course [параметры] [папка]\n"
    u"\n"
    u"Проверяет курс Лексарии: открывается ли каждый из 61 документа оглавления так, как его\n"
    u"откроет программа, и рисуется ли каждая его страница; годится ли файл текстов курса\n"
    u"(course-texts.json) и помещаются ли его тексты в окна программы; что в папке лишнее.\n"
    u"\n"
    u"Параметры:\n"
    u"  --json        вывести отчёт в формате JSON\n"
    u"  --quick       только открыть документы, не рисуя страниц\n"
    u"  --list        перечислить 61 документ курса с разделами оглавления\n"
    u"  -h, --help    показать эту справку\n"
    u"  -v, --version показать версию\n"
    u"\n"
    u"Аргументы:\n"
    u"  папка         папка курса с Pract/ и Lab/; по умолчанию папка установленной программы\n"
    u"\n"
    u"Код выхода: 0 — курс готов, 1 — есть что исправить, 2 — проверка не выполнена.\n"_s;

} // namespace

int main(int argc, char *argv[]) {
    // The texts are measured as the windows draw them, on no screen at all:
    // the check runs over a remote shell as well.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"lexaria-check-course"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LEXARIA_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QCommandLineOption help({u"h"_s, u"help"_s}, {});
    const QCommandLineOption version({u"v"_s, u"version"_s}, {});
    const QCommandLineOption json(u"json"_s, {});
    const QCommandLineOption quick(u"quick"_s, {});
    const QCommandLineOption list(u"list"_s, {});
    parser.addOptions({help, version, json, quick, list});
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        err << u"lexaria-check-course: "_s
            << (unknown.isEmpty()
                    ? parser.errorText()
                    : u"неизвестный параметр %1"_s.arg(
                          (unknown.first().size() == 1 ? u"-"_s : u"--"_s) + unknown.first()))
            << u"\nСправка: lexaria-check-course --help\n"_s;
        return 2;
    }
    if (parser.isSet(help)) {
        out << kHelp;
        return 0;
    }
    if (parser.isSet(version)) {
        out << u"lexaria-check-course "_s << QCoreApplication::applicationVersion() << u'\n';
        return 0;
    }
    if (parser.isSet(list)) {
        out << checkcourse::FormatList();
        return 0;
    }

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
    checkcourse::CheckOptions check;
    check.drawPages = !parser.isSet(quick);
    // Drawing a whole course takes a while: a line on the terminal says how far.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        check.progress = [&err](int drawn, int total) {
            err << u"\rНарисовано страниц: %1 из %2"_s.arg(drawn).arg(total) << Qt::flush;
        };
    }
    const checkcourse::CourseReport report = checkcourse::CheckCourse(folder, *engine, check);
    if (terminal && check.drawPages)
        err << u"\r\x1b[K"_s << Qt::flush;

    if (parser.isSet(json)) {
        const QByteArray text = checkcourse::FormatJson(report);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    } else {
        out << checkcourse::FormatTable(report);
    }
    return report.ready() ? 0 : 1;
}
