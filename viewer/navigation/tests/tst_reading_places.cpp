// Where the reader goes in the pane and how they get back: the history of
// places as a table, back and forward through links, page numbers, the
// bookmarks, search hits and other documents; the bookmarks panel's room and
// width; full screen; the focus frame on the pages.

#include "viewer/testing/fixtures.h"

#include "viewer/document/reading_history.h"
#include "viewer/find/find_session.h"
#include "viewer/page/page_view.h"
#include "viewer/thumbnails/thumbnail_model.h"
#include "viewer/thumbnails/thumbnail_strip.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using viewer::ReadingHistory;
using viewer::ReadingPlace;
using viewer::ViewerPane;

namespace {

// "A3" is page 3 of document A; "A3.5" halfway down it.
ReadingPlace placeOf(const QString &word) {
    return {word.left(1), word.mid(1).toDouble() >= 0 ? int(word.mid(1).toDouble()) : 0,
            word.mid(1).toDouble() - int(word.mid(1).toDouble())};
}

QString wordOf(const ReadingPlace &place) {
    return place.location + QString::number(place.page + place.offset);
}

// The places in order, the current one in brackets.
QString historyText(const ReadingHistory &history) {
    QStringList words;
    for (int i = 0; i < history.places().size(); ++i) {
        const QString word = wordOf(history.places()[i]);
        words << (i == history.current() ? u"["_s + word + u']' : word);
    }
    return words.join(u' ');
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

} // namespace

class TestReadingPlaces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void history_data();
    void history();
    void backAndForward();
    void backAndForwardAgree_data();
    void backAndForwardAgree();
    void mouseButtonsAndToolbar();
    void hitsOfOneSearchAreOneStep();
    void outlineOpensByItself_data();
    void outlineOpensByItself();
    void outlineWidthAndChoiceHold();
    void fullScreen();
    void focusFrame();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    bool open(const QString &file);
    // Waits for another document to be shown after a step of the reader's.
    bool shownAfter(const std::function<void()> &step);
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    void typePage(int page);
    void back() { QTest::keyClick(view(), Qt::Key_Left, Qt::AltModifier); }
    void forward() { QTest::keyClick(view(), Qt::Key_Right, Qt::AltModifier); }
    QToolButton *toolButton(const QString &action) const;

    QTemporaryDir dir_;
    std::unique_ptr<ViewerPane> pane_;
};

void TestReadingPlaces::initTestCase() {
    QVERIFY(dir_.isValid());
    fixtures::PdfContent six;
    six.pages = 6;
    QVERIFY(fixtures::writePdf(path(u"six.pdf"_s), six));
    QVERIFY(fixtures::writeBytes(path(u"links.pdf"_s), fixtures::pdfWithLinksAndOutline()));
    QVERIFY(fixtures::writeBytes(path(u"plain.pdf"_s), fixtures::pdfWithoutOutline()));
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s),
                                   {{u"поле"_s}, {}, {u"поле и снова поле"_s}, {u"поле"_s}}));
}

void TestReadingPlaces::init() {
    pane_ = std::make_unique<ViewerPane>();
    pane_->setObjectName(u"WebBrowser1"_s);
    pane_->resize(420, 560);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

void TestReadingPlaces::cleanup() {
    pane_.reset();
}

bool TestReadingPlaces::open(const QString &file) {
    return shownAfter([&] { pane_->Navigate(file); });
}

bool TestReadingPlaces::shownAfter(const std::function<void()> &step) {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    step();
    if (!shown.wait(20000))
        return false;
    return QTest::qWaitFor([this] { return view()->hasPageText(view()->currentPage()); }, 20000);
}

void TestReadingPlaces::typePage(int page) {
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::number(page + 1));
    QTest::keyClick(field, Qt::Key_Return);
}

QToolButton *TestReadingPlaces::toolButton(const QString &action) const {
    auto *toolbar = pane_->findChild<QToolBar *>(u"ViewerToolBar"_s);
    auto *a = pane_->findChild<QAction *>(action);
    return toolbar && a ? qobject_cast<QToolButton *>(toolbar->widgetForAction(a)) : nullptr;
}

void TestReadingPlaces::history_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("places");
    QTest::addColumn<bool>("canGoBack");
    QTest::addColumn<bool>("canGoForward");
    // "X>Y": a jump from X to Y; "<X" and ">X": back and forward from X;
    // "=Y": the current place becomes Y.
    QTest::newRow("nothing yet") << u""_s << u""_s << false << false;
    QTest::newRow("the first document") << u"-0>A0"_s << u"[A0]"_s << false << false;
    QTest::newRow("a jump keeps where it left")
        << u"-0>A0 A0.5>A3"_s << u"A0.5 [A3]"_s << true << false;
    QTest::newRow("back keeps where it was")
        << u"-0>A0 A0>A3 <A3.25"_s << u"[A0] A3.25"_s << false << true;
    QTest::newRow("forward again") << u"-0>A0 A0>A3 <A3 >A0.5"_s << u"A0.5 [A3]"_s << true << false;
    QTest::newRow("a jump drops the places ahead")
        << u"-0>A0 A0>A3 A3>B0 <B0 <A3 A0>C0"_s << u"A0 [C0]"_s << true << false;
    QTest::newRow("to where it is: no step") << u"-0>A0 A0>A0"_s << u"[A0]"_s << false << false;
    QTest::newRow("the next hit replaces the last")
        << u"-0>A0 A0>A2 =A4"_s << u"A0 [A4]"_s << true << false;
    QTest::newRow("no way back beyond the first")
        << u"-0>A0 <A0 <A0"_s << u"[A0]"_s << false << false;
}

void TestReadingPlaces::history() {
    QFETCH(QString, steps);
    QFETCH(QString, places);
    QFETCH(bool, canGoBack);
    QFETCH(bool, canGoForward);
    ReadingHistory history;
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'<'))
            history.back(placeOf(step.mid(1)));
        else if (step.startsWith(u'>'))
            history.forward(placeOf(step.mid(1)));
        else if (step.startsWith(u'='))
            history.replaceCurrent(placeOf(step.mid(1)));
        else {
            const QStringList ends = step.split(u'>');
            history.jump(ends[0] == u"-0" ? ReadingPlace{} : placeOf(ends[0]), placeOf(ends[1]));
        }
    }
    QCOMPARE(historyText(history), places);
    QCOMPARE(history.canGoBack(), canGoBack);
    QCOMPARE(history.canGoForward(), canGoForward);

    // The oldest places go first.
    for (int i = 0; i < ReadingHistory::maxPlaces + 5; ++i)
        history.jump({}, {u"Z"_s, i, 0});
    QCOMPARE(history.places().size(), ReadingHistory::maxPlaces);
    QCOMPARE(history.places().last().page, ReadingHistory::maxPlaces + 4);
}

// A page jump, another document, a link and a bookmark, then all the way
// back and forward again with the keys.
void TestReadingPlaces::backAndForward() {
    QVERIFY(open(path(u"six.pdf"_s)));
    QVERIFY(!pane_->canGoBack());
    typePage(4);
    QCOMPARE(pane_->currentPage(), 4);
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    settle();
    QTest::mouseClick(
        view()->viewport(), Qt::LeftButton, {},
        view()->toScreen(0, fixtures::linkBox(fixtures::InternalLink).rect.center()).toPoint());
    QCOMPARE(pane_->currentPage(), 1);
    // Back and forward again come to the link's target, not its page's top.
    view()->setFocus();
    back();
    QCOMPARE(pane_->currentPage(), 0);
    forward();
    QCOMPARE(pane_->currentPage(), 1);
    QVERIFY(view()->pageRectOnScreen(1).top() < 0);
    pane_->setOutlineVisible(true);
    settle();
    auto *outline = pane_->findChild<QTreeWidget *>(u"OutlineTree"_s);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      outline->visualItemRect(outline->topLevelItem(0)).center());
    QCOMPARE(pane_->currentPage(), 0);
    QVERIFY(!pane_->canGoForward());

    view()->setFocus();
    back(); // to the link's target
    QCOMPARE(pane_->currentPage(), 1);
    back(); // to the link
    QCOMPARE(pane_->currentPage(), 0);
    QVERIFY(shownAfter([&] { back(); })); // the other document, at its page
    QCOMPARE(pane_->openFile(), path(u"six.pdf"_s));
    QTRY_COMPARE(pane_->currentPage(), 4);
    back();
    QCOMPARE(pane_->currentPage(), 0);
    QVERIFY(!pane_->canGoBack());

    forward();
    QCOMPARE(pane_->currentPage(), 4);
    QVERIFY(shownAfter([&] { forward(); }));
    QCOMPARE(pane_->openFile(), path(u"links.pdf"_s));
    QCOMPARE(pane_->currentPage(), 0);
    forward();
    QCOMPARE(pane_->currentPage(), 1);
    forward();
    QCOMPARE(pane_->currentPage(), 0);
    QVERIFY(!pane_->canGoForward());

    // A new jump after going back drops the places ahead of it.
    back();
    back();
    typePage(1);
    QVERIFY(!pane_->canGoForward());
    QVERIFY(pane_->canGoBack());
}

void TestReadingPlaces::backAndForwardAgree_data() {
    QTest::addColumn<bool>("acrossDocuments");
    QTest::addColumn<int>("turns"); // of the first document
    QTest::newRow("inside a document") << false << 0;
    QTest::newRow("inside a document, turned 90") << false << 1;
    QTest::newRow("across documents") << true << 0;
    QTest::newRow("across documents, turned 180") << true << 2;
}

// After each step the page field, the page view, the thumbnails' current
// page and the page a search starts from all say the same page.
void TestReadingPlaces::backAndForwardAgree() {
    QFETCH(bool, acrossDocuments);
    QFETCH(int, turns);
    pane_->setThumbnailsVisible(true);
    QVERIFY(open(path(u"six.pdf"_s)));
    for (int turn = 0; turn < turns; ++turn)
        pane_->rotateRight();
    typePage(4);
    if (acrossDocuments)
        QVERIFY(open(path(u"links.pdf"_s)));
    else
        typePage(2);
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    auto *strip = pane_->findChild<viewer::ThumbnailStrip *>(u"ThumbnailStrip"_s);
    auto *session = pane_->findChild<viewer::FindSession *>();
    QVERIFY(field && strip && session);
    const auto agree = [&](const QString &file, int page) {
        QTRY_COMPARE(pane_->openFile(), path(file));
        QTRY_COMPARE(view()->currentPage(), page);
        QCOMPARE(pane_->currentPage(), page);
        QCOMPARE(field->text(), QString::number(page + 1));
        QTRY_COMPARE(strip->thumbnails()->currentPage(), page);
        QCOMPARE(session->readerPage(), page);
        // The turn goes with the document, also when it is gone back to.
        const int turned = file == u"six.pdf"_s ? turns : 0;
        QCOMPARE(pane_->rotation(), turned * 90);
        QCOMPARE(strip->quarterTurns(), turned);
    };
    const QString last = acrossDocuments ? u"links.pdf"_s : u"six.pdf"_s;
    agree(last, acrossDocuments ? 0 : 2);

    view()->setFocus();
    if (acrossDocuments)
        QVERIFY(shownAfter([&] { back(); }));
    else
        back();
    agree(u"six.pdf"_s, 4);
    back();
    agree(u"six.pdf"_s, 0);
    forward();
    agree(u"six.pdf"_s, 4);
    if (acrossDocuments)
        QVERIFY(shownAfter([&] { forward(); }));
    else
        forward();
    agree(last, acrossDocuments ? 0 : 2);
}

void TestReadingPlaces::mouseButtonsAndToolbar() {
    QVERIFY(open(path(u"six.pdf"_s)));
    QToolButton *backButton = toolButton(u"BackAction"_s);
    QToolButton *forwardButton = toolButton(u"ForwardAction"_s);
    QVERIFY(backButton && forwardButton);
    QVERIFY(!backButton->isEnabled());
    typePage(3);
    QVERIFY(backButton->isEnabled());
    QVERIFY(!forwardButton->isEnabled());

    QTest::mouseClick(view()->viewport(), Qt::BackButton, {}, QPoint(50, 50));
    QCOMPARE(pane_->currentPage(), 0);
    QVERIFY(forwardButton->isEnabled());
    QTest::mouseClick(view()->viewport(), Qt::ForwardButton, {}, QPoint(50, 50));
    QCOMPARE(pane_->currentPage(), 3);
    QTest::mouseClick(backButton, Qt::LeftButton);
    QCOMPARE(pane_->currentPage(), 0);
    QTest::mouseClick(forwardButton, Qt::LeftButton);
    QCOMPARE(pane_->currentPage(), 3);
}

// Stepping through the hits is one step away from where the search began.
void TestReadingPlaces::hitsOfOneSearchAreOneStep() {
    QVERIFY(open(path(u"text.pdf"_s)));
    typePage(1); // a page without the word
    pane_->find(u"поле"_s);
    // The first hit from the reader's page on.
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), u"2 из 4"_s, 20000);
    QCOMPARE(pane_->currentPage(), 2);
    QTest::keyClick(view(), Qt::Key_F3);
    QTest::keyClick(view(), Qt::Key_F3);
    QCOMPARE(pane_->findCountText(), u"4 из 4"_s);
    QCOMPARE(pane_->currentPage(), 3);
    back();
    QCOMPARE(pane_->currentPage(), 1);
    forward();
    QCOMPARE(pane_->currentPage(), 3);
}

void TestReadingPlaces::outlineOpensByItself_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("opens");
    // The pane of the main window at its first size is 386 wide.
    QTest::newRow("the main window's pane") << 386 << false;
    QTest::newRow("too narrow for 60 % beside the panel") << 490 << false;
    QTest::newRow("wide") << 1000 << true;
}

void TestReadingPlaces::outlineOpensByItself() {
    QFETCH(int, width);
    QFETCH(bool, opens);
    pane_->resize(width, 560);
    settle();
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    settle();
    QCOMPARE(pane_->isOutlineVisible(), opens);
    QToolButton *toggle = toolButton(u"OutlineAction"_s);
    QVERIFY(toggle && toggle->isVisible());
    QCOMPARE(toggle->isChecked(), opens);
    if (opens) {
        // The pages keep at least 60 %.
        auto *frame = pane_->findChild<QWidget *>(u"PageFocusFrame"_s);
        QVERIFY(10 * frame->width() >= 6 * width);
    }
}

void TestReadingPlaces::outlineWidthAndChoiceHold() {
    pane_->resize(1000, 560);
    settle();
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->isOutlineVisible());
    settle();
    auto *outline = pane_->findChild<QTreeWidget *>(u"OutlineTree"_s);
    QCOMPARE(outline->width(), pane_->outlineWidth());

    // The reader drags the panel wider.
    auto *splitter = pane_->findChild<QSplitter *>(u"ViewerSplitter"_s);
    QWidget *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(80, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(80, 0));
    settle();
    const int dragged = outline->width();
    QVERIFY2(dragged > 250, qPrintable(QString::number(dragged)));
    QCOMPARE(pane_->outlineWidth(), dragged);

    // The next document with bookmarks has the panel at that width.
    QVERIFY(open(path(u"plain.pdf"_s)));
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->isOutlineVisible());
    settle();
    QCOMPARE(outline->width(), dragged);

    // Closed by the reader, it stays closed for the next documents too.
    QTest::keyClick(view(), Qt::Key_F9);
    QVERIFY(!pane_->isOutlineVisible());
    QVERIFY(open(path(u"plain.pdf"_s)));
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    settle();
    QVERIFY(!pane_->isOutlineVisible());
}

// A pane that is a window of its own goes to full screen itself.
void TestReadingPlaces::fullScreen() {
    QVERIFY(open(path(u"six.pdf"_s)));
    QSignalSpy changed(pane_.get(), &ViewerPane::fullScreenChanged);
    auto *toolbar = pane_->findChild<QToolBar *>(u"ViewerToolBar"_s);
    auto *zone = pane_->findChild<QWidget *>(u"ToolbarZone"_s);
    QVERIFY(toolbar && zone);
    QTest::mouseMove(view()->viewport(), QPoint(20, 300)); // away from the top edge

    QTest::keyClick(view(), Qt::Key_F11);
    QVERIFY(pane_->isFullScreen());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toBool(), true);
    QTRY_VERIFY(pane_->windowState() & Qt::WindowFullScreen);
    settle();
    QVERIFY(!toolbar->isVisible());
    QCOMPARE(view()->viewport()->mapTo(pane_.get(), QPoint(0, 0)).y(), 0 + 2);
    const int room = view()->viewport()->height();

    // The pointer at the top edge brings the toolbar over the pages, which
    // keep their room; off the toolbar it goes again.
    QTest::mouseMove(zone, QPoint(20, 1));
    QTRY_VERIFY(toolbar->isVisible());
    QCOMPARE(toolbar->geometry().top(), 0);
    QCOMPARE(view()->viewport()->height(), room);
    QTest::mouseMove(view()->viewport(), QPoint(20, 300));
    QTRY_VERIFY(!toolbar->isVisible());

    // Escape closes the find bar first, then leaves full screen.
    pane_->showFindBar();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!pane_->isFindBarVisible());
    QVERIFY(pane_->isFullScreen());
    QTest::keyClick(view(), Qt::Key_Escape);
    QVERIFY(!pane_->isFullScreen());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[1][0].toBool(), false);
    QTRY_VERIFY(!(pane_->windowState() & Qt::WindowFullScreen));
    QVERIFY(toolbar->isVisible());

    // F11 leaves it too.
    QTest::keyClick(view(), Qt::Key_F11);
    QVERIFY(pane_->isFullScreen());
    QTest::keyClick(view(), Qt::Key_F11);
    QVERIFY(!pane_->isFullScreen());
}

// Tab onto the pages shows a frame in the highlight colour around them.
void TestReadingPlaces::focusFrame() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new QTreeWidget(&window);
    layout->addWidget(tree);
    ViewerPane *pane = pane_.release();
    layout->addWidget(pane);
    pane_.reset(pane);
    const auto detach = qScopeGuard([&] { pane_->setParent(nullptr); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(path(u"six.pdf"_s)));
    auto *frame = pane_->findChild<QWidget *>(u"PageFocusFrame"_s);
    const QColor highlight = frame->palette().color(QPalette::Active, QPalette::Highlight);
    const auto edge = [&] { return frame->grab().toImage().pixelColor(0, frame->height() / 2); };

    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QVERIFY(edge() != highlight);
    QTest::keyClick(tree, Qt::Key_Tab);
    QVERIFY(view()->hasFocus());
    QCOMPARE(edge(), highlight);
    QTest::keyClick(view(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(tree->hasFocus());
    QVERIFY(edge() != highlight);
}

QTEST_MAIN(TestReadingPlaces)
#include "tst_reading_places.moc"
