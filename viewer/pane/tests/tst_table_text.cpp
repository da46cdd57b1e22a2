// SPDX-License-Identifier: AGPL-3.0-or-later
// A table selected on a page copied as cells a spreadsheet takes: rows and
// columns from where the words stand, numbers in the course's notation
// written as a spreadsheet reads them, units in cells of their own.

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/page/table_text.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using viewer::engine::PageText;

namespace {

// Text placed at a point: one cell of a page drawn by hand.
struct Placed {
    // The point is the top left corner of the first unit's box, and y grows downwards.
    double x;
    double y;
    QString text;
};

// A page's text as the engine gives it: each unit a box 6 wide and 12 high
// from the point its text is placed at, the pieces apart by line ends.
PageText pageOf(const QList<Placed> &pieces) {
    PageText page;
    for (const Placed &piece : pieces) {
        // Line ends go between pieces only, and each gets a null box, so that text and boxes stay
        // the same length and one index serves both.
        if (!page.text.isEmpty()) {
            page.text += u'\n';
            page.boxes.append(QRectF());
        }
        // Counts UTF-16 units, so a character outside the basic plane would take two boxes.
        for (qsizetype i = 0; i < piece.text.size(); ++i) {
            page.text += piece.text.at(i);
            page.boxes.append(QRectF(piece.x + 6.0 * double(i), piece.y, 6, 12));
        }
    }
    return page;
}

// Rows of cells at the columns' left edges, 20 apart from the top.
PageText tableOf(const QList<double> &columns, const QList<QStringList> &rows) {
    // A row may be shorter than columns but not longer, as c indexes both. Rows are 20 apart and
    // boxes 12 high, which leaves a gap of 8 between lines.
    QList<Placed> pieces;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            // An empty cell adds no piece at all: the row "d", "", "f" becomes text at 50 and 320
            // only, and the gap has to be found from the boxes.
            if (!rows[r][c].isEmpty())
                pieces.append({columns[c], 100 + 20.0 * double(r), rows[r][c]});
        }
    }
    return pageOf(pieces);
}

// Shared by the pages drawn by hand and by the PDF, which shifts them right by 22. At 6 a unit, a
// first cell reaches the second column after 33 units.
const QList<double> kColumns{50, 250, 320};

// The two-page table of the fixture: a header and three constants on the
// first page, three more on the second.
const QList<QStringList> kFirstPage{
    {u"Величина"_s, u"Символ"_s, u"Значение"_s},
    {u"Элементарный заряд"_s, u"e"_s, u"1,602·10⁻¹⁹ Кл"_s},
    {u"Масса электрона"_s, u"mₑ"_s, u"9,11 · 10^-31 кг"_s},
    {u"Постоянная Планка"_s, u"h"_s, u"6,626\u2009070\u200915·10⁻³⁴ Дж·с"_s},
};
// Has no header, so the joined result carries the heading once. In "моль⁻¹" the superscript
// belongs to the unit and is kept, while the one in "10²³" turns into E23.
const QList<QStringList> kSecondPage{
    {u"Скорость света"_s, u"c"_s, u"2,998·10⁸ м/с"_s},
    {u"Число Авогадро"_s, u"Nᴀ"_s, u"6,022·10²³ моль⁻¹"_s},
    {u"Нуль шкалы Цельсия"_s, u"T₀"_s, u"273,15 К"_s},
};
// Three columns on the page become four cells, because the values carry units. The header has no
// unit, hence the tab at its end. The thin spaces inside 6,626 070 15 are dropped.
const QString kFirstPageTsv = u"Величина\tСимвол\tЗначение\t\n"
                              "Элементарный заряд\te\t1,602E-19\tКл\n"
                              "Масса электрона\tmₑ\t9,11E-31\tкг\n"
                              "Постоянная Планка\th\t6,62607015E-34\tДж·с\n"_s;
// A value without a power of ten, 273,15, gets no E part. This constant and the one above must
// stay before kWholeTableTsv, which is built from them at start-up in order of definition.
const QString kSecondPageTsv = u"Скорость света\tc\t2,998E8\tм/с\n"
                               "Число Авогадро\tNᴀ\t6,022E23\tмоль⁻¹\n"
                               "Нуль шкалы Цельсия\tT₀\t273,15\tК\n"_s;

// The fixture's text as a table: its last row drawn with a raised exponent.
const QString kWholeTableTsv = kFirstPageTsv + kSecondPageTsv + u"Микро-\tмк\t1E-6\t\n"_s;

// Writes the table with QPdfWriter on two A4 pages, 12 px DejaVu Sans.
bool writeTablePdf(const QString &path) {
    QPdfWriter writer(path);
    // At 72 dots an inch one painter unit is one point, so the coordinates and pixel sizes below
    // are in points of the page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    // Without margins the painter's origin is the corner of the paper.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(12);
    painter.setFont(font);
    for (const QList<QStringList> *page : {&kFirstPage, &kSecondPage}) {
        // The writer starts out on its first page, so a new one is begun only before the second.
        // The loop goes over pointers so that the address can tell which table it is at.
        if (page == &kSecondPage)
            writer.newPage();
        for (qsizetype r = 0; r < page->size(); ++r) {
            for (qsizetype c = 0; c < page->at(r).size(); ++c)
                painter.drawText(QPointF(kColumns[c] + 22, 100 + 24.0 * double(r)),
                                 page->at(r).at(c));
        }
    }
    // A last row whose exponent is drawn raised in smaller letters, as word
    // processors write it.
    const double y = 100 + 24.0 * double(kSecondPage.size());
    // With three rows on the second page y is 172, one step of 24 below the last of them at 148.
    painter.drawText(QPointF(kColumns[0] + 22, y), u"Микро-"_s);
    painter.drawText(QPointF(kColumns[1] + 22, y), u"мк"_s);
    const QString value = u"10"_s;
    painter.drawText(QPointF(kColumns[2] + 22, y), value);
    // The exponent starts exactly where "10" ends, so no gap parts the two.
    const double after = kColumns[2] + 22 + QFontMetricsF(font).horizontalAdvance(value);
    QFont small = font;
    small.setPixelSize(8);
    painter.setFont(small);
    // Raised by 5 from the baseline of the row, 172 to 167. The sign is U+2212, not the ASCII
    // hyphen that the expected 1E-6 has.
    painter.drawText(QPointF(after, y - 5), u"−6"_s);
    painter.setFont(font);
    // Ending the painter finishes the PDF, so the file can be opened once this returns.
    return painter.end();
}

} // namespace

class TestTableText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tableAsTsv_data();
    void tableAsTsv();
    void twoPageTableFromTheEngine();
    void pageMenuCopiesAsTable();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    // Removed with its files when the test object is destroyed.
    QTemporaryDir dir_;
};

// Runs once before the tests. If a check fails here Qt Test runs none of them, so they can rely on
// table.pdf being there.
void TestTableText::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(writeTablePdf(path(u"table.pdf"_s)));
}

void TestTableText::tableAsTsv_data() {
    QTest::addColumn<QList<PageText>>("pages");
    QTest::addColumn<QChar>("decimalSeparator");
    QTest::addColumn<QString>("tsv");

    QTest::newRow("constants over two pages, units apart")
        << QList<PageText>{tableOf(kColumns, kFirstPage), tableOf(kColumns, kSecondPage)}
        << QChar(u',') << kFirstPageTsv + kSecondPageTsv;
    QTest::newRow("decimal point asked for")
        << QList<PageText>{tableOf(kColumns, {{u"e"_s, u"1,602·10⁻¹⁹ Кл"_s}})} << QChar(u'.')
        << u"e\t1.602E-19\tКл\n"_s;
    // No value here has a unit, so no cell for units is added and the rows end without a tab. A
    // bare 10⁻⁶ becomes 1E-6, the U+2212 of −2,5 becomes a hyphen, and the lone dash stays text.
    QTest::newRow("a column without units stays one column")
        << QList<PageText>{tableOf(kColumns, {{u"Приставка"_s, u"Множитель"_s},
                                              {u"микро"_s, u"10⁻⁶"_s},
                                              {u"кило"_s, u"10³"_s},
                                              {u"—"_s, u"−2,5"_s}})}
        << QChar(u',') << u"Приставка\tМножитель\nмикро\t1E-6\nкило\t1E3\n—\t-2,5\n"_s;
    // The heading is 32 units long and runs from 50 to 242, just short of the second column at
    // 250. Its other three cells come out empty.
    QTest::newRow("a wide heading row falls into the first column")
        << QList<PageText>{tableOf(kColumns, {{u"Таблица 3. Физические постоянные"_s},
                                              {u"заряд"_s, u"e"_s, u"1,6·10^-19 Кл"_s},
                                              {u"масса"_s, u"m"_s, u"9,1·10^-31 кг"_s}})}
        << QChar(u',')
        << u"Таблица 3. Физические постоянные\t\t\t\nзаряд\te\t1,6E-19\tКл\nмасса\tm\t9,1E-31\tкг\n"_s;
    // Six words stand at six left edges, yet the two rows below decide on columns at 50, 250 and
    // 320. The words are shared out among these: "приведены" runs from 200 to 254, reaches into
    // the second column and lands there with "с".
    QTest::newRow("a justified line does not set the columns")
        << QList<PageText>{pageOf({{50, 80, u"Значения"_s},
                                   {120, 80, u"постоянных"_s},
                                   {200, 80, u"приведены"_s},
                                   {260, 80, u"с"_s},
                                   {330, 80, u"четырьмя"_s},
                                   {400, 80, u"цифрами"_s},
                                   {50, 100, u"заряд"_s},
                                   {250, 100, u"e"_s},
                                   {320, 100, u"1,6·10^-19 Кл"_s},
                                   {50, 120, u"масса"_s},
                                   {250, 120, u"m"_s},
                                   {320, 120, u"9,1·10^-31 кг"_s}})}
        << QChar(u',')
        << u"Значения постоянных\tприведены с\tчетырьмя цифрами\t\n"
           "заряд\te\t1,6E-19\tКл\nмасса\tm\t9,1E-31\tкг\n"_s;
    // The en dash keeps 10–19 as text, and the digit in ТП3 does not make it a number. "3 шт."
    // does split, which gives the first row its empty unit cell.
    QTest::newRow("ranges and words are not numbers")
        << QList<PageText>{tableOf(kColumns, {{u"Интервал"_s, u"10–19"_s}, {u"ТП3"_s, u"3 шт."_s}})}
        << QChar(u',') << u"Интервал\t10–19\t\nТП3\t3\tшт.\n"_s;
    QTest::newRow("a row with an empty cell keeps its columns")
        << QList<PageText>{tableOf(kColumns,
                                   {{u"a"_s, u"b"_s, u"c"_s}, {u"d"_s, QString(), u"f"_s}})}
        << QChar(u',') << u"a\tb\tc\nd\t\tf\n"_s;
    {
        // Powers of ten with their exponents drawn raised, in smaller letters:
        // after a number, and alone (a prefix's factor).
        const auto raised = [](const QString &symbol, const QString &value,
                               const QString &exponent) {
            // The symbol comes from tableOf at 50, 100. The value is added by hand on the same
            // line at 250, after a line end with a null box as in pageOf.
            PageText page = tableOf(kColumns, {{symbol}});
            page.text += u'\n';
            page.boxes.append(QRectF());
            for (qsizetype i = 0; i < value.size(); ++i) {
                page.text += value.at(i);
                page.boxes.append(QRectF(250 + 6.0 * double(i), 100, 6, 12));
            }
            // No line end comes before the exponent, so the text alone reads "10−6". Only the
            // boxes show that it is raised.
            for (qsizetype i = 0; i < exponent.size(); ++i) {
                page.text += exponent.at(i);
                // Boxes 4 by 8 that start at the value's right edge and 3 higher: after "10" they
                // stand at 262 and 266, from 97 down to 105, beside digits that span 100 to 112.
                page.boxes.append(
                    QRectF(250 + 6.0 * double(value.size()) + 4.0 * double(i), 97, 4, 8));
            }
            return page;
        };
        QTest::newRow("an exponent drawn raised after a number")
            << QList<PageText>{raised(u"e"_s, u"1,602·10"_s, u"−19"_s)} << QChar(u',')
            << u"e\t1,602E-19\n"_s;
        QTest::newRow("a power of ten drawn raised")
            << QList<PageText>{raised(u"мк"_s, u"10"_s, u"−6"_s)} << QChar(u',') << u"мк\t1E-6\n"_s;
        // The same characters as in the row above, but in full-size boxes on one line. The text
        // must come through untouched, its U+2212 included.
        QTest::newRow("the same on the line: a range, not a power")
            << QList<PageText>{tableOf(kColumns, {{u"мк"_s, u"10−6"_s}})} << QChar(u',')
            << u"мк\t10−6\n"_s;
    }
    // A page without text gives an empty string, not a lone line end.
    QTest::newRow("nothing selected") << QList<PageText>{PageText{}} << QChar(u',') << QString();
}

void TestTableText::tableAsTsv() {
    QFETCH(QList<PageText>, pages);
    QFETCH(QChar, decimalSeparator);
    QTEST(viewer::tableAsTsv(pages, {decimalSeparator}), "tsv");
}

// The fixture as the engine reads it back: superscripts, thin spaces and the
// boxes of real glyphs.
void TestTableText::twoPageTableFromTheEngine() {
    auto engine = viewer::engine::createThreadedEngine();
    // Made before open() is called, so that the reply cannot be missed.
    QSignalSpy opened(engine.get(), &viewer::engine::DocumentEngine::opened);
    engine->open({1, path(u"table.pdf"_s)});
    QVERIFY(opened.wait(20000));
    QList<PageText> pages;
    for (int page = 0; page < 2; ++page) {
        // A fresh spy for each page, set up before the request, makes the first reply it holds the
        // one for this page. Waiting before the next request keeps the pages in order.
        QSignalSpy info(engine.get(), &viewer::engine::DocumentEngine::pageInfoReady);
        engine->requestPageInfo({1, viewer::engine::RequestId(5 + page), page});
        QVERIFY(info.wait(20000));
        pages.append(info.at(0).at(0).value<viewer::engine::PageInfoReply>().text);
    }
    // Called without options, and the decimal comma is expected.
    QCOMPARE(viewer::tableAsTsv(pages), kWholeTableTsv);
}

// «Копировать как таблицу» beside «Копировать»: the cells on the clipboard,
// while plain copying still gives the text.
void TestTableText::pageMenuCopiesAsTable() {
    viewer::ViewerPane pane;
    pane.resize(700, 600);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
    pane.Navigate(path(u"table.pdf"_s));
    QVERIFY(shown.wait(20000));
    auto *view = pane.findChild<viewer::PageView *>();
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->hasPageText(0), 20000);

    // Opens the context menu at the middle of the view and reports whether the table action is on
    // offer, triggering it if so. The timer is queued before the event is sent, because it has to
    // act while the menu is open, inside sendEvent().
    const auto menuAction = [&](bool *enabled) {
        QTimer::singleShot(0, this, [enabled] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // False stands for a missing menu or action as well as for another text or a disabled
            // one.
            QAction *table = menu ? menu->findChild<QAction *>(u"CopyAsTableAction"_s) : nullptr;
            *enabled = table && table->text() == u"Копировать как таблицу"_s && table->isEnabled();
            if (*enabled)
                table->trigger();
            // Closed in both cases, so that the menu's event loop ends and sendEvent() returns.
            if (menu)
                menu->close();
        });
        const QPoint at = view->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Starts as true so that the check below fails if the timer never ran.
    bool enabled = true;
    menuAction(&enabled);
    QVERIFY2(!enabled, "offered without a selection");

    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), 20000);
    // Emptied first, so that the text compared below can only come from this copy.
    QGuiApplication::clipboard()->clear();
    menuAction(&enabled);
    QVERIFY(enabled);
    // The whole document: both pages, the second read first if need be.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), kWholeTableTsv, 20000);

    // Plain copying replaces the table on the clipboard. The missing tabs show that it is the
    // page's text and not the cells.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), pane.selectedText());
    QVERIFY(!pane.selectedText().contains(u'\t'));
}

// Supplies main() with a QApplication, which the pane and its menu need. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTableText)
#include "tst_table_text.moc"
