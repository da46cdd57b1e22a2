// The pane as a student reads with it: finding words, selecting and copying
// text, following links, the bookmarks panel, printing, dark pages, the keys
// and what a screen reader gets.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/keys.h"

#include "viewer/engine/document_engine.h"
#include "viewer/page/note_popup.h"
#include "viewer/page/page_view.h"
#include "viewer/print/print_job.h"
#include "viewer/viewer_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using viewer::SearchHit;
using viewer::ViewerPane;

namespace {

// The same words as the engine test: "ohm" three times, "ёмкость" spelled
// three ways, on two pages.
const QList<QStringList> textPages = {
    {u"Закон Ома для участка цепи"_s, u"Ohm's law holds for metals"_s,
     u"Емкость конденсатора измеряют мостом"_s},
    {u"Ёмкость зависит от площади пластин"_s, u"OHM and ohm are one word"_s,
     u"ЁМКОСТЬ батареи конденсаторов"_s},
};

// Middle of line `line` of a text page, `x` points from the left edge.
QPointF linePoint(int line, double x) {
    return {x, fixtures::textTop + (line + 0.5) * fixtures::textStep};
}

using fixtures::type;

// Lets the layouts follow a panel shown or hidden, so that places on screen
// are measured where they end up.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

QFont fixtureFont() {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    return font;
}

} // namespace

// Stands in for the desktop's handlers of web and mail addresses and files.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestViewerReading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findCountsAndSteps_data();
    void findCountsAndSteps();
    void findStepsThroughBothPagesAndWraps();
    void findInScannedPagesSaysThereIsNoText();
    void findMarksHitsOnScreen();
    void findBarOpensWithWhatWasSetBefore();
    void showHitOpensAndMarks();
    void dragSelectsAndCopies();
    void dragInTwoColumns_data();
    void dragInTwoColumns();
    void notesOnHoverClickAndKeys();
    void doubleClickSelectsWordAndMenuSelectsAll();
    void internalLinkGoesToPage();
    void externalLinks_data();
    void externalLinks();
    void printCommandOpensThePrintDialog();
    void outlinePanel();
    void noOutlineNoPanel();
    void printRange_data();
    void printRange();
    void printedPagesAreImagesAtMost300Dpi();
    void darkPagesKeepSize();
    void tabMovesFocusThroughThePane();
    void screenReaderGetsPageText();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    bool open(const QString &file);
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    QWidget *viewport() const { return view()->viewport(); }
    QPoint screenPoint(int page, QPointF point) const {
        return view()->toScreen(page, point).toPoint();
    }
    QToolButton *toolButton(const QString &action) const;

    QTemporaryDir dir_;
    std::unique_ptr<ViewerPane> pane_;
};

void TestViewerReading::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s), textPages));
    QVERIFY(fixtures::writeTextPdf(path(u"other.pdf"_s), {textPages[1], textPages[0]}));
    QVERIFY(fixtures::writeBytes(path(u"links.pdf"_s), fixtures::pdfWithLinksAndOutline()));
    QVERIFY(fixtures::writeBytes(path(u"plain.pdf"_s), fixtures::pdfWithoutOutline()));
    QVERIFY(fixtures::writeBytes(path(u"columns.pdf"_s), fixtures::twoColumnTwoPagePdf()));
    QVERIFY(fixtures::writeBytes(path(u"notes.pdf"_s), fixtures::pdfWithNotes()));

    // Pages that are pictures of text only, as a scanner makes them.
    QPdfWriter scanned(path(u"scanned.pdf"_s));
    QPainter painter(&scanned);
    QImage picture(600, 800, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    {
        QPainter lines(&picture);
        for (int y = 100; y < 700; y += 30)
            lines.fillRect(60, y, 480, 8, Qt::black);
    }
    for (int page = 0; page < 2; ++page) {
        if (page > 0)
            scanned.newPage();
        painter.drawImage(QRect(0, 0, scanned.width(), scanned.height()), picture);
    }
    QVERIFY(painter.end());
}

void TestViewerReading::init() {
    pane_ = std::make_unique<ViewerPane>();
    pane_->setObjectName(u"WebBrowser1"_s);
    pane_->resize(420, 560);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

void TestViewerReading::cleanup() {
    pane_.reset();
}

bool TestViewerReading::open(const QString &file) {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(file);
    if (!shown.wait(20000))
        return false;
    // The text and links of the first page arrive after its picture.
    return QTest::qWaitFor([this] { return view()->hasPageText(0); }, 20000);
}

QToolButton *TestViewerReading::toolButton(const QString &action) const {
    auto *toolbar = pane_->findChild<QToolBar *>(u"ViewerToolBar"_s);
    auto *a = pane_->findChild<QAction *>(action);
    return toolbar && a ? qobject_cast<QToolButton *>(toolbar->widgetForAction(a)) : nullptr;
}

void TestViewerReading::findCountsAndSteps_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Latin, letter case ignored") << u"ohm"_s << 3 << u"1 из 3"_s;
    QTest::newRow("capitals find small letters") << u"ЕМКОСТЬ"_s << 3 << u"1 из 3"_s;
    QTest::newRow("ё finds е and Ё") << u"ёмкость"_s << 3 << u"1 из 3"_s;
    QTest::newRow("on the second page only") << u"площади"_s << 1 << u"1 из 1"_s;
    QTest::newRow("nowhere") << u"индукция"_s << 0 << u"Не найдено"_s;
}

void TestViewerReading::findCountsAndSteps() {
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(QString, shown);
    QVERIFY(open(path(u"text.pdf"_s)));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(pane_->isFindBarVisible());
    auto *field = pane_->findChild<QLineEdit *>(u"FindEdit"_s);
    QVERIFY(field->hasFocus());
    // The second page has not been drawn: its hits count all the same.
    QVERIFY(!view()->hasPageText(1));
    type(field, typed);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), shown, 20000);
    QCOMPARE(pane_->findHitCount(), count);
    QCOMPARE(view()->highlightCount(), count);
    QCOMPARE(pane_->currentFindHit(), count ? 0 : -1);
}

void TestViewerReading::findInScannedPagesSaysThereIsNoText() {
    QVERIFY(open(path(u"scanned.pdf"_s)));
    pane_->find(u"закон"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(),
                              u"В документе нет текста: это отсканированные страницы"_s, 20000);
    QCOMPARE(pane_->findHitCount(), 0);
    // Words a document with text lacks are not found, as ever.
    pane_->find(u"индукция"_s);
    QVERIFY(open(path(u"text.pdf"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), u"Не найдено"_s, 20000);
}

void TestViewerReading::findStepsThroughBothPagesAndWraps() {
    QVERIFY(open(path(u"text.pdf"_s)));
    pane_->showFindBar();
    auto *field = pane_->findChild<QLineEdit *>(u"FindEdit"_s);
    type(field, u"ohm"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), u"1 из 3"_s, 20000);
    QCOMPARE(pane_->currentPage(), 0);

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString count;
        int page;
    };
    const QList<Step> steps = {
        {Qt::Key_Return, {}, u"2 из 3"_s, 1},
        {Qt::Key_F3, {}, u"3 из 3"_s, 1},
        {Qt::Key_Return, {}, u"1 из 3"_s, 0},                // wraps to the first
        {Qt::Key_Return, Qt::ShiftModifier, u"3 из 3"_s, 1}, // and back to the last
        {Qt::Key_F3, Qt::ShiftModifier, u"2 из 3"_s, 1},
    };
    for (const Step &step : steps) {
        QTest::keyClick(field, Qt::Key(step.key), step.modifiers);
        QCOMPARE(pane_->findCountText(), step.count);
        QCOMPARE(pane_->currentPage(), step.page);
        QCOMPARE(view()->currentHighlight(), pane_->currentFindHit());
    }
    // F3 works from the pages too.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F3);
    QCOMPARE(pane_->findCountText(), u"3 из 3"_s);

    QTest::keyClick(view(), Qt::Key_Escape);
    QVERIFY(!pane_->isFindBarVisible());
    QCOMPARE(view()->highlightCount(), 0);
    QVERIFY(view()->hasFocus());
}

// The find bar is made as it is first opened: what was set before shows in
// it, and it takes its place in the pane's Tab order and under the pane's
// mouse buttons.
void TestViewerReading::findBarOpensWithWhatWasSetBefore() {
    QVERIFY(open(path(u"text.pdf"_s)));
    // The document on screen belongs to a section of a collection.
    const QString section = u"Электростатика"_s;
    pane_->setSearchDocuments({{1, path(u"text.pdf"_s), u"Закон Ома"_s, {}, {1, 2}, section},
                               {2, path(u"other.pdf"_s), u"Ёмкость"_s, {}, {1, 2}, section}});
    auto *page = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    page->setFocus();
    page->selectAll();
    type(page, u"2"_s);
    QTest::keyClick(page, Qt::Key_Return);
    QCOMPARE(pane_->currentPage(), 1);
    QVERIFY(!pane_->isFindBarVisible());
    QVERIFY(pane_->findText().isEmpty());
    QVERIFY(pane_->findCountText().isEmpty());

    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(pane_->isFindBarVisible());
    auto *field = pane_->findChild<QLineEdit *>(u"FindEdit"_s);
    auto *scope = pane_->findChild<QComboBox *>(u"FindScopeBox"_s);
    QVERIFY(field && scope);
    QVERIFY(field->hasFocus());
    // The collection is offered, and the document's section in it.
    QVERIFY(scope->isVisible());
    QCOMPARE(scope->currentText(), u"в документе"_s);
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(pane_->findScope(), ViewerPane::FindScope::Section);
    QCOMPARE(field->placeholderText(), u"Найти в разделе"_s);
    QCOMPARE(field->accessibleName(), u"Найти в разделе"_s);

    // Tab comes from the page field to the find field and goes on out of
    // the pane, round to the pages here; Shift+Tab from the pages goes back
    // through the bar's buttons.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Tab);
    QVERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"FindCloseButton"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(scope));
    // The mouse's back button steps back there as anywhere in the pane.
    QTest::mouseClick(field, Qt::BackButton);
    QCOMPARE(pane_->currentPage(), 0);
}

void TestViewerReading::findMarksHitsOnScreen() {
    QVERIFY(open(path(u"text.pdf"_s)));
    pane_->find(u"ohm"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->findCountText(), u"1 из 3"_s, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    // The current hit, "Ohm" on line 2 of page 1, is painted orange; the
    // paper beside the line stays white.
    const QImage shot = viewport()->grab().toImage();
    const double width = QFontMetricsF(fixtureFont()).horizontalAdvance(u"Ohm"_s);
    const QRect hit = QRectF(view()->toScreen(0, linePoint(1, fixtures::textLeft)),
                             view()->toScreen(0, linePoint(1, fixtures::textLeft + width)))
                          .toRect()
                          .adjusted(0, -5, 0, 5);
    int orange = 0;
    for (int y = hit.top(); y <= hit.bottom(); ++y) {
        for (int x = hit.left(); x <= hit.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange += c.red() > 220 && c.green() > 100 && c.green() < 190 && c.blue() < 100;
        }
    }
    QVERIFY2(orange > hit.width() * hit.height() / 3, qPrintable(QString::number(orange)));
    QCOMPARE(shot.pixelColor(screenPoint(0, linePoint(1, 520))), QColor(Qt::white));
}

void TestViewerReading::showHitOpensAndMarks() {
    QVERIFY(open(path(u"text.pdf"_s)));
    const QRectF area(fixtures::textLeft, fixtures::textTop + fixtures::textStep, 60, 20);
    pane_->showHit({QString(), 1, {area}});
    QCOMPARE(pane_->currentPage(), 1);
    QCOMPARE(view()->highlightCount(), 1);
    QCOMPARE(view()->currentHighlight(), 0);

    // A hit in another document opens it, then shows the page.
    const QString other = path(u"other.pdf"_s);
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->showHits({{other, 0, {area}}, {other, 1, {area}}}, 1);
    QVERIFY(shown.wait(20000));
    QCOMPARE(pane_->location(), other);
    QTRY_COMPARE(pane_->currentPage(), 1);
    QCOMPARE(view()->highlightCount(), 2);
    QCOMPARE(view()->currentHighlight(), 1);
    pane_->clearHits();
    QCOMPARE(view()->highlightCount(), 0);
}

void TestViewerReading::dragSelectsAndCopies() {
    QVERIFY(open(path(u"text.pdf"_s)));
    QGuiApplication::clipboard()->clear();
    // From the margin left of line 2 to past its end.
    const QPoint from = screenPoint(0, linePoint(1, fixtures::textLeft - 20));
    const QPoint to = screenPoint(0, linePoint(1, 540));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), (from + to) / 2);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(pane_->selectedText(), textPages[0][1]);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), textPages[0][1]);

    // The selection is shown: the letters' background is tinted, not white.
    const QImage shot = viewport()->grab().toImage();
    const QFontMetricsF metrics(fixtureFont());
    const double space = fixtures::textLeft + metrics.horizontalAdvance(u"Ohm's"_s) +
                         metrics.horizontalAdvance(u" "_s) / 2;
    const QColor tint = shot.pixelColor(screenPoint(0, linePoint(1, space)));
    QVERIFY2(tint != QColor(Qt::white) && tint.blue() > tint.red(), qPrintable(tint.name()));

    // Half of the first line, across two lines.
    const QPoint middle = screenPoint(0, linePoint(0, 200));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    const QString selected = pane_->selectedText();
    QVERIFY2(selected.endsWith(u"\n"_s + textPages[0][1]), qPrintable(selected));
    QVERIFY(textPages[0][0].endsWith(selected.section(u'\n', 0, 0)));
    QVERIFY(selected.section(u'\n', 0, 0).size() < textPages[0][0].size());
}

void TestViewerReading::dragInTwoColumns_data() {
    using fixtures::columnStep;
    using fixtures::columnTop;
    using fixtures::leftColumn;
    using fixtures::leftColumnLines;
    using fixtures::rightColumnLines;
    // On line i of the columns, x points from the left edge; the left
    // column's lines end by 257, the right one's begin at 310.
    const auto on = [](int i, double x) { return QPointF(x, columnTop + i * columnStep - 3); };
    QTest::addColumn<QPointF>("from"); // on the first page
    QTest::addColumn<int>("toPage");
    QTest::addColumn<QPointF>("to"); // in page points
    QTest::addColumn<QString>("copied");
    QTest::newRow("four lines of the left column")
        << on(0, leftColumn - 10) << 0 << on(3, 265) << leftColumnLines.first(4).join(u'\n');
    QTest::newRow("across the column break, to the top of the next")
        << on(3, leftColumn - 10) << 0 << on(1, 570)
        << (leftColumnLines.mid(3) + rightColumnLines.first(2)).join(u'\n');
    QTest::newRow("from the heading into the left column")
        << QPointF(leftColumn - 10, fixtures::headingTop - 3) << 0 << on(0, 265)
        << fixtures::twoColumnHeading + u'\n' + leftColumnLines[0];
    // The rest of the page, its right column whole, then the next page from
    // its top.
    QTest::newRow("across the page break")
        << on(4, leftColumn - 10) << 1 << on(0, 265)
        << (leftColumnLines.mid(4) + rightColumnLines +
            QStringList{fixtures::secondPageHeading, fixtures::secondPageLeftLines[0]})
               .join(u'\n');
}

// What a drag selects and copies on a page whose content gives the columns'
// lines in turn: the columns one after the other, each top to bottom.
void TestViewerReading::dragInTwoColumns() {
    QFETCH(QPointF, from);
    QFETCH(int, toPage);
    QFETCH(QPointF, to);
    QFETCH(QString, copied);
    // Tall enough for the end of the first page's columns and the top of
    // the second at once.
    pane_->resize(420, 1000);
    QVERIFY(open(path(u"columns.pdf"_s)));
    view()->goToPoint(0, {0, from.y() - 20});
    QTRY_VERIFY_WITH_TIMEOUT(view()->hasPageText(toPage), 20000);
    const QPoint start = screenPoint(0, from);
    const QPoint end = screenPoint(toPage, to);
    QVERIFY(viewport()->rect().contains(start) && viewport()->rect().contains(end));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport(), (start + end) / 2);
    QTest::mouseMove(viewport(), end);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, end);
    QCOMPARE(pane_->selectedText(), copied);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// A note's text on hover, held by a click or the note keys with the focus in
// it, for the keyboard and a screen reader; Escape lets it go. A click or a
// double click on a note selects nothing.
void TestViewerReading::notesOnHoverClickAndKeys() {
    QVERIFY(open(path(u"notes.pdf"_s)));
    auto *popup = view()->findChild<viewer::NotePopup *>(u"NotePopup"_s);
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
    const QPoint sticky = screenPoint(0, fixtures::stickyNote.rect.center());
    const QPoint away = screenPoint(0, {300, 500});

    QTest::mouseMove(viewport(), sticky);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->noteText(), fixtures::stickyNote.text);
    QVERIFY(!popup->isPinned());
    QVERIFY(popup->accessibleName().contains(fixtures::stickyNote.author));
    QCOMPARE(popup->accessibleDescription(), fixtures::stickyNote.text);
    QVERIFY(!popup->geometry().contains(sticky)); // beside the note, not over it
    QTest::mouseMove(viewport(), away);
    QTRY_VERIFY(!popup->isVisible());

    // The comment of a marked passage, over the text it marks.
    QTest::mouseMove(viewport(), screenPoint(0, fixtures::highlightComment.rect.center()));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->noteText(), fixtures::highlightComment.text);
    QTest::mouseMove(viewport(), away);
    QTRY_VERIFY(!popup->isVisible());

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, sticky);
    QVERIFY(popup->isPinned());
    QVERIFY(popup->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseMove(viewport(), away);
    QVERIFY(popup->isVisible()); // held
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, sticky);
    QVERIFY(pane_->selectedText().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(QApplication::focusWidget(), view());

    // From the keyboard: N to the next note, Shift+N back.
    QTest::keyClick(view(), Qt::Key_N);
    QVERIFY(popup->isPinned());
    QCOMPARE(popup->noteText(), fixtures::stickyNote.text);
    QVERIFY(popup->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(view(), Qt::Key_N);
    QCOMPARE(popup->noteText(), fixtures::stickyNote.text);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_N);
    QCOMPARE(popup->noteText(), fixtures::highlightComment.text);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_N, Qt::ShiftModifier);
    QCOMPARE(popup->noteText(), fixtures::stickyNote.text);
    // A click on the page elsewhere lets it go.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, away);
    QVERIFY(!popup->isVisible());
}

void TestViewerReading::doubleClickSelectsWordAndMenuSelectsAll() {
    QVERIFY(open(path(u"text.pdf"_s)));
    const QFontMetricsF metrics(fixtureFont());
    const double x = fixtures::textLeft + metrics.horizontalAdvance(u"Ohm's law holds for "_s) +
                     metrics.horizontalAdvance(u"metals"_s) / 2;
    const QPoint word = screenPoint(0, linePoint(1, x));
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, word);
    QCOMPARE(pane_->selectedText(), u"metals"_s);

    // "Выделить всё" from the context menu takes the whole document.
    bool found = false;
    QTimer::singleShot(0, this, [&found] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *copy = menu ? menu->findChild<QAction *>(u"CopyAction"_s) : nullptr;
        QAction *all = menu ? menu->findChild<QAction *>(u"SelectAllAction"_s) : nullptr;
        found = copy && all && copy->text() == u"Копировать"_s && copy->isEnabled() &&
                all->text() == u"Выделить всё"_s;
        if (all)
            all->trigger();
        if (menu)
            menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, word, viewport()->mapToGlobal(word));
    QApplication::sendEvent(viewport(), &event);
    QVERIFY(found);
    const QString whole = textPages[0].join(u'\n') + u'\n' + textPages[1].join(u'\n');
    QTRY_COMPARE_WITH_TIMEOUT(pane_->selectedText(), whole, 20000);

    // Ctrl+A does the same from another page.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, screenPoint(0, {20, 20}));
    QVERIFY(pane_->selectedText().isEmpty());
    pane_->goToPage(1);
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(pane_->selectedText(), whole, 20000);
}

void TestViewerReading::internalLinkGoesToPage() {
    QVERIFY(open(path(u"links.pdf"_s)));
    // At this width the bookmarks stay closed, and the pages are wide
    // enough for the target to reach the top.
    QTRY_VERIFY(pane_->hasOutline());
    QVERIFY(!pane_->isOutlineVisible());
    settle();
    QCOMPARE(pane_->currentPage(), 0);
    const QPoint link = screenPoint(0, fixtures::linkBox(fixtures::InternalLink).rect.center());
    QTest::mouseMove(viewport(), link);
    QTRY_COMPARE(pane_->findChild<QLabel *>(u"LinkTargetLabel"_s)->text(),
                 u"Перейти на страницу 2"_s);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);
    QCOMPARE(pane_->currentPage(), 1);
    // At the target, 400 pt up from the bottom of page 2: its top is above.
    QVERIFY(view()->pageRectOnScreen(1).top() < 0);
    QVERIFY(pane_->noteText().isEmpty());
}

void TestViewerReading::externalLinks_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QUrl>("opened");   // empty: refused
    QTest::addColumn<QString>("words"); // in the status line
    QTest::addColumn<QString>("note");

    QTest::newRow("web page") << int(fixtures::WebLink) << QUrl(u"https://example.org/lab"_s)
                              << u"https://example.org/lab"_s << QString();
    QTest::newRow("mail") << int(fixtures::MailLink) << QUrl(u"mailto:lab@example.org"_s)
                          << u"lab@example.org"_s << QString();
    QTest::newRow("file") << int(fixtures::FileLink) << QUrl() << u"file:///etc/passwd"_s
                          << u"на файлы"_s;
    QTest::newRow("another PDF") << int(fixtures::OtherFileLink) << QUrl() << u"other.pdf"_s
                                 << u"на файлы"_s;
    QTest::newRow("script action")
        << int(fixtures::ScriptLink) << QUrl() << u"JavaScript"_s << u"сценарии"_s;
    QTest::newRow("script address")
        << int(fixtures::ScriptUriLink) << QUrl() << u"JavaScript"_s << u"сценарии"_s;
    QTest::newRow("launch action")
        << int(fixtures::LaunchLink) << QUrl() << u"Запуск программы"_s << u"запуск программ"_s;
    // Opened by the second click, the first telling the name it resolves as.
    QTest::newRow("host in look-alike letters")
        << int(fixtures::LookAlikeLink) << QUrl(u"https://xn--exmple-4nf.org/lab"_s)
        << u"xn--exmple-4nf.org"_s << u"ссылка ведёт на xn--exmple-4nf.org"_s;
    QTest::newRow("mail with an encoded field")
        << int(fixtures::EncodedMailLink) << QUrl() << u"не открывается"_s << u"адрес почты"_s;
    QTest::newRow("quit command") << int(fixtures::QuitLink) << QUrl() << u"«Quit»"_s
                                  << u"команды документа"_s;
}

void TestViewerReading::externalLinks() {
    QFETCH(int, kind);
    QFETCH(QUrl, opened);
    QFETCH(QString, words);
    QFETCH(QString, note);
    UrlCatcher catcher;
    const QStringList schemes = {u"http"_s, u"https"_s, u"mailto"_s, u"file"_s};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    const auto unset = qScopeGuard([&] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });

    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    settle();
    QSignalSpy notes(pane_.get(), &ViewerPane::noteShown);
    const QPoint link = screenPoint(0, fixtures::linkBox(fixtures::LinkKind(kind)).rect.center());
    // The pointer shows where the link leads before it is clicked.
    QTest::mouseMove(viewport(), link);
    auto *status = pane_->findChild<QLabel *>(u"LinkTargetLabel"_s);
    QTRY_VERIFY(status->isVisible());
    QVERIFY2(status->text().contains(words), qPrintable(status->text()));
    // Said once: no tooltip repeats the line.
    QVERIFY(!QToolTip::isVisible());
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);

    QCOMPARE(pane_->currentPage(), 0);
    if (opened.isValid() && !note.isEmpty()) {
        QVERIFY(catcher.opened.isEmpty());
        QCOMPARE(notes.size(), 1);
        QVERIFY2(pane_->noteText().contains(note), qPrintable(pane_->noteText()));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);
        QCOMPARE(catcher.opened, QList<QUrl>{opened});
        QCOMPARE(catcher.opened.first().toEncoded(), opened.toEncoded());
    } else if (opened.isValid()) {
        QCOMPARE(catcher.opened, QList<QUrl>{opened});
        QVERIFY(notes.isEmpty());
    } else {
        QVERIFY(catcher.opened.isEmpty());
        QCOMPARE(notes.size(), 1);
        QVERIFY2(pane_->noteText().contains(note), qPrintable(pane_->noteText()));
        QVERIFY(pane_->findChild<QLabel *>(u"NoteLabel"_s)->isVisible());
    }
    // Moving off the link clears the status line.
    QTest::mouseMove(viewport(), screenPoint(0, {500, 800}));
    QTRY_VERIFY(!status->isVisible());
}

void TestViewerReading::printCommandOpensThePrintDialog() {
    QVERIFY(open(path(u"links.pdf"_s)));
    settle();
    const QPoint link = screenPoint(0, fixtures::linkBox(fixtures::PrintLink).rect.center());
    QTest::mouseMove(viewport(), link);
    auto *status = pane_->findChild<QLabel *>(u"LinkTargetLabel"_s);
    QTRY_VERIFY(status->isVisible());
    QCOMPARE(status->text(), u"Напечатать документ"_s);
    // The pane's own dialog, closed as the reader would.
    QString title;
    QTimer::singleShot(0, pane_.get(), [&title] {
        QTRY_VERIFY(qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()));
        QWidget *dialog = QApplication::activeModalWidget();
        title = dialog->windowTitle();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QSignalSpy notes(pane_.get(), &ViewerPane::noteShown);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);
    QCOMPARE(title, u"Печать документа"_s);
    QVERIFY(notes.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestViewerReading::outlinePanel() {
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    auto *tree = pane_->findChild<QTreeWidget *>(u"OutlineTree"_s);
    // Too narrow a pane for the pages to keep 60 % beside it: one key away.
    QVERIFY(!tree->isVisible());
    QTest::keyClick(view(), Qt::Key_F9);
    QVERIFY(tree->isVisible());
    QVERIFY(pane_->isOutlineVisible());
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), u"Introduction"_s);
    QTreeWidgetItem *measurements = tree->topLevelItem(1);
    QCOMPARE(measurements->text(0), u"Measurements"_s);
    QCOMPARE(measurements->childCount(), 1);
    QTreeWidgetItem *results = measurements->child(0);
    QCOMPARE(results->text(0), u"Results table"_s);
    QVERIFY(measurements->isExpanded());

    // A click on an entry goes to its place.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(results).center());
    QCOMPARE(pane_->currentPage(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    QCOMPARE(pane_->currentPage(), 0);
    // One leading to a web page is opened as the same link on a page would be.
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"https"_s); });
        QTreeWidgetItem *site = tree->topLevelItem(2);
        QCOMPARE(site->text(0), u"Laboratory site"_s);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(site).center());
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(u"https://example.org/lab"_s)});
        QCOMPARE(pane_->currentPage(), 0);
    }

    // The toolbar button hides and shows the panel.
    QToolButton *toggle = toolButton(u"OutlineAction"_s);
    QVERIFY(toggle);
    // Shown once the bookmarks have come, when the toolbar next lays itself out.
    QTRY_VERIFY(toggle->isVisible());
    QVERIFY(toggle->toolTip().contains(u"Закладки"_s));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!tree->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(tree->isVisible());
}

void TestViewerReading::noOutlineNoPanel() {
    QVERIFY(open(path(u"links.pdf"_s)));
    QTRY_VERIFY(pane_->hasOutline());
    // The next document has none: the panel and its button go.
    QVERIFY(open(path(u"plain.pdf"_s)));
    // Give the bookmarks request time to come back.
    QTest::qWait(200);
    QVERIFY(!pane_->hasOutline());
    QVERIFY(!pane_->findChild<QTreeWidget *>(u"OutlineTree"_s)->isVisible());
    QToolButton *toggle = toolButton(u"OutlineAction"_s);
    QVERIFY(!toggle || !toggle->isVisible());
}

void TestViewerReading::printRange_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QList<int>>("printed"); // the source pages, 0-based, in order

    QTest::newRow("page 2 only") << 2 << 2 << 1 << QList<int>{1};
    QTest::newRow("all") << 0 << 0 << 1 << QList<int>{0, 1};
    QTest::newRow("two copies of page 1") << 1 << 1 << 2 << QList<int>{0, 0};
}

void TestViewerReading::printRange() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(QList<int>, printed);
    const int pages = int(printed.size());
    QVERIFY(open(path(u"text.pdf"_s)));
    const QString output = path(u"printed-%1-%2-%3.pdf"_s.arg(from).arg(to).arg(copies));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setResolution(150);
    printer.setCopyCount(copies);
    QSignalSpy finished(pane_.get(), &ViewerPane::printFinished);
    QVERIFY(pane_->print(&printer, from, to));
    QVERIFY(pane_->isPrinting());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!pane_->isPrinting());

    // What was printed, read back by the engine: the pages asked for, with
    // the text drawn on them.
    auto engine = viewer::engine::createThreadedEngine();
    QSignalSpy opened(engine.get(), &viewer::engine::DocumentEngine::opened);
    engine->open({1, output});
    QVERIFY(opened.wait(20000));
    const auto reply = opened.at(0).at(0).value<viewer::engine::OpenReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QCOMPARE(reply.pageCount, pages);
    QSignalSpy rendered(engine.get(), &viewer::engine::DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = 0.5;
    engine->render(request);
    QVERIFY(rendered.wait(20000));
    const QImage image = rendered.at(0).at(0).value<viewer::engine::RenderReply>().image;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    }
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));

    // A PDF file gets the document's own pages: their text is text, in the
    // order printed, and the file is about the size of those pages.
    QSignalSpy texts(engine.get(), &viewer::engine::DocumentEngine::pageTextReady);
    for (int page = 0; page < pages; ++page)
        engine->requestPageText({1, viewer::engine::RequestId(100 + page), page});
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), pages, 20000);
    for (const QList<QVariant> &arguments : std::as_const(texts)) {
        const auto text = arguments.at(0).value<viewer::engine::PageTextReply>();
        QVERIFY2(text.error.ok(), qPrintable(text.error.message));
        const QStringList &source = textPages.at(printed.at(text.page));
        QCOMPARE(text.text.text.simplified(), source.join(u' ').simplified());
    }
    const qint64 sourceSize = QFileInfo(path(u"text.pdf"_s)).size();
    QVERIFY2(QFileInfo(output).size() < sourceSize * 2,
             qPrintable(u"%1 bytes from %2"_s.arg(QFileInfo(output).size()).arg(sourceSize)));
}

// Any other printer gets page images, drawn at no more than 300 dpi however
// fine the printer is; a PDF file of the same page is far smaller.
void TestViewerReading::printedPagesAreImagesAtMost300Dpi() {
    QCOMPARE(QPrinter(QPrinter::HighResolution).outputFormat(), QPrinter::PdfFormat);
    auto engine = viewer::engine::createThreadedEngine();
    QSignalSpy opened(engine.get(), &viewer::engine::DocumentEngine::opened);
    engine->open({1, path(u"text.pdf"_s)});
    QVERIFY(opened.wait(20000));
    QVERIFY(opened.at(0).at(0).value<viewer::engine::OpenReply>().error.ok());

    std::map<viewer::PrintJob::Output, qint64> sizes;
    for (const auto output :
         {viewer::PrintJob::Output::Images, viewer::PrintJob::Output::PdfFile}) {
        const QString file = path(u"dpi-%1.pdf"_s.arg(int(output)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        QCOMPARE(printer.resolution(), 1200);
        QSignalSpy rendered(engine.get(), &viewer::engine::DocumentEngine::rendered);
        viewer::PrintJob job(engine.get(), 1, &printer, {0}, output);
        QSignalSpy finished(&job, &viewer::PrintJob::finished);
        QVERIFY(job.start());
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.at(0).at(0).toBool());
        if (output == viewer::PrintJob::Output::Images) {
            QCOMPARE(job.imageDpi(), 300);
            // The page shrinks a little into the printable area, never grows.
            QVERIFY(!rendered.isEmpty());
            for (const QList<QVariant> &arguments : std::as_const(rendered)) {
                const double dpi = arguments.at(0).value<viewer::engine::RenderReply>().scale * 72;
                QVERIFY2(dpi <= 300.001 && dpi > 250, qPrintable(QString::number(dpi)));
            }
        } else {
            QCOMPARE(job.imageDpi(), 0);
            QVERIFY(rendered.isEmpty());
        }
        sizes[output] = QFileInfo(file).size();
    }
    QVERIFY2(
        sizes[viewer::PrintJob::Output::PdfFile] * 10 < sizes[viewer::PrintJob::Output::Images],
        qPrintable(u"%1 bytes as text, %2 as images"_s.arg(sizes[viewer::PrintJob::Output::PdfFile])
                       .arg(sizes[viewer::PrintJob::Output::Images])));
}

void TestViewerReading::darkPagesKeepSize() {
    QVERIFY(open(path(u"text.pdf"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    const QRectF page = view()->pageRectOnScreen(0);
    const QImage light = viewport()->grab().toImage();
    const QPoint paper = screenPoint(0, {30, 30});
    QCOMPARE(light.pixelColor(paper), QColor(Qt::white));

    QToolButton *toggle = toolButton(u"DarkPagesAction"_s);
    QVERIFY(toggle && toggle->isCheckable());
    QVERIFY(toggle->toolTip().contains(u"Тёмные"_s));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(pane_->isDarkPages());
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    QTest::qWait(50);
    const QImage dark = viewport()->grab().toImage();
    QCOMPARE(view()->pageRectOnScreen(0), page);
    QCOMPARE(dark.size(), light.size());
    QCOMPARE(dark.pixelColor(paper), QColor(Qt::black));
    // Letters are light now.
    int lightPixels = 0;
    const QRect line = QRectF(view()->toScreen(0, linePoint(0, fixtures::textLeft)),
                              view()->toScreen(0, linePoint(0, 300)))
                           .toRect()
                           .adjusted(0, -6, 0, 6);
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x)
            lightPixels += qGray(dark.pixel(x, y)) > 160;
    }
    QVERIFY2(lightPixels > 30, qPrintable(QString::number(lightPixels)));

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!pane_->isDarkPages());
    QTRY_COMPARE(viewport()->grab().toImage().pixelColor(paper), QColor(Qt::white));
}

void TestViewerReading::tabMovesFocusThroughThePane() {
    // As in the main window: a tree, then the pane.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new QTreeWidget(&window);
    new QTreeWidgetItem(tree, {u"Работа 1"_s});
    layout->addWidget(tree);
    ViewerPane *pane = pane_.release();
    layout->addWidget(pane);
    pane_.reset(pane);
    const auto detach = qScopeGuard([&] { pane_->setParent(nullptr); });
    QWidget::setTabOrder(tree, pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(path(u"links.pdf"_s)));

    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_Tab);
    QVERIFY2(view()->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
    QTest::keyClick(view(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(tree->hasFocus());
    // Forward through the pane and back round to the tree.
    QTest::keyClick(tree, Qt::Key_Tab);
    for (int i = 0; i < 10 && !tree->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(tree->hasFocus());
}

void TestViewerReading::screenReaderGetsPageText() {
    QVERIFY(open(path(u"text.pdf"_s)));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view());
    QVERIFY(accessible);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QVERIFY(text->characterCount() > 0);
    const QString page1 = text->text(0, text->characterCount());
    QVERIFY2(page1.contains(textPages[0][0]), qPrintable(page1));
    QVERIFY(accessible->text(QAccessible::Value).contains(textPages[0][1]));

    pane_->goToPage(1);
    QTRY_VERIFY_WITH_TIMEOUT(text->text(0, text->characterCount()).contains(textPages[1][0]),
                             20000);
    // A selection made with the mouse is the reader's selection too.
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, text->characterCount());
}

QTEST_MAIN(TestViewerReading)
#include "tst_viewer_reading.moc"
