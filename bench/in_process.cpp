// bench-in-process: one real main window, driven as a user drives it, with
// each figure measured next to its reference in the same run.
//
//   clicks <folder> <rounds> <key>...        click → first page painted, against
//                                            the bare engine, mutool and pdftoppm
//   large <folder> <rounds> <big> <small>    the click on a long document against
//                                            the same on a short one
//   scroll <folder> <rounds> <key> <other>   pages painted per second while paging
//                                            down, against drawing them only
//   book <folder> <rounds> <key> <other>     memory of the program and its helper
//                                            after 100 Page Down in a long book
//   navigate <folder> <count> <warm-up>      memory of the program and its helper
//                                            over many navigations
//   profile-clicks <folder> <rounds> <key>... the clicks alone, nothing else in
//                                            the process, for perf and callgrind
//   helper <folder> <rounds> <key>...        a document opened to its first page
//                                            with the engine in its helper process,
//                                            against the engine in this process
//   geometry <folder> 1                      where the window shows the start's
//                                            page: "page <x> <y> <w> <h> <scale>
//                                            <file>", the visible part in the
//                                            window's coordinates
//
// <folder> is the program folder (ending in "/") whose Pract/ and Lab/ hold the
// documents; keys are document keys of the contents. Prints one line
// "sample <measure> <value> <reference>" per measurement; notes go to stderr.

#include "bench/bench_support.h"
#include "bench/engine_reference.h"
#include "contents/document_table.h"
#include "ui/contents_tree_view.h"
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "viewer/engine/document_engine.h"
#include "viewer/engine/schedule.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 30000;

void note(const QString &text) {
    QTextStream(stderr) << text << '\n';
}

void sample(const QString &measure, double value, double reference) {
    bench::emitLine(
        u"sample %1 %2 %3"_s.arg(measure).arg(value, 0, 'f', 4).arg(reference, 0, 'f', 4));
}

[[noreturn]] void fail(const QString &why) {
    note(u"bench-in-process: "_s + why);
    bench::quitNow(1);
}

const contents::ContentsEntry *findEntry(const std::vector<contents::ContentsEntry> &entries,
                                         int key) {
    for (const contents::ContentsEntry &entry : entries) {
        if (entry.SelectedIndex == key)
            return &entry;
        if (const contents::ContentsEntry *found = findEntry(entry.children, key))
            return found;
    }
    return nullptr;
}

// Runs the event loop until done() holds; false after timeoutMs. Sleeps in
// the loop between events, so that waiting costs the drawing threads nothing.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    // Wakes the loop now and then, for the timeout.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class Bench {
public:
    explicit Bench(const QString &folder)
        : folder_(folder)
        , form_(folder.toStdU16String()) {
        Form1 = &form_;
        CreateInformationWindows(Form1, ReadCourseTexts(folder).texts);
        tree_ = form_.TreeView1;
        pane_ = form_.WebBrowser1;
        view_ = pane_->findChild<viewer::PageView *>();
        if (!view_)
            fail(u"the viewer pane has no page view"_s);
    }

    void start() {
        qint64 painted = 0;
        const QMetaObject::Connection c =
            QObject::connect(pane_, &viewer::ViewerPane::firstPagePainted, &form_,
                             [&] { painted = bench::nowNs(); });
        form_.show();
        if (!QTest::qWaitForWindowExposed(&form_))
            fail(u"the main window is not shown"_s);
        if (!spinUntil([&] { return painted != 0; }))
            fail(u"the title page is not painted"_s);
        QObject::disconnect(c);
        settle();
    }

    QTreeWidgetItem *itemFor(int key) const {
        const contents::ContentsEntry *entry = findEntry(form_.contentsTree(), key);
        return entry ? tree_->itemForEntry(entry) : nullptr;
    }

    QString fileFor(int key) const {
        const auto relative = contents::FindDocument(key);
        return relative ? folder_ + QString::fromStdU16String(*relative) : QString();
    }

    // Clicks the entry of key as a user does (its branch open, scrolled into
    // view) and returns the nanoseconds from the click to the first page on
    // screen; -1 when no page came.
    qint64 click(int key) {
        QTreeWidgetItem *item = itemFor(key);
        if (!item)
            fail(u"no entry for key %1"_s.arg(key));
        for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        tree_->scrollToItem(item);
        // The middle of the entry's shown part: a long caption runs on past the edge.
        const QPoint point =
            tree_->visualItemRect(item).intersected(tree_->viewport()->rect()).center();

        qint64 painted = 0;
        bool failed = false;
        const QMetaObject::Connection shown =
            QObject::connect(pane_, &viewer::ViewerPane::firstPagePainted, &form_,
                             [&] { painted = bench::nowNs(); });
        const QMetaObject::Connection message =
            QObject::connect(pane_, &viewer::ViewerPane::messageShown, &form_,
                             [&](const QString &, viewer::MessageKind) { failed = true; });
        const qint64 clicked = bench::nowNs();
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, point);
        const bool navigated = pane_->isLoading();
        if (navigated)
            spinUntil([&] { return painted != 0 || failed; });
        QObject::disconnect(shown);
        QObject::disconnect(message);
        if (!navigated)
            fail(u"the click on key %1 opened nothing"_s.arg(key));
        if (failed || painted == 0)
            fail(u"key %1: %2"_s.arg(key).arg(pane_->messageText()));
        return painted - clicked;
    }

    // Lets the pages drawn ahead arrive, so that they do not run into the
    // next measurement.
    void settle() {
        if (!spinUntil([this] { return view_->pendingRequests() == 0; }))
            note(u"the pane is still drawing"_s);
        QTest::qWait(5);
    }

    // Device pixels per point the pane draws the page at.
    double scale() const { return pane_->zoomFactor() * 96.0 / 72.0 * pane_->devicePixelRatioF(); }

    TForm1 &form() { return form_; }
    viewer::ViewerPane *pane() const { return pane_; }
    viewer::PageView *view() const { return view_; }

private:
    const QString folder_;
    TForm1 form_;
    ContentsTreeView *tree_ = nullptr;
    viewer::ViewerPane *pane_ = nullptr;
    viewer::PageView *view_ = nullptr;
};

QList<int> intArgs(const QStringList &args, qsizetype from) {
    QList<int> values;
    for (qsizetype i = from; i < args.size(); ++i) {
        bool ok = false;
        values.append(args[i].toInt(&ok));
        if (!ok)
            fail(u"not a number: "_s + args[i]);
    }
    return values;
}

// --- clicks ----------------------------------------------------------------

double processMs(const QStringList &argv) {
    const bench::ProcessRun run = bench::runProcess(argv);
    if (!run.started || run.exitCode != 0)
        fail(u"%1 failed: %2"_s.arg(argv.join(u' '), QString::fromUtf8(run.err)));
    return bench::toMs(run.wallNs);
}

void runClicks(Bench &b, int rounds, const QList<int> &keys) {
    bench::BareEngine engine;
    QTemporaryDir scratch;
    if (!engine.isValid() || !scratch.isValid())
        fail(u"no engine or scratch folder"_s);
    for (int round = 0; round < rounds; ++round) {
        for (int key : keys) {
            const double clickMs = bench::toMs(b.click(key));
            const QString file = b.pane()->openFile();
            const double scale = b.scale();
            b.settle();

            QString error;
            const qint64 t0 = bench::nowNs();
            if (!engine.renderPage(file, 0, scale, nullptr, &error))
                fail(file + u": "_s + error);
            const double engineMs = bench::toMs(bench::nowNs() - t0);
            engine.dropCaches();

            // The same pixels as the pane's page: as wide as it is drawn.
            const QString width = QString::number(
                std::lround(b.view()->pageRectOnScreen(0).width() * b.pane()->devicePixelRatioF()));
            const double mutoolMs =
                processMs({u"mutool"_s, u"draw"_s, u"-q"_s, u"-w"_s, width, u"-o"_s,
                           scratch.filePath(u"page.ppm"_s), file, u"1"_s});
            const double popplerMs =
                processMs({u"pdftoppm"_s, u"-scale-to-x"_s, width, u"-scale-to-y"_s, u"-1"_s,
                           u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, file, scratch.filePath(u"page"_s)});
            sample(u"click"_s, clickMs, engineMs);
            sample(u"click-mutool"_s, clickMs, mutoolMs);
            sample(u"click-pdftoppm"_s, clickMs, popplerMs);
            note(u"click key %1 %2: %3 ms, engine %4 ms, mutool %5 ms, pdftoppm %6 ms, scale %7, "
                 "width %8"_s.arg(key)
                     .arg(QDir(file).dirName())
                     .arg(clickMs, 0, 'f', 2)
                     .arg(engineMs, 0, 'f', 2)
                     .arg(mutoolMs, 0, 'f', 2)
                     .arg(popplerMs, 0, 'f', 2)
                     .arg(scale, 0, 'f', 3)
                     .arg(width));
        }
    }
}

// The clicks with no reference work between them, so that a profile of the
// process shows the viewer's work only.
void runProfileClicks(Bench &b, int rounds, const QList<int> &keys) {
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        for (int key : keys) {
            times.append(bench::toMs(b.click(key)));
            b.settle();
        }
    }
    const bench::Summary s = bench::summarize(times);
    note(u"profile-clicks: %1 clicks, median %2 ms (%3–%4)"_s.arg(s.count)
             .arg(s.median, 0, 'f', 2)
             .arg(s.min, 0, 'f', 2)
             .arg(s.max, 0, 'f', 2));
}

// --- helper ----------------------------------------------------------------

// Navigate() on pane to its first page painted, in nanoseconds; the pages
// drawn ahead are let in before it returns.
qint64 showFirstPage(viewer::ViewerPane *pane, const QString &file) {
    qint64 painted = 0;
    bool failed = false;
    const QMetaObject::Connection shown = QObject::connect(
        pane, &viewer::ViewerPane::firstPagePainted, pane, [&] { painted = bench::nowNs(); });
    const QMetaObject::Connection message =
        QObject::connect(pane, &viewer::ViewerPane::messageShown, pane,
                         [&](const QString &, viewer::MessageKind) { failed = true; });
    const qint64 started = bench::nowNs();
    pane->Navigate(file);
    spinUntil([&] { return painted != 0 || failed; });
    QObject::disconnect(shown);
    QObject::disconnect(message);
    if (failed || painted == 0)
        fail(file + u": "_s + pane->messageText());
    auto *view = pane->findChild<viewer::PageView *>();
    if (!spinUntil([view] { return view->pendingRequests() == 0; }))
        note(u"the pane is still drawing"_s);
    return painted - started;
}

// Two panes the size of the main window's, one with the engine in the helper
// process and one with it on threads of this process, open the same
// documents taking turns.
void runHelper(Bench &b, int rounds, const QList<int> &keys) {
    viewer::ViewerPane helper;
    viewer::ViewerPane threads(viewer::engine::createThreadedEngine());
    for (viewer::ViewerPane *pane : {&helper, &threads}) {
        pane->resize(b.pane()->size());
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane))
            fail(u"a pane is not shown"_s);
        // Both started and warm before the first figure.
        showFirstPage(pane, b.fileFor(keys.first()));
    }
    for (int round = 0; round < rounds; ++round) {
        for (int key : keys) {
            const QString file = b.fileFor(key);
            double helperMs = 0;
            double threadsMs = 0;
            if ((round + int(keys.indexOf(key))) % 2 == 0) {
                helperMs = bench::toMs(showFirstPage(&helper, file));
                threadsMs = bench::toMs(showFirstPage(&threads, file));
            } else {
                threadsMs = bench::toMs(showFirstPage(&threads, file));
                helperMs = bench::toMs(showFirstPage(&helper, file));
            }
            sample(u"helper"_s, helperMs, threadsMs);
            note(u"helper key %1 %2: %3 ms, in this process %4 ms"_s.arg(key)
                     .arg(QDir(file).dirName())
                     .arg(helperMs, 0, 'f', 2)
                     .arg(threadsMs, 0, 'f', 2));
        }
    }
}

// --- large -----------------------------------------------------------------

void runLarge(Bench &b, int rounds, int bigKey, int smallKey) {
    for (int round = 0; round < rounds; ++round) {
        // Alternating, so that each click leaves the other document.
        const double bigMs = bench::toMs(b.click(bigKey));
        const int bigPages = b.pane()->pageCount();
        b.settle();
        const double smallMs = bench::toMs(b.click(smallKey));
        const int smallPages = b.pane()->pageCount();
        b.settle();
        sample(u"large"_s, bigMs, smallMs);
        note(u"large: %1 pages %2 ms, %3 page(s) %4 ms"_s.arg(bigPages)
                 .arg(bigMs, 0, 'f', 2)
                 .arg(smallPages)
                 .arg(smallMs, 0, 'f', 2));
    }
}

// --- scroll ----------------------------------------------------------------

// Watches the paints of the page view's viewport for one paging step: the
// step is done at the first paint that shows every page on screen drawn (no
// stand-in, no blank), whatever is still being drawn ahead.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(viewer::PageView *view)
        : view_(view) {
        view_->viewport()->installEventFilter(this);
    }
    ~PaintWatch() override { view_->viewport()->removeEventFilter(this); }

    void beginStep() {
        done_ = false;
        paints_ = 0;
    }
    bool done() const { return done_; }
    // Steps whose first paint already showed everything: drawn ahead in time.
    int drawnAhead() const { return drawnAhead_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !done_) {
            ++paints_;
            if (view_->isScreenDrawn()) {
                done_ = true;
                drawnAhead_ += paints_ == 1;
            }
        }
        return false;
    }

private:
    viewer::PageView *const view_;
    bool done_ = false;
    int paints_ = 0;
    int drawnAhead_ = 0;
};

// Pages down through the whole document; each step is done when a paint has
// shown every page on screen. Returns pages per second.
double scrollThrough(Bench &b) {
    viewer::PageView *view = b.view();
    QScrollBar *bar = view->verticalScrollBar();
    const int pages = b.pane()->pageCount();
    PaintWatch watch(view);
    const qint64 t0 = bench::nowNs();
    int steps = 0;
    QList<double> aheadMs;
    QList<double> waitedMs;
    while (bar->value() < bar->maximum()) {
        watch.beginStep();
        const int before = watch.drawnAhead();
        const qint64 s0 = bench::nowNs();
        QTest::keyClick(view, Qt::Key_PageDown);
        ++steps;
        if (!spinUntil([&] { return watch.done(); }))
            fail(u"scrolling stalled at page %1"_s.arg(view->currentPage() + 1));
        (watch.drawnAhead() > before ? aheadMs : waitedMs).append(bench::toMs(bench::nowNs() - s0));
    }
    note(u"scroll: a step drawn ahead %1 ms, one that waited %2 ms (medians)"_s
             .arg(bench::summarize(aheadMs).median, 0, 'f', 2)
             .arg(bench::summarize(waitedMs).median, 0, 'f', 2));
    const double seconds = double(bench::nowNs() - t0) / 1e9;
    note(u"scroll: %1 pages in %2 steps, %3 s; %4 steps found the screen drawn ahead"_s.arg(pages)
             .arg(steps)
             .arg(seconds, 0, 'f', 3)
             .arg(watch.drawnAhead()));
    return pages / seconds;
}

void runScroll(Bench &b, int rounds, int key, int otherKey) {
    bench::BareEngine engine;
    // As many as the engine draws with, on this machine.
    const int workers = viewer::engine::schedule::workerThreads(0);
    bench::emitLine(u"workers %1"_s.arg(workers));
    for (int round = 0; round < rounds; ++round) {
        // Opened afresh each round, so that nothing is drawn yet.
        b.click(otherKey);
        b.settle();
        b.click(key);
        b.settle();
        const QString file = b.pane()->openFile();
        const int pages = b.pane()->pageCount();
        const double scale = b.scale();
        const double painted = scrollThrough(b);
        b.settle();

        QString error;
        const qint64 t0 = bench::nowNs();
        const int drawn = engine.renderPages(file, pages, scale, &error);
        const double seconds = double(bench::nowNs() - t0) / 1e9;
        engine.dropCaches();
        if (drawn != pages)
            fail(u"the engine drew %1 of %2 pages: %3"_s.arg(drawn).arg(pages).arg(error));
        const qint64 w0 = bench::nowNs();
        const int drawnSideBySide =
            bench::BareEngine::renderPagesInParallel(file, pages, scale, workers, &error);
        const double workersSeconds = double(bench::nowNs() - w0) / 1e9;
        if (drawnSideBySide != pages)
            fail(u"the engine's workers drew %1 of %2 pages: %3"_s.arg(drawnSideBySide)
                     .arg(pages)
                     .arg(error));
        sample(u"scroll"_s, painted, drawn / seconds);
        sample(u"scroll-workers"_s, painted, pages / workersSeconds);
        note(u"scroll: painted %1 pages/s, engine alone %2 pages/s, %3 workers %4 pages/s"_s
                 .arg(painted, 0, 'f', 1)
                 .arg(drawn / seconds, 0, 'f', 1)
                 .arg(workers)
                 .arg(pages / workersSeconds, 0, 'f', 1));
    }
}

// --- book ------------------------------------------------------------------

// Pages down steps times (fewer at the end), each step done when a paint
// has shown every page on screen.
void pageDown(Bench &b, int steps) {
    viewer::PageView *view = b.view();
    QScrollBar *bar = view->verticalScrollBar();
    PaintWatch watch(view);
    for (int i = 0; i < steps && bar->value() < bar->maximum(); ++i) {
        watch.beginStep();
        QTest::keyClick(view, Qt::Key_PageDown);
        if (!spinUntil([&] { return watch.done(); }))
            fail(u"paging stalled at page %1"_s.arg(view->currentPage() + 1));
    }
}

// Both processes' memory once the book's first page is on screen, and again
// 100 Page Down later, a second after the last: what was drawn ahead stays
// within its budget, and what is far from the screen is given back.
void runBook(Bench &b, int rounds, int key, int otherKey) {
    for (int round = 0; round < rounds; ++round) {
        b.click(otherKey);
        b.settle();
        b.click(key);
        b.settle();
        QTest::qWait(1000);
        const double first = bench::familyProportionalKb() / 1024.0;
        const double firstOwn = bench::familyOwnProportionalKb() / 1024.0;
        pageDown(b, 100);
        b.settle();
        // The engine gives back what it holds beyond use after 0.4 s idle.
        QTest::qWait(1000);
        const double after = bench::familyProportionalKb() / 1024.0;
        const double afterOwn = bench::familyOwnProportionalKb() / 1024.0;
        sample(u"book"_s, after, first);
        sample(u"book-own"_s, afterOwn, firstOwn);
        note(u"book: %1 pages, at page %2; program + helper %3 MB after the first page, %4 MB "
             "100 Page Down later; made by themselves %5 → %6 MB; this process %7 MB"_s
                 .arg(b.pane()->pageCount())
                 .arg(b.pane()->currentPage() + 1)
                 .arg(first, 0, 'f', 1)
                 .arg(after, 0, 'f', 1)
                 .arg(firstOwn, 0, 'f', 1)
                 .arg(afterOwn, 0, 'f', 1)
                 .arg(bench::ownProportionalKb() / 1024.0, 0, 'f', 1));
    }
}

// --- navigate --------------------------------------------------------------

void runNavigate(Bench &b, int count, int warmup) {
    QList<int> keys;
    for (const contents::DocumentRow &row : contents::DocumentTable())
        keys.append(row.key);
    // The title page is on screen; start elsewhere so that no click reloads.
    std::rotate(keys.begin(), keys.begin() + 1, keys.end());
    double afterWarmup = 0;
    const qint64 t0 = bench::nowNs();
    for (int i = 1; i <= count; ++i) {
        b.click(keys[(i - 1) % keys.size()]);
        if (i == warmup) {
            b.settle();
            // As at the end: once the engine has given back what it holds
            // beyond use (after 0.4 s idle), which it never is between clicks.
            QTest::qWait(1000);
            afterWarmup = bench::familyOwnProportionalKb() / 1024.0;
        }
        if (i % 1000 == 0 || i == count) {
            note(u"navigate: %1 done, program + helper %2 MB, %3 s"_s.arg(i)
                     .arg(bench::familyOwnProportionalKb() / 1024.0, 0, 'f', 1)
                     .arg(double(bench::nowNs() - t0) / 1e9, 0, 'f', 1));
        }
    }
    b.settle();
    QTest::qWait(1000);
    const double atEnd = bench::familyOwnProportionalKb() / 1024.0;
    sample(u"navigate"_s, atEnd, afterWarmup);
    // What the allocator keeps but does not use, for reading the figure.
    malloc_trim(0);
    note(u"navigate: program + helper after warm-up %1 MB, at the end %2 MB, %3 MB once this "
         "process's allocator gives back its free memory; this process's peak %4 MB"_s
             .arg(afterWarmup, 0, 'f', 1)
             .arg(atEnd, 0, 'f', 1)
             .arg(bench::familyOwnProportionalKb() / 1024.0, 0, 'f', 1)
             .arg(bench::peakResidentKb() / 1024.0, 0, 'f', 1));
}

// --- geometry ---------------------------------------------------------------

// The title page's visible part in the main window, for the runner to look
// for on the screen where the program itself is started.
void runGeometry(Bench &b) {
    viewer::PageView *view = b.view();
    QRect page = view->pageRectOnScreen(0).toAlignedRect().intersected(view->viewport()->rect());
    page.moveTopLeft(view->viewport()->mapTo(&b.form(), page.topLeft()));
    bench::emitLine(u"page %1 %2 %3 %4 %5 %6"_s.arg(page.x())
                        .arg(page.y())
                        .arg(page.width())
                        .arg(page.height())
                        .arg(b.scale(), 0, 'f', 6)
                        .arg(b.pane()->openFile()));
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    EnsureLayoutFace();
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        note(u"usage: bench-in-process clicks|helper|large|scroll|navigate <folder> <count> ..."_s);
        return 2;
    }
    const QString mode = args[1];
    QString folder = args[2];
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QList<int> numbers = intArgs(args, 3);

    Bench b(folder);
    b.start();
    if (mode == u"clicks"_s && numbers.size() >= 2)
        runClicks(b, numbers[0], numbers.mid(1));
    else if (mode == u"profile-clicks"_s && numbers.size() >= 2)
        runProfileClicks(b, numbers[0], numbers.mid(1));
    else if (mode == u"helper"_s && numbers.size() >= 2)
        runHelper(b, numbers[0], numbers.mid(1));
    else if (mode == u"large"_s && numbers.size() == 3)
        runLarge(b, numbers[0], numbers[1], numbers[2]);
    else if (mode == u"scroll"_s && numbers.size() == 3)
        runScroll(b, numbers[0], numbers[1], numbers[2]);
    else if (mode == u"book"_s && numbers.size() == 3)
        runBook(b, numbers[0], numbers[1], numbers[2]);
    else if (mode == u"geometry"_s)
        runGeometry(b);
    else if (mode == u"navigate"_s && numbers.size() == 2)
        runNavigate(b, numbers[0], numbers[1]);
    else
        fail(u"bad arguments"_s);
    // The window's teardown is not measured.
    bench::quitNow(0);
}
