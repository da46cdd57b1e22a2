// lexaria-bench: runs every benchmark and prints one table of medians, each
// figure beside its reference measured in the same run, with the ratio and
// its spread. Run by `make bench`; see bench/RESULTS.md for the latest table.
//
// Usage: lexaria-bench [--quick] [--navigations N] [--results FILE]
//   --quick        fewer repetitions, for trying the harnesses out
//   --navigations  how many navigations the memory figure makes (10000)
//   --results      the Markdown file whose table block is replaced

#include "bench/bench_documents.h"
#include "bench/bench_support.h"
#include "bench/search_runs.h"
#include "contents/document_table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSaveFile>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

#include <mupdf/fitz/version.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &text) {
    out() << text << Qt::endl;
}

[[noreturn]] void die(const QString &text) {
    QTextStream(stderr) << "lexaria-bench: " << text << Qt::endl;
    std::exit(1);
}

// Where the course gets replaced by the benchmark's own documents.
constexpr int kLongKey = 6;   // Pract/PLit.pdf: 2,000 pages
constexpr int kShortKey = 5;  // Pract/TipProg.pdf: 1 page of the same kind
constexpr int kScrollKey = 9; // Pract/Kriter.pdf: 200 pages
constexpr int kTitleKey = 4;  // Pract/TitlistEl.pdf
constexpr int kBookKey = 72;  // Pract/PrilEl2.pdf: 352 pages
// Clicked for the click figures: the sample course's own documents, from
// both folders and all depths of the tree.
const QList<int> kClickKeys = {11, 71, 8, 331, 3112, 3173};
// Searched over the whole course: a phrase found in a dozen documents.
const QString kSearchQuery = QStringLiteral("магнитного поля");

struct Pair {
    double value;
    double reference;
};

struct Row {
    QString measure;
    QString unit;
    QString reference;
    QList<Pair> pairs;
    enum class Goal { RatioAtMost, RatioAtLeast, DifferenceAtMost, Report } goal = Goal::Report;
    double limit = 0;
    bool higherIsBetter = false;
};

QString number(double v) {
    // A repeated search is thousands of times faster than its reference.
    if (v != 0 && std::fabs(v) < 0.01)
        return QString::number(v, 'g', 2);
    if (std::fabs(v) >= 100)
        return QString::number(v, 'f', 0);
    if (std::fabs(v) >= 10)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'f', 2);
}

QString spread(const bench::Summary &s) {
    if (s.count == 1)
        return number(s.median);
    return u"%1 (%2–%3)"_s.arg(number(s.median), number(s.min), number(s.max));
}

QString programDir() {
    return QCoreApplication::applicationDirPath() + u'/';
}

QStringList childEnvironment() {
    return {u"QT_QPA_PLATFORM=offscreen"_s, u"QT_LOGGING_RULES=*.debug=false;qt.qpa.*=false"_s};
}

bench::ProcessRun runChild(const QStringList &argv, int timeoutMs,
                           const QStringList &env = childEnvironment()) {
    bench::ProcessRun run = bench::runProcess(argv, env, timeoutMs);
    if (!run.started)
        die(u"cannot start "_s + argv.first());
    if (run.exitCode != 0 || run.timedOut) {
        die(u"%1 failed (exit %2%3):\n%4%5"_s.arg(argv.join(u' '))
                .arg(run.exitCode)
                .arg(run.timedOut ? u", timed out"_s : QString())
                .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err)));
    }
    return run;
}

// Collects "sample <measure> <value> <reference>" lines.
std::map<QString, QList<Pair>> samplesOf(const QByteArray &output) {
    std::map<QString, QList<Pair>> samples;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "sample")
            samples[QString::fromUtf8(f[1])].append({f[2].toDouble(), f[3].toDouble()});
    }
    return samples;
}

// --- documents -------------------------------------------------------------

QString benchDocument(const QString &dataDir, int pages) {
    const QString path = dataDir + u"bench-%1-pages.pdf"_s.arg(pages);
    if (QFileInfo::exists(path))
        return path;
    const qint64 t0 = bench::nowNs();
    QString error;
    if (!bench::writeBenchDocument(path, pages, &error))
        die(path + u": "_s + error);
    say(u"  wrote %1 (%2 pages, %3 MB) in %4 s"_s.arg(QDir::toNativeSeparators(path))
            .arg(pages)
            .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1)
            .arg(double(bench::nowNs() - t0) / 1e9, 0, 'f', 1));
    return path;
}

bool copyOver(const QString &from, const QString &to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A program folder of the benchmark's own: the sample course, with three
// documents replaced by long ones of known length.
QString prepareCourse(const QString &dataDir) {
    const QString course = dataDir + u"course/"_s;
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString relative = QString::fromStdU16String(std::u16string(row.path));
        if (!copyOver(programDir() + relative, course + relative))
            die(u"cannot copy %1 into %2"_s.arg(relative, course));
    }
    const std::map<int, int> replaced = {
        {kLongKey, 2000}, {kShortKey, 1}, {kScrollKey, 200}, {kBookKey, 352}};
    for (const auto &[key, pages] : replaced) {
        const QString relative = QString::fromStdU16String(*contents::FindDocument(key));
        if (!copyOver(benchDocument(dataDir, pages), course + relative))
            die(u"cannot place the %1-page document at %2"_s.arg(pages).arg(relative));
    }
    return course;
}

// --- measurements ----------------------------------------------------------

struct StartFigures {
    QList<Pair> painted; // ms
    QList<Pair> memory;  // MB, proportional set size, the program with its helper
    // Per step of the program's start, ms from the fork.
    std::map<QString, QList<double>> steps;
};

// Runs the real start and the bare window in turns under env (the platform):
// each from the fork to its title page on screen.
StartFigures measureStart(int runs, const QStringList &env) {
    const QString program = programDir() + u"bench-start-program"_s;
    const QString bare = programDir() + u"bench-bare-window"_s;
    const auto run = [&](const QStringList &argv) { return runChild(argv, 60000, env); };

    // The first run warms the file cache and says what to draw.
    const bench::ProcessRun first = run({program});
    const QStringList painted = bench::lineFields(first.out, "painted");
    if (painted.size() < 3)
        die(u"bench-start-program said: "_s + QString::fromUtf8(first.out));
    const QString scale = painted[1];
    const QString file = painted.mid(2).join(u' ');
    run({bare, file, scale});
    say(u"  title page %1 at %2 pixels per point"_s.arg(QDir::toNativeSeparators(file), scale));

    const auto paintedMs = [](const bench::ProcessRun &r) {
        const QStringList f = bench::lineFields(r.out, "painted");
        if (f.isEmpty())
            die(u"no paint reported: "_s + QString::fromUtf8(r.out + r.err));
        return bench::toMs(f[0].toLongLong() - r.startNs);
    };
    const auto memoryMb = [](const bench::ProcessRun &r) {
        return bench::lineFields(r.out, "memory").value(0).toDouble() / 1024.0;
    };
    StartFigures figures;
    for (int i = 0; i < runs; ++i) {
        // Taking turns at going first evens out drifts of the machine.
        bench::ProcessRun a;
        bench::ProcessRun b;
        if (i % 2 == 0) {
            a = run({program});
            b = run({bare, file, scale});
        } else {
            b = run({bare, file, scale});
            a = run({program});
        }
        figures.painted.append({paintedMs(a), paintedMs(b)});
        figures.memory.append({memoryMb(a), memoryMb(b)});
        for (const QByteArray &line : a.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 3 && f[0] == "step") {
                figures.steps[QString::fromUtf8(line.mid(f[0].size() + f[1].size() + 2))].append(
                    bench::toMs(f[1].toLongLong() - a.startNs));
            }
        }
    }
    return figures;
}

// "main 1.2, application 14, …": the median moment of each step of the start.
QString stepLine(const StartFigures &figures) {
    std::vector<std::pair<double, QString>> ordered;
    for (const auto &[name, times] : figures.steps)
        ordered.emplace_back(bench::summarize(times).median, name);
    std::sort(ordered.begin(), ordered.end());
    QStringList parts;
    for (const auto &[ms, name] : ordered)
        parts.append(u"%1 %2"_s.arg(name, number(ms)));
    return parts.join(u", "_s);
}

std::map<QString, QList<Pair>> inProcess(const QStringList &args, int timeoutMs) {
    QStringList argv{programDir() + u"bench-in-process"_s};
    argv += args;
    const qint64 t0 = bench::nowNs();
    const bench::ProcessRun run = runChild(argv, timeoutMs);
    say(u"  %1: %2 s"_s.arg(args.first()).arg(double(bench::nowNs() - t0) / 1e9, 0, 'f', 1));
    const QString notes = QString::fromUtf8(run.err).trimmed();
    if (!notes.isEmpty() && qEnvironmentVariableIsSet("LEXARIA_BENCH_VERBOSE"))
        say(notes);
    return samplesOf(run.out);
}

QStringList keyArgs(const QList<int> &keys) {
    QStringList args;
    for (int key : keys)
        args.append(QString::number(key));
    return args;
}

// --- the table -------------------------------------------------------------

struct Rendered {
    QString ratio;
    QString goal;
    QString met;
};

Rendered judge(const Row &row) {
    QList<double> ratios;
    QList<double> differences;
    for (const Pair &p : row.pairs) {
        ratios.append(p.reference != 0 ? p.value / p.reference : 0);
        differences.append(p.value - p.reference);
    }
    Rendered r;
    if (row.goal == Row::Goal::DifferenceAtMost) {
        const bench::Summary d = bench::summarize(differences);
        r.ratio = (d.median >= 0 ? u"+"_s : QString()) + spread(d) + u" MB"_s;
        r.goal = u"growth ≤ %1 MB"_s.arg(row.limit);
        r.met = d.median <= row.limit ? u"yes"_s : u"**no**"_s;
        return r;
    }
    const bench::Summary q = bench::summarize(ratios);
    r.ratio = spread(q) + u"×"_s;
    if (row.goal == Row::Goal::RatioAtMost) {
        r.goal = u"≤ %1×"_s.arg(row.limit);
        r.met = q.median <= row.limit ? u"yes"_s : u"**no**"_s;
    } else if (row.goal == Row::Goal::RatioAtLeast) {
        r.goal = u"≥ %1×"_s.arg(row.limit);
        r.met = q.median >= row.limit ? u"yes"_s : u"**no**"_s;
    } else {
        r.goal = u"report"_s;
        r.met = u"–"_s;
    }
    return r;
}

QString table(const QList<Row> &rows) {
    QString text;
    QTextStream t(&text);
    t << "| Measure | Runs | Median (min–max) | Reference | Median (min–max) | Ratio (min–max) | "
         "Goal | Met |\n";
    t << "|---|---|---|---|---|---|---|---|\n";
    for (const Row &row : rows) {
        QList<double> values;
        QList<double> references;
        for (const Pair &p : row.pairs) {
            values.append(p.value);
            references.append(p.reference);
        }
        const Rendered r = judge(row);
        t << "| " << row.measure << " | " << row.pairs.size() << " | "
          << spread(bench::summarize(values)) << ' ' << row.unit << " | " << row.reference << " | "
          << spread(bench::summarize(references)) << ' ' << row.unit << " | " << r.ratio << " | "
          << r.goal << " | " << r.met << " |\n";
    }
    return text;
}

QString cpuModel() {
    QFile file(u"/proc/cpuinfo"_s);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

QString machineLine() {
    return u"%1, %2 cores, %3; Qt %4, MuPDF %5; offscreen platform and Xvfb"_s.arg(
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s),
        QString::number(QThread::idealThreadCount()), cpuModel(), QString::fromLatin1(qVersion()),
        QString::fromLatin1(FZ_VERSION));
}

const QString kBegin = u"<!-- bench:table -->"_s;
const QString kEnd = u"<!-- /bench:table -->"_s;

// Replaces the table block of file, or writes a new file holding only it.
void writeResults(const QString &path, const QString &block) {
    QString text;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(existing.readAll());
    existing.close();
    const qsizetype begin = text.indexOf(kBegin);
    const qsizetype end = text.indexOf(kEnd);
    const QString fresh = kBegin + u'\n' + block + kEnd;
    if (begin >= 0 && end > begin)
        text.replace(begin, end + kEnd.size() - begin, fresh);
    else
        text = u"# Benchmark results\n\n"_s + fresh + u'\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        die(u"cannot write "_s + path);
    say(u"table written to "_s + QDir::toNativeSeparators(path));
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool quick = args.contains(u"--quick"_s);
    int navigations = quick ? 1000 : 10000;
    QString results;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--navigations"_s && i + 1 < args.size())
            navigations = args[++i].toInt();
        else if (args[i] == u"--results"_s && i + 1 < args.size())
            results = args[++i];
        else if (args[i] != u"--quick"_s)
            die(u"usage: lexaria-bench [--quick] [--navigations N] [--results FILE]"_s);
    }
    if (!QFileInfo::exists(programDir() +
                           QString::fromStdU16String(std::u16string(contents::kStartDocument))))
        die(u"no course beside the program in %1: build the sample-course target"_s.arg(
            programDir()));

    const qint64 t0 = bench::nowNs();
    say(machineLine());
    say(u"Preparing documents"_s);
    const QString dataDir = QDir::cleanPath(programDir() + u"../bench-data"_s) + u'/';
    const QString course = prepareCourse(dataDir);

    say(u"Measuring"_s);
    const StartFigures start = measureStart(quick ? 3 : 15, childEnvironment());
    say(u"  start, offscreen: %1 pairs"_s.arg(start.painted.size()));
    bench::VirtualScreen xvfb;
    QString xvfbError;
    if (!xvfb.start(&xvfbError))
        die(xvfbError);
    const StartFigures screen =
        measureStart(quick ? 3 : 15, {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + xvfb.display(),
                                      u"QT_LOGGING_RULES=*.debug=false;qt.qpa.*=false"_s});
    say(u"  start on Xvfb %1: %2 pairs"_s.arg(xvfb.display()).arg(screen.painted.size()));
    say(u"  steps: "_s + stepLine(screen));
    const auto clicks = inProcess(QStringList{u"clicks"_s, course, QString::number(quick ? 1 : 6)} +
                                      keyArgs(kClickKeys),
                                  300000);
    const auto helper = inProcess(QStringList{u"helper"_s, course, QString::number(quick ? 1 : 6)} +
                                      keyArgs(kClickKeys),
                                  300000);
    const auto large = inProcess({u"large"_s, course, QString::number(quick ? 3 : 15),
                                  QString::number(kLongKey), QString::number(kShortKey)},
                                 300000);
    const auto scroll = inProcess({u"scroll"_s, course, QString::number(quick ? 1 : 3),
                                   QString::number(kScrollKey), QString::number(kTitleKey)},
                                  300000);
    const auto book = inProcess({u"book"_s, course, QString::number(quick ? 1 : 3),
                                 QString::number(kBookKey), QString::number(kTitleKey)},
                                300000);
    const auto memory = inProcess(
        {u"navigate"_s, course, QString::number(navigations), QString::number(100)}, 600000);

    // The course-wide search against pdfgrep: the sample course, and ten copies
    // of it searched as one; then two queries on which the two differ.
    const QString searchProgram = programDir() + u"bench-course-search"_s;
    const QStringList copies = bench::prepareSearchCourses(dataDir, programDir(), 10);
    const auto searched = [&](int rounds, const QString &query, const QStringList &courses) {
        const qint64 started = bench::nowNs();
        const bench::SearchRun run = bench::runCourseSearch(searchProgram, rounds, query, courses);
        if (!run.error.isEmpty())
            die(run.error);
        say(u"  search \"%1\" over %2 documents: %3 s"_s.arg(query)
                .arg(courses.size() * contents::DocumentTable().size())
                .arg(double(bench::nowNs() - started) / 1e9, 0, 'f', 1));
        for (const QString &difference : run.differences)
            say(u"    "_s + difference);
        return run;
    };
    if (copies.isEmpty())
        die(u"cannot write the larger course under "_s + dataDir);
    const bench::SearchRun sampleSearch = searched(quick ? 2 : 9, kSearchQuery, {programDir()});
    const bench::SearchRun copiesSearch = searched(quick ? 1 : 3, kSearchQuery, copies);
    const bench::SearchRun yoSearch = searched(1, u"емкость"_s, {programDir()});
    const bench::SearchRun lineSearch = searched(1, u"длины и сравнить"_s, {programDir()});

    // A laboratory work saved as one PDF against mutool merge of its files.
    const std::map<QString, QList<Pair>> combined =
        samplesOf(runChild({programDir() + u"bench-combined-work"_s, QString::number(quick ? 2 : 9),
                            programDir()},
                           300000)
                      .out);

    const auto pairsOf = [](const std::map<QString, QList<Pair>> &samples, const QString &key) {
        const auto it = samples.find(key);
        if (it == samples.end() || it->second.isEmpty())
            die(u"no samples for "_s + key);
        return it->second;
    };

    QList<Row> rows;
    rows.append({u"Start of the process → title page's ink on the X server (Xvfb)"_s, u"ms"_s,
                 u"bare Qt window, engine direct, same page and scale, same screen"_s,
                 screen.painted, Row::Goal::RatioAtMost, 1.15});
    rows.append({u"Start of the process → title page painted, offscreen"_s, u"ms"_s,
                 u"bare Qt window, engine direct, same page and scale"_s, start.painted,
                 Row::Goal::RatioAtMost, 1.2});
    rows.append({u"Click on an entry → its first page painted"_s, u"ms"_s,
                 u"in-process open + render of that page, engine direct"_s,
                 pairsOf(clicks, u"click"_s), Row::Goal::RatioAtMost, 1.1});
    rows.append({u"The same click"_s, u"ms"_s, u"`mutool draw -r 96` of page 1, whole process"_s,
                 pairsOf(clicks, u"click-mutool"_s), Row::Goal::RatioAtMost, 1.0});
    rows.append({u"The same click"_s, u"ms"_s, u"`pdftoppm -r 96 -f 1 -l 1`, whole process"_s,
                 pairsOf(clicks, u"click-pdftoppm"_s), Row::Goal::Report, 0});
    rows.append({u"Click → first page painted, engine in the helper process"_s, u"ms"_s,
                 u"the same pane with the engine on threads of the program"_s,
                 pairsOf(helper, u"helper"_s), Row::Goal::RatioAtMost, 1.05});
    rows.append({u"Click on a 2,000-page document → first page painted"_s, u"ms"_s,
                 u"the same on a 1-page document"_s, pairsOf(large, u"large"_s),
                 Row::Goal::RatioAtMost, 1.2});
    Row scrollRow{u"Paging down a 200-page document at fit width"_s,
                  u"pages/s"_s,
                  u"the same pages rendered only, engine direct, one thread"_s,
                  pairsOf(scroll, u"scroll"_s),
                  Row::Goal::RatioAtLeast,
                  2};
    scrollRow.higherIsBetter = true;
    rows.append(scrollRow);
    rows.append({u"Memory after %1 navigations over the 61 documents: program + helper (PSS)"_s.arg(
                     QLocale(QLocale::English).toString(navigations)),
                 u"MB"_s, u"after the first 100"_s, pairsOf(memory, u"navigate"_s),
                 Row::Goal::DifferenceAtMost, 5});
    rows.append({u"Memory, title page on the X server: program + helper (PSS)"_s, u"MB"_s,
                 u"the bare window (PSS)"_s, screen.memory, Row::Goal::Report, 0});
    rows.append({u"Paging through a 352-page book: program + helper (PSS) at the end"_s, u"MB"_s,
                 u"the same after its first page"_s, pairsOf(book, u"book"_s),
                 Row::Goal::RatioAtMost, 1.5});
    const auto searchPairs = [](const QList<QPair<double, double>> &runs) {
        QList<Pair> pairs;
        for (const auto &[ours, pdfgrep] : runs)
            pairs.append({ours, pdfgrep});
        return pairs;
    };
    const QString grep = u"`pdfgrep -r -i` over the same folders"_s;
    const int copiesCount = int(copies.size() * contents::DocumentTable().size());
    rows.append({u"Course-wide search, first query: reads the 61 documents"_s, u"ms"_s, grep,
                 searchPairs(sampleSearch.cold), Row::Goal::RatioAtMost, 1.0});
    rows.append({u"The same query again: text kept"_s, u"ms"_s, grep,
                 searchPairs(sampleSearch.repeat), Row::Goal::RatioAtMost, 0.05});
    rows.append({u"Course-wide search, first query, %1 documents"_s.arg(copiesCount), u"ms"_s, grep,
                 searchPairs(copiesSearch.cold), Row::Goal::RatioAtMost, 1.0});
    rows.append({u"The same query again, %1 documents"_s.arg(copiesCount), u"ms"_s, grep,
                 searchPairs(copiesSearch.repeat), Row::Goal::RatioAtMost, 0.05});
    rows.append({u"The largest laboratory work saved as one PDF, with its bookmarks"_s, u"ms"_s,
                 u"`mutool merge` of the same three files, whole process"_s,
                 pairsOf(combined, u"combine"_s), Row::Goal::RatioAtMost, 1.0});
    const auto pages = [](const bench::SearchRun &run) {
        return u"%1 / %2 / %3"_s.arg(run.ourPages).arg(run.pdfgrepPages).arg(run.bothPages);
    };
    const QString searchNote =
        u"The search rows look for \"%1\". Pages found, ours / pdfgrep's / both: %2 on the "
        "sample course, %3 on the %4 documents; \"емкость\" %5, because the course spells it "
        "\"ёмкость\" and pdfgrep does not take ё for е; \"длины и сравнить\" %6, because the "
        "phrase runs over a line end and pdfgrep matches within a line.\n"_s.arg(kSearchQuery)
            .arg(pages(sampleSearch), pages(copiesSearch))
            .arg(copiesCount)
            .arg(pages(yoSearch), pages(lineSearch));

    const QString tableText = table(rows);
    const double minutes = double(bench::nowNs() - t0) / 60e9;
    say(QString());
    out() << tableText;
    say(u"\n%1 minutes in all"_s.arg(minutes, 0, 'f', 1));
    say(searchNote);

    if (!results.isEmpty()) {
        const QString block = u"Measured %1.\n\n%2\nRatios are the medians of each run's figure "
                              "over its own reference; paging down is painted pages per second "
                              "over rendered pages per second, so higher is better there. "
                              "Whole run: %3 minutes.\n"_s.arg(machineLine(), tableText)
                                  .arg(minutes, 0, 'f', 1) +
                              u'\n' + searchNote +
                              u"\nThe start on Xvfb, step by step (medians, ms from the fork): "_s +
                              stepLine(screen) + u".\n"_s;
        writeResults(results, block);
    }
    return 0;
}
