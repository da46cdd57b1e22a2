// SPDX-License-Identifier: AGPL-3.0-or-later
#include "course_fixture.h"
#include "tree_clicks.h"
#include "viewer/testing/fixtures.h"

#include "ui/contents_tree_view.h"
#include "ui/main_window.h"
#include "ui/no_course_page.h"
#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Drives the real main window with simulated mouse and key events over a course written to a
// temporary folder, and checks the contents tree, viewer pane, menus, history and full screen. The
// folder is filled once and shared, while each test and each of its data rows gets a fresh window
// with the start document shown and loading finished. A test acts on the tree or window, then
// reads the outcome from the pane, by its open file, its message or a spy on documentShown.
// Results that arrive through the event loop are awaited, and the absence of one is checked after
// a fixed wait. Tests about the first open or a missing course build a window of their own.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before all tests, and init() and cleanup() around each test function
    // and each data row. A slot ending in _data supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void layoutAtStart();
    void firstOpenCarriesThePageWidth();
    void treeInnerBorder_data();
    void treeInnerBorder();
    void treeTooltip_data();
    void treeTooltip();
    void hotTrackingUnderline();
    void clickOpensDocument_data();
    void clickOpensDocument();
    void clickedEntryOpensItsBranch_data();
    void clickedEntryOpensItsBranch();
    void groupingEntryExpandsOnly_data();
    void groupingEntryExpandsOnly();
    void oneBranchOpenAtATime();
    void branchChangePaintsTreeOnce();
    void clicksReloadSelectedDocument_data();
    void clicksReloadSelectedDocument();
    void clickWithoutSelectionDoesNothing();
    void otherButtonsKeepTheSelection_data();
    void otherButtonsKeepTheSelection();
    void keyboard();
    void selectedStatePicture_data();
    void selectedStatePicture();
    void resizeWidensOnlyThePane();
    void menuBar();
    void exitClosesWindow();
    void missingStartDocument();
    void noCourseInstalled_data();
    void noCourseInstalled();
    void shortcutsFromTheTree_data();
    void shortcutsFromTheTree();
    void backAndForwardSelectTheEntry();
    void bookmarksAtTheStatedSize();
    void fullScreen();

private:
    // Captions run from the top-level entry downwards, one per level of the tree.
    QModelIndex indexOf(const QStringList &captions) const;
    void click(const QModelIndex &index);
    void clickPath(const QStringList &captions);
    QString shownRelative() const;
    // Clicks the entry and waits for its document to be on screen.
    void open(const QString &caption, const QString &document);
    // Gives an empty string when no entry is selected, so it can be compared without a null check.
    QString selectedCaption() const;

    // The folder name holds Cyrillic letters and spaces, so every course path used by the shared
    // window passes through both. QTemporaryDir replaces the X's with a unique ending and removes
    // the folder when the test object goes.
    QTemporaryDir course_{QDir::tempPath() + u"/Курс физики XXXXXX"_s};
    // Ends in a slash, so a course file is folder_ plus its relative path, and cutting this prefix
    // off leaves no leading slash.
    QString folder_;
    // Owns the window of the running test; the two pointers below lead into it. They dangle from
    // cleanup() until the next init(), so they may be used only inside a test.
    std::unique_ptr<TForm1> window_;
    ContentsTreeView *tree_ = nullptr;
    viewer::ViewerPane *pane_ = nullptr;
};

namespace {

// Keeps the requests it is sent and answers none.
class SilentEngine : public viewer::engine::DocumentEngine {
public:
    // Kept apart from the requests made ahead, so a test can tell the window's own open from the
    // one sent before any window exists.
    QList<viewer::engine::OpenRequest> opens;
    QList<viewer::engine::OpenRequest> aheads;

    // Recording without answering leaves each request as it was first sent, and no drawing is
    // needed to inspect it.
    void open(const viewer::engine::OpenRequest &request) override { opens.append(request); }
    void openAhead(const viewer::engine::OpenRequest &request) override { aheads.append(request); }
    void close(viewer::engine::DocumentId) override {}
    void requestPageSizes(const viewer::engine::PageSizesRequest &) override {}
    void render(const viewer::engine::RenderRequest &) override {}
    void cancel(viewer::engine::DocumentId, viewer::engine::RequestId) override {}
    void requestPageInfo(const viewer::engine::PageInfoRequest &) override {}
    void requestPageText(const viewer::engine::PageTextRequest &) override {}
    void requestOutline(viewer::engine::DocumentId) override {}
    void search(const viewer::engine::SearchRequest &) override {}
};

} // namespace

// Captions are what indexOf() looks entries up by, so they must match the course's texts to the
// letter, quotation marks and doubled spaces included.
static const QString kPracticum = u"Лабораторный практикум"_s;
static const QString kAppendix = u"Приложение. Справочные таблицы"_s;
static const QString kHall = u"Изучение эффекта Холла в полупроводниках"_s;
static const QString kFerro = u"Ферромагнетики и их свойства"_s;
static const QString kIntroduction =
    u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s;
// Documents of the course made for reading: bookmarks and a link, and words
// to find on two pages.
static const QString kCurriculum = u"Типовая учебная программа"_s;
static const QString kCriteria = u"Критерии оценки результатов учебной деятельности"_s;

void TestMainWindow::initTestCase() {
    QVERIFY(course_.isValid());
    folder_ = course_.path() + u'/';
    WriteCourse(folder_);
    // Written after WriteCourse, so these two take the place of any files it has put under the
    // same names.
    QVERIFY(
        fixtures::writeBytes(folder_ + u"Pract/TipProg.pdf"_s, fixtures::pdfWithLinksAndOutline()));
    // One hit on the first page and two on the second make three in all. The counters "2 из 3" and
    // "3 из 3" in shortcutsFromTheTree() depend on these texts.
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Pract/Kriter.pdf"_s,
                                   {{u"поле"_s}, {u"поле и снова поле"_s}}));
}

void TestMainWindow::init() {
    window_ = std::make_unique<TForm1>(folder_.toStdU16String());
    tree_ = window_->TreeView1;
    pane_ = window_->WebBrowser1;
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Both waits matter: the start document has to be on screen and its loading over before a test
    // attaches a spy, or its late signals could be counted as the effect of a click.
    QTRY_COMPARE(shownRelative(), u"Pract/TitlistEl.pdf"_s);
    QTRY_VERIFY(!pane_->isLoading());
}

void TestMainWindow::cleanup() {
    window_.reset();
}

QModelIndex TestMainWindow::indexOf(const QStringList &captions) const {
    return EntryIndex(tree_, captions);
}

void TestMainWindow::click(const QModelIndex &index) {
    // A failed QVERIFY here marks the test as failed but returns, by default, from this helper
    // alone; the calling test runs on.
    QVERIFY(index.isValid());
    ClickEntry(tree_, index);
}

// Clicks each entry on the way down, as a user opens the branches.
void TestMainWindow::clickPath(const QStringList &captions) {
    // Resolves a longer prefix of the path each time: for {a, b, c} it clicks {a}, then {a, b},
    // then {a, b, c}. Each index is looked up only after the click before it, when the branch
    // above has been opened.
    for (qsizetype i = 1; i <= captions.size(); ++i)
        click(indexOf(captions.first(i)));
}

QString TestMainWindow::shownRelative() const {
    const QString file = pane_->openFile();
    // A file outside the course folder comes back with its full path, so a failed comparison shows
    // where it really lies.
    return file.startsWith(folder_) ? file.mid(folder_.size()) : file;
}

void TestMainWindow::open(const QString &caption, const QString &document) {
    // The spy is attached before the click, but wait() is satisfied only by a signal that arrives
    // after wait() has begun. The helper therefore relies on the document being shown from the
    // event loop and not within the click itself. It takes a single caption, hence only top-level
    // entries.
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    click(indexOf({caption}));
    QVERIFY(shown.wait(20000));
    QCOMPARE(shownRelative(), document);
}

QString TestMainWindow::selectedCaption() const {
    const contents::ContentsEntry *entry = tree_->selectedEntry();
    return entry ? QString::fromStdU16String(entry->Text) : QString();
}

// The start document is asked for while the window is still hidden, with the
// width its first page is to be drawn across once the window is shown, so
// that the engine can draw it meanwhile; and before the window is made, at
// the same width, so that it is drawn already.
void TestMainWindow::firstOpenCarriesThePageWidth() {
    auto engine = std::make_unique<SilentEngine>();
    // Ownership moves into the window below; this plain pointer still reaches the recorded
    // requests and is good for as long as the window keeps the engine.
    SilentEngine *requests = engine.get();
    OpenStartDocumentAhead(*engine, folder_.toStdU16String());
    QCOMPARE(requests->aheads.size(), 1);
    QVERIFY(requests->aheads[0].path.endsWith(u"Pract/TitlistEl.pdf"_s));
    TForm1 window(folder_.toStdU16String(), std::move(engine));
    // Checked before show(): the constructor alone must have sent the request.
    QCOMPARE(requests->opens.size(), 1);
    QVERIFY(requests->opens[0].path.endsWith(u"Pract/TitlistEl.pdf"_s));
    QVERIFY(requests->opens[0].showFirstPage);
    // Worked out for a hidden window, and compared below with what the page view reports once it
    // is really exposed. QCOMPARE on doubles allows for rounding.
    const double asked = requests->opens[0].firstPageWidth;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double shown = window.findChild<viewer::PageView *>()->openingPageWidth();
    // Without this, widths that were all zero would agree with one another and the comparisons
    // below would pass.
    QVERIFY(shown > 0);
    QCOMPARE(asked, shown);
    QCOMPARE(requests->aheads[0].firstPageWidth, shown);
    // The function has only the device pixel ratio to go by, no window, and must still reach the
    // laid-out width. A change to the window's layout that alters the pane's width has to be
    // carried over to it.
    QCOMPARE(StartPageWidth(window.devicePixelRatio()), shown);
}

void TestMainWindow::layoutAtStart() {
    // The figures fit together: the tree ends at 3 + 334 = 337, a gap of 6 follows, and the pane
    // runs from 343 to 343 + 386 = 729, the full width. Vertically 3 + 548 + 3 = 554. Changing one
    // of them means changing the others, also in resizeWidensOnlyThePane() and fullScreen().
    QCOMPARE(window_->centralWidget()->size(), QSize(729, 554));
    QCOMPARE(tree_->geometry(), QRect(3, 3, 334, 548));
    QCOMPARE(pane_->geometry(), QRect(343, 3, 386, 548));
    QCOMPARE(tree_->topLevelItemCount(), 7);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        QVERIFY(!tree_->topLevelItem(i)->isExpanded());
    QVERIFY(tree_->selectedItems().isEmpty());
    QCOMPARE(tree_->font().pixelSize(), 14);
    QCOMPARE(tree_->palette().color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(tree_->indentation(), 19);
    // The tree has the focus from the start, so the keyboard works on it without a click.
    QCOMPARE(window_->focusWidget(), static_cast<QWidget *>(tree_));
    // Tab leaves the tree for the viewer pane.
    QTest::keyClick(tree_, Qt::Key_Tab);
    QVERIFY(pane_->isAncestorOf(window_->focusWidget()) || window_->focusWidget() == pane_);
}

void TestMainWindow::treeInnerBorder_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("at start") << u"none"_s;
    QTest::newRow("a branch expanded") << u"expand"_s;
    QTest::newRow("expanded and collapsed again") << u"collapse"_s;
    QTest::newRow("window lower: vertical scroll bar") << u"lower"_s;
    QTest::newRow("window wider and higher") << u"larger"_s;
}

void TestMainWindow::treeInnerBorder() {
    QFETCH(QString, change);
    const QModelIndex practicum = indexOf({kPracticum});
    // The branch is opened for "lower" too, to give enough rows that a window 300 high needs the
    // vertical scroll bar; its presence is checked below.
    if (change == u"expand" || change == u"collapse" || change == u"lower")
        clickPath({kPracticum, kHall});
    if (change == u"collapse")
        tree_->collapse(practicum);
    if (change == u"lower")
        window_->resize(window_->width(), 300);
    if (change == u"larger")
        window_->resize(window_->width() + 100, window_->height() + 100);
    QTest::qWait(50); // delayed layouts of the view
    // The clicks above may have scrolled the view. The first row is measured from the top left
    // corner, so both bars go back to zero.
    tree_->verticalScrollBar()->setValue(0);
    tree_->horizontalScrollBar()->setValue(0);
    if (change == u"lower")
        QVERIFY(tree_->verticalScrollBar()->isVisible());

    // Inside the frame and beside the scroll bars, a border of 10 in button
    // face around the rows.
    QRect inside = tree_->contentsRect();
    if (tree_->verticalScrollBar()->isVisible())
        inside.setRight(tree_->verticalScrollBar()->parentWidget()->geometry().left() - 1);
    if (tree_->horizontalScrollBar()->isVisible())
        inside.setBottom(tree_->horizontalScrollBar()->parentWidget()->geometry().top() - 1);
    const QRect rows = inside.adjusted(10, 10, -10, -10);
    QCOMPARE(tree_->viewport()->geometry(), rows);

    // The first row, its expand button and line start 10 in.
    const QRect first = tree_->visualRect(tree_->model()->index(0, 0));
    // visualRect() is relative to the viewport, so adding the viewport's position in the tree
    // turns it into tree coordinates. An unscrolled first row has top 0, which gives exactly
    // inside.top() + 10.
    QCOMPARE(first.top() + rows.top(), inside.top() + 10);
    // A row's rectangle starts after the indentation column that holds the expand button.
    // Subtracting the indentation of 19 gives the left edge of the whole line.
    QCOMPARE(first.left() - tree_->indentation() + rows.left(), inside.left() + 10);

    const QImage shot = tree_->grab().toImage();
    const QColor face = tree_->palette().color(QPalette::Button);
    int other = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            other += !rows.contains(x, y) && shot.pixelColor(x, y) != face;
    }
    QCOMPARE(other, 0);
    // Something is drawn right inside it: the dotted line at the top entry.
    QImage band = shot.copy(rows.left(), rows.top(), tree_->indentation(), first.height());
    // The band's corner must be plain button face, since the count below takes every pixel of
    // another colour as part of the line.
    QVERIFY(band.pixelColor(0, 0) == face);
    int drawn = 0;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            drawn += band.pixelColor(x, y) != face;
    QVERIFY(drawn > 3);
}

void TestMainWindow::treeTooltip_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("tooltip");
    QTest::newRow("long caption, cut at the right edge")
        << QStringList{u"Критерии оценки результатов учебной деятельности"_s} << true;
    QTest::newRow("short caption") << QStringList{u"Список литературы"_s} << false;
}

void TestMainWindow::treeTooltip() {
    QFETCH(QStringList, path);
    QFETCH(bool, tooltip);
    // A tooltip left over from the row before would spoil the check that none appears, so it has
    // to be gone first.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QModelIndex index = indexOf(path);
    QVERIFY(index.isValid());
    const QRect cell = tree_->visualRect(index);
    // Confirms the premise of the row before the tooltip is tried: the caption, measured from
    // where its cell starts, really does or does not run past the right edge. A change of font or
    // tree width is then reported here and not as a tooltip failure.
    QCOMPARE(cell.left() + tree_->sizeHintForIndex(index).width() > tree_->viewport()->width(),
             tooltip);

    const QPoint at(cell.left() + 30, cell.center().y());
    // The help event is sent straight to the viewport, which spares the test the delay of a real
    // hover.
    QHelpEvent help(QEvent::ToolTip, at, tree_->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree_->viewport(), &help);
    if (tooltip) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), path.last());
    } else {
        // That nothing appears cannot be waited for, so the test allows a fixed time and then
        // looks.
        QTest::qWait(100);
        QVERIFY(!QToolTip::isVisible());
    }
}

void TestMainWindow::hotTrackingUnderline() {
    const QModelIndex index = indexOf({u"Список литературы"_s});
    // A cell can reach past the visible area; cutting it to the viewport keeps both pictures to
    // what is on screen.
    const QRect cell = tree_->visualRect(index).intersected(tree_->viewport()->rect());
    // The pointer is parked in the far corner, away from the entry, so that the first picture
    // shows it without the underline.
    QTest::mouseMove(tree_->viewport(), tree_->viewport()->rect().bottomRight());
    const QImage plain = tree_->viewport()->grab(cell).toImage();
    QTest::mouseMove(tree_->viewport(), cell.center());
    QImage hovered;
    // The assignment inside the condition takes a new picture at each attempt, and the last one,
    // the first that differs, stays in hovered for the comparison below.
    QTRY_VERIFY((hovered = tree_->viewport()->grab(cell).toImage()) != plain);

    // What changes is one line under the caption, in the caption's colour.
    QSet<int> changedRows;
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != hovered.pixel(x, y)) {
                changedRows.insert(y);
                ++changed;
            }
        }
    }
    QVERIFY2(changedRows.size() <= 2, qPrintable(QString::number(changedRows.size())));
    // The set cannot be empty here: the two pictures have the same size and differ, so at least
    // one pixel was counted. The topmost changed line must lie in the lower half of the row.
    QVERIFY(*std::min_element(changedRows.begin(), changedRows.end()) > plain.height() / 2);
    // The underline has to span more than half the caption's width: for a caption 120 wide, more
    // than 60 changed pixels.
    QVERIFY(changed > tree_->fontMetrics().horizontalAdvance(index.data().toString()) / 2);
}

void TestMainWindow::clickOpensDocument_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("document");
    QTest::newRow("title page") << QStringList{u"Титульный лист"_s} << u"Pract/TitlistEl.pdf"_s;
    QTest::newRow("curriculum") << QStringList{u"Типовая учебная программа"_s}
                                << u"Pract/TipProg.pdf"_s;
    QTest::newRow("hall effect procedure")
        << QStringList{kPracticum, kHall, u"Порядок выполнения"_s} << u"Lab/Holpor.pdf"_s;
    QTest::newRow("ferromagnets procedure, capital P")
        << QStringList{kPracticum, kFerro, u"Порядок выполнения"_s} << u"Lab/ferroPor.pdf"_s;
    QTest::newRow("introduction's control questions")
        << QStringList{kPracticum,
                       u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s,
                       u"Контрольные вопросы"_s}
        << u"Lab/Vvodnoekontr.pdf"_s;
    // The doubled space before the last word belongs to the caption and has to stay for the
    // lookup.
    QTest::newRow("table 4")
        << QStringList{kAppendix,
                       u"ТП4. Удельные сопротивления и температурные коэффициенты  проводников"_s}
        << u"Pract/PrilEl4.pdf"_s;
    QTest::newRow("reading list") << QStringList{u"Список литературы"_s} << u"Pract/PLit.pdf"_s;
}

void TestMainWindow::clickOpensDocument() {
    QFETCH(QStringList, path);
    QFETCH(QString, document);
    clickPath(path);
    QTRY_COMPARE(shownRelative(), document);
    // The path alone would not show that the pane put up a message in place of the page, so both
    // are checked.
    QCOMPARE(pane_->message(), viewer::MessageKind::None);
    QCOMPARE(pane_->location(), folder_ + document);
}

void TestMainWindow::clickedEntryOpensItsBranch_data() {
    QTest::addColumn<QStringList>("path");
    QTest::newRow("practicum") << QStringList{kPracticum};
    QTest::newRow("appendix") << QStringList{kAppendix};
    QTest::newRow("laboratory work") << QStringList{kPracticum, kHall};
    QTest::newRow("introduction, one entry under it") << QStringList{kPracticum, kIntroduction};
}

void TestMainWindow::clickedEntryOpensItsBranch() {
    // Each entry clicked where it is shown, nothing scrolled into view: the
    // next one can be clicked only when this click has opened its branch.
    QFETCH(QStringList, path);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        QVERIFY2(ClickShownEntry(tree_, indexOf(path.first(i))), qPrintable(path[i - 1]));
        // Looks again at every level opened so far, as opening one branch closes others: after the
        // second click both the top entry and the one below it must be open.
        for (qsizetype open = 1; open <= i; ++open)
            QVERIFY2(tree_->isExpanded(indexOf(path.first(open))), qPrintable(path[open - 1]));
    }
}

void TestMainWindow::groupingEntryExpandsOnly_data() {
    QTest::addColumn<QStringList>("path");
    QTest::newRow("practicum") << QStringList{kPracticum};
    QTest::newRow("appendix") << QStringList{kAppendix};
    QTest::newRow("laboratory work") << QStringList{kPracticum, kHall};
}

void TestMainWindow::groupingEntryExpandsOnly() {
    QFETCH(QStringList, path);
    // Starts from a document other than the start page, so that a click which wrongly opened
    // something or went back to the start would show in the path.
    clickPath({u"Список литературы"_s});
    QTRY_COMPARE(shownRelative(), u"Pract/PLit.pdf"_s);
    QTRY_VERIFY(!pane_->isLoading());
    // Attached once loading has ended, so any signal it records comes from the clicks below.
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);

    clickPath(path);
    QVERIFY(tree_->isExpanded(indexOf(path)));
    QTest::qWait(200);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(shownRelative(), u"Pract/PLit.pdf"_s);
}

void TestMainWindow::oneBranchOpenAtATime() {
    clickPath({kPracticum, kHall});
    QVERIFY(tree_->isExpanded(indexOf({kPracticum})));
    QVERIFY(tree_->isExpanded(indexOf({kPracticum, kHall})));

    // The two works are siblings: opening one closes the other, while the parent they share stays
    // open. Below, the same rule is checked at the top level, where opening the appendix closes
    // the practicum.
    click(indexOf({kPracticum, kFerro}));
    QVERIFY(tree_->isExpanded(indexOf({kPracticum, kFerro})));
    QVERIFY(!tree_->isExpanded(indexOf({kPracticum, kHall})));
    QVERIFY(tree_->isExpanded(indexOf({kPracticum})));

    click(indexOf({kAppendix}));
    QVERIFY(tree_->isExpanded(indexOf({kAppendix})));
    QVERIFY(!tree_->isExpanded(indexOf({kPracticum})));
}

void TestMainWindow::branchChangePaintsTreeOnce() {
    // Paints of the whole rows' area, counted as the tree gets them.
    struct WholePaints : QObject {
        QWidget *viewport = nullptr;
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            // Only a paint whose rectangle covers the whole viewport counts, so the repaint of a
            // single row is left out.
            if (event->type() == QEvent::Paint &&
                static_cast<QPaintEvent *>(event)->rect().contains(viewport->rect()))
                ++count;
            // Returning false passes the event on; the viewport still paints as usual.
            return false;
        }
    } paints;
    paints.viewport = tree_->viewport();
    // The column's width beforehand lets the test prove that it grew. That is the case in which a
    // second paint is to be expected, and without it a count of one would say little.
    const int before = tree_->header()->sectionSize(0);
    tree_->viewport()->installEventFilter(&paints);
    // Opening the branch shows captions wider than the tree: the column widens.
    click(indexOf({kPracticum}));
    QTRY_VERIFY(paints.count > 0);
    QTest::qWait(50); // the view's delayed work, a repaint among it when there is one
    // Taken off before the checks, so that nothing painted later is counted.
    tree_->viewport()->removeEventFilter(&paints);
    QVERIFY(tree_->header()->sectionSize(0) > before);
    // One paint: a second one would hold up the page a click opens.
    QCOMPARE(paints.count, 1);
}

void TestMainWindow::clicksReloadSelectedDocument_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("the shown entry again") << u"entry"_s;
    QTest::newRow("an expand button") << u"expand button"_s;
    QTest::newRow("empty space below the entries") << u"empty space"_s;
}

void TestMainWindow::clicksReloadSelectedDocument() {
    QFETCH(QString, where);
    clickPath({u"Типовая учебная программа"_s});
    QTRY_COMPARE(shownRelative(), u"Pract/TipProg.pdf"_s);
    QTRY_VERIFY(!pane_->isLoading());
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);

    if (where == u"entry") {
        click(indexOf({u"Типовая учебная программа"_s}));
    } else if (where == u"expand button") {
        // The cell starts after the indentation, so half an indentation to its left is the middle
        // of the expand button: with a cell at 19 and an indentation of 19, x is 19 - 9 = 10.
        const QRect rect = tree_->visualRect(indexOf({kAppendix}));
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() - tree_->indentation() / 2, rect.center().y()));
        QVERIFY(tree_->isExpanded(indexOf({kAppendix})));
    } else {
        // Five pixels above the viewport's bottom lies below the last row, as no branch is open in
        // this test.
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {},
                          QPoint(20, tree_->viewport()->height() - 5));
    }
    // The path is the same before and after a reload, so only the signal tells that the document
    // was shown again.
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shownRelative(), u"Pract/TipProg.pdf"_s);
    QCOMPARE(tree_->selectedItems().size(), 1);
}

void TestMainWindow::clickWithoutSelectionDoesNothing() {
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    // The same spot as in the reload test, but init() leaves the tree with nothing selected, so
    // there is no document to reload.
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {},
                      QPoint(20, tree_->viewport()->height() - 5));
    QTest::qWait(200);
    QCOMPARE(shown.count(), 0);
    QVERIFY(tree_->selectedItems().isEmpty());
}

void TestMainWindow::otherButtonsKeepTheSelection_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("twice");
    QTest::newRow("right click") << Qt::RightButton << false;
    QTest::newRow("right double click") << Qt::RightButton << true;
    QTest::newRow("middle click") << Qt::MiddleButton << false;
}

// The entry under the button is marked while it is held; the selection, the
// shown document and the open branch stay.
void TestMainWindow::otherButtonsKeepTheSelection() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, twice);
    // Puts the selection and the pane in a known state that differs from the entry about to be
    // pressed, so a change to either can be seen.
    open(kCurriculum, u"Pract/TipProg.pdf"_s);
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    QSignalSpy clicked(tree_, &ContentsTreeView::Click);
    const QModelIndex other = indexOf({kPracticum});
    const QRect cell = tree_->visualRect(other);
    // Parked off the entry, so the picture to compare with holds no hover underline.
    QTest::mouseMove(tree_->viewport(), tree_->viewport()->rect().bottomRight());
    const QImage before = tree_->viewport()->grab(cell).toImage();

    // Pressed without a release, because the mark is there only while the button is down. For a
    // double click, one full click goes first, and the release further below ends either case.
    QTest::mousePress(tree_->viewport(), button, {}, cell.center());
    if (twice) {
        QTest::mouseRelease(tree_->viewport(), button, {}, cell.center());
        QTest::mouseDClick(tree_->viewport(), button, {}, cell.center());
    }
    // Dragging over another entry with the button held must not carry the selection along.
    QTest::mouseMove(tree_->viewport(),
                     tree_->visualRect(indexOf({u"Список литературы"_s})).center());
    QCOMPARE(selectedCaption(), kCurriculum);
    // The pointer leaves the entries again, so a difference in the next picture comes from the
    // mark and not from the underline.
    QTest::mouseMove(tree_->viewport(), tree_->viewport()->rect().bottomRight());
    QVERIFY(tree_->viewport()->grab(cell).toImage() != before); // marked while held
    QTest::mouseRelease(tree_->viewport(), button, {}, cell.center());
    QTest::mouseMove(tree_->viewport(), tree_->viewport()->rect().bottomRight());
    // The whole cell has to return to its first picture, pixel for pixel, once the button is up.
    QTRY_COMPARE(tree_->viewport()->grab(cell).toImage(), before);

    QCOMPARE(selectedCaption(), kCurriculum);
    QVERIFY(!tree_->isExpanded(other));
    // The tree's own click signal must not fire for these buttons, since it is what a left click
    // would announce.
    QCOMPARE(clicked.count(), 0);
    QTest::qWait(200);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(shownRelative(), u"Pract/TipProg.pdf"_s);
}

void TestMainWindow::keyboard() {
    // Arrows move the selection and open nothing; Enter opens the selection.
    tree_->setFocus();
    // Makes the first entry current in code, so that Down lands on the second one, the curriculum.
    tree_->setCurrentItem(tree_->topLevelItem(0));
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    QTest::keyClick(tree_, Qt::Key_Down);
    QVERIFY(tree_->selectedEntry() != nullptr);
    QCOMPARE(QString::fromStdU16String(tree_->selectedEntry()->Text),
             u"Типовая учебная программа"_s);
    QTest::qWait(200);
    QCOMPARE(shown.count(), 0);

    // Return and the keypad's Enter are different keys in Qt, the latter with a modifier of its
    // own, so each is tried on a different document.
    QTest::keyClick(tree_, Qt::Key_Return);
    QTRY_COMPARE(shownRelative(), u"Pract/TipProg.pdf"_s);
    QTest::keyClick(tree_, Qt::Key_Down);
    QTest::keyClick(tree_, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(shownRelative(), u"Pract/Kriter.pdf"_s);
}

void TestMainWindow::selectedStatePicture_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("pictureWhileSelected");
    // Selected, an entry shows the picture numbered by its document key: only
    // the works (key 0) have one.
    QTest::newRow("laboratory work, key 0") << QStringList{kPracticum, kHall} << true;
    QTest::newRow("reading list, key 6") << QStringList{u"Список литературы"_s} << false;
    QTest::newRow("practicum, key 3") << QStringList{kPracticum} << false;
}

void TestMainWindow::selectedStatePicture() {
    QFETCH(QStringList, path);
    QFETCH(bool, pictureWhileSelected);
    const QModelIndex index = indexOf(path);
    QVERIFY(index.isValid());
    // Tells a picture from plain background by counting distinct colours in the 20 pixels at the
    // left of the item: more than four means a picture. The position is asked for at every call,
    // as a click can move the row.
    const auto pictureArea = [&] {
        const QRect item = tree_->visualRect(index);
        const QImage shot =
            tree_->viewport()->grab(QRect(item.topLeft(), QSize(20, item.height()))).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                colours.insert(shot.pixel(x, y));
        return colours.size();
    };
    // Opens only the branches above the entry and leaves the entry itself unselected. For a
    // top-level entry the list is empty and nothing is clicked.
    clickPath(path.first(path.size() - 1));
    // Every entry in the rows has a picture before it is selected, so its absence afterwards is
    // the effect of the selection.
    QVERIFY2(pictureArea() > 4, "a picture beside the entry while not selected");
    click(index);
    QTRY_VERIFY(tree_->selectionModel()->isSelected(index));
    QCOMPARE(pictureArea() > 4, pictureWhileSelected);
}

void TestMainWindow::resizeWidensOnlyThePane() {
    window_->resize(window_->width() + 200, window_->height() + 100);
    // The added size goes to the pane: 729 + 200 = 929 wide gives it 386 + 200 = 586, while the
    // tree stays at 334. The extra height goes to both, 548 + 100 = 648.
    QTRY_COMPARE(window_->centralWidget()->size(), QSize(929, 654));
    QCOMPARE(tree_->geometry(), QRect(3, 3, 334, 648));
    QCOMPARE(pane_->geometry(), QRect(343, 3, 586, 648));

    window_->resize(window_->width() - 300, window_->height());
    QTRY_COMPARE(tree_->width(), 334);
    QCOMPARE(pane_->geometry().topLeft(), QPoint(343, 3));
    // Measured against the width the central widget really got, without assuming that the window
    // shrank by the full 300. The right edge is the last column inside, one less than the width.
    QCOMPARE(pane_->geometry().right(), window_->centralWidget()->width() - 1);
}

void TestMainWindow::menuBar() {
    QStringList bar;
    // Entries that open a menu get a mark, so the comparison also tells them from entries that act
    // at once.
    for (QAction *action : window_->MainMenu1->actions())
        bar << action->text() + (action->menu() ? u" ▸"_s : QString());
    QCOMPARE(bar, (QStringList{u"Файл ▸"_s, u"О программе"_s, u"Рецензенты"_s,
                               u"Авторская справка ▸"_s, u"Контакт"_s}));
    // Comparing whole lists checks that the menu holds this action and nothing else.
    QCOMPARE(window_->N1->actions(), QList<QAction *>{window_->N2});
    QCOMPARE(window_->N2->text(), u"Выход"_s);
    QCOMPARE(window_->N3->actions(), QList<QAction *>{window_->N7});
    QCOMPARE(window_->N7->text(), u"Дизайн и программное обеспечение"_s);
}

void TestMainWindow::exitClosesWindow() {
    window_->N2->trigger();
    // The window must survive its own closing: window_ still owns it, and it is read here and
    // destroyed in cleanup().
    QVERIFY(!window_->isVisible());
    // With no window left the event loop ends and the program with it.
    for (const QWindow *w : QGuiApplication::topLevelWindows())
        QVERIFY(!w->isVisible());
}

void TestMainWindow::missingStartDocument() {
    QTemporaryDir empty;
    // A window of its own over an empty folder; the shared one from init() has a complete course.
    TForm1 window((empty.path() + u'/').toStdU16String());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.WebBrowser1->message(), viewer::MessageKind::NotFound);
    QVERIFY(window.WebBrowser1->messageText().contains(u"TitlistEl.pdf"_s));
    // The tree still works and opens the next document when there is one.
    WriteCourse(empty.path() + u'/', {u"Pract/TitlistEl.pdf"_s});
    // Clicks the second top-level entry. The course was written after the window had opened, so
    // the file must be looked for at the time of the click.
    QTest::mouseClick(
        window.TreeView1->viewport(), Qt::LeftButton, {},
        window.TreeView1->visualRect(window.TreeView1->model()->index(1, 0)).center());
    QTRY_COMPARE(window.WebBrowser1->message(), viewer::MessageKind::None);
    QVERIFY(window.WebBrowser1->openFile().endsWith(u"Pract/TipProg.pdf"_s));
}

void TestMainWindow::noCourseInstalled_data() {
    QTest::addColumn<QString>("course"); // "none", "empty folders" or "all but the start"
    QTest::addColumn<bool>("noCourse");
    QTest::newRow("no course folders") << u"none"_s << true;
    QTest::newRow("empty course folders") << u"empty folders"_s << true;
    QTest::newRow("a course without its title page") << u"all but the start"_s << false;
}

// With no course installed the window says the course package is missing;
// a course missing one document still gets the pane's own "not found".
void TestMainWindow::noCourseInstalled() {
    QFETCH(QString, course);
    QFETCH(bool, noCourse);
    QTemporaryDir folder;
    const QString root = folder.path() + u'/';
    if (course == u"empty folders")
        QVERIFY(QDir(root).mkpath(u"Pract"_s) && QDir(root).mkpath(u"Lab"_s));
    else if (course == u"all but the start")
        WriteCourse(root, {u"Pract/TitlistEl.pdf"_s});
    TForm1 window(root.toStdU16String());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pane reports the missing file in all three rows; what sets them apart is whether the
    // page about the missing course lies over it.
    QTRY_COMPARE(window.WebBrowser1->message(), viewer::MessageKind::NotFound);
    NoCoursePage *page = window.noCoursePage();
    QCOMPARE(page->isVisible(), noCourse);
    if (!noCourse)
        return;
    QCOMPARE(page->title(), u"Курс не установлен"_s);
    // The text must name the folder that was searched, written with the platform's own separators.
    QVERIFY2(page->detail().contains(u"не установлен пакет курса"_s) &&
                 page->detail().contains(QDir::toNativeSeparators(root)),
             qPrintable(page->detail()));
    // It lies over the pane, and goes once a document shows.
    QCOMPARE(page->geometry(), window.WebBrowser1->geometry());
    // The course arrives while the window is open: the next click must find it and clear the page
    // without a restart.
    WriteCourse(root, {});
    QTest::mouseClick(
        window.TreeView1->viewport(), Qt::LeftButton, {},
        window.TreeView1->visualRect(window.TreeView1->model()->index(1, 0)).center());
    QTRY_COMPARE(window.WebBrowser1->message(), viewer::MessageKind::None);
    QTRY_VERIFY(!page->isVisible());
}

void TestMainWindow::shortcutsFromTheTree_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Chooses both the preparation and the check in the test, so keys with the same effect share
    // them.
    QTest::addColumn<QString>("effect");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << u"find"_s;
    QTest::newRow("Ctrl+plus") << int(Qt::Key_Plus) << ctrl << u"zoom in"_s;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << u"zoom in"_s;
    QTest::newRow("Ctrl+minus") << int(Qt::Key_Minus) << ctrl << u"zoom out"_s;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << u"fit width"_s;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << u"print"_s;
    QTest::newRow("F3") << int(Qt::Key_F3) << 0 << u"next hit"_s;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << u"previous hit"_s;
    QTest::newRow("F9") << int(Qt::Key_F9) << 0 << u"bookmarks"_s;
    QTest::newRow("F11") << int(Qt::Key_F11) << 0 << u"full screen"_s;
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier) << u"back"_s;
    QTest::newRow("F4") << int(Qt::Key_F4) << 0 << u"thumbnails"_s;
    QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << u"turn left"_s;
    QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << u"turn left"_s;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << u"turn right"_s;
    QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << u"turn right"_s;
    // In full screen the tree is hidden: Escape there is the pane's own.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << u"close find"_s;
    // Keys that move within a widget stay with it.
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << u"tree"_s;
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << u"tree"_s;
}

// Each of the pane's keys works while the contents tree has the focus, as
// it has after every click on an entry.
void TestMainWindow::shortcutsFromTheTree() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    // A second document is opened after this one in every row but "bookmarks". That gives Alt+Left
    // somewhere to go back to, and the search its words. The bookmarks row stays here, as this is
    // the document with an outline.
    open(kCurriculum, u"Pract/TipProg.pdf"_s);
    if (effect == u"bookmarks")
        QTRY_VERIFY(pane_->hasOutline());
    else
        open(kCriteria, u"Pract/Kriter.pdf"_s);
    if (effect.endsWith(u"hit") || effect == u"close find")
        pane_->find(u"поле"_s);
    // Moves the zoom away from the page width first, otherwise Ctrl+0 would have nothing to
    // change.
    if (effect == u"fit width")
        pane_->zoomIn();
    // Waits for a running search to be counted. The rows without a search pass at once.
    QTRY_VERIFY(pane_->findCountText() != u"Поиск…"_s);
    const double zoom = pane_->zoomFactor();
    const QModelIndex current = tree_->currentIndex();
    QString dialogTitle;
    if (effect == u"print") {
        // A modal dialog would hold up the key click until it is closed, so its closing is
        // arranged beforehand: the timer fires in the event loop, notes the title and closes it.
        // If no dialog comes up the title stays empty and the check below fails.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (dialog) {
                dialogTitle = dialog->windowTitle();
                dialog->close();
            }
        });
    }
    // The preparation may have moved the focus, and the point of the test is that the keys work
    // from the tree.
    tree_->setFocus();
    QTRY_VERIFY(tree_->hasFocus());

    QTest::keyClick(tree_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (effect == u"find") {
        QVERIFY(pane_->isFindBarVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), u"FindEdit"_s);
    } else if (effect == u"zoom in") {
        QVERIFY(pane_->zoomFactor() > zoom);
    } else if (effect == u"zoom out") {
        QVERIFY(pane_->zoomFactor() < zoom);
    } else if (effect == u"fit width") {
        QVERIFY(pane_->isFitWidth());
    } else if (effect == u"print") {
        QCOMPARE(dialogTitle, u"Печать документа"_s);
    } else if (effect == u"next hit") {
        // The search starts on the first of three hits, so one step forward is the second.
        QCOMPARE(pane_->findCountText(), u"2 из 3"_s);
    } else if (effect == u"previous hit") {
        // A step back from the first hit wraps round to the last.
        QCOMPARE(pane_->findCountText(), u"3 из 3"_s);
    } else if (effect == u"bookmarks") {
        QVERIFY(pane_->isOutlineVisible());
    } else if (effect == u"full screen") {
        QVERIFY(pane_->isFullScreen());
        QTRY_VERIFY(window_->isFullScreen());
        // Leaves full screen again, so the window is back to normal before it is destroyed.
        pane_->setFullScreen(false);
    } else if (effect == u"thumbnails") {
        QVERIFY(pane_->isThumbnailsVisible());
    } else if (effect == u"turn left") {
        // Rotation counts clockwise within 0 to 359: a left turn from 0 gives 270, not -90.
        QCOMPARE(pane_->rotation(), 270);
    } else if (effect == u"turn right") {
        QCOMPARE(pane_->rotation(), 90);
    } else if (effect == u"close find") {
        QVERIFY(!pane_->isFindBarVisible());
    } else if (effect == u"back") {
        QTRY_COMPARE(shownRelative(), u"Pract/TipProg.pdf"_s);
        // The tree follows once the page is on screen.
        QTRY_COMPARE(selectedCaption(), kCurriculum);
    } else {
        // For the keys that belong to the tree its current entry must move, while the pane keeps
        // its first page (pages count from 0) and its zoom.
        QVERIFY(tree_->currentIndex() != current);
        QCOMPARE(pane_->currentPage(), 0);
        QCOMPARE(pane_->zoomFactor(), zoom);
    }
}

// Back and forward go through pages and documents; a document gone back to
// has its entry selected, as a click would.
void TestMainWindow::backAndForwardSelectTheEntry() {
    open(kCurriculum, u"Pract/TipProg.pdf"_s);
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    field->setFocus();
    field->selectAll();
    // The field counts pages from 1 and currentPage() from 0, so typing 2 gives 1. This adds a
    // step within the document: the history is now title page, curriculum page 0, curriculum page
    // 1, and the criteria come next.
    QTest::keyClicks(field, u"2"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(pane_->currentPage(), 1);
    open(kCriteria, u"Pract/Kriter.pdf"_s);
    // Attached after the documents above were opened, so it counts only those shown by stepping
    // back and forward.
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    const auto step = [&](Qt::Key key) {
        tree_->setFocus();
        QTest::keyClick(tree_, key, Qt::AltModifier);
    };
    // A step to another document: the pane shows it, then the tree follows.
    const auto stepTo = [&](Qt::Key key, const QString &document) {
        // Compares the count from before the key press, so a document shown during the press
        // itself counts as well as one shown later.
        const qsizetype before = shown.size();
        step(key);
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() > before, 20000);
        QCOMPARE(shownRelative(), document);
    };

    stepTo(Qt::Key_Left, u"Pract/TipProg.pdf"_s);
    // The page last read is restored, not the first; it may settle only after the document is
    // shown.
    QTRY_COMPARE(pane_->currentPage(), 1);
    QCOMPARE(selectedCaption(), kCurriculum);
    // This step stays within the same document, so no documentShown is expected and the plain step
    // is used.
    step(Qt::Key_Left);
    QCOMPARE(pane_->currentPage(), 0);
    stepTo(Qt::Key_Left, u"Pract/TitlistEl.pdf"_s);
    QCOMPARE(selectedCaption(), u"Титульный лист"_s);
    QVERIFY(!pane_->canGoBack());

    stepTo(Qt::Key_Right, u"Pract/TipProg.pdf"_s);
    QCOMPARE(selectedCaption(), kCurriculum);
    step(Qt::Key_Right);
    QTRY_COMPARE(pane_->currentPage(), 1);
    stepTo(Qt::Key_Right, u"Pract/Kriter.pdf"_s);
    QCOMPARE(selectedCaption(), kCriteria);
    QVERIFY(!pane_->canGoForward());
    // Each document shown once per step: the window navigated nothing back.
    QCOMPARE(shown.size(), 4);
}

void TestMainWindow::bookmarksAtTheStatedSize() {
    QCOMPARE(window_->centralWidget()->size(), QSize(729, 554));
    open(kCurriculum, u"Pract/TipProg.pdf"_s);
    QTRY_VERIFY(pane_->hasOutline());
    // Gives a panel that would open by itself the time to do so before its absence is checked.
    QTest::qWait(50);
    // Beside a panel the pages of a 386-pixel pane would be too small to
    // read: it stays closed, its button at hand.
    QVERIFY(!pane_->isOutlineVisible());
    auto *toggle = pane_->findChild<QAction *>(u"OutlineAction"_s);
    QVERIFY(toggle && toggle->isVisible() && !toggle->isChecked());

    window_->resize(1400, 900);
    QTRY_VERIFY(pane_->width() > 1000);
    // Clicks the entry already selected, which loads the document again, now in a pane wide enough
    // for the panel to open unasked.
    open(kCurriculum, u"Pract/TipProg.pdf"_s);
    QTRY_VERIFY(pane_->isOutlineVisible());
}

void TestMainWindow::fullScreen() {
    QSignalSpy changed(pane_, &viewer::ViewerPane::fullScreenChanged);
    tree_->setFocus();
    QTest::keyClick(tree_, Qt::Key_F11);
    QTRY_VERIFY(window_->isFullScreen());
    // One signal for entering; a second is expected below for leaving.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!tree_->isVisible());
    QVERIFY(!window_->MainMenu1->isVisible());
    QVERIFY(!pane_->findChild<QToolBar *>(u"ViewerToolBar"_s)->isVisible());
    // The pane takes the whole central widget, margins included, once the tree beside it is
    // hidden.
    QTRY_COMPARE(pane_->geometry(), window_->centralWidget()->rect());
    // The focus must leave the hidden tree for the pane, as Escape is sent to whichever widget has
    // it.
    QVERIFY(pane_->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!window_->isFullScreen());
    QCOMPARE(changed.size(), 2);
    QVERIFY(tree_->isVisible());
    QVERIFY(window_->MainMenu1->isVisible());
    // Leaving must restore the starting sizes exactly, the same figures as in layoutAtStart().
    QTRY_COMPARE(window_->centralWidget()->size(), QSize(729, 554));
    QCOMPARE(tree_->geometry(), QRect(3, 3, 334, 548));
    QCOMPARE(pane_->geometry(), QRect(343, 3, 386, 548));
}

// Supplies main() with a QApplication. The include that follows brings in the meta-object code,
// needed here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
