// SPDX-License-Identifier: AGPL-3.0-or-later
// Thousands of clicks on random entries of the real contents tree (fixed
// seed), many while the last one is still loading and some on entries whose
// files are missing. Nothing may crash, the last click's document must be
// shown, and the memory after the soak must stay near the memory after the
// first hundred clicks.

#include "course_fixture.h"
#include "tree_clicks.h"

#include "ui/main_window.h"
#include "viewer/viewer_pane.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 10,000 clicks take a minute or two on the offscreen platform, most of it
// waiting for the pages of the clicks that are let finish.
constexpr int kClicks = 10000;
constexpr int kWarmUp = 100;
// A leak of a few kilobytes a click shows up as tens of megabytes; the
// caches are bounded and the allocator's own noise stays well below this.
constexpr double kMaxGrowthMiB = 20;

double residentMiB() {
    // What the allocator keeps spare is not ours.
    malloc_trim(0);
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1 << 20)
                             : -1;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomClicks();

private:
    bool settle(viewer::ViewerPane *pane);

    QTemporaryDir course_;
    QString folder_;
    QStringList missing_;
};

void TestSoak::initTestCase() {
    QVERIFY(course_.isValid());
    folder_ = course_.path() + u'/';
    // Every fifth document is missing.
    int row = 0;
    for (const contents::DocumentRow &document : contents::DocumentTable()) {
        if (row++ % 5 == 3)
            missing_.append(QString::fromUtf16(document.path.data(), document.path.size()));
    }
    WriteCourse(folder_, missing_);
}

// Waits for the pane to finish what the last click asked for.
bool TestSoak::settle(viewer::ViewerPane *pane) {
    return QTest::qWaitFor([pane] { return !pane->isLoading(); }, 30000);
}

void TestSoak::randomClicks() {
    TForm1 window(folder_.toStdU16String());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ContentsTreeView *tree = window.TreeView1;
    viewer::ViewerPane *pane = window.WebBrowser1;
    QVERIFY(settle(pane));
    const QModelIndexList entries = AllEntries(tree);
    QVERIFY(entries.size() > 70);

    QRandomGenerator random(10000);
    QElapsedTimer clock;
    clock.start();
    double afterWarmUp = 0;
    int missingClicks = 0;
    int whileLoading = 0;
    for (int click = 0; click < kClicks; ++click) {
        if (click == kWarmUp) {
            QVERIFY(settle(pane));
            afterWarmUp = residentMiB();
        }
        if (pane->isLoading())
            ++whileLoading;
        const QModelIndex index = entries[random.bounded(int(entries.size()))];
        ClickEntry(tree, index);
        const auto location =
            contents::LocationForSelectedEntry(folder_.toStdU16String(), tree->selectedEntry());
        if (location && missing_.contains(QString::fromStdU16String(*location).mid(folder_.size())))
            ++missingClicks;
        // Five clicks in six come before the last one is done.
        if (random.bounded(6) == 0)
            QVERIFY2(settle(pane), qPrintable(u"click %1 never settled"_s.arg(click)));
    }
    QVERIFY(settle(pane));

    // The pane shows what the last click asked for.
    const auto location =
        contents::LocationForSelectedEntry(folder_.toStdU16String(), tree->selectedEntry());
    if (location) {
        const QString last = QString::fromStdU16String(*location);
        QCOMPARE(pane->location(), last);
        const bool isMissing = missing_.contains(last.mid(folder_.size()));
        QCOMPARE(pane->message(),
                 isMissing ? viewer::MessageKind::NotFound : viewer::MessageKind::None);
    }

    const double after = residentMiB();
    qInfo("%d clicks in %.1f s, %d while loading, %d on missing files; resident %.1f MiB "
          "after %d clicks, %.1f MiB after all (%+.1f MiB)",
          kClicks, clock.elapsed() / 1000.0, whileLoading, missingClicks, afterWarmUp, kWarmUp,
          after, after - afterWarmUp);
    QVERIFY(missingClicks > 100);
    QVERIFY(whileLoading > 100);
    QVERIFY2(after - afterWarmUp < kMaxGrowthMiB,
             qPrintable(u"grew by %1 MiB"_s.arg(after - afterWarmUp)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
