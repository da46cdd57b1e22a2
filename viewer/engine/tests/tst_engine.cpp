// The engine layer on its own: what opening reports for each kind of file,
// page sizes, drawing, time and memory limits, and that the request and reply
// types survive serialisation.

#include "viewer/testing/fixtures.h"

#include "viewer/engine/document_engine.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;
using viewer::engine::ErrorKind;

// Drives the engine from outside, through its requests and signals: a test makes an engine, sends
// a request, runs the event loop until the matching signal comes, and checks the reply carried as
// the signal's first argument. The documents are made up front in one temporary folder, and tests
// that need a special one write it there themselves. Waits give up after 20 seconds, so a hung
// engine shows as a failed check and not as a stuck run. The last test needs no engine: it streams
// the request and reply types to bytes and back.
Q_DECLARE_METATYPE(viewer::engine::ErrorKind)

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row made there, so the two names must change together.
    void open_data();
    void open();
    void openReportsTitleAndFirstPage();
    void unreadableFile();
    void manyPagesOpenLazily();
    void pageSizes();
    void renderWholePageAndTile();
    void pagesDrawnSideBySide();
    void slowPageTimesOut();
    void dashedStrokeTimesOut_data();
    void dashedStrokeTimesOut();
    void firstPageDrawnAhead_data();
    void firstPageDrawnAhead();
    void firstPageAheadTimesOut();
    void closeWhileFirstPageIsDrawn();
    void memoryBudget_data();
    void memoryBudget();
    void closeDropsReplies();
    void typesSurviveSerialisation();

private:
    viewer::engine::OpenReply openPath(DocumentEngine &engine, const QString &path,
                                       viewer::engine::DocumentId id = 1);
    viewer::engine::RenderReply renderPage(DocumentEngine &engine,
                                           const viewer::engine::RenderRequest &request);
    // Opens the way the viewer pane does: the first page to be drawn across
    // width device pixels (0: recorded only).
    viewer::engine::OpenReply openShowing(DocumentEngine &engine, const QString &path,
                                          double width);
    QString path(const QString &name) const { return dir_.filePath(name); }

    // Shared by all the tests and removed with its contents at the end. A file written by one test
    // is still there for the next, so a new name must not clash with one whose contents another
    // test counts on.
    QTemporaryDir dir_;
};

// Qt Test runs this once before the other tests and runs none of them if a check here fails, so
// they can take these files for granted.
void TestEngine::initTestCase() {
    QVERIFY(dir_.isValid());
    fixtures::PdfContent three;
    three.pages = 3;
    three.title = u"Измерение ЭДС источника"_s;
    QVERIFY(fixtures::writePdf(path(u"three.pdf"_s), three));
    QVERIFY(fixtures::writeEncryptedCopy(path(u"three.pdf"_s), path(u"locked.pdf"_s), "пароль"));
    // A folder with a document's name. mkpath() also makes its parent folder, which the copy of
    // Задание.pdf below needs, so this has to come first.
    QVERIFY(QDir(dir_.path()).mkpath(u"Лаб 1/Ход работы.pdf"_s));
    QVERIFY(fixtures::writeBytes(path(u"junk.pdf"_s), QByteArray(4096, 'x')));
    QVERIFY(fixtures::writeBytes(path(u"empty.pdf"_s), {}));
    const QByteArray whole = fixtures::readBytes(path(u"three.pdf"_s));
    // Keeps the truncated file from being an empty one: an eighth of more than 1000 bytes is at
    // least 125 bytes.
    QVERIFY(whole.size() > 1000);
    QVERIFY(fixtures::writeBytes(path(u"truncated.pdf"_s), whole.left(whole.size() / 8)));
    // The same builder makes absurd.pdf and honest.pdf, and only the page count differs. If the
    // honest one opens, the other is refused for its count and not for its hand-made layout.
    QVERIFY(fixtures::writeBytes(path(u"absurd.pdf"_s), fixtures::pdfClaimingPages(1410065407)));
    QVERIFY(fixtures::writeBytes(path(u"honest.pdf"_s), fixtures::pdfClaimingPages(1)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"Методичка.PDF"_s)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"Лаб 1/Задание.pdf"_s)));
    // Twin.pdf has three pages and twin.pdf has one, so the page count tells which was opened.
    // Both can exist only where the file system tells letter case apart: elsewhere the second
    // copy() finds its target taken and returns false.
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"Twin.pdf"_s)));
    QVERIFY(QFile::copy(path(u"honest.pdf"_s), path(u"twin.pdf"_s)));
    // The link points to gone.pdf, which no test creates.
    QVERIFY(QFile::link(path(u"gone.pdf"_s), path(u"dangling.pdf"_s)));
    // Nobody opens the pipe for writing, so a plain blocking open for reading would wait for good.
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe.pdf"_s)).constData(), 0600), 0);
}

// Opens a file and waits for the reply. It takes the first opened signal that comes, whatever
// document it is for, so no other open may be pending on the engine. On a timeout it returns a
// default-made reply, which the caller's checks have to tell from a real one.
viewer::engine::OpenReply TestEngine::openPath(DocumentEngine &engine, const QString &file,
                                               viewer::engine::DocumentId id) {
    // Attached before the request is sent, so that the reply cannot slip past it.
    QSignalSpy spy(&engine, &DocumentEngine::opened);
    engine.open({id, file});
    if (!spy.wait(20000))
        return {};
    return spy.takeFirst().at(0).value<viewer::engine::OpenReply>();
}

// Like openPath(), but asks for the first page too, and uses document 1 whatever the file, so it
// suits one open document per engine.
viewer::engine::OpenReply TestEngine::openShowing(DocumentEngine &engine, const QString &file,
                                                  double width) {
    QSignalSpy spy(&engine, &DocumentEngine::opened);
    viewer::engine::OpenRequest request;
    request.document = 1;
    request.path = file;
    request.showFirstPage = true;
    request.firstPageWidth = width;
    engine.open(request);
    if (!spy.wait(20000))
        return {};
    return spy.takeFirst().at(0).value<viewer::engine::OpenReply>();
}

// Returns the first rendered signal after the request without comparing request numbers. A render
// still pending from before would be taken for this one's answer.
viewer::engine::RenderReply TestEngine::renderPage(DocumentEngine &engine,
                                                   const viewer::engine::RenderRequest &request) {
    QSignalSpy spy(&engine, &DocumentEngine::rendered);
    engine.render(request);
    if (!spy.wait(20000))
        return {};
    return spy.takeFirst().at(0).value<viewer::engine::RenderReply>();
}

// A row gives the name asked for, the expected error and page count, and the entry whose path the
// reply must carry. Where something exists under the name but cannot be opened, the path is still
// expected; it is empty only when there is no such entry.
void TestEngine::open_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("found"); // the entry the engine must have found

    QTest::newRow("a document") << u"three.pdf"_s << ErrorKind::None << 3 << u"three.pdf"_s;
    QTest::newRow("name differs in letter case")
        << u"методичка.pdf"_s << ErrorKind::None << 3 << u"Методичка.PDF"_s;
    QTest::newRow("folder differs in letter case")
        << u"лаб 1/Задание.pdf"_s << ErrorKind::None << 3 << u"Лаб 1/Задание.pdf"_s;
    QTest::newRow("folder and name differ in letter case")
        << u"ЛАБ 1/задание.PDF"_s << ErrorKind::None << 3 << u"Лаб 1/Задание.pdf"_s;
    QTest::newRow("the exact name wins over its twin")
        << u"twin.pdf"_s << ErrorKind::None << 1 << u"twin.pdf"_s;
    QTest::newRow("missing file") << u"нет такого.pdf"_s << ErrorKind::NotFound << 0 << QString();
    QTest::newRow("missing folder")
        << u"Лаб 2/Задание.pdf"_s << ErrorKind::NotFound << 0 << QString();
    // The link itself exists, so its path is reported although the error is the one for a missing
    // file.
    QTest::newRow("dangling link")
        << u"dangling.pdf"_s << ErrorKind::NotFound << 0 << u"dangling.pdf"_s;
    QTest::newRow("folder in place of the file")
        << u"лаб 1/ход работы.pdf"_s << ErrorKind::IsFolder << 0 << u"Лаб 1/Ход работы.pdf"_s;
    QTest::newRow("a pipe, which must not be read")
        << u"pipe.pdf"_s << ErrorKind::Damaged << 0 << u"pipe.pdf"_s;
    QTest::newRow("junk bytes") << u"junk.pdf"_s << ErrorKind::Damaged << 0 << u"junk.pdf"_s;
    QTest::newRow("empty file") << u"empty.pdf"_s << ErrorKind::Damaged << 0 << u"empty.pdf"_s;
    QTest::newRow("truncated file")
        << u"truncated.pdf"_s << ErrorKind::Damaged << 0 << u"truncated.pdf"_s;
    QTest::newRow("password") << u"locked.pdf"_s << ErrorKind::Password << 0 << u"locked.pdf"_s;
    QTest::newRow("absurd page count")
        << u"absurd.pdf"_s << ErrorKind::Damaged << 0 << u"absurd.pdf"_s;
    QTest::newRow("hand-made file with an honest count")
        << u"honest.pdf"_s << ErrorKind::None << 1 << u"honest.pdf"_s;
}

void TestEngine::open() {
    QFETCH(QString, name);
    QFETCH(ErrorKind, kind);
    QFETCH(int, pages);
    QFETCH(QString, found);

    auto engine = viewer::engine::createThreadedEngine();
    const auto reply = openPath(*engine, path(name));
    QCOMPARE(reply.document, 1u);
    QCOMPARE(reply.error.kind, kind);
    QCOMPARE(reply.pageCount, pages);
    // path() of an empty name would give the folder's own path, so an entry that was not found is
    // compared with an empty string instead.
    QCOMPARE(reply.path, found.isEmpty() ? QString() : path(found));
    // Checks both ways at once: a document that opened has a first page size, and one that failed
    // has none.
    QCOMPARE(reply.firstPageSize.isEmpty(), kind != ErrorKind::None);
}

// Asks in lower case for a file stored as Методичка.PDF, so the reply must carry the name as it is
// on the disk. The size is compared rounded, since a page's size need not be a whole number.
void TestEngine::openReportsTitleAndFirstPage() {
    auto engine = viewer::engine::createThreadedEngine();
    const auto reply = openPath(*engine, path(u"методичка.pdf"_s));
    QVERIFY(reply.error.ok());
    QCOMPARE(reply.path, path(u"Методичка.PDF"_s));
    QCOMPARE(reply.title, u"Измерение ЭДС источника"_s);
    QCOMPARE(qRound(reply.firstPageSize.width()), 595);
    QCOMPARE(qRound(reply.firstPageSize.height()), 842);
}

void TestEngine::unreadableFile() {
    const QString file = path(u"secret.pdf"_s);
    QVERIFY(QFile::copy(path(u"three.pdf"_s), file));
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    // Root passes over permission bits, so the open would succeed and the check below would fail
    // for no fault of the engine's.
    if (::geteuid() == 0)
        QSKIP("running as root: a file without permissions is still readable");
    auto engine = viewer::engine::createThreadedEngine();
    const auto reply = openPath(*engine, file);
    QCOMPARE(reply.error.kind, ErrorKind::NoPermission);
}

void TestEngine::manyPagesOpenLazily() {
    // Only page 0 is read at open; the others are sized on request.
    fixtures::PdfContent content;
    content.pages = 2000;
    // The pages take the two sizes in turn, so an even page index is upright and an odd one is on
    // its side. The checks below can then tell a right answer from one shifted by a page.
    content.sizes = {QSizeF(595, 842), QSizeF(842, 595)};
    QVERIFY(fixtures::writePdf(path(u"long.pdf"_s), content));
    auto engine = viewer::engine::createThreadedEngine();
    const auto reply = openPath(*engine, path(u"long.pdf"_s));
    QVERIFY(reply.error.ok());
    QCOMPARE(reply.pageCount, 2000);

    QSignalSpy spy(engine.get(), &DocumentEngine::pageSizesReady);
    // Asks for 20 sizes from page 1990 on. The last page is 1999, so ten come back: the first for
    // page 1990, upright, and the tenth for page 1999, on its side.
    engine->requestPageSizes({1, 1990, 20});
    QVERIFY(spy.wait(20000));
    const auto sizes = spy.takeFirst().at(0).value<viewer::engine::PageSizesReply>();
    QCOMPARE(sizes.first, 1990);
    QCOMPARE(sizes.sizes.size(), 10); // clipped at the last page
    QCOMPARE(sizes.sizes[0].toSize(), QSize(595, 842));
    QCOMPARE(sizes.sizes[9].toSize(), QSize(842, 595));
}

void TestEngine::pageSizes() {
    fixtures::PdfContent content;
    content.pages = 3;
    content.sizes = {QSizeF(595, 842), QSizeF(842, 595), QSizeF(300, 400)};
    QVERIFY(fixtures::writePdf(path(u"mixed.pdf"_s), content));
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"mixed.pdf"_s)).error.ok());

    QSignalSpy spy(engine.get(), &DocumentEngine::pageSizesReady);
    // Asks for 64 sizes of a document of three pages; the reply holds three and is not padded.
    engine->requestPageSizes({1, 0, 64});
    QVERIFY(spy.wait(20000));
    const auto reply = spy.takeFirst().at(0).value<viewer::engine::PageSizesReply>();
    QCOMPARE(reply.sizes.size(), 3);
    QCOMPARE(reply.sizes[0].toSize(), QSize(595, 842));
    QCOMPARE(reply.sizes[1].toSize(), QSize(842, 595));
    QCOMPARE(reply.sizes[2].toSize(), QSize(300, 400));
}

// Counts the pixels darker than middle grey, a rough sign that something was drawn. Each
// comparison adds 0 or 1.
static int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    return dark;
}

void TestEngine::renderWholePageAndTile() {
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"three.pdf"_s)).error.ok());

    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 7;
    request.page = 1;
    // Half size: 595 by 842 becomes 297.5 by 421 pixels, and the checks allow one pixel either way
    // for rounding. The reply's pageSize stays that of the unscaled page.
    request.scale = 0.5;
    const auto whole = renderPage(*engine, request);
    QVERIFY2(whole.error.ok(), qPrintable(whole.error.message));
    QCOMPARE(whole.request, 7u);
    QCOMPARE(whole.page, 1);
    QVERIFY(qAbs(whole.image.width() - 298) <= 1);
    QVERIFY(qAbs(whole.image.height() - 421) <= 1);
    QCOMPARE(whole.pageSize.toSize(), QSize(595, 842));
    QVERIFY2(darkPixels(whole.image) > 200, "the page number is drawn");
    // Near the corner the page has nothing on it, so this shows that the background is filled with
    // opaque white and not left transparent.
    QCOMPARE(whole.image.pixel(2, 2), qRgb(255, 255, 255));

    // A tile is the same pixels as that part of the whole page.
    request.request = 8;
    // A tile is given in pixels of the scaled page, counted from the page's top left corner, so
    // the same rectangle cuts the matching part out of the whole image.
    request.tile = QRect(40, 20, 200, 150);
    const auto tile = renderPage(*engine, request);
    QVERIFY(tile.error.ok());
    QCOMPARE(tile.tile, QRect(40, 20, 200, 150));
    QCOMPARE(tile.image.size(), QSize(200, 150));
    const QImage part = whole.image.copy(tile.tile);
    QCOMPARE(darkPixels(tile.image), darkPixels(part));

    // A tile past the page's edge is clipped to it.
    request.request = 9;
    // The page is about 298 by 421 pixels at this scale, so of the 500 by 500 asked for, about 98
    // by 21 remain. QRect's right() and bottom() name the last pixel inside, hence the 1 taken off
    // below.
    request.tile = QRect(200, 400, 500, 500);
    const auto edge = renderPage(*engine, request);
    QVERIFY(edge.error.ok());
    QCOMPARE(edge.tile.topLeft(), QPoint(200, 400));
    QCOMPARE(edge.tile.right(), whole.image.width() - 1);
    QCOMPARE(edge.tile.bottom(), whole.image.height() - 1);

    request.request = 10;
    // An empty tile asks for the whole page again. Pages count from 0, so page 5 is past the end
    // of three pages and has to give an error reply, not silence.
    request.tile = {};
    request.page = 5;
    QCOMPARE(renderPage(*engine, request).error.kind, ErrorKind::Failed);
}

// Workers draw pages at the same time, each on a copy of the document of its
// own: every page is the same pixels as one worker drawing them in turn.
void TestEngine::pagesDrawnSideBySide() {
    fixtures::PdfContent content;
    content.pages = 24;
    const QString file = path(u"side-by-side.pdf"_s);
    QVERIFY(fixtures::writePdf(file, content));

    // Drawn once, or again after the engine has idled and let its caches go
    // (those of the copies too, whose display lists it keeps).
    const auto drawAll = [&](int threads, bool again) {
        // Atomic because the engine may call whenIdle from a thread of its own. It is declared
        // before the engine, so it is destroyed after it, and a late call still finds it alive.
        std::atomic<int> idled{0};
        viewer::engine::EngineOptions options;
        options.threads = threads;
        options.whenIdle = [&idled] { ++idled; };
        auto engine = viewer::engine::createThreadedEngine(options);
        QMap<int, QImage> pages;
        // QVERIFY would return without a value, which a lambda returning a map cannot do. Failures
        // give a map with too few pages instead, and the size checks at the end report them.
        if (!openPath(*engine, file).error.ok())
            return pages;
        const auto drawEvery = [&] {
            // A new spy for each round, so that the count below covers this round's replies only.
            QSignalSpy spy(engine.get(), &DocumentEngine::rendered);
            for (int page = 0; page < content.pages; ++page) {
                viewer::engine::RenderRequest request;
                request.document = 1;
                request.request = engine->newRequestId();
                request.page = page;
                request.scale = 0.4;
                engine->render(request);
            }
            // One wait() may end with a single reply, so it is repeated until all have come or 20
            // seconds pass without one.
            while (spy.size() < content.pages && spy.wait(20000)) {
            }
            for (const QList<QVariant> &arguments : spy) {
                const auto reply = arguments.at(0).value<viewer::engine::RenderReply>();
                // Stored by page, as several workers may answer in any order. Images are equal
                // only if their formats are too, so all are brought to one format.
                if (reply.error.ok())
                    pages[reply.page] = reply.image.convertToFormat(QImage::Format_RGB32);
            }
        };
        drawEvery();
        if (again) {
            // The wait is for a rise above the count read here, after the drawing, so an earlier
            // idle spell, such as one after opening, does not satisfy it.
            const int before = idled.load();
            if (!QTest::qWaitFor([&] { return idled.load() > before; }, 20000))
                return QMap<int, QImage>();
            // Without this, a page from the first round could stand in for one the second round
            // failed to draw.
            pages.clear();
            drawEvery();
        }
        return pages;
    };
    const QMap<int, QImage> together = drawAll(4, false);
    // One worker drawing page after page gives the reference for the other two runs.
    const QMap<int, QImage> inTurn = drawAll(1, false);
    const QMap<int, QImage> afterIdle = drawAll(4, true);
    // These come before the images are compared: a page missing from a constant map reads as a
    // null image, and two null images are equal.
    QCOMPARE(together.size(), content.pages);
    QCOMPARE(inTurn.size(), content.pages);
    QCOMPARE(afterIdle.size(), content.pages);
    for (int page = 0; page < content.pages; ++page) {
        QVERIFY2(together[page] == inTurn[page], qPrintable(u"page %1"_s.arg(page + 1)));
        QVERIFY2(afterIdle[page] == inTurn[page],
                 qPrintable(u"page %1 after idling"_s.arg(page + 1)));
        QVERIFY(darkPixels(together[page]) > 100);
    }
    // Pages differ, so that a page drawn from the wrong copy or list shows.
    QVERIFY(together[0] != together[1]);
}

void TestEngine::slowPageTimesOut() {
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(20000)));
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"strokes.pdf"_s)).error.ok());

    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = 2;
    // One millisecond is far too short for 20,000 strokes at twice the size, so the limit runs out
    // during the work.
    request.timeoutMs = 1;
    const auto slow = renderPage(*engine, request);
    QCOMPARE(slow.error.kind, ErrorKind::Timeout);
    QVERIFY(slow.image.isNull());

    // The engine is not stuck: the same page without a limit is drawn.
    request.request = 2;
    request.scale = 0.25;
    // Zero means no limit. The smaller scale keeps the drawing well inside the 20 seconds that
    // renderPage() waits.
    request.timeoutMs = 0;
    const auto patient = renderPage(*engine, request);
    QVERIFY2(patient.error.ok(), qPrintable(patient.error.message));
    QVERIFY(!patient.image.isNull());
}

void TestEngine::dashedStrokeTimesOut_data() {
    QTest::addColumn<QByteArray>("contents"); // of the page
    QTest::addColumn<bool>("drawn");
    QByteArray tiny = "[";
    // 2000 lengths of 0.002 make a pattern 4 units long, so one unit of line takes 500 dashes and
    // gaps.
    for (int i = 0; i < 2000; ++i)
        tiny += "0.002 ";
    tiny += "] 0 d ";
    // Goes from side to side while climbing from y 20 to y 780. With 100 segments, each 560 wide,
    // the path is about 56,000 units long, or some 28 million tiny dashes and gaps. With one
    // segment it is a diagonal of about 944 units, or some 472,000.
    const auto zigzag = [](int segments) {
        QByteArray path = "2 w 20 20 m\n";
        for (int i = 1; i <= segments; ++i)
            path += (i % 2 ? "580 " : "20 ") + QByteArray::number(20 + i * 760 / segments) + " l\n";
        return path + "S\n";
    };
    // Both are one call each to the engine's rasterizer, which draws dash
    // after dash without looking at its cookie: tens of seconds.
    QByteArray letters = "0.5 w BT /F1 12 Tf 1 Tr 14 TL 20 780 Td\n";
    for (int line = 0; line < 100; ++line)
        letters += "(" + QByteArray(80, 'W') + ") '\n";
    letters += "ET\n";
    QTest::newRow("tiny dashes round 8,000 letters") << tiny + letters << false;
    QTest::newRow("tiny dashes over a long path") << tiny + zigzag(100) << false;
    // Shows that the pattern alone is not refused: the same dashes are drawn when the line is
    // short enough.
    QTest::newRow("the same dashes over one line") << tiny + zigzag(1) << true;
    // Found by fuzzing: none of its dashes is culled, each covers the whole
    // page, and far off the page a dash is lost in the rounding of the
    // point it starts from, which then hardly moves on.
    QTest::newRow("a dashed line wider than the page, from far off it")
        << QByteArray(".24 0 0 .24 0 0 cm [5.905512 2.952756] 0 d 1587430700 w "
                      "-744.79238 505615690 m 3271.6536 1985.597 l S\n")
        << false;
    // Dash by dash this would be even more work than the rows refused above, about 56 million
    // dashes and gaps, yet it must be drawn.
    QTest::newRow("a pattern so short it is stroked solid") << "[0.001] 0 d " + zigzag(100) << true;
    // The same path with about 6,200 repeats of an ordinary pattern, to show that the check for
    // costly dashes leaves normal drawings alone.
    QTest::newRow("an everyday dashed line") << "[6 3] 0 d " + zigzag(100) << true;
}

void TestEngine::dashedStrokeTimesOut() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, drawn);
    // The objects are numbered by their place in the list, from 1, and refer to each other by
    // those numbers: the page is 3, its contents 4 and the font 5. Adding one in the middle would
    // break the references. The file is written anew for each row.
    QVERIFY(fixtures::writeBytes(
        path(u"dashes.pdf"_s),
        fixtures::assemblePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        })));
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"dashes.pdf"_s)).error.ok());

    // The pane's limit for a page: the reply comes well within it.
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = 1;
    request.timeoutMs = 5000;
    const auto reply = renderPage(*engine, request);
    if (drawn) {
        QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
        QVERIFY(darkPixels(reply.image) > 100);
        return;
    }
    QCOMPARE(reply.error.kind, ErrorKind::Timeout);
    QVERIFY(reply.image.isNull());
    // Refused before it is drawn, not cut after: given all the time there
    // is, it is refused all the same.
    request.request = 2;
    request.timeoutMs = 0;
    QCOMPARE(renderPage(*engine, request).error.kind, ErrorKind::Timeout);
}

void TestEngine::firstPageDrawnAhead_data() {
    QTest::addColumn<double>("width");    // sent with the open request
    QTest::addColumn<double>("fitShare"); // the scale asked for, as a share of width's
    QTest::addColumn<QRect>("tile");
    QTest::addColumn<bool>("dark");

    QTest::newRow("at the width sent") << 400.0 << 1.0 << QRect() << false;
    QTest::newRow("dark, at the width sent") << 400.0 << 1.0 << QRect() << true;
    QTest::newRow("at another scale") << 400.0 << 0.5 << QRect() << false;
    QTest::newRow("a tile at the width sent") << 400.0 << 1.0 << QRect(30, 40, 120, 90) << false;
    QTest::newRow("width not known") << 0.0 << 1.0 << QRect() << false;
}

void TestEngine::firstPageDrawnAhead() {
    // Whatever the open job recorded ahead, the first page asked for is the
    // same pixels as the page drawn by an engine that recorded nothing.
    QFETCH(double, width);
    QFETCH(double, fitShare);
    QFETCH(QRect, tile);
    QFETCH(bool, dark);

    // Two engines open the same file: this one is not told to show the first page, the other is.
    // What this one draws is the reference for every comparison below.
    auto plain = viewer::engine::createThreadedEngine();
    const auto reference = openPath(*plain, path(u"three.pdf"_s));
    QVERIFY(reference.error.ok());
    auto engine = viewer::engine::createThreadedEngine();
    const auto opened = openShowing(*engine, path(u"three.pdf"_s), width);
    QVERIFY(opened.error.ok());
    QCOMPARE(opened.firstPageSize, reference.firstPageSize);

    // As the page view asks, in thousandths.
    const double fit = (width > 0 ? width : 400.0) / opened.firstPageSize.width();
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = std::lround(fit * fitShare * 1000) / 1000.0;
    request.tile = tile;
    request.dark = dark;
    const auto ahead = renderPage(*engine, request);
    const auto expected = renderPage(*plain, request);
    QVERIFY2(ahead.error.ok(), qPrintable(ahead.error.message));
    QVERIFY(expected.error.ok());
    QCOMPARE(ahead.request, 1u);
    QCOMPARE(ahead.page, 0);
    QCOMPARE(ahead.scale, request.scale);
    QCOMPARE(ahead.tile, expected.tile);
    QCOMPARE(ahead.pageSize, expected.pageSize);
    QCOMPARE(ahead.image.size(), expected.image.size());
    QVERIFY(ahead.image == expected.image);
    // A small tile need not hold enough of the page number to be counted, so only whole pages are
    // checked.
    if (tile.isNull())
        QVERIFY2(darkPixels(ahead.image) > 100, "the page number is drawn");

    // The next request for the page is drawn afresh, not handed the same
    // image again.
    request.request = 2;
    // Switching between dark and light makes the right answer differ from the first image, so
    // handing that one out again could not go unnoticed.
    request.dark = !dark;
    const auto again = renderPage(*engine, request);
    request.request = 3;
    const auto expectedAgain = renderPage(*plain, request);
    QVERIFY(again.error.ok());
    QVERIFY(again.image == expectedAgain.image);
    QVERIFY(!(again.image == ahead.image));
}

void TestEngine::firstPageAheadTimesOut() {
    // A first page whose recording ahead the request waits for is still
    // under the time limit of that request, not the engine's own.
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(20000)));
    auto engine = viewer::engine::createThreadedEngine();
    const auto opened = openShowing(*engine, path(u"strokes.pdf"_s), 2 * 595);
    QVERIFY(opened.error.ok());

    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    // The scale that matches the width sent with the open: 1190 / 595 is 2. The request is thus
    // for the very page being prepared, and has to wait for that work or take it over.
    request.scale = std::lround(2 * 595 / opened.firstPageSize.width() * 1000) / 1000.0;
    request.timeoutMs = 1;
    const auto slow = renderPage(*engine, request);
    QCOMPARE(slow.error.kind, ErrorKind::Timeout);
    QVERIFY(slow.image.isNull());

    request.request = 2;
    request.scale = 0.25;
    request.timeoutMs = 0;
    const auto patient = renderPage(*engine, request);
    QVERIFY2(patient.error.ok(), qPrintable(patient.error.message));
    QVERIFY(!patient.image.isNull());
}

void TestEngine::closeWhileFirstPageIsDrawn() {
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(20000)));
    auto engine = viewer::engine::createThreadedEngine({});
    // Attached before anything is asked for, so it counts every page drawn in this test; the last
    // check relies on that.
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    QVERIFY(openShowing(*engine, path(u"strokes.pdf"_s), 4 * 595).error.ok());
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = 4;
    request.timeoutMs = 0;
    engine->render(request);
    // Called straight after render(), with no event loop run in between, so the document closes
    // while its page is still wanted. With no time limit on that request, only the close can cut
    // the work short.
    engine->close(1);

    // Neither the page nor the wait for it holds the engine up.
    QVERIFY(openPath(*engine, path(u"three.pdf"_s), 2).error.ok());
    request.document = 2;
    request.request = 2;
    request.scale = 0.5;
    const auto other = renderPage(*engine, request);
    QVERIFY(other.error.ok());
    QCOMPARE(other.document, 2u);
    // The one reply is that for document 2; the closed document's page must not be reported, not
    // even as an error.
    QCOMPARE(rendered.size(), 1);
}

void TestEngine::memoryBudget_data() {
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<ErrorKind>("kind");
    // The image is 64 MiB once decoded.
    QTest::newRow("budget too small") << 32 << ErrorKind::OutOfMemory;
    QTest::newRow("budget large enough") << 256 << ErrorKind::None;
}

void TestEngine::memoryBudget() {
    QFETCH(int, budgetMiB);
    QFETCH(ErrorKind, kind);
    const QString bomb = path(u"bomb.pdf"_s);
    if (!QFileInfo::exists(bomb))
        QVERIFY(fixtures::writeBytes(bomb, fixtures::pdfWithHugeImage(8192)));
    // The file is under 1 MiB, so it is what the image unpacks to that uses up the budget, not the
    // size of the file.
    QVERIFY(QFileInfo(bomb).size() < 1 << 20);

    viewer::engine::EngineOptions options;
    // Shifting by 20 turns MiB into bytes. The store gets a quarter of the budget: 8 MiB in the
    // small row and 64 MiB in the large one.
    options.memoryBudget = std::size_t(budgetMiB) << 20;
    options.storeSize = options.memoryBudget / 4;
    auto engine = viewer::engine::createThreadedEngine(options);
    QVERIFY(openPath(*engine, bomb).error.ok());
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    // At this scale the engine needs every pixel of the image, so it cannot
    // decode it in reduced bands.
    request.scale = 9;
    // With no time limit, a timeout cannot hide the memory error the row is about.
    request.timeoutMs = 0;
    const auto reply = renderPage(*engine, request);
    QCOMPARE(reply.error.kind, kind);

    // Another document in the same engine has its own budget and opens.
    const auto other = openPath(*engine, path(u"three.pdf"_s), 2);
    QVERIFY(other.error.ok());
    request.document = 2;
    request.request = 2;
    request.scale = 0.25;
    request.tile = {};
    QVERIFY(renderPage(*engine, request).error.ok());
}

void TestEngine::closeDropsReplies() {
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"three.pdf"_s)).error.ok());
    // Both spies are attached after document 1 has opened, so its own reply is not counted.
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    QSignalSpy opened(engine.get(), &DocumentEngine::opened);
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    engine->render(request);
    engine->open({2, path(u"three.pdf"_s)});
    // Both are closed before the event loop runs again, so even a reply already finished by a
    // worker must be dropped on delivery.
    engine->close(1);
    engine->close(2);
    // A third document proves the queue has been worked through.
    engine->open({3, path(u"three.pdf"_s)});
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.size(), 1);
    // wait() ends at the first opened signal. Had the reply for document 2 come through ahead of
    // this one, it would be found here instead of 3.
    QCOMPARE(opened.at(0).at(0).value<viewer::engine::OpenReply>().document, 3u);
    QCOMPARE(rendered.size(), 0);
}

// Writes a value with its stream operator and reads it into a default-made one. A field that only
// one of the two operators handles comes back with its default value or shifts those after it, so
// the callers set values unlike the defaults and check late fields as well.
template <typename T> static T roundTrip(const T &value) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << value;
    }
    QDataStream in(bytes);
    T copy;
    in >> copy;
    return copy;
}

// Compares the types field by field. When a type gains a field, set it here to something other
// than its default and check it, or its loss on the way would go unseen.
void TestEngine::typesSurviveSerialisation() {
    viewer::engine::OpenReply open;
    open.document = 42;
    open.error = {ErrorKind::Password, u"needs a password"_s};
    open.path = u"/home/u/Курс 3/Lab/Holpor.pdf"_s;
    open.pageCount = 12;
    open.firstPageSize = QSizeF(595.3, 841.9);
    open.title = u"Титульный лист"_s;
    // A request nested in the reply, filled in by position: 77 is its request number, 1.25 its
    // scale and the last value its dark flag. Changing the order of the fields means changing this
    // line.
    open.firstPage = {42, 77, 0, 1.25, {}, 400, 900, true};
    const auto o = roundTrip(open);
    QCOMPARE(o.document, open.document);
    QCOMPARE(o.error.kind, open.error.kind);
    QCOMPARE(o.error.message, open.error.message);
    QCOMPARE(o.path, open.path);
    QCOMPARE(o.pageCount, open.pageCount);
    QCOMPARE(o.firstPageSize, open.firstPageSize);
    QCOMPARE(o.title, open.title);
    QCOMPARE(o.firstPage.request, 77u);
    QCOMPARE(o.firstPage.scale, 1.25);
    QVERIFY(o.firstPage.dark);

    viewer::engine::RenderRequest render;
    render.document = 3;
    render.request = 99;
    render.page = 4;
    render.scale = 2.5;
    render.tile = QRect(1024, 2048, 1024, 512);
    render.priority = 300;
    render.timeoutMs = 1234;
    const auto r = roundTrip(render);
    QCOMPARE(r.request, render.request);
    QCOMPARE(r.page, render.page);
    QCOMPARE(r.scale, render.scale);
    QCOMPARE(r.tile, render.tile);
    QCOMPARE(r.priority, render.priority);
    QCOMPARE(r.timeoutMs, render.timeoutMs);

    viewer::engine::RenderReply drawn;
    drawn.document = 3;
    drawn.request = 99;
    drawn.page = 4;
    // One colour all over, so that a single pixel can speak for the image. The colour is opaque,
    // so premultiplying leaves it as it is.
    drawn.image = QImage(16, 8, QImage::Format_ARGB32_Premultiplied);
    drawn.image.fill(qRgb(10, 20, 30));
    drawn.error = {ErrorKind::Timeout, u"slow"_s};
    const auto d = roundTrip(drawn);
    QCOMPARE(d.image.size(), drawn.image.size());
    QCOMPARE(d.image.pixel(3, 3), qRgb(10, 20, 30));
    QCOMPARE(d.error.kind, ErrorKind::Timeout);

    viewer::engine::PageSizesReply sizes;
    sizes.document = 5;
    sizes.first = 64;
    // The middle size is invalid on purpose: it must come back invalid and in its place, or the
    // sizes after it would belong to the wrong pages.
    sizes.sizes = {QSizeF(1, 2), QSizeF(), QSizeF(3, 4)};
    const auto s = roundTrip(sizes);
    QCOMPARE(s.first, 64);
    QCOMPARE(s.sizes, sizes.sizes);

    render.dark = true;
    QVERIFY(roundTrip(render).dark);

    viewer::engine::OpenRequest opening;
    opening.document = 9;
    opening.path = u"/курс/Pract/ELit.pdf"_s;
    opening.showFirstPage = true;
    opening.firstPageWidth = 713.75;
    opening.firstPage.request = 77;
    opening.firstPage.timeoutMs = 900;
    opening.firstPage.dark = true;
    const auto op = roundTrip(opening);
    QCOMPARE(op.document, opening.document);
    QCOMPARE(op.path, opening.path);
    QVERIFY(op.showFirstPage);
    QCOMPARE(op.firstPageWidth, opening.firstPageWidth);
    QCOMPARE(op.firstPage.request, 77u);
    QCOMPARE(op.firstPage.timeoutMs, 900);
    QVERIFY(op.firstPage.dark);

    viewer::engine::PageInfoReply info;
    info.document = 6;
    info.request = 11;
    info.page = 2;
    info.pageSize = QSizeF(595, 842);
    info.text.text = u"Ёмкость\n"_s;
    // One box for each character: seven letters, each 8 further right than the last, from 10 to
    // 58, and an empty box for the line break. Text and boxes must keep the same length to stay
    // matched.
    for (int i = 0; i < 8; ++i)
        info.text.boxes.append(i < 7 ? QRectF(10 + i * 8, 20, 8, 12) : QRectF());
    // The two kinds of link: one within the document, with a page and a point but no address, and
    // one leading out, with an address and -1 for the page and the point.
    info.links = {{QRectF(1, 2, 3, 4), QString(), 5, QPointF(0, 300)},
                  {QRectF(5, 6, 7, 8), u"https://example.org/"_s, -1, QPointF(-1, -1)}};
    const auto i = roundTrip(info);
    QCOMPARE(i.page, 2);
    QCOMPARE(i.pageSize, info.pageSize);
    QCOMPARE(i.text.text, info.text.text);
    QCOMPARE(i.text.boxes, info.text.boxes);
    QCOMPARE(i.links.size(), 2);
    QCOMPARE(i.links[0].page, 5);
    QCOMPARE(i.links[0].target, QPointF(0, 300));
    QCOMPARE(i.links[1].uri, info.links[1].uri);
    QCOMPARE(i.links[1].rect, info.links[1].rect);

    viewer::engine::PageTextRequest textRequest;
    textRequest.document = 6;
    textRequest.request = 13;
    // More than 16 bits can hold (65,535), so a page number cut down on the way would show.
    textRequest.page = 70000;
    textRequest.priority = 7;
    const auto tr = roundTrip(textRequest);
    QCOMPARE(tr.document, 6u);
    QCOMPARE(tr.request, 13u);
    QCOMPARE(tr.page, 70000);
    QCOMPARE(tr.priority, 7);
    viewer::engine::PageTextReply text;
    text.document = 6;
    text.request = 13;
    text.page = 2;
    text.text = info.text;
    text.error = {ErrorKind::OutOfMemory, u"budget"_s};
    const auto t = roundTrip(text);
    QCOMPARE(t.request, 13u);
    QCOMPARE(t.page, 2);
    QCOMPARE(t.text.text, info.text.text);
    QCOMPARE(t.text.boxes, info.text.boxes);
    QCOMPARE(t.error.kind, ErrorKind::OutOfMemory);

    viewer::engine::OutlineReply outline;
    outline.document = 7;
    // A heading that leads to a page, and below it, at depth 1, one that leads to an address and
    // so has -1 for its page.
    outline.entries = {{u"Введение"_s, 0, 0, QPointF(0, 0), {}},
                       {u"Опыт"_s, 1, -1, QPointF(-1, -1), u"https://example.org/lab"_s}};
    outline.cut = true;
    const auto o2 = roundTrip(outline);
    QCOMPARE(o2.entries.size(), 2);
    QCOMPARE(o2.entries[1].title, u"Опыт"_s);
    QCOMPARE(o2.entries[1].depth, 1);
    QCOMPARE(o2.entries[1].page, -1);
    QCOMPARE(o2.entries[1].uri, u"https://example.org/lab"_s);
    QVERIFY(o2.cut);

    viewer::engine::SearchRequest search;
    search.document = 8;
    search.request = 12;
    search.query = u"ёмкость"_s;
    QCOMPARE(roundTrip(search).query, search.query);
    viewer::engine::SearchReply found;
    found.document = 8;
    found.request = 12;
    // One match on page 4 with two rectangles, so that the list inside the list is tested too.
    found.matches = {{4, {QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8)}}};
    found.pagesSearched = 9;
    found.finished = true;
    const auto f = roundTrip(found);
    QCOMPARE(f.request, 12u);
    QCOMPARE(f.matches.size(), 1);
    QCOMPARE(f.matches[0].page, 4);
    QCOMPARE(f.matches[0].rects, found.matches[0].rects);
    QCOMPARE(f.pagesSearched, 9);
    QVERIFY(f.finished);
}

// Makes a main() with the Qt application object that the event loop in the waits needs. The test
// class is declared in a source file, so its generated code has to be included after it.
QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
