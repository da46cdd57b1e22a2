// The page view's bookkeeping of what it asked the engine for, against an
// engine that only records the requests and is answered by the test.

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_layout.h"
#include "viewer/page/page_requests.h"
#include "viewer/page/page_text.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace viewer;

namespace {

// Tests that need another document use kDocument + 1 and kDocument + 2.
constexpr engine::DocumentId kDocument = 7;

// Requests for sizes, images and page infos land in lists in the order they came, and nothing is
// answered until a test calls answer(). The checks after an answer() run at once, with no event
// loop in between, so they count on the signals being delivered directly.
class RecordingEngine : public engine::DocumentEngine {
public:
    void open(const engine::OpenRequest &) override {}
    void close(engine::DocumentId) override {}
    void requestPageSizes(const engine::PageSizesRequest &request) override {
        sizes.append(request);
    }
    void render(const engine::RenderRequest &request) override { renders.append(request); }
    // The request stays in renders or infos as well, so a test can still answer a cancelled one
    // and play a reply that was already on its way.
    void cancel(engine::DocumentId, engine::RequestId request) override {
        cancelled.append(request);
    }
    void requestPageInfo(const engine::PageInfoRequest &request) override { infos.append(request); }
    void requestPageText(const engine::PageTextRequest &) override {}
    void requestOutline(engine::DocumentId) override {}
    void search(const engine::SearchRequest &) override {}

    // Echoes the request's document, id, page and scale, so that the reply can be matched to it.
    // The image has the given size whatever the scale asked for; with an error it stays null.
    void answer(const engine::RenderRequest &request,
                engine::ErrorKind error = engine::ErrorKind::None, QSize size = QSize(4, 4)) {
        engine::RenderReply reply;
        reply.document = request.document;
        reply.request = request.request;
        reply.page = request.page;
        reply.scale = request.scale;
        reply.pageSize = QSizeF(100, 140);
        reply.error.kind = error;
        if (error == engine::ErrorKind::None) {
            reply.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            reply.image.fill(Qt::white);
        }
        emit rendered(reply);
    }
    void answer(const engine::PageInfoRequest &request) {
        engine::PageInfoReply reply;
        reply.document = request.document;
        reply.request = request.request;
        reply.page = request.page;
        // The page's number as its text shows which page an info belongs to: page 59 reads "59".
        reply.text.text = QString::number(request.page);
        reply.text.boxes = {QRectF(0, 0, 5, 5)};
        emit pageInfoReady(reply);
    }

    QList<engine::PageSizesRequest> sizes;
    QList<engine::RenderRequest> renders;
    QList<engine::RequestId> cancelled;
    QList<engine::PageInfoRequest> infos;
};

// A key with no rectangle, as for a page drawn in one piece. The scale key is the scale times
// 1000, so 1.25 is 1250.
TileKey pageKey(int page, int scaleKey = 1000, engine::DocumentId document = kDocument) {
    return TileKey{document, page, scaleKey, QRect(), false};
}

// Both ends are included: pages(0, 2) wants three pages. Priorities are reckoned from the first
// page, which is the most urgent.
QList<PageRequests::Wanted> pages(int first, int last, int scaleKey = 1000) {
    QList<PageRequests::Wanted> wanted;
    for (int page = first; page <= last; ++page)
        wanted.append({pageKey(page, scaleKey), PageRequests::imagePriority(page, first, true)});
    return wanted;
}

// A page's text from lines, each spread evenly over its box.
engine::PageText pageText(const QStringList &lines, const QList<QRectF> &boxes) {
    engine::PageText text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF &box = boxes[i];
        // A box 200 wide over "first" gives each of the five characters 40. The lower bound of 1
        // keeps an empty line from dividing by zero.
        const double step = box.width() / std::max<qsizetype>(1, lines[i].size());
        for (qsizetype c = 0; c < lines[i].size(); ++c) {
            text.text.append(lines[i].at(c));
            text.boxes.append(QRectF(box.left() + c * step, box.top(), step, box.height()));
        }
        // The line break gets an empty box, so text and boxes stay equally long and one index
        // serves both.
        text.text.append(u'\n');
        text.boxes.append(QRectF());
    }
    return text;
}

} // namespace

// Each test makes its own engine and PageRequests, so none depends on what another left behind. A
// slot ending in _data supplies the rows that the slot of the same name runs through with QFETCH.
class TestPageRequests : public QObject {
    Q_OBJECT
private slots:
    void failedPageWaitsForAnotherScale_data();
    void failedPageWaitsForAnotherScale();
    void enginesFailuresAreAskedAgainAfterItRestarts_data();
    void enginesFailuresAreAskedAgainAfterItRestarts();
    void piecesScrolledAwayAreCancelled();
    void pageDrawnWithTheOpenIsAwaited_data();
    void pageDrawnWithTheOpenIsAwaited();
    void newDocumentForgetsTheOldOne();
    void pagesLeftBehindAreGivenBack();
    void textAndSizesAreAskedForOnce();
    void textInReadingOrder_data();
    void textInReadingOrder();
};

// The first drawing is at 1000 in each row; nextScale is what the view wants afterwards, with 1500
// above and 500 below it.
void TestPageRequests::failedPageWaitsForAnotherScale_data() {
    QTest::addColumn<engine::ErrorKind>("error");
    QTest::addColumn<int>("nextScale");
    QTest::addColumn<bool>("askedAgain");
    QTest::newRow("damaged, same scale") << engine::ErrorKind::Damaged << 1000 << false;
    QTest::newRow("damaged, other scale") << engine::ErrorKind::Damaged << 1500 << true;
    QTest::newRow("timeout, same scale") << engine::ErrorKind::Timeout << 1000 << false;
    QTest::newRow("out of memory, other scale") << engine::ErrorKind::OutOfMemory << 500 << true;
    // Given up by the engine, not a fault of the page.
    QTest::newRow("aborted, same scale") << engine::ErrorKind::Aborted << 1000 << true;
}

// Draws page 3 with an error, then wants it again. A failure is held against the page at the scale
// that failed, which keeps a damaged page from being asked for over and over while it stays on
// screen.
void TestPageRequests::failedPageWaitsForAnotherScale() {
    QFETCH(engine::ErrorKind, error);
    QFETCH(int, nextScale);
    QFETCH(bool, askedAgain);
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    QSignalSpy arrived(&requests, &PageRequests::imageArrived);

    requests.requestImages(pages(3, 3), 1.0);
    QCOMPARE(engine.renders.size(), 1);
    engine.answer(engine.renders.first(), error);
    // A failure is announced like an image, so the view learns that the page is settled, and the
    // request no longer counts as pending.
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(requests.pendingImages(), 0);
    // An aborted drawing leaves no failure behind, which is why the same scale may be asked for
    // again.
    const bool failed = error != engine::ErrorKind::Aborted;
    QCOMPARE(requests.failure(3, 1000), failed ? error : engine::ErrorKind::None);
    QCOMPARE(requests.failure(3, 1500), engine::ErrorKind::None);

    requests.requestImages(pages(3, 3, nextScale), 1.0);
    // Two renders mean the first one and the repeat; one means the recorded failure held the
    // repeat back.
    QCOMPARE(engine.renders.size(), askedAgain ? 2 : 1);
    QCOMPARE(requests.pendingImages(), askedAgain ? 1 : 0);
    if (askedAgain)
        QCOMPARE(engine.renders.last().scale, nextScale / 1000.0);
}

void TestPageRequests::enginesFailuresAreAskedAgainAfterItRestarts_data() {
    QTest::addColumn<engine::ErrorKind>("error");
    QTest::addColumn<bool>("askedAgain");
    QTest::newRow("the helper failed") << engine::ErrorKind::EngineFailed << true;
    QTest::newRow("the helper did not start") << engine::ErrorKind::EngineUnavailable << true;
    // The page's own faults stay until another scale.
    QTest::newRow("too slow") << engine::ErrorKind::Timeout << false;
    QTest::newRow("damaged") << engine::ErrorKind::Damaged << false;
}

// Page 2 fails and page 3 is drawn, then the engine restarts. Failures that came from the engine
// are forgotten so the page gets another try, while those of the page itself are kept.
void TestPageRequests::enginesFailuresAreAskedAgainAfterItRestarts() {
    QFETCH(engine::ErrorKind, error);
    QFETCH(bool, askedAgain);
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    QSignalSpy arrived(&requests, &PageRequests::imageArrived);
    requests.requestImages(pages(2, 3), 1.0);
    QCOMPARE(engine.renders.size(), 2);
    engine.answer(engine.renders[0], error);
    engine.answer(engine.renders[1]);
    QCOMPARE(requests.failure(2, 1000), error);

    // The view is told the page changed, and asks for it at the same scale.
    emit engine.restarted();
    // Two arrivals came from the two answers; the third is page 2 announced again because its
    // failure was dropped.
    QCOMPARE(arrived.size(), askedAgain ? 3 : 2);
    QCOMPARE(requests.failure(2, 1000), askedAgain ? engine::ErrorKind::None : error);
    requests.requestImages(pages(2, 3), 1.0);
    // Page 3 already has its image, so at most page 2 is asked for again: 2 + 1 = 3.
    QCOMPARE(engine.renders.size(), askedAgain ? 3 : 2);
    if (!askedAgain)
        return;
    QCOMPARE(engine.renders.last().page, 2);

    // Once: a page that fails the engine each time stays failed.
    engine.answer(engine.renders.last(), error);
    emit engine.restarted();
    // The second restart does not clear the failure. Without this limit, a page that brings the
    // engine down would do so again after every restart.
    QCOMPARE(requests.failure(2, 1000), error);
    requests.requestImages(pages(2, 3), 1.0);
    QCOMPARE(engine.renders.size(), 3);
}

void TestPageRequests::pageDrawnWithTheOpenIsAwaited_data() {
    QTest::addColumn<int>("wantedScale");    // as the view lays the page out
    QTest::addColumn<bool>("answeredFirst"); // before the view says what it wants
    QTest::newRow("the scale drawn") << 1250 << false;
    QTest::newRow("the scale drawn, answered at once") << 1250 << true;
    QTest::newRow("another scale") << 1500 << false;
}

void TestPageRequests::pageDrawnWithTheOpenIsAwaited() {
    // The first page the engine draws with the open is neither asked for
    // again nor taken twice; one the view no longer wants is cancelled.
    QFETCH(int, wantedScale);
    QFETCH(bool, answeredFirst);
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    QSignalSpy arrived(&requests, &PageRequests::imageArrived);
    engine::RenderRequest drawing;
    drawing.document = kDocument;
    // The id comes from the engine's own counter, as for any other request, so it cannot clash
    // with the ids PageRequests takes later.
    drawing.request = engine.newRequestId();
    drawing.scale = 1.25;
    requests.expect(drawing);
    // An expected drawing counts as pending although PageRequests never sent it: renders stays
    // empty.
    QCOMPARE(requests.pendingImages(), 1);

    // The reply may come before the view has laid out its pages. The image must then be kept, so
    // that the request below finds it and asks for nothing.
    if (answeredFirst) {
        engine.answer(drawing);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(requests.pendingImages(), 0);
    }
    requests.requestImages(pages(0, 0, wantedScale), 1.0);
    const bool same = wantedScale == 1250;
    QCOMPARE(engine.renders.size(), same ? 0 : 1);
    // With 1500 wanted, the drawing at 1250 is of no use: it is cancelled by its id and one new
    // render goes out.
    QCOMPARE(engine.cancelled,
             same ? QList<engine::RequestId>{} : QList<engine::RequestId>{drawing.request});
    if (!answeredFirst) {
        engine.answer(drawing);
        // After the cancel, the reply must be dropped without a signal, as its id is no longer
        // awaited.
        QCOMPARE(arrived.size(), same ? 1 : 0);
    }
    engine.answer(drawing); // once only
    QCOMPARE(arrived.size(), same ? 1 : 0);
    QCOMPARE(requests.images().find(pageKey(0, 1250)) != nullptr, same);
    // For the other scale, the one still pending is the new render at 1500, which this test leaves
    // unanswered.
    QCOMPARE(requests.pendingImages(), same ? 0 : 1);

    // Another document's page drawn with its open is not this one's.
    drawing.document = kDocument + 1;
    requests.expect(drawing);
    QCOMPARE(requests.pendingImages(), same ? 0 : 1);
}

// Moves the wanted pages from 0-2 to 1-2 and then to 40-41. Each call gives the full set wanted
// now, so a pending request missing from it is cancelled.
void TestPageRequests::piecesScrolledAwayAreCancelled() {
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    QSignalSpy arrived(&requests, &PageRequests::imageArrived);

    // Another client of the same engine takes ids in between.
    const engine::RequestId other = engine.newRequestId();
    requests.requestImages(pages(0, 2), 2.0);
    const engine::RequestId another = engine.newRequestId();
    QCOMPARE(engine.renders.size(), 3);
    QList<engine::RequestId> first;
    for (const engine::RenderRequest &request : engine.renders)
        first.append(request.request);
    // Ids are shared by all clients of the engine. One used twice would let a reply or a cancel
    // reach the wrong client.
    QVERIFY(!first.contains(other));
    QVERIFY(!first.contains(another));
    // The page next to the first is one step less urgent.
    QCOMPARE(engine.renders.at(0).priority, engine.renders.at(1).priority + 1);

    // Still wanted: not asked twice.
    requests.requestImages(pages(1, 2), 2.0);
    QCOMPARE(engine.renders.size(), 3);
    QCOMPARE(engine.cancelled, QList<engine::RequestId>{first.at(0)});

    requests.requestImages(pages(40, 41), 2.0);
    // Three renders for pages 0 to 2 and two for pages 40 and 41.
    QCOMPARE(engine.renders.size(), 5);
    QCOMPARE(requests.pendingImages(), 2);
    // The order in which requests are cancelled is left open, so the ids are sorted. The
    // comparison needs first to be ascending too, that is, ids that rise in the order of asking.
    std::sort(engine.cancelled.begin(), engine.cancelled.end());
    QCOMPARE(engine.cancelled, first);

    // A late answer to a cancelled request is not taken.
    engine.answer(engine.renders.at(0));
    QCOMPARE(arrived.size(), 0);
    QVERIFY(!requests.images().find(pageKey(0)));

    // Renders 0 to 2 were pages 0 to 2, so index 3 is page 40.
    engine.answer(engine.renders.at(3));
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().at(0).toInt(), 40);
    const QImage *image = requests.images().find(pageKey(40));
    QVERIFY(image);
    // The engine's image has a ratio of 1, so the 2.0 passed to requestImages() was set on it when
    // it was taken.
    QCOMPARE(image->devicePixelRatio(), 2.0);
    // Drawn is not asked again.
    requests.requestImages(pages(40, 41), 2.0);
    QCOMPARE(engine.renders.size(), 5);
}

void TestPageRequests::pagesLeftBehindAreGivenBack() {
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    // Pages of 4 MiB, paged through two at a time, as a reader pages down a book.
    const QSize size(1024, 1024);
    // Four bytes per pixel in ARGB32: 1024 × 1024 × 4 is 4 MiB.
    const qint64 pageBytes = qint64(size.width()) * size.height() * 4;
    // Each step shares a page with the one before: 0-1, 1-2, up to 39-40. After the first step,
    // only one page is new each time.
    for (int first = 0; first < 40; ++first) {
        requests.requestImages(pages(first, first + 1), 1.0);
        while (!engine.renders.isEmpty())
            engine.answer(engine.renders.takeFirst(), engine::ErrorKind::None, size);
    }
    // What is wanted stays, not the whole book.
    QVERIFY(requests.images().find(pageKey(40)));
    QVERIFY(requests.images().find(pageKey(39)));
    QVERIFY(!requests.images().find(pageKey(0)));
    // Two pages make 8 MiB, against 164 MiB if all 41 pages were held.
    QVERIFY2(requests.images().bytes() <= 2 * pageBytes,
             qPrintable(QStringLiteral("%1 MiB kept").arg(requests.images().bytes() >> 20)));
}

// Before the reset, page 0 is drawn, page 1 has failed, and the image and info of page 2 are still
// awaited, so each kind of state is there to be forgotten or kept.
void TestPageRequests::newDocumentForgetsTheOldOne() {
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);
    QSignalSpy arrived(&requests, &PageRequests::imageArrived);
    QSignalSpy text(&requests, &PageRequests::infoArrived);

    requests.requestImages(pages(0, 1), 1.0);
    engine.answer(engine.renders.at(0));
    engine.answer(engine.renders.at(1), engine::ErrorKind::Damaged);
    // Still near the screen, so page 0's image is kept.
    requests.requestImages(pages(0, 2), 1.0);
    requests.requestInfo(2);
    QCOMPARE(engine.infos.size(), 1);
    // Drops the two arrivals from above, so that the later count shows only what comes after the
    // reset.
    arrived.clear();

    // The same file reloaded: the drawn pages stand in, all else goes.
    requests.reset(kDocument + 1, true);
    // The image and the info of page 2, the two requests still open.
    QCOMPARE(engine.cancelled.size(), 2);
    QVERIFY(engine.cancelled.contains(engine.renders.at(2).request));
    QVERIFY(engine.cancelled.contains(engine.infos.at(0).request));
    QCOMPARE(requests.pendingImages(), 0);
    QCOMPARE(requests.failure(1, 1000), engine::ErrorKind::None);
    // The kept image is still found under the old document's key.
    QVERIFY(requests.images().find(pageKey(0)));
    // Both replies carry the old document and cancelled ids, so neither may raise a signal or be
    // stored.
    engine.answer(engine.renders.at(2));
    engine.answer(engine.infos.at(0));
    QCOMPARE(arrived.size(), 0);
    QCOMPARE(text.size(), 0);
    QVERIFY(!requests.info(2));

    // Another file this time: the images that outlived the first reset go too.
    requests.reset(kDocument + 2, false);
    QCOMPARE(requests.images().count(), 0);
}

void TestPageRequests::textAndSizesAreAskedForOnce() {
    RecordingEngine engine;
    PageRequests requests(&engine);
    requests.reset(kDocument, false);

    requests.requestInfo(0);
    requests.requestInfo(0);
    QCOMPARE(engine.infos.size(), 1);
    // The current page and the one with the selection outlast many others.
    requests.keepInfo(0, 5);
    // Pages 1 to 59 bring the infos asked for to 60.
    for (int page = 1; page < 60; ++page)
        requests.requestInfo(page);
    // std::as_const keeps the loop from detaching the list. The loop also relies on answers
    // causing no new info request, which would append to the list while it is walked.
    for (const engine::PageInfoRequest &request : std::as_const(engine.infos))
        engine.answer(request);
    QVERIFY(requests.info(0));
    QVERIFY(requests.info(5));
    QVERIFY(requests.info(59));
    // The number of infos held is limited: page 1 has made way for later pages, while 0 and 5 were
    // named to keepInfo().
    QVERIFY(!requests.info(1));
    QCOMPARE(requests.info(59)->text.text, u"59");
    requests.requestInfo(59);
    // Page 59 is still held, so the count stays at 60.
    QCOMPARE(engine.infos.size(), 60);

    PageLayout layout;
    layout.reset(300, QSizeF(100, 140));
    requests.requestSizes(layout, 0, 10);
    requests.requestSizes(layout, 5, 20);
    // Sizes are asked for in chunks. Pages 0-10 and 5-20 fall into the same one, which is already
    // on its way after the first call.
    QCOMPARE(engine.sizes.size(), 1);
    QCOMPARE(engine.sizes.first().first, 0);
    // A chunk whose pages are all known is not asked for.
    for (int page = 64; page < 128; ++page)
        layout.markKnown(page);
    requests.requestSizes(layout, 100, 140);
    QCOMPARE(engine.sizes.size(), 2);
    // Pages 100 to 127 are known, so of 100-140 only the chunk starting at 128 is left to ask for.
    QCOMPARE(engine.sizes.last().first, 128);
}

// Boxes are left, top, width and height, with the top growing down the page.
void TestPageRequests::textInReadingOrder_data() {
    QTest::addColumn<QStringList>("lines"); // as the engine gives them
    QTest::addColumn<QList<QRectF>>("boxes");
    QTest::addColumn<QString>("read");

    QTest::newRow("in order already")
        << QStringList{QStringLiteral("first"), QStringLiteral("second")}
        << QList<QRectF>{{72, 100, 200, 20}, {72, 130, 200, 20}}
        << QStringLiteral("first\nsecond\n");
    // Each number shares its item's top and stands to its left, 72 against 100, so it is read
    // first. The gap from 87 to 100 becomes a space.
    QTest::newRow("numbers after their items")
        << QStringList{QStringLiteral("Set the current"), QStringLiteral("1."),
                       QStringLiteral("Read the meter"), QStringLiteral("2.")}
        << QList<QRectF>{{100, 100, 150, 20},
                         {72, 100, 15, 20},
                         {100, 140, 150, 20},
                         {72, 140, 15, 20}}
        << QStringLiteral("1. Set the current\n2. Read the meter\n");
    // Here too lines share a top, 100 and 124, but they must not be joined across the gap from 250
    // to 300 between the columns.
    QTest::newRow("two columns keep the engine's order")
        << QStringList{QStringLiteral("left one"), QStringLiteral("left two"),
                       QStringLiteral("right one"), QStringLiteral("right two")}
        << QList<QRectF>{{50, 100, 200, 20},
                         {50, 124, 200, 20},
                         {300, 100, 200, 20},
                         {300, 124, 200, 20}}
        << QStringLiteral("left one\nleft two\nright one\nright two\n");
    QTest::newRow("a heading drawn last comes first")
        << QStringList{QStringLiteral("body"), QStringLiteral("more body"),
                       QStringLiteral("Heading")}
        << QList<QRectF>{{72, 200, 400, 20}, {72, 224, 400, 20}, {72, 100, 300, 30}}
        << QStringLiteral("Heading\nbody\nmore body\n");
    // The 2 starts at 110, just where the x ends, so there is no gap to turn into a space. Its
    // box, 96 to 106, overlaps the x from 100 to 120, which puts both on one line.
    QTest::newRow("a superscript joins without a space")
        << QStringList{QStringLiteral("x"), QStringLiteral("2")}
        << QList<QRectF>{{100, 100, 10, 20}, {110, 96, 6, 10}} << QStringLiteral("x2\n");
}

void TestPageRequests::textInReadingOrder() {
    QFETCH(QStringList, lines);
    QFETCH(QList<QRectF>, boxes);
    QFETCH(QString, read);
    const engine::PageText engineText = pageText(lines, boxes);
    const engine::PageText ordered = inReadingOrder(engineText);
    QCOMPARE(ordered.text, read);
    // Selection and search rely on one box per unit, so spaces put in while ordering need an entry
    // too.
    QCOMPARE(ordered.boxes.size(), ordered.text.size());
    // Each unit keeps its own box.
    for (qsizetype i = 0; i < ordered.text.size(); ++i) {
        // Line breaks and inserted spaces have no place on the page to trace back.
        if (ordered.boxes[i].isEmpty())
            continue;
        // Finding a unit by its box works because no two characters within a row of the table have
        // the same box.
        const qsizetype from = engineText.boxes.indexOf(ordered.boxes[i]);
        QVERIFY(from >= 0);
        QCOMPARE(engineText.text.at(from), ordered.text.at(i));
    }
}

// No widgets or windows are needed: QImage works under a plain QCoreApplication, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestPageRequests)
#include "tst_page_requests.moc"
