// lexaria-bench: runs every benchmark and prints one table of medians, each
// figure beside its reference measured in the same run, with the ratio and
// its spread. Run by `make bench`; see bench/RESULTS.md for the latest table.
//
// Usage: lexaria-bench [--quick] [--navigations N] [--results FILE] [--frames DIR]
//                     [--start RUNS]
//   --quick        fewer repetitions, for trying the harnesses out
//   --navigations  how many navigations the memory figure makes (10000)
//   --results      the Markdown file whose table block is replaced
//   --frames       saves every frame of three starts of the program and of the
//                  same widgets in plain Qt under DIR, and measures nothing
//   --start        times the start alone, RUNS times each, and prints its rows

#include "bench/bench_documents.h"
#include "bench/bench_support.h"
#include "bench/search_runs.h"
#include "bench/start_runs.h"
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

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One stream serves the whole program, made on the first call. say() flushes after each line, so
// progress shows at once; text sent straight to out(), such as the table, waits in the buffer
// until the next say() or until the stream is destroyed at exit.
QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &text) {
    out() << text << Qt::endl;
}

// Goes to stderr, so a table or progress sent to stdout is not mixed with the error. Being
// noreturn, it lets callers use a result right after the check that guards it.
[[noreturn]] void die(const QString &text) {
    QTextStream(stderr) << "lexaria-bench: " << text << Qt::endl;
    std::exit(1);
}

// Where the course gets replaced by the benchmark's own documents.
constexpr int kLongKey = 6;   // Pract/PLit.pdf: 2,000 pages
// The page counts of the replaced documents are given in prepareCourse(), keyed by these
// constants. Another key here moves the long document to another entry of the course.
constexpr int kShortKey = 5;  // Pract/TipProg.pdf: 1 page of the same kind
constexpr int kScrollKey = 9; // Pract/Kriter.pdf: 200 pages
// Not among the replaced keys, so this entry stays the course's own document. It is handed to the
// scroll and book runs beside the long one.
constexpr int kTitleKey = 4;  // Pract/TitlistEl.pdf
// Replaced as well, by a generated document of 352 pages, the count the book row of the table
// names.
constexpr int kBookKey = 72;  // Pract/PrilEl2.pdf: 352 pages
// Clicked for the click figures: the sample course's own documents, from
// both folders and all depths of the tree.
const QList<int> kClickKeys = {11, 71, 8, 331, 3112, 3173};
// Searched over the whole course: a phrase found in a dozen documents.
const QString kSearchQuery = QStringLiteral("магнитного поля");

// Both figures come from the same round, and ratios are taken within the pair. A slow spell that
// doubles both turns 10 against 5 into 20 against 10, and the ratio stays 2.
struct Pair {
    double value;
    double reference;
};

// One line of the table: the pairs measured, and the goal judge() holds them to. The unit applies
// to the value and to the reference alike.
struct Row {
    QString measure;
    QString unit;
    QString reference;
    QList<Pair> pairs;
    // Chooses what limit is compared with: the ratio value/reference or the difference value −
    // reference. Report prints the ratio with no verdict and leaves limit unread.
    enum class Goal { RatioAtMost, RatioAtLeast, DifferenceAtMost, Report } goal = Goal::Report;
    double limit = 0;
    bool higherIsBetter = false;
};

// Keeps about three significant digits at each size: 123.4 gives "123", 12.34 gives "12.3" and
// 1.234 gives "1.23". Below 0.01 two significant digits are kept, so 0.00123 gives "0.0012" where
// two decimals would show "0.00". Zero itself prints as "0.00".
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

// A single run has no spread, so its figure stands alone; otherwise the smallest and largest
// follow the median in brackets.
QString spread(const bench::Summary &s) {
    if (s.count == 1)
        return number(s.median);
    return u"%1 (%2–%3)"_s.arg(number(s.median), number(s.min), number(s.max));
}

// Ends in a slash, since callers append relative paths and program names to it directly.
QString programDir() {
    return QCoreApplication::applicationDirPath() + u'/';
}

QStringList childEnvironment() {
    return {u"QT_QPA_PLATFORM=offscreen"_s, u"QT_LOGGING_RULES=*.debug=false;qt.qpa.*=false"_s};
}

// A child that does not start, exits with anything but 0 or runs out of time ends the whole
// benchmark, so callers can read run.out without checking again.
bench::ProcessRun runChild(const QStringList &argv, int timeoutMs,
                           const QStringList &env = childEnvironment()) {
    bench::ProcessRun run = bench::runProcess(argv, env, timeoutMs);
    if (!run.started)
        die(u"cannot start "_s + argv.first());
    if (run.exitCode != 0 || run.timedOut) {
        // The child's output goes in with the last arg() call, both streams at once. Percent signs
        // followed by digits in it are then not taken for placeholders and filled by a later
        // argument.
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
        // Lines of another shape are passed over, so a child may print other things between its
        // samples. "sample click 12.5 11.9" adds {12.5, 11.9} under "click"; a measure's name
        // therefore cannot hold a space. Repeated names gather in the order printed.
        if (f.size() == 4 && f[0] == "sample")
            samples[QString::fromUtf8(f[1])].append({f[2].toDouble(), f[3].toDouble()});
    }
    return samples;
}

// --- documents -------------------------------------------------------------

QString benchDocument(const QString &dataDir, int pages) {
    // The name carries the page count alone, and a file of that name is used again in later runs,
    // which saves writing it anew. After a change to what writeBenchDocument() produces, the old
    // files have to be deleted for the change to take effect.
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

// QFile::copy() neither overwrites a file nor creates folders, so the old target is removed and
// the parent folder made first. If either of these steps fails, the copy fails too, and the caller
// hears of it through the result.
bool copyOver(const QString &from, const QString &to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A program folder of the benchmark's own: the sample course, with three
// documents replaced by long ones of known length.
QString prepareCourse(const QString &dataDir) {
    const QString course = dataDir + u"course/"_s;
    // The whole course is copied first and the long documents placed afterwards. The other way
    // round, this loop would put the course's own files back over them.
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString relative = QString::fromStdU16String(std::u16string(row.path));
        if (!copyOver(programDir() + relative, course + relative))
            die(u"cannot copy %1 into %2"_s.arg(relative, course));
    }
    const std::map<int, int> replaced = {
        {kLongKey, 2000}, {kShortKey, 1}, {kScrollKey, 200}, {kBookKey, 352}};
    for (const auto &[key, pages] : replaced) {
        // A key has to be in the document table, as the result of the lookup is dereferenced
        // directly. The generated file takes the path of the entry it replaces, so the program
        // finds it under the old key.
        const QString relative = QString::fromStdU16String(*contents::FindDocument(key));
        if (!copyOver(benchDocument(dataDir, pages), course + relative))
            die(u"cannot place the %1-page document at %2"_s.arg(pages).arg(relative));
    }
    return course;
}

// --- measurements ----------------------------------------------------------

// --- the start ---------------------------------------------------------------

// One document the program starts on, in a program folder of its own: the
// program and its helper linked in beside the course's title page, which is
// that document.
struct StartCase {
    QString name;     // for the table
    QString folder;   // ending in "/", holding lexaria
    QString document; // what its title page is
};

bool linkOrCopy(const QString &from, const QString &to) {
    // Both link() and QFile::copy() refuse a target that exists, so a file left by an earlier run
    // is removed first.
    QFile::remove(to);
    // A hard link costs no copying but works only within one file system; elsewhere the copy takes
    // over. A symbolic link would not be equal: on Linux /proc/self/exe resolves it to the
    // original program's folder, not to this one.
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           QFile::copy(from, to);
}

StartCase startCase(const QString &dataDir, const QString &name, const QString &document) {
    // The folder is named after the document, for example start-bench-200-pages/, so two cases
    // need documents with different base names or they would share one folder.
    const QString folder = dataDir + u"start-"_s + QFileInfo(document).completeBaseName() + u'/';
    const QString title = QString::fromStdU16String(std::u16string(contents::kStartDocument));
    // The document is stored under the name of the course's start document, which is how the
    // program comes to open it without being told.
    if (!copyOver(document, folder + title))
        die(u"cannot place %1 in %2"_s.arg(document, folder));
    for (const QString &program : {u"lexaria"_s, u"lexaria-engine"_s}) {
        if (!linkOrCopy(programDir() + program, folder + program))
            die(u"cannot put %1 into %2"_s.arg(program, folder));
    }
    return {name, folder, document};
}

// The documents the start is timed on: the title page of the course beside
// the program, and two real documents, from ../shared/corpus when it is
// there (a 14-page paper and a book of lecture notes), else two of the
// benchmark's own.
QList<StartCase> startCases(const QString &dataDir) {
    // The title page comes first and has to stay there: main() measures the bare window for the
    // first case alone, and startRows() reads that case's figures for the two extra rows.
    QList<StartCase> cases{
        {u"the title page"_s, programDir(),
         programDir() + QString::fromStdU16String(std::u16string(contents::kStartDocument))}};
    const QString corpus = QStringLiteral(BENCH_CORPUS_DIR);
    const QStringList real = {corpus + u"/pdfjs__tracemonkey.pdf"_s,
                              corpus + u"/math3s__full_conspect.pdf"_s};
    // Both files have to be there. With only one of them the two generated documents are used
    // instead, so the set is either wholly real or wholly generated beside the title page.
    if (QFileInfo::exists(real[0]) && QFileInfo::exists(real[1])) {
        cases.append(startCase(dataDir, u"a 14-page paper"_s, real[0]));
        cases.append(startCase(dataDir, u"a book of lecture notes"_s, real[1]));
    } else {
        cases.append(startCase(dataDir, u"a 200-page document of the bench's"_s,
                               benchDocument(dataDir, 200)));
        cases.append(startCase(dataDir, u"a 2,000-page document of the bench's"_s,
                               benchDocument(dataDir, 2000)));
    }
    return cases;
}

struct StartFigures {
    QString name;
    QList<Pair> floor;  // ms: the program, the same widgets in plain Qt
    QList<Pair> bare;   // ms: the program, a bare window with the page alone
    QList<Pair> memory; // MB: the program with its helper, the same widgets
};

// Where a program shows its page, as it says: "page <x> <y> <w> <h> ...".
QRect pageGeometry(const bench::ProcessRun &run, QStringList *rest = nullptr) {
    const QStringList f = bench::lineFields(run.out, "page");
    // The first four fields are the rectangle. What follows them goes to rest, where
    // startTargets() finds the scale as its first entry.
    if (f.size() < 4)
        die(u"no page geometry in: "_s + QString::fromUtf8(run.out + run.err));
    if (rest)
        *rest = f.mid(4);
    return QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
}

// Turns a missing result into the end of the run, so the ink stored in a target can be relied on
// by the timed starts that follow.
bench::PageInk finished(bench::Desktop &desktop, const QStringList &argv, const QRect &page) {
    QString error;
    const bench::PageInk ink = bench::finishedPage(desktop, argv, page, &error);
    if (ink.isNull())
        die(error);
    return ink;
}

struct StartTargets {
    bench::StartTarget program;
    bench::StartTarget sameWidgets;
    bench::StartTarget bare;
};

// Where each program of a start shows the page and what it looks like when
// finished, from one start of each left to settle.
StartTargets startTargets(bench::Desktop &desktop, const StartCase &c) {
    // The geometry is asked for in the desktop's environment, not in the offscreen default of
    // runChild(), because the timed starts take place on that desktop and the page has to be found
    // there.
    const QStringList env = desktop.environment();
    QStringList rest;
    const QRect page = pageGeometry(
        runChild({programDir() + u"bench-in-process"_s, u"geometry"_s, c.folder, u"1"_s}, 60000,
                 env),
        &rest);
    // Passed on as the text it was printed as. The other two programs thus get exactly the same
    // scale, with no rounding from a conversion to a number and back.
    const QString scale = rest.value(0);
    StartTargets t;
    t.program.argv = {c.folder + u"lexaria"_s};
    t.program.page = page;
    t.program.ink = finished(desktop, t.program.argv, page);
    const QString same = programDir() + u"bench-same-widgets"_s;
    t.sameWidgets.argv = {same, c.document, scale};
    // The plain widgets report their own rectangle, as their page need not lie where the program's
    // does. Their finished ink is likewise taken from their own start.
    t.sameWidgets.page =
        pageGeometry(runChild({same, u"--report"_s, c.document, scale}, 60000, env));
    t.sameWidgets.ink = finished(desktop, t.sameWidgets.argv, t.sameWidgets.page);
    t.bare.argv = {programDir() + u"bench-bare-window"_s, c.document, scale};
    // The bare window shows nothing but the page, so its page begins at the corner, with the size
    // of the program's page.
    t.bare.page = QRect(QPoint(0, 0), page.size());
    t.bare.ink = finished(desktop, t.bare.argv, t.bare.page);
    say(u"  start on %1: page %2×%3 at %4 pixels per point, %5"_s.arg(c.name)
            .arg(page.width())
            .arg(page.height())
            .arg(scale, QDir::toNativeSeparators(c.document)));
    return t;
}

// Used wherever a failed start makes the series worthless. recordFrames() calls timeStart() itself
// where it needs to pass a folder for the frames.
bench::StartRun timed(bench::Desktop &desktop, const bench::StartTarget &target) {
    bench::StartRun run = bench::timeStart(desktop, target);
    if (!run.error.isEmpty())
        die(run.error);
    return run;
}

// The program, the same widgets and (with bare) the bare window started in
// turns, each order as often as the others.
StartFigures measureStart(bench::Desktop &desktop, const StartCase &c, int runs, bool bare) {
    // Found once per case, before the loop: the starts made here to learn the geometry and the
    // finished look are not among the timed ones.
    const StartTargets t = startTargets(desktop, c);
    StartFigures figures;
    figures.name = c.name;
    for (int i = 0; i < runs; ++i) {
        bench::StartRun ours;
        bench::StartRun same;
        bench::StartRun window;
        // Even rounds run program, widgets, bare window; odd rounds run the reverse. What a start
        // gains or loses from the one before it, or from a slow drift of the machine, so falls on
        // both sides instead of on one.
        if (i % 2 == 0) {
            ours = timed(desktop, t.program);
            same = timed(desktop, t.sameWidgets);
            if (bare)
                window = timed(desktop, t.bare);
        } else {
            if (bare)
                window = timed(desktop, t.bare);
            same = timed(desktop, t.sameWidgets);
            ours = timed(desktop, t.program);
        }
        // One start of the program supplies the value of each pair of its round; only the
        // reference differs. Without bare, figures.bare stays empty.
        figures.floor.append({ours.inkMs, same.inkMs});
        figures.memory.append({ours.memoryMb, same.memoryMb});
        if (bare)
            figures.bare.append({ours.inkMs, window.inkMs});
    }
    return figures;
}

// Three starts of the program and of the same widgets on the case, every
// change of the screen saved in folder/program-<n> and folder/same-widgets-<n>.
void recordFrames(bench::Desktop &desktop, const StartCase &c, const QString &folder) {
    const StartTargets t = startTargets(desktop, c);
    for (const auto &[name, target] :
         {std::pair{u"program"_s, t.program}, std::pair{u"same-widgets"_s, t.sameWidgets}}) {
        timed(desktop, target); // warms the file cache
        for (int n = 1; n <= 3; ++n) {
            const QString dir = QDir(folder).filePath(u"%1-%2"_s.arg(name).arg(n));
            // Frames of an earlier recording are cleared away. Left in place, they would mix with
            // the new ones and be counted in the message below.
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const bench::StartRun run = bench::timeStart(desktop, target, 20000, dir);
            if (!run.error.isEmpty())
                die(run.error);
            say(u"  %1: ink at %2 ms, %3 frames in %4"_s.arg(name)
                    .arg(run.inkMs, 0, 'f', 1)
                    .arg(QDir(dir).entryList(QDir::Files).size())
                    .arg(QDir::toNativeSeparators(dir)));
        }
    }
}

std::map<QString, QList<Pair>> inProcess(const QStringList &args, int timeoutMs,
                                         QByteArray *output = nullptr) {
    // The first entry of args names the measurement, which is also what the progress line shows;
    // the rest is handed on untouched.
    QStringList argv{programDir() + u"bench-in-process"_s};
    argv += args;
    const qint64 t0 = bench::nowNs();
    const bench::ProcessRun run = runChild(argv, timeoutMs);
    say(u"  %1: %2 s"_s.arg(args.first()).arg(double(bench::nowNs() - t0) / 1e9, 0, 'f', 1));
    const QString notes = QString::fromUtf8(run.err).trimmed();
    // What a successful child wrote to stderr is shown only when LEXARIA_BENCH_VERBOSE is set. A
    // failing child's stderr is printed by runChild() in either case.
    if (!notes.isEmpty() && qEnvironmentVariableIsSet("LEXARIA_BENCH_VERBOSE"))
        say(notes);
    if (output)
        *output = run.out;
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
    QString range; // the median ratio's 95 % range
    QString goal;
    QString met;
};

// The range the median of as many runs falls in 95 times in 100 (the order
// statistics either side of the middle, n/2 ± 0.98·√n), the whole spread for
// fewer than six runs.
std::pair<double, double> medianRange(QList<double> values) {
    // The list is taken by value, so sorting it leaves the caller's runs in their order.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return {0, 0};
    // With five runs even the smallest and largest enclose the true median only 1 − 2/2⁵ = 94 % of
    // the time, so there is no narrower range to give. From six on it is 97 %.
    if (n < 6)
        return {values.front(), values.back()};
    // For 25 runs half is 4.9, so lo is floor(12.5 − 4.9) = 7 and hi is ceil(12.5 + 4.9) − 1 = 17:
    // the 8th smallest and the 8th largest value. For six runs it still gives the first and the
    // last. The clamps keep both indexes inside the list.
    const double half = 0.98 * std::sqrt(double(n));
    const auto lo = qsizetype(std::max(0.0, std::floor(double(n) / 2 - half)));
    const auto hi = qsizetype(std::min(double(n - 1), std::ceil(double(n) / 2 + half) - 1));
    return {values[lo], values[hi]};
}

// A goal is met when the whole of that range meets it, missed when none of
// it does, and within the noise otherwise: then more runs, not the median,
// tell.
QString verdict(const std::pair<double, double> &range, double limit, bool atMost) {
    // With a limit of at most 1.1, a range of 0.95–1.05 gives yes, 1.15–1.2 gives no, and
    // 1.05–1.15 is within the noise. A range that ends exactly on the limit still meets it.
    const bool all = atMost ? range.second <= limit : range.first >= limit;
    const bool none = atMost ? range.first > limit : range.second < limit;
    return all ? u"yes"_s : none ? u"**no**"_s : u"within the noise"_s;
}

QString rangeText(const std::pair<double, double> &range, const QString &unit) {
    return u"%1–%2%3"_s.arg(number(range.first), number(range.second), unit);
}

// The ratio is the median of the pairs' ratios, not the ratio of the two medians. The pairs 10/5,
// 12/12 and 30/10 give 2, 1 and 3, so 2, while the medians 12 and 10 would give 1.2. The columns
// of the table therefore need not divide into each other.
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
        const auto range = medianRange(differences);
        // A negative number brings its own minus sign, so only the plus is added by hand. MB is
        // written out here whatever row.unit says: a row with this goal has to be measured in MB.
        r.ratio = (d.median >= 0 ? u"+"_s : QString()) + spread(d) + u" MB"_s;
        r.range = rangeText(range, u" MB"_s);
        r.goal = u"growth ≤ %1 MB"_s.arg(row.limit);
        r.met = verdict(range, row.limit, true);
        return r;
    }
    const bench::Summary q = bench::summarize(ratios);
    const auto range = medianRange(ratios);
    // Two different ranges are shown: here the smallest and largest ratio of all runs, below the
    // narrower range of the median. The verdict rests on the second, so one outlier among many
    // runs does not decide it.
    r.ratio = spread(q) + u"×"_s;
    r.range = rangeText(range, u"×"_s);
    if (row.goal == Row::Goal::RatioAtMost) {
        r.goal = u"≤ %1×"_s.arg(row.limit);
        r.met = verdict(range, row.limit, true);
    } else if (row.goal == Row::Goal::RatioAtLeast) {
        r.goal = u"≥ %1×"_s.arg(row.limit);
        r.met = verdict(range, row.limit, false);
    } else {
        r.goal = u"report"_s;
        r.met = u"–"_s;
    }
    return r;
}

QString table(const QList<Row> &rows) {
    QString text;
    QTextStream t(&text);
    // Nine columns, which have to match the separator line and the order of the fields streamed
    // for each row below.
    t << "| Measure | Runs | Median (min–max) | Reference | Median (min–max) | Ratio (min–max) | "
         "Median ratio, 95 % range | Goal | Met |\n";
    t << "|---|---|---|---|---|---|---|---|---|\n";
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
          << r.range << " | " << r.goal << " | " << r.met << " |\n";
    }
    return text;
}

// Needs at least one case, and the first has to have been measured with the bare window. One row
// is made per case, then two from the first case alone.
QList<Row> startRows(const QList<StartFigures> &starts) {
    QList<Row> rows;
    for (const StartFigures &start : starts) {
        rows.append(
            {u"Start of the program → its first page's ink on the screen: %1"_s.arg(start.name),
             u"ms"_s, u"the same widgets in plain Qt, the page drawn on a thread"_s, start.floor,
             Row::Goal::RatioAtMost, 1.0});
    }
    rows.append({u"The same start: the title page"_s, u"ms"_s,
                 u"a bare window showing that page alone"_s, starts.first().bare, Row::Goal::Report,
                 0});
    rows.append({u"Memory, title page on the screen: program + helper (PSS)"_s, u"MB"_s,
                 u"the same widgets in plain Qt (PSS)"_s, starts.first().memory, Row::Goal::Report,
                 0});
    return rows;
}

QString cpuModel() {
    QFile file(u"/proc/cpuinfo"_s);
    if (file.open(QIODevice::ReadOnly)) {
        // Read in one go, because files under /proc report a size of 0 and a loop that waits for
        // atEnd() would stop before the first line. The first processor's name stands for them
        // all; without such a line the architecture is returned.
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

// These two lines are how writeResults() finds its block again. If they change, a file written
// with the old ones is no longer recognised and is written anew.
const QString kBegin = u"<!-- bench:table -->"_s;
const QString kEnd = u"<!-- /bench:table -->"_s;

// Replaces the table block of file, or writes a new file holding only it.
void writeResults(const QString &path, const QString &block) {
    QString text;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(existing.readAll());
    existing.close();
    // A file that cannot be opened leaves text empty, so both searches give −1 and a new file is
    // written. The same happens to a file without both markers in this order: its whole content
    // gives way to the heading and the block.
    const qsizetype begin = text.indexOf(kBegin);
    const qsizetype end = text.indexOf(kEnd);
    const QString fresh = kBegin + u'\n' + block + kEnd;
    // The span runs from the start of the first marker to the end of the last, since fresh brings
    // both markers along. Text before and after the block is kept.
    if (begin >= 0 && end > begin)
        text.replace(begin, end + kEnd.size() - begin, fresh);
    else
        text = u"# Benchmark results\n\n"_s + fresh + u'\n';
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure on the
    // way leaves the old results as they were.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        die(u"cannot write "_s + path);
    say(u"table written to "_s + QDir::toNativeSeparators(path));
}

} // namespace

int main(int argc, char *argv[]) {
    // Has to come before the QGuiApplication, whose constructor chooses the platform. A value set
    // by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Looked up before the loop, so it counts wherever it stands among the arguments. An explicit
    // --navigations still overrides the lower number it brings.
    const bool quick = args.contains(u"--quick"_s);
    int navigations = quick ? 1000 : 10000;
    QString results;
    QString frames;
    bool onlyStart = false;
    int startRuns = 25;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // An option that comes last with no value after it fails this test and the ones like it,
        // and ends in the usage message.
        if (args[i] == u"--navigations"_s && i + 1 < args.size())
            navigations = args[++i].toInt();
        else if (args[i] == u"--results"_s && i + 1 < args.size())
            results = args[++i];
        else if (args[i] == u"--frames"_s && i + 1 < args.size())
            frames = args[++i];
        else if (args[i] == u"--start"_s && i + 1 < args.size()) {
            onlyStart = true;
            // At least one start, since a text that is no number gives 0. With --quick the count
            // is 3 whatever is asked for here.
            startRuns = std::max(1, args[++i].toInt());
        } else if (args[i] != u"--quick"_s)
            die(u"usage: lexaria-bench [--quick] [--navigations N] [--results FILE] [--frames DIR] [--start RUNS]"_s);
    }
    if (!QFileInfo::exists(programDir() +
                           QString::fromStdU16String(std::u16string(contents::kStartDocument))))
        die(u"no course beside the program in %1: build the sample-course target"_s.arg(
            programDir()));

    const qint64 t0 = bench::nowNs();
    say(machineLine());
    say(u"Preparing documents"_s);
    // Beside the program's folder, not in it: build/bin/ gives build/bench-data/. cleanPath()
    // drops a trailing slash, so one is added back for the names joined on later.
    const QString dataDir = QDir::cleanPath(programDir() + u"../bench-data"_s) + u'/';
    const QString course = prepareCourse(dataDir);

    bench::Desktop desktop;
    QString desktopError;
    if (!desktop.start(&desktopError))
        die(desktopError);
    const QList<StartCase> cases = startCases(dataDir);
    // The case's base name becomes the folder, with program-1 to program-3 and same-widgets-1 to
    // same-widgets-3 in it. Only the first two cases are recorded.
    if (!frames.isEmpty()) {
        say(u"Frames of one start"_s);
        for (const StartCase &c : cases.mid(0, 2))
            recordFrames(desktop, c,
                         QDir(frames).filePath(QFileInfo(c.document).completeBaseName()));
        return 0;
    }

    say(u"Measuring"_s);
    QList<StartFigures> starts;
    // starts is still empty only for the first case, so the bare window is timed for the title
    // page alone.
    for (const StartCase &c : cases)
        starts.append(measureStart(desktop, c, quick ? 3 : startRuns, starts.isEmpty()));
    if (onlyStart) {
        say(QString());
        out() << table(startRows(starts));
        return 0;
    }
    // The arguments are the measurement, the course folder, the repetitions and then the keys to
    // click. This and the other in-process runs use the prepared course with the long documents.
    const auto clicks = inProcess(QStringList{u"clicks"_s, course, QString::number(quick ? 1 : 6)} +
                                      keyArgs(kClickKeys),
                                  300000);
    const auto helper = inProcess(
        QStringList{u"helper"_s, course, QString::number(quick ? 1 : 12)} + keyArgs(kClickKeys),
        300000);
    const auto large = inProcess({u"large"_s, course, QString::number(quick ? 3 : 31),
                                  QString::number(kLongKey), QString::number(kShortKey)},
                                 300000);
    // The scroll run also prints a "workers" line, which samplesOf() passes over. The raw output
    // is kept to read the number from it for the text of the row.
    QByteArray scrollOutput;
    const auto scroll = inProcess({u"scroll"_s, course, QString::number(quick ? 1 : 11),
                                   QString::number(kScrollKey), QString::number(kTitleKey)},
                                  300000, &scrollOutput);
    const QString workers = bench::lineFields(scrollOutput, "workers").value(0);
    const auto book = inProcess({u"book"_s, course, QString::number(quick ? 1 : 9),
                                 QString::number(kBookKey), QString::number(kTitleKey)},
                                300000);
    // The last argument is the number of navigations after which the reference is taken; the row
    // below says "after the first 100" in words, so the two have to change together.
    const auto memory = inProcess(
        {u"navigate"_s, course, QString::number(navigations), QString::number(100)}, 600000);

    // The course-wide search against pdfgrep: the sample course, and ten copies
    // of it searched as one; then two queries on which the two differ.
    const QString searchProgram = programDir() + u"bench-course-search"_s;
    const QStringList copies = bench::prepareSearchCourses(dataDir, programDir(), 10);
    // Stops on an error but only prints the differences between the two searches, as they are
    // expected for some queries and are accounted for in the note under the table.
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
    // The searches run over the course as it stands beside the program, not over the prepared one,
    // so the generated long documents do not enter the comparison.
    const bench::SearchRun sampleSearch = searched(quick ? 2 : 15, kSearchQuery, {programDir()});
    const bench::SearchRun copiesSearch = searched(quick ? 1 : 5, kSearchQuery, copies);
    // One round is enough for this query and the next: only their page counts are used, in the
    // note, and no times.
    const bench::SearchRun yoSearch = searched(1, u"емкость"_s, {programDir()});
    const bench::SearchRun lineSearch = searched(1, u"длины и сравнить"_s, {programDir()});

    // A laboratory work saved as one PDF against mutool merge of its files.
    const std::map<QString, QList<Pair>> combined =
        samplesOf(runChild({programDir() + u"bench-combined-work"_s, QString::number(quick ? 2 : 9),
                            programDir()},
                           300000)
                      .out);

    // A measure that was not printed, or has no pairs, ends the run here instead of giving a row
    // with nothing in it. The keys have to match the names the children print after "sample".
    const auto pairsOf = [](const std::map<QString, QList<Pair>> &samples, const QString &key) {
        const auto it = samples.find(key);
        if (it == samples.end() || it->second.isEmpty())
            die(u"no samples for "_s + key);
        return it->second;
    };

    QList<Row> rows;
    rows += startRows(starts);
    rows.append({u"Click on an entry → its first page painted"_s, u"ms"_s,
                 u"in-process open + render of that page, engine direct"_s,
                 pairsOf(clicks, u"click"_s), Row::Goal::RatioAtMost, 1.1});
    rows.append({u"The same click"_s, u"ms"_s,
                 u"`mutool draw -w <the page's width>` of page 1, whole process"_s,
                 pairsOf(clicks, u"click-mutool"_s), Row::Goal::RatioAtMost, 1.0});
    rows.append({u"The same click"_s, u"ms"_s,
                 u"`pdftoppm -scale-to-x <the page's width>` of page 1, whole process"_s,
                 pairsOf(clicks, u"click-pdftoppm"_s), Row::Goal::Report, 0});
    rows.append({u"Click → first page painted, engine in the helper process"_s, u"ms"_s,
                 u"the same pane with the engine on threads of the program"_s,
                 pairsOf(helper, u"helper"_s), Row::Goal::RatioAtMost, 1.05});
    rows.append({u"Click on a 2,000-page document → first page painted"_s, u"ms"_s,
                 u"the same on a 1-page document"_s, pairsOf(large, u"large"_s),
                 Row::Goal::RatioAtMost, 1.2});
    // Pages per second, so more is better and the goal is a lower bound: painting has to reach at
    // least half the rate of drawing alone, as a ratio of 0.5.
    Row scrollRow{
        u"Paging down a 200-page document at fit width"_s,
        u"pages/s"_s,
        u"the same pages drawn only, by the engine's %1 workers side by side"_s.arg(workers),
        pairsOf(scroll, u"scroll-workers"_s),
        Row::Goal::RatioAtLeast,
        0.5};
    scrollRow.higherIsBetter = true;
    rows.append(scrollRow);
    Row oneThreadRow{u"The same paging"_s,
                     u"pages/s"_s,
                     u"the same pages drawn only, by the engine on one thread"_s,
                     pairsOf(scroll, u"scroll"_s),
                     Row::Goal::Report,
                     0};
    oneThreadRow.higherIsBetter = true;
    rows.append(oneThreadRow);
    // The 61 in this text and in the first search row is written out, unlike copiesCount, and does
    // not follow the document table.
    rows.append({u"Memory after %1 navigations over the 61 documents: program + helper (PSS)"_s.arg(
                     QLocale(QLocale::English).toString(navigations)),
                 u"MB"_s, u"after the first 100"_s, pairsOf(memory, u"navigate"_s),
                 Row::Goal::DifferenceAtMost, 5});
    rows.append({u"100 Page Down in a 352-page book: program + helper (PSS) a second after"_s,
                 u"MB"_s, u"the same after its first page"_s, pairsOf(book, u"book"_s),
                 Row::Goal::RatioAtMost, 1.3});
    rows.append({u"The same, the memory the two made themselves (anonymous and shared)"_s, u"MB"_s,
                 u"the same after its first page"_s, pairsOf(book, u"book-own"_s),
                 Row::Goal::Report, 0});
    // The search runs give their figures as plain pairs of numbers, ours first; this puts them
    // into the form the rows take.
    const auto searchPairs = [](const QList<QPair<double, double>> &runs) {
        QList<Pair> pairs;
        for (const auto &[ours, pdfgrep] : runs)
            pairs.append({ours, pdfgrep});
        return pairs;
    };
    const QString grep = u"`pdfgrep -r -i` over the same folders"_s;
    // Folders times documents in each: ten folders of 61 documents make 610.
    const int copiesCount = int(copies.size() * contents::DocumentTable().size());
    rows.append({u"Course-wide search, first query: reads the 61 documents"_s, u"ms"_s, grep,
                 searchPairs(sampleSearch.cold), Row::Goal::RatioAtMost, 1.0});
    const QString lookup = u"the kept text looked through for it directly, in-process"_s;
    rows.append({u"The same query again: text kept"_s, u"ms"_s, lookup,
                 searchPairs(sampleSearch.lookup), Row::Goal::RatioAtMost, 2});
    rows.append({u"Course-wide search, first query, %1 documents"_s.arg(copiesCount), u"ms"_s, grep,
                 searchPairs(copiesSearch.cold), Row::Goal::RatioAtMost, 1.0});
    rows.append({u"The same query again, %1 documents"_s.arg(copiesCount), u"ms"_s, lookup,
                 searchPairs(copiesSearch.lookup), Row::Goal::RatioAtMost, 2});
    rows.append({u"The largest laboratory work saved as one PDF, with its bookmarks"_s, u"ms"_s,
                 u"`mutool merge` of the same three files, whole process"_s,
                 pairsOf(combined, u"combine"_s), Row::Goal::RatioAtMost, 1.0});
    const auto pages = [](const bench::SearchRun &run) {
        return u"%1 / %2 / %3"_s.arg(run.ourPages).arg(run.pdfgrepPages).arg(run.bothPages);
    };
    // arg() fills the lowest number still open, so the order of the calls below is the order of
    // the placeholders: the query, two page counts, the number of documents, then the last two
    // counts.
    const QString searchNote =
        u"The search rows look for \"%1\". Pages found, ours / pdfgrep's / both: %2 on the "
        "sample course, %3 on the %4 documents; \"емкость\" %5, because the course spells it "
        "\"ёмкость\" and pdfgrep does not take ё for е; \"длины и сравнить\" %6, because the "
        "phrase runs over a line end and pdfgrep matches within a line.\n"_s.arg(kSearchQuery)
            .arg(pages(sampleSearch), pages(copiesSearch))
            .arg(copiesCount)
            .arg(pages(yoSearch), pages(lineSearch));

    const QString tableText = table(rows);
    // Nanoseconds to minutes. The count starts before the documents are prepared, so writing them
    // on a first run is included.
    const double minutes = double(bench::nowNs() - t0) / 60e9;
    say(QString());
    out() << tableText;
    say(u"\n%1 minutes in all"_s.arg(minutes, 0, 'f', 1));
    say(searchNote);

    if (!results.isEmpty()) {
        // The minutes are filled in after the table is already part of the text. A percent sign
        // directly followed by a digit in a row's wording would be taken for a placeholder, which
        // is why "95 % range" with its space does no harm.
        const QString block = u"Measured %1.\n\n%2\nRatios are the medians of each run's figure "
                              "over its own reference; paging down is painted pages per second "
                              "over rendered pages per second, so higher is better there. "
                              "Whole run: %3 minutes.\n"_s.arg(machineLine(), tableText)
                                  .arg(minutes, 0, 'f', 1) +
                              u'\n' + searchNote;
        writeResults(results, block);
    }
    return 0;
}
