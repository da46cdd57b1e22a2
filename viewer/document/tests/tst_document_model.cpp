// SPDX-License-Identifier: AGPL-3.0-or-later
// The document model without widgets: each way of moving leaves the place
// it should, and says once what changed.

#include "viewer/document/document_model.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using viewer::DocumentModel;
using viewer::DocumentPlace;
using viewer::TextPoint;
using viewer::ZoomMode;

using Step = std::function<void(DocumentModel &)>;
// The table in moves_data() carries functions and change flags as columns, and QTest stores column
// values by their meta type.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(DocumentModel::Changes)

namespace {

const QString kLocation = u"Pract/Lab1.pdf"_s;
// Pages count from 0, so the last one is 39, which is where a jump past the end has to stop.
constexpr int kPages = 40;

// What a page view does with a jump: goes there, page tops at offset 0, a
// point a quarter of the way down its page, and says where it is.
void actAsView(DocumentModel &model) {
    // Model and receiver share a thread, so the connection is direct: the answering viewMoved()
    // has run by the time the model's notice returns.
    QObject::connect(&model, &DocumentModel::changed, &model,
                     [&model](DocumentModel::Changes what) {
                         // Notices without Jump ask nothing of the view. Passing over them also
                         // keeps a notice that viewMoved() itself may cause from being answered
                         // with yet another viewMoved().
                         if (!(what & DocumentModel::Jump))
                             return;
                         const DocumentModel::Target &target = model.target();
                         DocumentPlace place = model.place();
                         // The place is a copy of what the model already holds, page included, so
                         // just the offset of a point has to be filled in. The bookmark and link
                         // rows expect this 0.25, whatever the point's coordinates.
                         if (target.kind == DocumentModel::Target::Kind::Point)
                             place.pageOffset = 0.25;
                         model.viewMoved(place, model.shownZoom());
                     });
}

// Opening must leave nothing to go back to: the rows that do not use move() expect canGoBack to be
// false after it.
void open(DocumentModel &model) {
    model.arrive(kLocation, false);
    model.settle();
    model.showDocument(kLocation, 7, kPages, QSizeF(595, 842));
}

} // namespace

class TestDocumentModel : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs these two by name: moves() runs once for each row that moves_data() adds.
    void moves_data();
    void moves();
    void selectionSpansPages();
    void nothingShownNothingMoves();
};

// Each row gives the moves made beforehand, the one step under test, the place it must end at, the
// union of the changes told during that step alone, and whether a step back is left.
void TestDocumentModel::moves_data() {
    QTest::addColumn<Step>("prepare");
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("mode");
    QTest::addColumn<DocumentModel::Changes>("changes");
    QTest::addColumn<bool>("canGoBack");

    using C = DocumentModel;
    const int fitWidth = int(ZoomMode::FitWidth);
    const int custom = int(ZoomMode::Custom);
    const Step nothing = [](DocumentModel &) {};
    const Step toPage22 = [](DocumentModel &m) { m.move([&] { m.goToPage(22); }); };
    QTest::newRow("go to a page") << nothing
                                  << Step([](DocumentModel &m) { m.move([&] { m.goToPage(22); }); })
                                  << 22 << 0.0 << 0 << fitWidth
                                  << C::Changes(C::Page | C::Jump | C::History) << true;
    // Page 500 is held to 39. Called outside move(), goToPage() adds no step back, so History is
    // missing and canGoBack stays false.
    QTest::newRow("past the end") << nothing << Step([](DocumentModel &m) { m.goToPage(500); })
                                  << kPages - 1 << 0.0 << 0 << fitWidth
                                  << C::Changes(C::Page | C::Jump) << false;
    // Position is expected here, unlike for a plain page jump, because the view ends at offset
    // 0.25 instead of 0.
    QTest::newRow("bookmark") << nothing << Step([](DocumentModel &m) {
        m.move([&] { m.goToPoint(5, {0, 200}); });
    }) << 5 << 0.25 << 0 << fitWidth
                              << C::Changes(C::Page | C::Position | C::Jump | C::History) << true;
    // The page stays 0, so Page is not told, yet a move within one page still counts as a step to
    // go back over.
    QTest::newRow("link target on the same page") << nothing << Step([](DocumentModel &m) {
        m.move([&] { m.goToPoint(0, {0, 200}); });
    }) << 0 << 0.25 << 0 << fitWidth << C::Changes(C::Position | C::Jump | C::History)
                                                  << true;
    // The history holds pages 0 and 22; one step back reaches the first, and nothing is left
    // behind it.
    QTest::newRow("back") << toPage22 << Step([](DocumentModel &m) { m.step(-1); }) << 0 << 0.0 << 0
                          << fitWidth << C::Changes(C::Page | C::Jump | C::History) << false;
    // The jump and the step back both belong to the preparation, so their notices are not part of
    // the expected changes.
    QTest::newRow("forward") << Step([](DocumentModel &m) {
        m.move([&] { m.goToPage(22); });
        m.step(-1);
    }) << Step([](DocumentModel &m) { m.step(+1); })
                             << 22 << 0.0 << 0 << fitWidth
                             << C::Changes(C::Page | C::Jump | C::History) << true;
    // The turn is made before the jump, so both places share it: it must still be 1 after going
    // back, and Rotation must not be told.
    QTest::newRow("back keeps the turn") << Step([](DocumentModel &m) {
        m.rotate(+1);
        m.move([&] { m.goToPage(22); });
    }) << Step([](DocumentModel &m) { m.step(-1); })
                                         << 0 << 0.0 << 1 << fitWidth
                                         << C::Changes(C::Page | C::Jump | C::History) << false;
    // Turning and zooming ask the view to place the page anew, hence Jump, but neither is a step
    // in the history.
    QTest::newRow("rotate right") << nothing << Step([](DocumentModel &m) { m.rotate(+1); }) << 0
                                  << 0.0 << 1 << fitWidth << C::Changes(C::Rotation | C::Jump)
                                  << false;
    // Two turns to the left are -2 quarter turns, which must read as 2, the same half turn.
    QTest::newRow("rotate left twice")
        << Step([](DocumentModel &m) { m.rotate(-1); })
        << Step([](DocumentModel &m) { m.rotate(-1); }) << 0 << 0.0 << 2 << fitWidth
        << C::Changes(C::Rotation | C::Jump) << false;
    QTest::newRow("zoom") << nothing
                          << Step([](DocumentModel &m) { m.setZoom(ZoomMode::Custom, 1.5); }) << 0
                          << 0.0 << 0 << custom << C::Changes(C::Zoom | C::Jump) << false;
    for (const int turns : {1, 2}) {
        QTest::addRow("reload, turned %d", turns * 90)
            << Step([turns](DocumentModel &m) {
                   m.rotate(turns);
                   m.setZoom(ZoomMode::Custom, 2);
                   m.goToPage(12);
               })
            << Step([](DocumentModel &m) {
                   // Copied before viewMoved() overwrites the model's place with a default one.
                   // Handing the copy to showDocument() must bring back page 12, the turn and the
                   // custom zoom. The notices of both calls are added up, and together they may
                   // hold just one Jump.
                   const DocumentPlace kept = m.place();
                   // The view shows the new copy upright at its top, and says so.
                   m.viewMoved({}, 1.0);
                   m.showDocument(kLocation, 8, kPages, QSizeF(595, 842), &kept);
               })
            << 12 << 0.0 << turns << custom
            << C::Changes(C::Document | C::Page | C::Position | C::Zoom | C::Rotation |
                          C::Selection | C::Text | C::Jump)
            << false;
    }
}

void TestDocumentModel::moves() {
    QFETCH(Step, prepare);
    QFETCH(Step, step);
    QFETCH(int, page);
    QFETCH(double, offset);
    QFETCH(int, turns);
    QFETCH(int, mode);
    QFETCH(DocumentModel::Changes, changes);
    QFETCH(bool, canGoBack);

    DocumentModel model;
    // The order matters: the view is connected once the document is open, and the recorder once
    // prepare has run, so told holds the notices of the step alone.
    open(model);
    actAsView(model);
    prepare(model);
    QList<DocumentModel::Changes> told;
    connect(&model, &DocumentModel::changed, this,
            [&told](DocumentModel::Changes what) { told.append(what); });
    step(model);

    QCOMPARE(model.currentPage(), page);
    QCOMPARE(model.place().pageOffset, offset);
    QCOMPARE(model.place().quarterTurns, turns);
    QCOMPARE(int(model.place().mode), mode);
    QCOMPARE(model.canGoBack(), canGoBack);
    // One jump for the view, and all that changed told.
    DocumentModel::Changes all;
    // A second jump would vanish in the union of the flags, so jumps are counted apart.
    int jumps = 0;
    for (const DocumentModel::Changes what : std::as_const(told)) {
        all |= what;
        jumps += what.testFlag(DocumentModel::Jump);
    }
    QCOMPARE(jumps, 1);
    QCOMPARE(all, changes);
}

// A selection from page 3 into page 4, then the whole document, in reading
// order; pages whose text has not been read are named.
void TestDocumentModel::selectionSpansPages() {
    DocumentModel model;
    model.showDocument(kLocation, 7, 5, QSizeF(595, 842));
    // Page 1 gets no text for now, so that selectAll() has an unread page to name.
    for (int page = 0; page < 5; ++page)
        if (page != 1)
            model.setPageText(page, u"страница %1 начало\nконец %1\n"_s.arg(page + 1));
    QSignalSpy changed(&model, &DocumentModel::changed);

    // Offsets count characters: in "страница 3 начало" the last word starts at 11, and 18 is just
    // past the line break that follows it. The copied text leaves out the break at the selection's
    // very end.
    model.select({3, 18}, {2, 11}); // dragged upwards
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<DocumentModel::Changes>(),
             DocumentModel::Changes(DocumentModel::Selection));
    QCOMPARE(model.selectionStart(), (TextPoint{2, 11}));
    QCOMPARE(model.selectedText(), u"начало\nконец 3\nстраница 4 начало"_s);

    model.selectAll();
    QCOMPARE(model.selectionPagesUnread(), QList<int>{1});
    // The selection need not be made again: text that arrives later is part of the next
    // selectedText().
    model.setPageText(1, u"вторая\n"_s);
    QCOMPARE(model.selectedText(), u"страница 1 начало\nконец 1\nвторая\nстраница 3 начало\n"
                                   u"конец 3\nстраница 4 начало\nконец 4\nстраница 5 начало\n"
                                   u"конец 5"_s);
    model.clearSelection();
    QVERIFY(!model.hasSelection());
    QVERIFY(model.selectedText().isEmpty());
}

// Before a document is shown, and after it is cleared, no move is asked of
// the view and the place stays at the start.
void TestDocumentModel::nothingShownNothingMoves() {
    DocumentModel model;
    QSignalSpy changed(&model, &DocumentModel::changed);
    model.goToPage(5);
    model.rotate(1);
    model.setZoom(ZoomMode::Custom, 2);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.currentPage(), 0);

    open(model);
    model.goToPage(5);
    model.clear();
    // Drops the notices of opening, going to page 5 and clearing, so that the count covers
    // goToPage(3) alone.
    changed.clear();
    model.goToPage(3);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.currentPage(), 0);
    QCOMPARE(model.rotation(), 0);
}

// No window is made, so the tests run with a core application and need no display.
QTEST_GUILESS_MAIN(TestDocumentModel)
#include "tst_document_model.moc"
