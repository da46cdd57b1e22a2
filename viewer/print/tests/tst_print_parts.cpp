// SPDX-License-Identifier: AGPL-3.0-or-later
// The parts of printing on their own: the pages to print and the resolution
// they are drawn at as tables, and the progress window's words.

#include "viewer/print/print_job.h"
#include "viewer/print/print_pages.h"
#include "viewer/print/print_progress.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Each slot ending in _data fills the table for the slot named without it, which Qt Test then runs
// once per row. No printer or engine is needed, since the first two functions work on plain
// values.
class TestPrintParts : public QObject {
    Q_OBJECT
private slots:
    void printPages_data();
    void printPages();
    void printImageDpi_data();
    void printImageDpi();
    void printProgressWords_data();
    void printProgressWords();
};

// from and to are 1-based with 0 for not given, while the expected pages are 0-based.
void TestPrintParts::printPages_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("pages");

    QTest::newRow("all") << 3 << 0 << 0 << 1 << true << QList<int>{0, 1, 2};
    QTest::newRow("range") << 5 << 2 << 3 << 1 << true << QList<int>{1, 2};
    QTest::newRow("one page") << 5 << 4 << 4 << 1 << false << QList<int>{3};
    QTest::newRow("to beyond the end") << 3 << 2 << 9 << 1 << true << QList<int>{1, 2};
    // An end of 0 with a start given is taken as the last page, here 3.
    QTest::newRow("from only") << 3 << 2 << 0 << 1 << true << QList<int>{1, 2};
    QTest::newRow("to only") << 3 << 0 << 2 << 1 << true << QList<int>{0, 1};
    // The start is raised to 1; only both ends at 0 or below would mean the whole document.
    QTest::newRow("from before the start") << 3 << -4 << 2 << 1 << true << QList<int>{0, 1};
    // A reversed range gives nothing; the ends are not swapped.
    QTest::newRow("from after to") << 5 << 4 << 2 << 1 << true << QList<int>{};
    // The end is clipped to 3 but the start stays 5, so the range is empty.
    QTest::newRow("all beyond the end") << 3 << 5 << 6 << 1 << true << QList<int>{};
    // The whole of an empty document becomes 1 to 0, which is empty whatever the copies.
    QTest::newRow("empty document") << 0 << 0 << 0 << 2 << true << QList<int>{};
    QTest::newRow("collated copies") << 4 << 2 << 3 << 3 << true << QList<int>{1, 2, 1, 2, 1, 2};
    QTest::newRow("uncollated copies") << 4 << 2 << 3 << 3 << false << QList<int>{1, 1, 1, 2, 2, 2};
    // A count of 0 is raised to one copy.
    QTest::newRow("no copies is one") << 2 << 0 << 0 << 0 << false << QList<int>{0, 1};
}

void TestPrintParts::printPages() {
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, pages);
    QCOMPARE(viewer::printPages(count, from, to, copies, collate), pages);
}

void TestPrintParts::printImageDpi_data() {
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QList<int>>("supported");
    QTest::addColumn<int>("dpi");

    QTest::newRow("fine printer") << 1200 << QList<int>{300, 600, 1200} << 300;
    // With no list to go by, the cap stays at 300.
    QTest::newRow("says nothing") << 600 << QList<int>{} << 300;
    // The cap is still 300 here, but a coarser printer keeps its own resolution.
    QTest::newRow("coarse printer") << 150 << QList<int>{150} << 150;
    QTest::newRow("at 300 already") << 300 << QList<int>{300} << 300;
    // The coarsest on offer is 600, which lifts the cap above 300 and holds 1200 down to 600.
    QTest::newRow("asks for more") << 1200 << QList<int>{600, 1200} << 600;
    QTest::newRow("only its own") << 720 << QList<int>{720} << 720;
}

void TestPrintParts::printImageDpi() {
    QFETCH(int, resolution);
    QFETCH(QList<int>, supported);
    QFETCH(int, dpi);
    QCOMPARE(viewer::PrintJob::imageDpi(resolution, supported), dpi);
}

void TestPrintParts::printProgressWords_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("words");

    // done counts pages already through, so the page named is one more than done.
    QTest::newRow("first page under way") << 0 << 3 << u"Печать: страница 1 из 3"_s;
    QTest::newRow("third page under way") << 2 << 5 << u"Печать: страница 3 из 5"_s;
    // Once every page is through, the words stay at the last page and do not go on to 6.
    QTest::newRow("all done") << 5 << 5 << u"Печать: страница 5 из 5"_s;
}

// The bar's words as it moves, and its button.
void TestPrintParts::printProgressWords() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, words);
    QWidget area;
    viewer::PrintProgress progress(&area);
    // No words are passed, so the default text is used. The area is never shown and no event loop
    // runs here, so the delay timer does not matter.
    progress.begin(total);
    progress.setProgress(done, total);
    QCOMPARE(progress.text(), words);
    // The bar and the button are private, so they are found by the object names set in the
    // constructor, which must stay the same.
    auto *bar = progress.findChild<QProgressBar *>(u"PrintProgressBar"_s);
    QVERIFY(bar);
    // The bar's value is the pages done, while its text names the page under way.
    QCOMPARE(bar->value(), done);
    QCOMPARE(bar->maximum(), total);
    QCOMPARE(bar->accessibleName(), words);
    auto *cancel = progress.findChild<QPushButton *>(u"PrintCancelButton"_s);
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"Отмена"_s);
}

// Creates the application object that the widgets in printProgressWords() need.
QTEST_MAIN(TestPrintParts)
#include "tst_print_parts.moc"
