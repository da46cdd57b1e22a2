// SPDX-License-Identifier: AGPL-3.0-or-later
// The order a page's pieces of text are read in, from their boxes alone.

#include "viewer/engine/reading_order.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Columns = QList<QList<int>>;

namespace {

// A piece of one line, 10 pt high, on the line numbered row (14 pt apart).
QRectF piece(double left, int row, double width) {
    return {left, 100 + 14.0 * row, width, 10};
}

} // namespace

class TestReadingOrder : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
};

void TestReadingOrder::order_data() {
    QTest::addColumn<QList<QRectF>>("pieces");
    QTest::addColumn<Columns>("expected");

    QTest::newRow("one column, given bottom up")
        << QList<QRectF>{piece(50, 2, 300), piece(50, 1, 280), piece(50, 0, 300)}
        << Columns{{2, 1, 0}};
    QTest::newRow("two columns given line by line in turn")
        << QList<QRectF>{piece(50, 0, 200),  piece(300, 0, 200), piece(50, 1, 190),
                         piece(300, 1, 210), piece(50, 2, 200),  piece(300, 2, 150)}
        << Columns{{0, 2, 4}, {1, 3, 5}};
    QTest::newRow("a heading across both columns, given last")
        << QList<QRectF>{piece(50, 2, 200), piece(300, 2, 200), piece(50, 3, 200),
                         piece(300, 3, 200), piece(50, 0, 450)}
        << Columns{{4}, {0, 2}, {1, 3}};
    QTest::newRow("a paragraph across the page under two columns")
        << QList<QRectF>{piece(50, 0, 200), piece(300, 0, 200), piece(50, 1, 200),
                         piece(300, 1, 200), piece(50, 3, 450)}
        << Columns{{0, 2}, {1, 3}, {4}};
    QTest::newRow("a short last line of a column")
        << QList<QRectF>{piece(50, 0, 200), piece(300, 0, 200), piece(50, 1, 200),
                         piece(300, 1, 200), piece(50, 2, 40)}
        << Columns{{0, 2, 4}, {1, 3}};
    // Narrow pieces make no column: a list's numbers stay on their items' lines.
    QTest::newRow("numbers of a list, given after their items")
        << QList<QRectF>{piece(80, 0, 300), piece(50, 0, 12), piece(80, 1, 280), piece(50, 1, 12)}
        << Columns{{1, 0, 3, 2}};
    QTest::newRow("a table of numbers is read along its rows")
        << QList<QRectF>{piece(50, 0, 20), piece(150, 0, 25), piece(250, 0, 20),
                         piece(50, 1, 20), piece(150, 1, 25), piece(250, 1, 20)}
        << Columns{{0, 1, 2, 3, 4, 5}};
    // A run-in heading with a wide gap after it is no column of its own.
    QTest::newRow("a heading beside the first line of its paragraph")
        << QList<QRectF>{piece(50, 0, 60), piece(130, 0, 200), piece(50, 1, 30)}
        << Columns{{0, 1, 2}};
    QTest::newRow("a superscript on its line")
        << QList<QRectF>{piece(50, 0, 100), QRectF(151, 98, 8, 6), piece(160, 0, 200)}
        << Columns{{0, 1, 2}};
    QTest::newRow("a piece without a box comes last")
        << QList<QRectF>{QRectF(), piece(50, 1, 300), piece(50, 0, 300)} << Columns{{2, 1, 0}};
    QTest::newRow("nothing") << QList<QRectF>{} << Columns{};
}

void TestReadingOrder::order() {
    QFETCH(QList<QRectF>, pieces);
    QFETCH(Columns, expected);
    QCOMPARE(viewer::engine::ReadingOrder(pieces), expected);
}

QTEST_APPLESS_MAIN(TestReadingOrder)
#include "tst_reading_order.moc"
