// The pages as the reader lays them out: fit width over pages of mixed
// sizes, pages turned by quarter turns, the strip of page pictures, and
// copied text in reading order.

#include "viewer/testing/fixtures.h"

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/thumbnails/thumbnail_model.h"
#include "viewer/thumbnails/thumbnail_strip.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using viewer::ViewerPane;

namespace {

const QStringList textLines = {u"Закон Ома для участка цепи"_s, u"Ohm's law holds for metals"_s,
                               u"Емкость конденсатора измеряют мостом"_s};

const QStringList listItems = {u"Установите ток в цепи 0,5 А"_s, u"Запишите показания вольтметра"_s,
                               u"Повторите измерения при обратном токе"_s};

// Middle of line `line` of a text page, `x` points from the left edge.
QPointF linePoint(int line, double x) {
    return {x, fixtures::textTop + (line + 0.5) * fixtures::textStep};
}

QFont fixtureFont() {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    return font;
}

// Share of the area (viewport pixels) painted in the current hit's orange.
double orangeShare(const QImage &shot, const QRect &area) {
    int orange = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange += c.red() > 220 && c.green() > 100 && c.green() < 200 && c.blue() < 100;
        }
    }
    return double(orange) / std::max(1, area.width() * area.height());
}

// More pages than the view keeps the text of, each full of numbered lines.
QList<QStringList> longPages() {
    QList<QStringList> pages;
    for (int page = 1; page <= 30; ++page) {
        QStringList lines;
        for (int line = 1; line <= 17; ++line)
            lines << u"страница %1 строка %2"_s.arg(page).arg(line);
        pages << lines;
    }
    return pages;
}

} // namespace

class TestViewerPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fitWidthShowsEveryPageWhole_data();
    void fitWidthShowsEveryPageWhole();
    void pagesDrawnAheadWithinABudget_data();
    void pagesDrawnAheadWithinABudget();
    void scrollBarShowsWherePagingStopped();
    void turnedPagesKeepMarksSelectionAndLinks_data();
    void turnedPagesKeepMarksSelectionAndLinks();
    void thumbnails();
    void thumbnailsTurnWithThePages();
    void copiedListReadsInOrder();
    void selectionCrossesPages();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    bool open(const QString &file);
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    QWidget *viewport() const { return view()->viewport(); }

    QTemporaryDir dir_;
    std::unique_ptr<ViewerPane> pane_;
};

void TestViewerPages::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writeTextPdf(path(u"long.pdf"_s), longPages()));
    fixtures::PdfContent mixed;
    mixed.pages = 6;
    mixed.sizes = {QSizeF(595, 842), QSizeF(612, 792)};
    QVERIFY(fixtures::writePdf(path(u"mixed.pdf"_s), mixed));
    fixtures::PdfContent many;
    many.pages = 40;
    QVERIFY(fixtures::writePdf(path(u"many.pdf"_s), many));
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s), {textLines, textLines}));
    QVERIFY(fixtures::writeBytes(path(u"links.pdf"_s), fixtures::pdfWithLinksAndOutline()));
    QVERIFY(fixtures::writeNumberedListPdf(path(u"list.pdf"_s), listItems));
}

void TestViewerPages::init() {
    pane_ = std::make_unique<ViewerPane>();
    pane_->setObjectName(u"WebBrowser1"_s);
    pane_->resize(420, 560);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

void TestViewerPages::cleanup() {
    pane_.reset();
}

bool TestViewerPages::open(const QString &file) {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(file);
    if (!shown.wait(20000))
        return false;
    return QTest::qWaitFor([this] { return view()->hasPageText(pane_->currentPage()); }, 20000);
}

void TestViewerPages::fitWidthShowsEveryPageWhole_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 300;
    QTest::newRow("the stated pane") << 386;
    QTest::newRow("wider") << 729;
    QTest::newRow("wide") << 1200;
}

void TestViewerPages::fitWidthShowsEveryPageWhole() {
    QFETCH(int, width);
    pane_->resize(width, 560);
    QVERIFY(open(path(u"mixed.pdf"_s)));
    QVERIFY(pane_->isFitWidth());
    // The wider pages' size comes after the first page is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(
        view()->pageRectOnScreen(1).width() > view()->pageRectOnScreen(0).width() + 1, 20000);
    QScrollBar *h = view()->horizontalScrollBar();
    for (int page = 0; page < pane_->pageCount(); ++page) {
        pane_->goToPage(page);
        QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
        QCOMPARE(h->maximum(), 0);
        QVERIFY(!h->isVisible());
        const QRectF rect = view()->pageRectOnScreen(page);
        QVERIFY2(rect.left() >= 0 && rect.right() <= viewport()->width(),
                 qPrintable(u"page %1: %2..%3 of %4"_s.arg(page + 1)
                                .arg(rect.left())
                                .arg(rect.right())
                                .arg(viewport()->width())));
        // The right edge is on screen: paper just inside it, the background
        // just outside.
        const QImage shot = viewport()->grab().toImage();
        const int y = int(std::max(rect.top(), 0.0)) + 30;
        QCOMPARE(shot.pixelColor(int(rect.right()) - 2, y), QColor(Qt::white));
        if (rect.right() + 3 < viewport()->width())
            QVERIFY(shot.pixelColor(int(rect.right()) + 3, y) != QColor(Qt::white));
        // Above it the background, painted afresh where another page was.
        if (rect.top() >= 6)
            QCOMPARE(shot.pixel(int(rect.center().x()), int(rect.top()) - 4),
                     view()->palette().color(QPalette::Dark).rgb());
        // The widest pages fill the width between the margins.
        if (page % 2 == 1)
            QVERIFY(viewport()->width() - rect.right() < 10);
    }
}

void TestViewerPages::pagesDrawnAheadWithinABudget_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("atLeast"); // pieces drawn below the screen
    QTest::newRow("a small window: several screens ahead") << QSize(420, 560) << 4;
    QTest::newRow("a large one: the next page at least") << QSize(1800, 1400) << 1;
}

void TestViewerPages::pagesDrawnAheadWithinABudget() {
    QFETCH(QSize, size);
    QFETCH(int, atLeast);
    // The engine on threads, to see every page it draws.
    auto engine = viewer::engine::createThreadedEngine();
    QSignalSpy rendered(engine.get(), &viewer::engine::DocumentEngine::rendered);
    pane_ = std::make_unique<ViewerPane>(std::move(engine));
    pane_->resize(size);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QVERIFY(open(path(u"many.pdf"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);

    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_PageDown);
    // The pages ahead are asked for once the event loop comes round.
    QTest::qWait(20);
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    // Each piece is drawn once: whole pages here, tiles in the large window.
    QSet<QPair<int, int>> below; // page, the piece's top in the page
    qint64 bytes = 0;
    qint64 largest = 0;
    for (const QList<QVariant> &arguments : rendered) {
        const auto reply = arguments.at(0).value<viewer::engine::RenderReply>();
        const double top = view()->pageRectOnScreen(reply.page).top() +
                           reply.tile.top() / view()->devicePixelRatioF();
        if (top < viewport()->height())
            continue;
        below.insert({reply.page, reply.tile.top()});
        bytes += reply.image.sizeInBytes();
        largest = std::max(largest, qint64(reply.image.sizeInBytes()));
    }
    QVERIFY2(below.size() >= atLeast, qPrintable(QString::number(below.size())));
    // About 4 MB (the memory of the program and its helper together), and
    // the last piece, or the next page alone, may run past it.
    QVERIFY2(bytes - largest < qint64(4) << 20, qPrintable(QString::number(bytes)));
}

// The scroll bar is redrawn at most once a frame while the pages turn
// faster: once the reader stops, the window shows its thumb where it is.
void TestViewerPages::scrollBarShowsWherePagingStopped() {
    QVERIFY(open(path(u"many.pdf"_s)));
    QScrollBar *bar = view()->verticalScrollBar();
    view()->setFocus();
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(view(), Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    const auto onScreen = [&] {
        const QRect area(bar->mapTo(pane_.get(), QPoint()), bar->size());
        return pane_->screen()
            ->grabWindow(pane_->winId())
            .toImage()
            .copy(area)
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [&] { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), drawn(), 5000);
    // Back at the top at once after the paging: there too.
    QTest::keyClick(view(), Qt::Key_Home);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), drawn(), 5000);
}

void TestViewerPages::turnedPagesKeepMarksSelectionAndLinks_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("degrees");
    QTest::newRow("right") << int(Qt::Key_Right) << 1 << 90;
    QTest::newRow("left") << int(Qt::Key_Left) << 1 << 270;
    QTest::newRow("upside down") << int(Qt::Key_BracketRight) << 2 << 180;
}

void TestViewerPages::turnedPagesKeepMarksSelectionAndLinks() {
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(int, degrees);
    QVERIFY(open(path(u"text.pdf"_s)));
    pane_->find(u"ohm"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), u"1 из 2"_s, 20000);
    const double width = QFontMetricsF(fixtureFont()).horizontalAdvance(u"Ohm"_s);
    const QRectF words(linePoint(1, fixtures::textLeft) - QPointF(0, 5), QSizeF(width, 10));
    const QRect upright = view()->toScreen(0, words).toAlignedRect();

    view()->setFocus();
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(view(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(pane_->rotation(), degrees);
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    // The mark has moved with its words and is not left where they were.
    QCOMPARE(view()->currentHighlight(), 0);
    const QRect turned = view()->toScreen(0, words).toAlignedRect();
    QVERIFY(turned.size() != upright.size() || turned.topLeft() != upright.topLeft());
    const QImage shot = viewport()->grab().toImage();
    QVERIFY2(orangeShare(shot, turned) > 0.3,
             qPrintable(QString::number(orangeShare(shot, turned))));
    if (viewport()->rect().contains(upright))
        QVERIFY(orangeShare(shot, upright) < 0.1);

    // A drag along the turned line selects that line.
    pane_->closeFindBar();
    const QPoint from = view()->toScreen(0, linePoint(1, fixtures::textLeft - 20)).toPoint();
    const QPoint to = view()->toScreen(0, linePoint(1, 540)).toPoint();
    QVERIFY(viewport()->rect().contains(from) && viewport()->rect().contains(to));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), (from + to) / 2);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(pane_->selectedText(), textLines[1]);

    // Another document opens upright; turned, its link works where it is now.
    QVERIFY(open(path(u"links.pdf"_s)));
    QCOMPARE(pane_->rotation(), 0);
    // Its bookmarks kept closed, so that the page's place does not move.
    QTRY_VERIFY(pane_->hasOutline());
    pane_->setOutlineVisible(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(view(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(pane_->rotation(), degrees);
    QTRY_VERIFY(view()->hasPageText(0));
    const QRectF box = fixtures::linkBox(fixtures::InternalLink).rect;
    pane_->goToPage(0);
    view()->horizontalScrollBar()->setValue(0);
    QRectF onScreen = view()->toScreen(0, box);
    // Brought into view, wherever the turn put it.
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->value() +
                                          int(onScreen.top()) - 40);
    view()->horizontalScrollBar()->setValue(int(onScreen.left()) - 40);
    onScreen = view()->toScreen(0, box);
    const QPoint link = onScreen.center().toPoint();
    QVERIFY(viewport()->rect().contains(link));
    QTest::mouseMove(viewport(), link);
    QTRY_COMPARE(pane_->findChild<QLabel *>(u"LinkTargetLabel"_s)->text(),
                 u"Перейти на страницу 2"_s);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);
    QCOMPARE(pane_->currentPage(), 1);
}

void TestViewerPages::thumbnails() {
    QVERIFY(open(path(u"many.pdf"_s)));
    auto *strip = pane_->findChild<viewer::ThumbnailStrip *>(u"ThumbnailStrip"_s);
    QVERIFY(strip && !strip->isVisible());
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F4);
    QVERIFY(pane_->isThumbnailsVisible());
    QVERIFY(strip->isVisible());
    viewer::ThumbnailModel *model = strip->thumbnails();
    QCOMPARE(model->rowCount(), 40);

    // Only the pictures on screen are asked for, and they arrive.
    const auto onScreen = [strip](int row) {
        return strip->visualRect(strip->model()->index(row, 0))
            .intersects(strip->viewport()->rect());
    };
    QTRY_VERIFY_WITH_TIMEOUT(!model->requestedPages().empty() && model->pendingCount() == 0, 20000);
    QVERIFY(model->requestedPages().count(0));
    for (int page : model->requestedPages())
        QVERIFY2(onScreen(page), qPrintable(QString::number(page)));
    QVERIFY(!model->requestedPages().count(39));
    QVERIFY(!model->index(0).data(viewer::ThumbnailModel::ImageRole).value<QImage>().isNull());

    // The reader's page is marked: its number on the selection colour.
    const auto marked = [strip](int row) {
        const QRect cell = strip->visualRect(strip->model()->index(row, 0));
        const QImage shot = strip->viewport()->grab().toImage();
        const QColor highlight = strip->palette().color(QPalette::Highlight);
        int count = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += shot.pixelColor(x, cell.bottom() - 8) == highlight;
        return count > 10;
    };
    QTRY_VERIFY(marked(0));
    QVERIFY(!marked(1));

    // A click on a picture goes to its page, which is then marked.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(model->index(2)).center());
    QCOMPARE(pane_->currentPage(), 2);
    QTRY_VERIFY(marked(2));
    QVERIFY(!marked(0));
    QVERIFY(model->index(2).data(viewer::ThumbnailModel::CurrentRole).toBool());

    // So does Enter, from the keys.
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Down);
    QTest::keyClick(strip, Qt::Key_Return);
    QCOMPARE(pane_->currentPage(), 3);

    // The last picture is drawn only once it comes into view; the middle
    // ones scrolled past at once never are.
    QTest::keyClick(strip, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(model->requestedPages().count(39) && model->pendingCount() == 0,
                             20000);
    QVERIFY(!model->requestedPages().count(20));

    // Hidden again with the toolbar's button (F4 again), asking for nothing.
    QTest::keyClick(strip, Qt::Key_F4);
    QVERIFY(!strip->isVisible());
    QCOMPARE(model->pendingCount(), 0);
}

// Turned a quarter, the pages' pictures turn too: a portrait page's picture
// lies on its side, wider than high.
void TestViewerPages::thumbnailsTurnWithThePages() {
    QVERIFY(open(path(u"many.pdf"_s)));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F4);
    auto *strip = pane_->findChild<viewer::ThumbnailStrip *>(u"ThumbnailStrip"_s);
    QVERIFY(strip && strip->isVisible());
    viewer::ThumbnailModel *model = strip->thumbnails();
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->index(0).data(viewer::ThumbnailModel::ImageRole).value<QImage>().isNull(), 20000);
    // The white of the page's picture in its cell, above the page's number.
    const auto paper = [strip] {
        const QRect cell = strip->visualRect(strip->model()->index(0, 0));
        const QImage shot = strip->viewport()->grab(cell).toImage();
        QRect white;
        for (int y = 0; y < shot.height() - 24; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == QColor(Qt::white))
                    white |= QRect(x, y, 1, 1);
            }
        }
        return white.size();
    };
    const QSize upright = paper();
    QVERIFY2(upright.height() > upright.width(),
             qPrintable(u"%1×%2"_s.arg(upright.width()).arg(upright.height())));
    QTest::keyClick(view(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pane_->rotation(), 90);
    QTRY_VERIFY(paper().width() > paper().height());
    QTest::keyClick(view(), Qt::Key_Left, Qt::ControlModifier);
    QTRY_COMPARE(paper(), upright);
}

void TestViewerPages::copiedListReadsInOrder() {
    const QString list = path(u"list.pdf"_s);
    // The fixture gives each number after its item, as documents do.
    auto engine = viewer::engine::createThreadedEngine();
    QSignalSpy opened(engine.get(), &viewer::engine::DocumentEngine::opened);
    QSignalSpy info(engine.get(), &viewer::engine::DocumentEngine::pageInfoReady);
    engine->open({1, list});
    QVERIFY(opened.wait(20000));
    engine->requestPageInfo({1, 1, 0});
    QVERIFY(info.wait(20000));
    // The engine reads the pieces of a printed line left to right and gives
    // them as one line: the number before its item.
    const QString raw = info.at(0).at(0).value<viewer::engine::PageInfoReply>().text.text;
    QVERIFY2(raw.contains(u"1. "_s + listItems[0]), qPrintable(raw));

    QVERIFY(open(list));
    QGuiApplication::clipboard()->clear();
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    const QString expected = u"1. %1\n2. %2\n3. %3"_s.arg(listItems[0], listItems[1], listItems[2]);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // A drag over the second item takes its number too.
    const QPoint from = view()->toScreen(0, linePoint(1, fixtures::textLeft - 20)).toPoint();
    const QPoint to = view()->toScreen(0, linePoint(1, 560)).toPoint();
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(pane_->selectedText(), u"2. "_s + listItems[1]);
}

// A drag from the last line of page 3 into page 4 takes both parts; Ctrl+A
// then Ctrl+C copies every page, in order, also those never shown.
void TestViewerPages::selectionCrossesPages() {
    QVERIFY(open(path(u"long.pdf"_s)));
    const QList<QStringList> pages = longPages();
    // The boundary between pages 3 and 4 in the middle of the view.
    view()->goToPoint(2, linePoint(15, 0));
    QTRY_VERIFY_WITH_TIMEOUT(view()->hasPageText(2) && view()->hasPageText(3), 20000);
    const QPoint from = view()->toScreen(2, linePoint(16, fixtures::textLeft - 5)).toPoint();
    const QPoint to = view()->toScreen(3, linePoint(0, 560)).toPoint();
    QVERIFY(viewport()->rect().contains(from) && viewport()->rect().contains(to));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(pane_->selectedText(), pages[2][16] + u'\n' + pages[3][0]);

    QStringList whole;
    for (const QStringList &lines : pages)
        whole << lines.join(u'\n');
    QGuiApplication::clipboard()->clear();
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), whole.join(u'\n'), 20000);
}

QTEST_MAIN(TestViewerPages)
#include "tst_viewer_pages.moc"
