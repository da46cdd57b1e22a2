// SPDX-License-Identifier: AGPL-3.0-or-later
// The labels printed on pages: from page to label and back, and the ranges a
// document states made usable.

#include "viewer/engine/page_labels.h"

#include <QTest>

using namespace Qt::StringLiterals;
using viewer::engine::PageLabelRange;
using viewer::engine::PageLabels;
using Style = PageLabelRange::Style;

// Checks three plain functions against tables: PageLabel turns a page index into its printed
// label, PageForLabel turns typed text back into an index, and NormalizedPageLabels puts a
// document's stated ranges into usable form. Pages are counted from 0 throughout, and -1 stands
// for no page. The sample book serves all three tables, and its ranges each give a first page, a
// style, a prefix and the number to start from.
Q_DECLARE_METATYPE(viewer::engine::PageLabelRange)

namespace {

// A book: a foreword in Roman numbers, an appendix with a prefix, then the
// chapters counted from 10.
const PageLabels book = {
    {0, Style::LowerRoman, QString(), 1}, {4, Style::Decimal, u"Прил. "_s, 1},
    {6, Style::Decimal, QString(), 10},   {9, Style::UpperLetter, QString(), 25},
    {12, Style::None, u"Обложка"_s, 1},   {13, Style::UpperRoman, QString(), 1988},
};
// The last range starts at page 13, so it covers one page. The count also decides which typed
// numbers and stated ranges lie inside the document.
constexpr int bookPages = 14;

} // namespace

class TestPageLabels : public QObject {
    Q_OBJECT

private slots:
    void bothWays_data();
    void bothWays();
    void typedLabel_data();
    void typedLabel();
    void normalized_data();
    void normalized();
};

void TestPageLabels::bothWays_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::newRow("first page, roman") << 0 << u"i"_s;
    QTest::newRow("roman four") << 3 << u"iv"_s;
    QTest::newRow("prefix, from 1") << 4 << u"Прил. 1"_s;
    QTest::newRow("prefix, second") << 5 << u"Прил. 2"_s;
    QTest::newRow("decimal from 10") << 6 << u"10"_s;
    // Counted from the start of the range: page 8 is two after page 6, which is 10, so it gets 12.
    QTest::newRow("decimal, last of its range") << 8 << u"12"_s;
    QTest::newRow("letters, Y") << 9 << u"Y"_s;
    QTest::newRow("letters, Z") << 10 << u"Z"_s;
    // The range starts at 25, the letter Y; page 11 is number 27, one past Z, where the letters
    // double.
    QTest::newRow("letters, then AA") << 11 << u"AA"_s;
    QTest::newRow("prefix alone") << 12 << u"Обложка"_s;
    QTest::newRow("upper roman") << 13 << u"MCMLXXXVIII"_s;
}

// The way back works only because no two pages of the book share a label.
void TestPageLabels::bothWays() {
    QFETCH(int, page);
    QFETCH(QString, label);
    QCOMPARE(viewer::engine::PageLabel(book, page), label);
    QCOMPARE(viewer::engine::PageForLabel(book, label, bookPages), page);
}

void TestPageLabels::typedLabel_data() {
    QTest::addColumn<PageLabels>("labels");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page"); // -1: none
    QTest::newRow("letters' case ignored") << book << u"IV"_s << 3;
    QTest::newRow("spaces around") << book << u"  iii "_s << 2;
    // Page 7 is labelled 11, while the eleventh page has index 10; the label wins.
    QTest::newRow("a label before the page of that number") << book << u"11"_s << 7;
    // The book's plain decimal labels run from 10 to 12 and "Прил. 2" needs its prefix, so 2 is
    // taken as the second page, index 1.
    QTest::newRow("a number that is no label: its page") << book << u"2"_s << 1;
    QTest::newRow("a number past the end") << book << u"999"_s << -1;
    QTest::newRow("zero") << book << u"0"_s << -1;
    QTest::newRow("nothing") << book << QString() << -1;
    // The Roman range ends at iv on page 3, and a Roman numeral is not read as a page number.
    QTest::newRow("neither label nor number") << book << u"ix"_s << -1;
    QTest::newRow("no labels, a number") << PageLabels() << u"14"_s << 13;
    QTest::newRow("no labels, a word") << PageLabels() << u"iv"_s << -1;
}

void TestPageLabels::typedLabel() {
    QFETCH(PageLabels, labels);
    QFETCH(QString, typed);
    QFETCH(int, page);
    QCOMPARE(viewer::engine::PageForLabel(labels, typed, bookPages), page);
}

void TestPageLabels::normalized_data() {
    QTest::addColumn<PageLabels>("stated");
    QTest::addColumn<PageLabels>("usable");
    QTest::newRow("in order already") << book << book;
    QTest::newRow("out of order") << PageLabels{{4, Style::Decimal, QString(), 1},
                                                {0, Style::LowerRoman, QString(), 1}}
                                  << PageLabels{{0, Style::LowerRoman, QString(), 1},
                                                {4, Style::Decimal, QString(), 1}};
    // The later entry in the stated order replaces the earlier one whole, style and start
    // included.
    QTest::newRow("a first page twice: the last one")
        << PageLabels{{0, Style::LowerRoman, QString(), 1}, {0, Style::Decimal, QString(), 5}}
        << PageLabels{{0, Style::Decimal, QString(), 5}};
    // Ranges at -1 and at 14 are dropped, as the last index is 13; the start of -7 is raised to 1
    // and its range kept.
    QTest::newRow("outside the document, and a start below 1")
        << PageLabels{{-1, Style::Decimal, QString(), 1},
                      {0, Style::Decimal, QString(), -7},
                      {bookPages, Style::Decimal, QString(), 1}}
        << PageLabels{{0, Style::Decimal, QString(), 1}};
    // A range without style or prefix is put in at page 0, so pages 0 and 1 belong to a range too.
    QTest::newRow("starting after the first page")
        << PageLabels{{2, Style::Decimal, QString(), 1}}
        << PageLabels{{0, Style::None, QString(), 1}, {2, Style::Decimal, QString(), 1}};
}

void TestPageLabels::normalized() {
    QFETCH(PageLabels, stated);
    QFETCH(PageLabels, usable);
    // Compares whole lists, so the order of the ranges counts as well as their content.
    QCOMPARE(viewer::engine::NormalizedPageLabels(stated, bookPages), usable);
}

QTEST_APPLESS_MAIN(TestPageLabels)
#include "tst_page_labels.moc"
