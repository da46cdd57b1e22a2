// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine in its helper process, through the DocumentEngine interface:
// the same replies as the threaded engine, images through shared memory, and
// what a helper that dies, hangs or runs out of memory costs (an error reply
// for what it was working on, a new helper for what comes next).
//
// The helper beside this test is built with switches for the tests: renders
// of a document whose path holds LEXARIA_TEST_ENGINE_HANG are never answered,
// and those of one holding LEXARIA_TEST_ENGINE_CRASH crash the helper;
// opening one that holds the text after the colon of LEXARIA_TEST_ENGINE_ESCAPE
// makes it try what comes before (open a file, make a socket, ...).

#include "viewer/testing/fixtures.h"
#include "viewer/testing/helper_processes.h"
#include "viewer/testing/hostile_fixtures.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/image_arena.h"
#include "viewer/engine/schedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;
using viewer::engine::EngineOptions;
using viewer::engine::ErrorKind;
using viewer::engine::RenderReply;
using viewer::engine::RenderRequest;

Q_DECLARE_METATYPE(viewer::engine::ErrorKind)
Q_DECLARE_METATYPE(hostile::OutlineShape)

namespace {

RenderRequest renderRequest(viewer::engine::DocumentId document, viewer::engine::RequestId id,
                            int page = 0, double scale = 0.5) {
    RenderRequest request;
    request.document = document;
    request.request = id;
    request.page = page;
    request.scale = scale;
    return request;
}

// The two engines, as the rows of a table.
void addEngines() {
    QTest::addColumn<bool>("inHelper");
    QTest::newRow("threaded") << false;
    QTest::newRow("helper process") << true;
}

std::unique_ptr<DocumentEngine> makeEngine(bool inHelper, const EngineOptions &options = {}) {
    return inHelper ? viewer::engine::createProcessEngine(options)
                    : viewer::engine::createThreadedEngine(options);
}

} // namespace

class TestProcessEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void helperFound();
    void sameRepliesAsTheThreadedEngine();
    void imagesComeThroughSharedMemory_data();
    void imagesComeThroughSharedMemory();
    void cancelAndCloseDropReplies();
    void firstPageComesWithTheOpen_data();
    void firstPageComesWithTheOpen();
    void firstPageEndsLikeARender_data();
    void firstPageEndsLikeARender();
    void openAheadIsTakenOverOnlyForTheSameFile_data();
    void openAheadIsTakenOverOnlyForTheSameFile();
    void firstPageDrawnAheadOnlyWhereItFits_data();
    void firstPageDrawnAheadOnlyWhereItFits();
    void arrivedRepliesDeliveredWhenAsked();
    void helperModeAnswersEveryRequest();
    void manyRequestsAllAnswered();
    void pageTextArrives_data() { addEngines(); }
    void pageTextArrives();
    void pageLabelsComeWithTheOpen_data() { addEngines(); }
    void pageLabelsComeWithTheOpen();
    void notesComeWithThePage_data() { addEngines(); }
    void notesComeWithThePage();
    void pageTextOfClosedDocumentDropped_data() { addEngines(); }
    void pageTextOfClosedDocumentDropped();
    void pageTextWaitsForVisiblePages_data() { addEngines(); }
    void pageTextWaitsForVisiblePages();

    void killedHelperFailsWhatItWasDoing();
    void crashFailsTheRenderAndTheNextOneWorks();
    void hungRequestTimesOutOthersGoOn();
    void memoryLimitTurnsABombIntoAnError();
    void stoppedHelperIsTheEnginesFault();
    void removedHelperSaysSoUntilItIsBack();
    void hostileOutlineIsCut_data();
    void hostileOutlineIsCut();
    void noHelperProgram();
    void sandboxEndsEveryEscape_data();
    void sandboxEndsEveryEscape();
    void helperHoldsOnlyWhatItIsGiven();

    void channelPairsFramesWithDescriptors();
    void channelRefusesBrokenFrames();
    void sharedImageChecks_data();
    void sharedImageChecks();
    void imageBuffersKeepOnlyAFew();
    void imageArenaHandsPartsOverAndBack();
    void imageArenaRefusesWhatTheHelperMakesUp_data();
    void imageArenaRefusesWhatTheHelperMakesUp();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    static viewer::engine::OpenReply open(DocumentEngine &engine, const QString &file,
                                          viewer::engine::DocumentId id = 1);
    static RenderReply render(DocumentEngine &engine, const RenderRequest &request,
                              int timeoutMs = 20000);
    // An open that asks for the first page drawn across width, for request 5.
    static viewer::engine::OpenRequest openShowing(const QString &file, double width,
                                                   bool dark = false);

    QTemporaryDir dir_;
};

void TestProcessEngine::initTestCase() {
    QVERIFY(dir_.isValid());
    // Read by each helper as it starts.
    qputenv("LEXARIA_TEST_ENGINE_HANG", "hangs-here");
    qputenv("LEXARIA_TEST_ENGINE_CRASH", "crashes-here");
    fixtures::PdfContent three;
    three.pages = 3;
    three.title = u"Измерение ЭДС источника"_s;
    QVERIFY(fixtures::writePdf(path(u"three.pdf"_s), three));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"hangs-here.pdf"_s)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"crashes-here.pdf"_s)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"escapes-here.pdf"_s)));
    QVERIFY(QDir(dir_.path()).mkdir(u"folder.pdf"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe.pdf"_s)).constData(), 0600), 0);
    QList<QStringList> pages;
    for (int page = 0; page < 30; ++page) {
        QStringList lines;
        for (int line = 0; line < 16; ++line)
            lines.append(u"Страница %1, строка %2: закон Ома для участка цепи"_s.arg(page + 1).arg(
                line + 1));
        pages.append(lines);
    }
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s), pages));
    QList<QStringList> many;
    for (int page = 0; page < 100; ++page)
        many.append(pages.at(page % 30));
    QVERIFY(fixtures::writeTextPdf(path(u"many.pdf"_s), many));
    QVERIFY(fixtures::writeBytes(path(u"links.pdf"_s), fixtures::pdfWithLinksAndOutline()));
    QVERIFY(fixtures::writeEncryptedCopy(path(u"three.pdf"_s), path(u"locked.pdf"_s), "пароль"));
    fixtures::PdfContent one;
    one.pages = 1;
    QVERIFY(fixtures::writePdf(path(u"one.pdf"_s), one));
    QVERIFY(fixtures::writeBytes(path(u"labels.pdf"_s), fixtures::pdfWithPageLabels()));
    QVERIFY(fixtures::writeBytes(path(u"notes.pdf"_s), fixtures::pdfWithNotes()));
}

viewer::engine::OpenReply TestProcessEngine::open(DocumentEngine &engine, const QString &file,
                                                  viewer::engine::DocumentId id) {
    QSignalSpy spy(&engine, &DocumentEngine::opened);
    engine.open({id, file});
    if (!spy.wait(20000))
        return {id, {ErrorKind::Failed, u"no reply"_s}, {}, 0, {}, {}};
    return spy.at(0).at(0).value<viewer::engine::OpenReply>();
}

RenderReply TestProcessEngine::render(DocumentEngine &engine, const RenderRequest &request,
                                      int timeoutMs) {
    QSignalSpy spy(&engine, &DocumentEngine::rendered);
    engine.render(request);
    RenderReply reply;
    reply.error = {ErrorKind::Failed, u"no reply"_s};
    (void)QTest::qWaitFor(
        [&] {
            for (const auto &arguments : spy) {
                const auto r = arguments.at(0).value<RenderReply>();
                if (r.document == request.document && r.request == request.request) {
                    reply = r;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return reply;
}

void TestProcessEngine::helperFound() {
    // The tests' own build, beside this program.
    const QString helper = viewer::engine::findHelper();
    QCOMPARE(helper, QCoreApplication::applicationDirPath() + u"/lexaria-engine"_s);
    EngineOptions options;
    options.helperPath = path(u"no such helper"_s);
    QVERIFY(viewer::engine::findHelper(options).isEmpty());
    options.helperPath = path(u"three.pdf"_s); // there, but not a program
    QVERIFY(viewer::engine::findHelper(options).isEmpty());
}

void TestProcessEngine::sameRepliesAsTheThreadedEngine() {
    auto threaded = viewer::engine::createThreadedEngine();
    auto process = viewer::engine::createProcessEngine();
    const QList<DocumentEngine *> engines{threaded.get(), process.get()};

    // Opening, each kind of failure included.
    for (const QString &name : {u"three.pdf"_s, u"Three.PDF"_s, u"missing.pdf"_s, u"folder.pdf"_s,
                                u"pipe.pdf"_s, u"links.pdf"_s}) {
        const auto a = open(*threaded, path(name));
        const auto b = open(*process, path(name));
        QCOMPARE(b.error.kind, a.error.kind);
        QCOMPARE(b.path, a.path);
        QCOMPARE(b.pageCount, a.pageCount);
        QCOMPARE(b.firstPageSize, a.firstPageSize);
        QCOMPARE(b.title, a.title);
    }
    QCOMPARE(open(*process, path(u"three.pdf"_s)).title, u"Измерение ЭДС источника"_s);

    for (DocumentEngine *engine : engines)
        QVERIFY(open(*engine, path(u"text.pdf"_s), 2).error.ok());

    // Sizes, text and links, bookmarks and a search, each the same.
    QList<viewer::engine::PageSizesReply> sizes;
    QList<viewer::engine::PageInfoReply> infos;
    QList<viewer::engine::OutlineReply> outlines;
    QList<QList<viewer::engine::TextMatch>> found;
    for (DocumentEngine *engine : engines) {
        QSignalSpy sizesSpy(engine, &DocumentEngine::pageSizesReady);
        engine->requestPageSizes({2, 0, 64});
        QVERIFY(sizesSpy.wait(20000));
        sizes.append(sizesSpy.at(0).at(0).value<viewer::engine::PageSizesReply>());

        QSignalSpy infoSpy(engine, &DocumentEngine::pageInfoReady);
        engine->requestPageInfo({2, 5, 7});
        QVERIFY(infoSpy.wait(20000));
        infos.append(infoSpy.at(0).at(0).value<viewer::engine::PageInfoReply>());

        QVERIFY(open(*engine, path(u"links.pdf"_s), 3).error.ok());
        QSignalSpy outlineSpy(engine, &DocumentEngine::outlineReady);
        engine->requestOutline(3);
        QVERIFY(outlineSpy.wait(20000));
        outlines.append(outlineSpy.at(0).at(0).value<viewer::engine::OutlineReply>());

        QSignalSpy searchSpy(engine, &DocumentEngine::searchProgress);
        engine->search({2, 9, u"участка цепи"_s});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !searchSpy.isEmpty() &&
                       searchSpy.last().at(0).value<viewer::engine::SearchReply>().finished;
            },
            20000));
        QList<viewer::engine::TextMatch> matches;
        for (const auto &arguments : searchSpy)
            matches += arguments.at(0).value<viewer::engine::SearchReply>().matches;
        found.append(matches);
    }
    QCOMPARE(sizes[1].sizes.size(), 30);
    QCOMPARE(sizes[1].sizes, sizes[0].sizes);
    QVERIFY(infos[1].error.ok());
    QVERIFY(infos[1].text.text.contains(u"Страница 8, строка 16"_s));
    QCOMPARE(infos[1].text.text, infos[0].text.text);
    QCOMPARE(infos[1].text.boxes, infos[0].text.boxes);
    QCOMPARE(outlines[1].entries.size(), outlines[0].entries.size());
    QVERIFY(!outlines[1].entries.isEmpty());
    for (qsizetype i = 0; i < outlines[0].entries.size(); ++i) {
        QCOMPARE(outlines[1].entries[i].title, outlines[0].entries[i].title);
        QCOMPARE(outlines[1].entries[i].page, outlines[0].entries[i].page);
    }
    QCOMPARE(found[1].size(), 30 * 16);
    for (qsizetype i = 0; i < found[0].size(); ++i) {
        QCOMPARE(found[1][i].page, found[0][i].page);
        QCOMPARE(found[1][i].rects, found[0][i].rects);
    }

    // Links of a page come with its text.
    QSignalSpy linksSpy(process.get(), &DocumentEngine::pageInfoReady);
    process->requestPageInfo({3, 6, 0});
    QVERIFY(linksSpy.wait(20000));
    const auto links = linksSpy.at(0).at(0).value<viewer::engine::PageInfoReply>().links;
    QCOMPARE(links.size(), int(fixtures::LinkKindCount));
}

void TestProcessEngine::imagesComeThroughSharedMemory_data() {
    QTest::addColumn<int>("arenaBytes");
    QTest::newRow("the helper's shared memory") << int(EngineOptions().imageArenaBytes);
    // The whole page does not fit, the tiles do.
    QTest::newRow("shared memory too small for some") << (256 << 10);
    QTest::newRow("a memfd for each image") << 0;
}

void TestProcessEngine::imagesComeThroughSharedMemory() {
    QFETCH(int, arenaBytes);
    EngineOptions options;
    options.imageArenaBytes = std::size_t(arenaBytes);
    auto threaded = viewer::engine::createThreadedEngine();
    auto process = viewer::engine::createProcessEngine(options);
    QVERIFY(open(*threaded, path(u"three.pdf"_s)).error.ok());
    QVERIFY(open(*process, path(u"three.pdf"_s)).error.ok());
    for (const bool dark : {false, true}) {
        for (const QRect &tile : {QRect(), QRect(40, 20, 200, 150), QRect(200, 400, 500, 500)}) {
            RenderRequest request = renderRequest(1, dark ? 20 : 10, 1);
            request.tile = tile;
            request.dark = dark;
            const auto a = render(*threaded, request);
            const auto b = render(*process, request);
            QVERIFY2(b.error.ok(), qPrintable(b.error.message));
            QCOMPARE(b.tile, a.tile);
            QCOMPARE(b.pageSize, a.pageSize);
            QCOMPARE(b.image.size(), a.image.size());
            QCOMPARE(b.image.format(), a.image.format());
            QVERIFY2(b.image == a.image, "the same pixels");
        }
    }
    // A page that is not there is an error, as in the threaded engine.
    QCOMPARE(render(*process, renderRequest(1, 30, 7)).error.kind, ErrorKind::Failed);
}

viewer::engine::OpenRequest TestProcessEngine::openShowing(const QString &file, double width,
                                                           bool dark) {
    viewer::engine::OpenRequest request;
    request.document = 1;
    request.path = file;
    request.showFirstPage = true;
    request.firstPageWidth = width;
    request.firstPage.request = 5;
    request.firstPage.dark = dark;
    return request;
}

void TestProcessEngine::firstPageComesWithTheOpen_data() {
    QTest::addColumn<bool>("inHelper");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("threaded") << false << 400.0 << false;
    QTest::newRow("threaded, dark") << false << 400.0 << true;
    QTest::newRow("helper process") << true << 400.0 << false;
    QTest::newRow("helper process, dark") << true << 400.0 << true;
    QTest::newRow("helper process, width not known") << true << 0.0 << false;
}

void TestProcessEngine::firstPageComesWithTheOpen() {
    // The open job draws the first page for the request the open carries:
    // its reply comes unasked, after the open's and once, with the pixels a
    // render request of the page at the scale the open reply tells gets.
    QFETCH(bool, inHelper);
    QFETCH(double, width);
    QFETCH(bool, dark);
    auto plain = viewer::engine::createThreadedEngine();
    QVERIFY(open(*plain, path(u"three.pdf"_s)).error.ok());
    auto engine = makeEngine(inHelper);
    QSignalSpy opened(engine.get(), &DocumentEngine::opened);
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    qsizetype renderedBeforeOpen = -1;
    connect(engine.get(), &DocumentEngine::opened, this,
            [&] { renderedBeforeOpen = rendered.size(); });
    engine->open(openShowing(path(u"three.pdf"_s), width, dark));
    QVERIFY(opened.wait(20000));
    QCOMPARE(renderedBeforeOpen, 0);
    const auto reply = opened.at(0).at(0).value<viewer::engine::OpenReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));

    if (width == 0) {
        // Recorded only: the page comes when asked for.
        QCOMPARE(reply.firstPage.request, 0u);
        QVERIFY(render(*engine, renderRequest(1, 6)).error.ok());
        QCOMPARE(rendered.size(), 1);
        return;
    }
    QCOMPARE(reply.firstPage.document, 1u);
    QCOMPARE(reply.firstPage.request, 5u);
    QCOMPARE(reply.firstPage.page, 0);
    QCOMPARE(reply.firstPage.scale,
             std::lround(width / reply.firstPageSize.width() * 1000) / 1000.0);
    QVERIFY(reply.firstPage.tile.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 20000);
    const auto first = rendered.at(0).at(0).value<RenderReply>();
    QVERIFY2(first.error.ok(), qPrintable(first.error.message));
    QCOMPARE(first.document, 1u);
    QCOMPARE(first.request, 5u);
    QCOMPARE(first.page, 0);
    QCOMPARE(first.scale, reply.firstPage.scale);

    RenderRequest same = renderRequest(1, 6, 0, reply.firstPage.scale);
    same.dark = dark;
    const auto expected = render(*plain, same);
    QVERIFY(expected.error.ok());
    QCOMPARE(first.tile, expected.tile);
    QCOMPARE(first.pageSize, expected.pageSize);
    QCOMPARE(first.image.size(), expected.image.size());
    QVERIFY2(first.image == expected.image, "the same pixels");

    // Asked for again, the page is drawn again; the first reply came once.
    QVERIFY(render(*engine, same).error.ok());
    QCOMPARE(rendered.size(), 2);
}

void TestProcessEngine::firstPageEndsLikeARender_data() {
    QTest::addColumn<bool>("inHelper");
    QTest::addColumn<QString>("end");
    for (const bool inHelper : {false, true}) {
        const char *engine = inHelper ? "helper process" : "threaded";
        QTest::addRow("%s, cancelled", engine) << inHelper << u"cancel"_s;
        QTest::addRow("%s, closed", engine) << inHelper << u"close"_s;
        QTest::addRow("%s, out of time", engine) << inHelper << u"time"_s;
    }
}

void TestProcessEngine::firstPageEndsLikeARender() {
    // A first page that takes long (many strokes, drawn large) is cancelled
    // by its request's id, dropped with its document, and given up after
    // its own time limit, as a page asked for would be. The threaded engine
    // answers every request here, as it does inside the helper, so that the
    // abort is seen; the helper's client drops it.
    QFETCH(bool, inHelper);
    QFETCH(QString, end);
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(400)));
    EngineOptions options;
    options.answerEveryRequest = !inHelper;
    auto engine = makeEngine(inHelper, options);
    QSignalSpy opened(engine.get(), &DocumentEngine::opened);
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    viewer::engine::OpenRequest request = openShowing(path(u"strokes.pdf"_s), 1600);
    request.firstPage.timeoutMs = end == u"time"_s ? 1 : 0;
    engine->open(request);
    QVERIFY(opened.wait(20000));
    const auto reply = opened.at(0).at(0).value<viewer::engine::OpenReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QCOMPARE(reply.firstPage.request, 5u);
    if (end == u"cancel"_s)
        engine->cancel(1, 5);
    else if (end == u"close"_s)
        engine->close(1);
    const auto firstPageReplies = [&] {
        QList<RenderReply> replies;
        for (const auto &arguments : rendered) {
            const auto r = arguments.at(0).value<RenderReply>();
            if (r.document == 1 && r.request == 5)
                replies.append(r);
        }
        return replies;
    };

    if (end == u"time"_s || !inHelper) {
        QTRY_COMPARE_WITH_TIMEOUT(firstPageReplies().size(), 1, 20000);
        const auto ended = firstPageReplies().first();
        QCOMPARE(ended.error.kind, end == u"time"_s ? ErrorKind::Timeout : ErrorKind::Aborted);
        QVERIFY(ended.image.isNull());
    } else if (end == u"cancel"_s) {
        // The same page asked for afterwards comes; the cancelled one, which
        // was further on, never does.
        RenderRequest again = renderRequest(1, 6, 0, reply.firstPage.scale);
        again.timeoutMs = 0;
        QVERIFY(render(*engine, again, 60000).error.ok());
    }
    // The engine goes on with the next document; nothing more of the first.
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).error.ok());
    QVERIFY(render(*engine, renderRequest(2, 1)).error.ok());
    QTest::qWait(100);
    QCOMPARE(firstPageReplies().size(), end == u"time"_s || !inHelper ? 1 : 0);
}

void TestProcessEngine::cancelAndCloseDropReplies() {
    auto engine = viewer::engine::createProcessEngine();
    QVERIFY(open(*engine, path(u"text.pdf"_s)).error.ok());
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    QSignalSpy infos(engine.get(), &DocumentEngine::pageInfoReady);
    // Some are queued here, some sent already; none may answer.
    for (int page = 0; page < 12; ++page)
        engine->render(renderRequest(1, 100 + page, page, 1.5));
    for (int page = 0; page < 12; ++page)
        engine->cancel(1, 100 + page);
    engine->requestPageInfo({1, 200, 3});
    engine->close(1);
    // A request for a document not open gets no answer either.
    engine->render(renderRequest(9, 1));

    // The engine goes on: the next document's page comes, and nothing else.
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).error.ok());
    const auto reply = render(*engine, renderRequest(2, 1));
    QVERIFY(reply.error.ok());
    QTest::qWait(200);
    for (const auto &arguments : rendered)
        QCOMPARE(arguments.at(0).value<RenderReply>().document, 2u);
    QCOMPARE(infos.size(), 0);
}

void TestProcessEngine::openAheadIsTakenOverOnlyForTheSameFile_data() {
    QTest::addColumn<bool>("inHelper");
    QTest::addColumn<QString>("ahead");       // opened ahead, a copy of the file named
    QTest::addColumn<QString>("opened");      // then opened: "ahead" for the same path
    QTest::addColumn<QString>("rewrittenAs"); // the ahead file's content written over meanwhile
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("pages");
    for (const bool inHelper : {false, true}) {
        const char *engine = inHelper ? "helper process" : "threaded";
        QTest::addRow("%s: the same file", engine)
            << inHelper << u"three.pdf"_s << u"ahead"_s << QString() << QString() << 3;
        QTest::addRow("%s: another file", engine)
            << inHelper << u"three.pdf"_s << u"one.pdf"_s << QString() << QString() << 1;
        QTest::addRow("%s: the file written over", engine)
            << inHelper << u"one.pdf"_s << u"ahead"_s << u"three.pdf"_s << QString() << 3;
        QTest::addRow("%s: a password given", engine)
            << inHelper << u"locked.pdf"_s << u"ahead"_s << QString() << u"пароль"_s << 3;
    }
}

void TestProcessEngine::openAheadIsTakenOverOnlyForTheSameFile() {
    // Whatever was opened ahead, the open answers for the file as it is
    // now, with the pixels an engine that opened nothing ahead draws.
    QFETCH(bool, inHelper);
    QFETCH(QString, ahead);
    QFETCH(QString, opened);
    QFETCH(QString, rewrittenAs);
    QFETCH(QString, password);
    QFETCH(int, pages);
    const QString aheadPath =
        path(u"ahead-%1"_s.arg(QString::fromUtf8(QTest::currentDataTag())).replace(u':', u'-'));
    QFile::remove(aheadPath);
    QVERIFY(QFile::copy(path(ahead), aheadPath));
    const QString openedPath = opened == u"ahead"_s ? aheadPath : path(opened);

    auto engine = makeEngine(inHelper);
    viewer::engine::OpenRequest early;
    early.path = aheadPath;
    engine->openAhead(early);
    if (!rewrittenAs.isEmpty()) {
        // Once the file has been opened ahead, as a rule.
        QTest::qWait(300);
        QFile file(aheadPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(fixtures::readBytes(path(rewrittenAs))) > 0);
    }
    QSignalSpy openedSpy(engine.get(), &DocumentEngine::opened);
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    viewer::engine::OpenRequest request = openShowing(openedPath, 300);
    request.password = password;
    engine->open(request);
    QVERIFY(openedSpy.wait(20000));
    const auto reply = openedSpy.at(0).at(0).value<viewer::engine::OpenReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QCOMPARE(reply.pageCount, pages);
    QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 20000);
    const auto first = rendered.at(0).at(0).value<RenderReply>();
    QVERIFY2(first.error.ok(), qPrintable(first.error.message));

    auto plain = viewer::engine::createThreadedEngine();
    viewer::engine::OpenRequest fresh{1, openedPath};
    fresh.password = password;
    QSignalSpy plainOpened(plain.get(), &DocumentEngine::opened);
    plain->open(fresh);
    QVERIFY(plainOpened.wait(20000));
    RenderRequest same = renderRequest(1, 9);
    same.scale = first.scale;
    const RenderReply expected = render(*plain, same);
    QVERIFY(expected.error.ok());
    QVERIFY(first.image == expected.image);
}

void TestProcessEngine::firstPageDrawnAheadOnlyWhereItFits_data() {
    QTest::addColumn<bool>("inHelper");
    QTest::addColumn<double>("aheadWidth"); // the width sent ahead, device pixels
    QTest::addColumn<bool>("aheadDark");
    QTest::addColumn<double>("width"); // the width the open then asks for
    QTest::addColumn<bool>("dark");
    for (const bool inHelper : {false, true}) {
        const char *engine = inHelper ? "helper process" : "threaded";
        QTest::addRow("%s: the width drawn ahead", engine)
            << inHelper << 300.0 << false << 300.0 << false;
        // As the same window at a pixel ratio of 1.5, or a window wider.
        QTest::addRow("%s: at another pixel ratio", engine)
            << inHelper << 300.0 << false << 450.0 << false;
        QTest::addRow("%s: a window a little wider", engine)
            << inHelper << 300.0 << false << 306.0 << false;
        QTest::addRow("%s: a window narrower", engine)
            << inHelper << 450.0 << false << 300.0 << false;
        QTest::addRow("%s: drawn dark ahead", engine)
            << inHelper << 300.0 << true << 300.0 << false;
        QTest::addRow("%s: dark asked for", engine) << inHelper << 300.0 << false << 300.0 << true;
        QTest::addRow("%s: recorded only ahead", engine)
            << inHelper << 0.0 << false << 300.0 << false;
    }
}

void TestProcessEngine::firstPageDrawnAheadOnlyWhereItFits() {
    // The first page drawn ahead answers the open only when it is the image
    // asked for: at the open's scale and lightness, every pixel as an engine
    // that drew nothing ahead draws it.
    QFETCH(bool, inHelper);
    QFETCH(double, aheadWidth);
    QFETCH(bool, aheadDark);
    QFETCH(double, width);
    QFETCH(bool, dark);
    const QString file = path(u"three.pdf"_s);
    auto engine = makeEngine(inHelper);
    viewer::engine::OpenRequest early;
    early.path = file;
    early.firstPageWidth = aheadWidth;
    early.firstPage.dark = aheadDark;
    engine->openAhead(early);
    // Drawn ahead by now, as a rule.
    QTest::qWait(300);
    QSignalSpy openedSpy(engine.get(), &DocumentEngine::opened);
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    engine->open(openShowing(file, width, dark));
    QVERIFY(openedSpy.wait(20000));
    const auto reply = openedSpy.at(0).at(0).value<viewer::engine::OpenReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 20000);
    const auto first = rendered.at(0).at(0).value<RenderReply>();
    QVERIFY2(first.error.ok(), qPrintable(first.error.message));
    // In thousandths, as the page view asks.
    const double scale = std::lround(width / reply.firstPageSize.width() * 1000) / 1000.0;
    QCOMPARE(first.scale, scale);
    QCOMPARE(first.image.width(), int(std::ceil(reply.firstPageSize.width() * scale - 0.001)));

    auto plain = viewer::engine::createThreadedEngine();
    QSignalSpy plainOpened(plain.get(), &DocumentEngine::opened);
    plain->open(viewer::engine::OpenRequest{1, file});
    QVERIFY(plainOpened.wait(20000));
    RenderRequest same = renderRequest(1, 9);
    same.scale = scale;
    same.dark = dark;
    const RenderReply expected = render(*plain, same);
    QVERIFY(expected.error.ok());
    QCOMPARE(first.image.size(), expected.image.size());
    QCOMPARE(first.tile, expected.tile);
    QVERIFY(first.image == expected.image);
}

void TestProcessEngine::arrivedRepliesDeliveredWhenAsked() {
    // What the helper has sent is emitted when asked for, without waiting
    // for the event loop to look at its socket.
    auto engine = viewer::engine::createProcessEngine();
    QSignalSpy opened(engine.get(), &DocumentEngine::opened);
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    engine->open(openShowing(path(u"three.pdf"_s), 300));
    QThread::msleep(1500);
    QVERIFY(opened.isEmpty());
    engine->deliverArrived();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.at(0).at(0).value<viewer::engine::OpenReply>().error.ok());
    QCOMPARE(rendered.size(), 1);
    QVERIFY(rendered.at(0).at(0).value<RenderReply>().error.ok());
}

void TestProcessEngine::helperModeAnswersEveryRequest() {
    // What the helper counts on from the threaded engine inside it: every
    // request answered, so that it knows when each is done.
    EngineOptions options;
    options.answerEveryRequest = true;
    auto engine = viewer::engine::createThreadedEngine(options);
    QVERIFY(open(*engine, path(u"text.pdf"_s)).error.ok());
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    QSignalSpy infos(engine.get(), &DocumentEngine::pageInfoReady);
    QSignalSpy sizes(engine.get(), &DocumentEngine::pageSizesReady);
    QSignalSpy outlines(engine.get(), &DocumentEngine::outlineReady);
    QSignalSpy searches(engine.get(), &DocumentEngine::searchProgress);
    QSignalSpy texts(engine.get(), &DocumentEngine::pageTextReady);
    engine->requestPageText({1, 7, 2});
    engine->cancel(1, 7);
    engine->render(renderRequest(1, 1, 0, 2));
    engine->cancel(1, 1);
    engine->search({1, 2, u"закон"_s});
    engine->cancel(1, 2);
    engine->requestPageInfo({1, 3, 4});
    engine->close(1);
    // A document never opened.
    engine->render(renderRequest(7, 4));
    engine->requestPageInfo({7, 5, 0});
    engine->requestPageSizes({7, 0, 8});
    engine->requestOutline(7);
    engine->search({7, 6, u"закон"_s});
    engine->requestPageText({7, 8, 0});
    QVERIFY(QTest::qWaitFor(
        [&] {
            int finished = 0;
            for (const auto &arguments : searches)
                finished += arguments.at(0).value<viewer::engine::SearchReply>().finished;
            return rendered.size() == 2 && infos.size() == 2 && sizes.size() == 1 &&
                   outlines.size() == 1 && finished == 2 && texts.size() == 2;
        },
        20000));
    for (const auto &arguments : texts) {
        const auto reply = arguments.at(0).value<viewer::engine::PageTextReply>();
        // The cancelled one may have been read before the cancel reached it.
        if (reply.request == 8 || !reply.error.ok())
            QCOMPARE(reply.error.kind, ErrorKind::Aborted);
    }
    for (const auto &arguments : rendered) {
        const auto reply = arguments.at(0).value<RenderReply>();
        // The first may have been drawn before the cancel reached it.
        if (reply.request == 4 || !reply.error.ok())
            QCOMPARE(reply.error.kind, ErrorKind::Aborted);
    }
    for (const auto &arguments : infos) {
        const auto reply = arguments.at(0).value<viewer::engine::PageInfoReply>();
        if (reply.request == 5)
            QCOMPARE(reply.error.kind, ErrorKind::Aborted);
    }
    QCOMPARE(outlines.at(0).at(0).value<viewer::engine::OutlineReply>().error.kind,
             ErrorKind::Aborted);
    QVERIFY(sizes.at(0).at(0).value<viewer::engine::PageSizesReply>().sizes.isEmpty());
    QTest::qWait(100);
    QCOMPARE(rendered.size(), 2);
    QCOMPARE(infos.size(), 2);
    QCOMPARE(texts.size(), 2);
}

// Read from the document's number tree (two levels, a prefix in Unicode),
// and across the helper's channel.
void TestProcessEngine::pageLabelsComeWithTheOpen() {
    QFETCH(bool, inHelper);
    auto engine = makeEngine(inHelper);
    const auto labelled = open(*engine, path(u"labels.pdf"_s), 1);
    QVERIFY2(labelled.error.ok(), qPrintable(labelled.error.message));
    QStringList labels;
    for (int page = 0; page < labelled.pageCount; ++page)
        labels.append(viewer::engine::PageLabel(labelled.pageLabels, page));
    QCOMPARE(labels, fixtures::pageLabelsOfFixture);
    // A document without labels has none.
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).pageLabels.isEmpty());
}

// The notes a reader meets, with the page's text and links: where they are,
// what they say and who wrote them; a hidden one is not among them. The
// file is only read: it is the same afterwards.
void TestProcessEngine::notesComeWithThePage() {
    QFETCH(bool, inHelper);
    const QByteArray before = fixtures::readBytes(path(u"notes.pdf"_s));
    auto engine = makeEngine(inHelper);
    QVERIFY(open(*engine, path(u"notes.pdf"_s), 1).error.ok());
    QSignalSpy info(engine.get(), &DocumentEngine::pageInfoReady);
    engine->requestPageInfo({1, 2, 0});
    QVERIFY(info.wait(20000));
    const auto reply = info.at(0).at(0).value<viewer::engine::PageInfoReply>();
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QVERIFY(reply.text.text.contains(fixtures::notedLine));
    using Kind = viewer::engine::Annotation::Kind;
    const QList<std::pair<Kind, fixtures::NoteOnPage>> expected = {
        {Kind::Note, fixtures::stickyNote},
        {Kind::Markup, fixtures::highlightComment},
        {Kind::FreeText, fixtures::freeTextNote}};
    QCOMPARE(reply.annotations.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const viewer::engine::Annotation &note = reply.annotations[i];
        QCOMPARE(note.kind, expected[i].first);
        QCOMPARE(note.text, expected[i].second.text);
        QCOMPARE(note.author, expected[i].second.author);
        // Where the document puts it, give or take the engine's rounding.
        const QRectF want = expected[i].second.rect;
        QVERIFY2(note.rect.intersected(want).width() > want.width() * 0.8 &&
                     want.contains(note.rect.center()),
                 qPrintable(u"%1: %2,%3 %4×%5"_s.arg(note.text)
                                .arg(note.rect.x())
                                .arg(note.rect.y())
                                .arg(note.rect.width())
                                .arg(note.rect.height())));
    }
    engine.reset();
    QCOMPARE(fixtures::readBytes(path(u"notes.pdf"_s)), before);
}

void TestProcessEngine::pageTextArrives() {
    QFETCH(bool, inHelper);
    auto engine = makeEngine(inHelper);
    QVERIFY(open(*engine, path(u"text.pdf"_s)).error.ok());
    QSignalSpy texts(engine.get(), &DocumentEngine::pageTextReady);
    QSignalSpy infos(engine.get(), &DocumentEngine::pageInfoReady);
    engine->requestPageText({1, 7, 4});
    engine->requestPageText({1, 8, 30}); // past the last page
    engine->requestPageInfo({1, 9, 4});
    QVERIFY(QTest::qWaitFor([&] { return texts.size() == 2 && infos.size() == 1; }, 20000));
    QHash<viewer::engine::RequestId, viewer::engine::PageTextReply> replies;
    for (const auto &arguments : texts) {
        const auto reply = arguments.at(0).value<viewer::engine::PageTextReply>();
        replies.insert(reply.request, reply);
    }
    QCOMPARE(replies.size(), 2);
    const auto text = replies.value(7);
    QCOMPARE(text.document, 1u);
    QCOMPARE(text.page, 4);
    QVERIFY2(text.error.ok(), qPrintable(text.error.message));
    QVERIFY(text.text.text.contains(u"Страница 5, строка 16"_s));
    // The same text and boxes as the page's info, without its links.
    const auto info = infos.at(0).at(0).value<viewer::engine::PageInfoReply>();
    QCOMPARE(text.text.text, info.text.text);
    QCOMPARE(text.text.boxes, info.text.boxes);

    const auto past = replies.value(8);
    QCOMPARE(past.page, 30);
    QVERIFY(!past.error.ok());
    QVERIFY(past.text.text.isEmpty());
}

void TestProcessEngine::pageTextOfClosedDocumentDropped() {
    QFETCH(bool, inHelper);
    auto engine = makeEngine(inHelper);
    QVERIFY(open(*engine, path(u"text.pdf"_s)).error.ok());
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).error.ok());
    QSignalSpy texts(engine.get(), &DocumentEngine::pageTextReady);
    // Some running, some queued, some cancelled, when the document closes.
    for (int page = 0; page < 30; ++page)
        engine->requestPageText({1, viewer::engine::RequestId(100 + page), page});
    for (int page = 0; page < 30; page += 2)
        engine->cancel(1, 100 + page);
    engine->close(1);
    engine->requestPageText({9, 1, 0}); // never opened
    engine->requestPageText({2, 200, 1});
    QVERIFY(texts.wait(20000));
    QTest::qWait(200);
    QCOMPARE(texts.size(), 1);
    const auto reply = texts.at(0).at(0).value<viewer::engine::PageTextReply>();
    QCOMPARE(reply.document, 2u);
    QCOMPARE(reply.request, 200u);
    QVERIFY(reply.error.ok());
}

void TestProcessEngine::pageTextWaitsForVisiblePages() {
    // A page shown while a whole document's text is being read comes before
    // most of that text: by the order of the replies.
    QFETCH(bool, inHelper);
    EngineOptions options;
    options.threads = 2;
    auto engine = makeEngine(inHelper, options);
    QVERIFY(open(*engine, path(u"many.pdf"_s)).error.ok());
    QStringList order;
    connect(engine.get(), &DocumentEngine::pageTextReady, this,
            [&order](const viewer::engine::PageTextReply &reply) {
                QVERIFY(reply.error.ok());
                order.append(u"text"_s);
            });
    connect(engine.get(), &DocumentEngine::rendered, this, [&order](const RenderReply &reply) {
        QVERIFY(reply.error.ok());
        order.append(u"page"_s);
    });
    const int pages = 100;
    for (int page = 0; page < pages; ++page)
        engine->requestPageText({1, viewer::engine::RequestId(page + 1), page});
    RenderRequest visible = renderRequest(1, 1000, 60, 0.25);
    visible.priority = viewer::engine::schedule::kVisiblePage;
    engine->render(visible);
    QVERIFY(QTest::qWaitFor([&] { return order.size() == pages + 1; }, 60000));
    const auto at = order.indexOf(u"page"_s);
    QVERIFY2(at >= 0 && at < pages / 2, qPrintable(u"the page came %1th"_s.arg(at + 1)));
}

void TestProcessEngine::manyRequestsAllAnswered() {
    // More than the socket holds at once, in both directions.
    auto engine = viewer::engine::createProcessEngine();
    QVERIFY(open(*engine, path(u"text.pdf"_s)).error.ok());
    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    QSignalSpy infos(engine.get(), &DocumentEngine::pageInfoReady);
    // Request ids name one request of a document, whatever its kind.
    for (int round = 0; round < 4; ++round) {
        for (int page = 0; page < 30; ++page) {
            const auto id = viewer::engine::RequestId(round * 100 + page + 1);
            engine->render(renderRequest(1, id, page, 0.5 + round * 0.25));
            engine->requestPageInfo({1, id + 10000, page});
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return rendered.size() == 120 && infos.size() == 120; }, 60000));
    QSet<viewer::engine::RequestId> seen;
    for (const auto &arguments : rendered) {
        const auto reply = arguments.at(0).value<RenderReply>();
        QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
        QVERIFY(!reply.image.isNull());
        seen.insert(reply.request);
    }
    QCOMPARE(seen.size(), 120);
    for (const auto &arguments : infos) {
        const auto reply = arguments.at(0).value<viewer::engine::PageInfoReply>();
        QVERIFY(reply.text.text.contains(u"Страница %1,"_s.arg(reply.page + 1)));
    }
}

void TestProcessEngine::killedHelperFailsWhatItWasDoing() {
    auto engine = viewer::engine::createProcessEngine();
    QVERIFY(open(*engine, path(u"three.pdf"_s), 1).error.ok());
    QVERIFY(open(*engine, path(u"hangs-here.pdf"_s), 2).error.ok());
    const QList<qint64> before = helpers::childHelpers();
    QCOMPARE(before.size(), 1);

    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    engine->render(renderRequest(2, 1));
    // Still unanswered a while later: the helper is working on it.
    QVERIFY(!rendered.wait(300));
    QVERIFY(::kill(pid_t(before.first()), SIGKILL) == 0);
    QVERIFY(rendered.wait(10000));
    const auto failed = rendered.at(0).at(0).value<RenderReply>();
    QCOMPARE(failed.request, 1u);
    QCOMPARE(failed.error.kind, ErrorKind::EngineFailed);
    QVERIFY(failed.image.isNull());

    // The next request is served by a new helper, the document it names
    // opened again there.
    const auto next = render(*engine, renderRequest(1, 2, 2));
    QVERIFY2(next.error.ok(), qPrintable(next.error.message));
    QVERIFY(!next.image.isNull());
    const QList<qint64> after = helpers::childHelpers();
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first() != before.first());
    // So is a new document.
    QVERIFY(open(*engine, path(u"text.pdf"_s), 3).error.ok());
}

void TestProcessEngine::crashFailsTheRenderAndTheNextOneWorks() {
    auto engine = viewer::engine::createProcessEngine();
    QVERIFY(open(*engine, path(u"crashes-here.pdf"_s), 1).error.ok());
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).error.ok());
    QSignalSpy infos(engine.get(), &DocumentEngine::pageInfoReady);
    const auto crashed = render(*engine, renderRequest(1, 1));
    QCOMPARE(crashed.error.kind, ErrorKind::EngineFailed);
    // Other pages of the same document still come (it is opened again), and
    // so do those of the other one.
    QSignalSpy text(engine.get(), &DocumentEngine::pageInfoReady);
    engine->requestPageInfo({1, 2, 1});
    QVERIFY(text.wait(20000));
    QVERIFY(text.at(0).at(0).value<viewer::engine::PageInfoReply>().error.ok());
    const auto other = render(*engine, renderRequest(2, 3));
    QVERIFY2(other.error.ok(), qPrintable(other.error.message));
}

void TestProcessEngine::hungRequestTimesOutOthersGoOn() {
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(400)));
    EngineOptions options;
    options.helperGraceMs = 400;
    options.threads = 2;
    auto engine = viewer::engine::createProcessEngine(options);
    QVERIFY(open(*engine, path(u"hangs-here.pdf"_s), 1).error.ok());
    QVERIFY(open(*engine, path(u"text.pdf"_s), 2).error.ok());
    QVERIFY(open(*engine, path(u"strokes.pdf"_s), 3).error.ok());
    const QList<qint64> before = helpers::childHelpers();
    QCOMPARE(before.size(), 1);

    QSignalSpy rendered(engine.get(), &DocumentEngine::rendered);
    RenderRequest hung = renderRequest(1, 1);
    hung.timeoutMs = 300;
    hung.priority = 400;
    engine->render(hung);
    // Beside it a slow page, which may still be drawing when the helper is
    // given up (it is then drawn by the next one), and more work than the
    // helper takes at once.
    RenderRequest slow = renderRequest(3, 2, 0, 0.5);
    slow.priority = 300;
    slow.timeoutMs = 20000;
    engine->render(slow);
    for (int page = 0; page < 6; ++page)
        engine->render(renderRequest(2, 10 + page, page));
    QVERIFY(QTest::qWaitFor([&] { return rendered.size() == 8; }, 30000));
    for (const auto &arguments : rendered) {
        const auto reply = arguments.at(0).value<RenderReply>();
        if (reply.document == 1) {
            QCOMPARE(reply.error.kind, ErrorKind::Timeout);
        } else {
            QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
            QVERIFY(!reply.image.isNull());
        }
    }
    // The helper that hung has gone; a new one serves the next request.
    QVERIFY(
        QTest::qWaitFor([&] { return !helpers::childHelpers().contains(before.first()); }, 5000));
    const auto next = render(*engine, renderRequest(2, 20, 4));
    QVERIFY2(next.error.ok(), qPrintable(next.error.message));
    const QList<qint64> after = helpers::childHelpers();
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first() != before.first());
}

void TestProcessEngine::memoryLimitTurnsABombIntoAnError() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's helper runs without an address-space limit");
#endif
    // 144 MB of grey pixels once decoded, under a megabyte on disk.
    constexpr int side = 12000;
    const QByteArray pixels = hostile::zlibZeros(quint64(side) * side);
    QVERIFY(fixtures::writeBytes(
        path(u"bomb.pdf"_s),
        fixtures::assemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R "
             "/Resources << /XObject << /Im0 5 0 R >> >> >>",
             "<< /Length 30 >>\nstream\nq 600 0 0 600 0 0 cm /Im0 Do Q\nendstream",
             "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
                 QByteArray::number(side) +
                 " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                 QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"})));
    // The whole page, at a scale that draws the image about as large as it
    // is: the engine decodes every pixel (and the page is 160 MB).
    RenderRequest request = renderRequest(1, 1, 0, 10.5);
    request.timeoutMs = 0;

    // The budget lets it through: so does a helper without a limit...
    EngineOptions options;
    options.memoryBudget = std::size_t(16) << 30;
    options.storeSize = std::size_t(64) << 20;
    options.threads = 1;
    options.helperAddressSpace = 0;
    {
        auto unlimited = viewer::engine::createProcessEngine(options);
        QVERIFY(open(*unlimited, path(u"bomb.pdf"_s)).error.ok());
        const auto drawn = render(*unlimited, request, 60000);
        QVERIFY2(drawn.error.ok(), qPrintable(drawn.error.message));
    }
    // ...but not one whose address space is limited.
    options.helperAddressSpace = std::size_t(384) << 20;
    auto engine = viewer::engine::createProcessEngine(options);
    QVERIFY(open(*engine, path(u"bomb.pdf"_s)).error.ok());
    const auto bomb = render(*engine, request, 60000);
    QCOMPARE(bomb.error.kind, ErrorKind::OutOfMemory);
    QVERIFY(bomb.image.isNull());

    // The same helper goes on with the next document.
    QVERIFY(open(*engine, path(u"three.pdf"_s), 2).error.ok());
    QVERIFY(render(*engine, renderRequest(2, 2)).error.ok());
}

void TestProcessEngine::stoppedHelperIsTheEnginesFault() {
    EngineOptions options;
    options.helperGraceMs = 300;
    auto engine = viewer::engine::createProcessEngine(options);
    QVERIFY(open(*engine, path(u"three.pdf"_s)).error.ok());
    const QList<qint64> before = helpers::childHelpers();
    QCOMPARE(before.size(), 1);
    QSignalSpy restarted(engine.get(), &DocumentEngine::restarted);

    // Stopped, the helper draws nothing: past the page's limit it is given
    // up, and the page is not the one to blame.
    QVERIFY(::kill(pid_t(before.first()), SIGSTOP) == 0);
    RenderRequest page = renderRequest(1, 1, 1);
    page.timeoutMs = 300;
    const auto failed = render(*engine, page);
    QCOMPARE(failed.error.kind, ErrorKind::EngineFailed);
    QCOMPARE(failed.error.cause(), viewer::engine::FailureCause::Engine);

    // A new helper comes up by itself and says so; the page is drawn there.
    QVERIFY(restarted.wait(10000));
    const QList<qint64> after = helpers::childHelpers();
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first() != before.first());
    page.request = 2;
    const auto drawn = render(*engine, page);
    QVERIFY2(drawn.error.ok(), qPrintable(drawn.error.message));
    QVERIFY(!drawn.image.isNull());
}

void TestProcessEngine::removedHelperSaysSoUntilItIsBack() {
    // A copy of the helper, removed and put back as the same file.
    QVERIFY(QDir(dir_.path()).mkpath(u"copy"_s));
    const QString helper = path(u"copy/lexaria-engine"_s);
    const QString aside = path(u"copy/aside"_s);
    QVERIFY(QFile::copy(viewer::engine::findHelper(), helper));
    EngineOptions options;
    options.helperPath = helper;
    auto engine = viewer::engine::createProcessEngine(options);
    QVERIFY(open(*engine, path(u"three.pdf"_s), 1).error.ok());
    const QList<qint64> first = helpers::childHelpers();
    QCOMPARE(first.size(), 1);

    // Gone while no helper runs: every open says the same, at once.
    QVERIFY(QFile::rename(helper, aside));
    QVERIFY(::kill(pid_t(first.first()), SIGKILL) == 0);
    QVERIFY(QTest::qWaitFor([] { return helpers::childHelpers().isEmpty(); }, 5000));
    for (viewer::engine::DocumentId id = 2; id < 5; ++id) {
        const auto reply = open(*engine, path(u"text.pdf"_s), id);
        QCOMPARE(reply.error.kind, ErrorKind::EngineUnavailable);
    }

    // Back, with its name, size and times unchanged: the next open uses it.
    QVERIFY(QFile::rename(aside, helper));
    const auto back = open(*engine, path(u"text.pdf"_s), 5);
    QVERIFY2(back.error.ok(), qPrintable(back.error.message));
    QVERIFY(render(*engine, renderRequest(5, 1)).error.ok());
}

namespace {

// A field of /proc/<pid>/status, in kB; -1 when it cannot be read.
qint64 statusKb(qint64 pid, const QByteArray &field) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

void TestProcessEngine::hostileOutlineIsCut_data() {
    QTest::addColumn<hostile::OutlineShape>("shape");
    QTest::addColumn<int>("entries"); // expected, at most the bounds
    QTest::addColumn<int>("titleLength");
    QTest::addColumn<bool>("cut");
    using viewer::engine::maxOutlineDepth;
    using viewer::engine::maxOutlineEntries;
    using viewer::engine::maxOutlineTextUnits;
    using viewer::engine::maxOutlineTitle;
    QTest::newRow("ten titles of a mebibyte")
        << hostile::OutlineShape{10, false, 1 << 20, false, false} << 10 << maxOutlineTitle
        << false;
    QTest::newRow("20 000 entries sharing one 8 000-letter title")
        << hostile::OutlineShape{20000, false, 8000, true, false}
        << int(maxOutlineTextUnits / maxOutlineTitle) << maxOutlineTitle << true;
    QTest::newRow("200 000 levels deep")
        << hostile::OutlineShape{200000, true, 8, false, false} << maxOutlineDepth << 8 << true;
    QTest::newRow("more entries than the bound")
        << hostile::OutlineShape{maxOutlineEntries + 5, false, 4, false, false} << maxOutlineEntries
        << 4 << true;
    QTest::newRow("a loop of siblings")
        << hostile::OutlineShape{3, false, 8, false, true} << 3 << 8 << true;
    QTest::newRow("within the bounds")
        << hostile::OutlineShape{maxOutlineDepth, true, maxOutlineTitle, true, false}
        << maxOutlineDepth << maxOutlineTitle << false;
}

void TestProcessEngine::hostileOutlineIsCut() {
    QFETCH(hostile::OutlineShape, shape);
    QFETCH(int, entries);
    QFETCH(int, titleLength);
    QFETCH(bool, cut);
    QVERIFY(fixtures::writeBytes(path(u"outline.pdf"_s), hostile::withOutline(shape)));
    auto engine = viewer::engine::createProcessEngine();
    QVERIFY(open(*engine, path(u"outline.pdf"_s)).error.ok());
    const QList<qint64> helper = helpers::childHelpers();
    QCOMPARE(helper.size(), 1);
    const qint64 before = statusKb(helper.first(), "VmRSS");

    QSignalSpy spy(engine.get(), &DocumentEngine::outlineReady);
    engine->requestOutline(1);
    QVERIFY(spy.wait(30000));
    const auto reply = spy.at(0).at(0).value<viewer::engine::OutlineReply>();
    // Read to its bounds by the same helper, in little memory.
    QCOMPARE(helpers::childHelpers(), helper);
    const qint64 peak = statusKb(helper.first(), "VmHWM");
    qInfo("helper memory: %lld kB before the outline, %lld kB at most after", before, peak);
    QVERIFY2(peak - before < 128 * 1024, qPrintable(QString::number(peak - before)));
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QCOMPARE(reply.entries.size(), entries);
    QCOMPARE(reply.cut, cut);
    for (const auto &entry : reply.entries) {
        QCOMPARE(entry.title.size(), titleLength);
        QCOMPARE(entry.page, 0);
    }
    if (shape.titleChars > viewer::engine::maxOutlineTitle)
        QVERIFY(reply.entries.first().title.endsWith(u'…'));
    if (shape.deep)
        QCOMPARE(reply.entries.last().depth, entries - 1);
}

void TestProcessEngine::noHelperProgram() {
    EngineOptions options;
    options.helperPath = path(u"helper-put-back-later"_s);
    // The process engine without its program answers, with errors that say
    // so; it never reads the document itself.
    auto engine = viewer::engine::createProcessEngine(options);
    const int helpersBefore = int(helpers::childHelpers().size());
    const auto reply = open(*engine, path(u"three.pdf"_s));
    QCOMPARE(reply.error.kind, ErrorKind::EngineUnavailable);
    QCOMPARE(reply.pageCount, 0);
    QCOMPARE(int(helpers::childHelpers().size()), helpersBefore);

    // Put back, the helper is found when a document is next opened.
    QVERIFY(QFile::link(viewer::engine::findHelper(), options.helperPath));
    const auto again = open(*engine, path(u"three.pdf"_s), 2);
    QVERIFY2(again.error.ok(), qPrintable(again.error.message));
    QCOMPARE(again.pageCount, 3);
    QVERIFY(render(*engine, renderRequest(2, 1)).error.ok());
}

void TestProcessEngine::sandboxEndsEveryEscape_data() {
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("sandboxed");
    // "killed", or what the call returned: "-1" for a refusal, "" for anything.
    QTest::addColumn<QString>("outcome");
    const QString killed = u"killed"_s;
    QTest::newRow("open a file") << u"open"_s << true << killed;
    QTest::newRow("create a file") << u"create"_s << true << killed;
    QTest::newRow("make a network socket") << u"socket"_s << true << killed;
    QTest::newRow("make a local socket") << u"unix-socket"_s << true << killed;
    QTest::newRow("start a program") << u"exec"_s << true << killed;
    QTest::newRow("fork") << u"fork"_s << true << killed;
    QTest::newRow("trace a process") << u"ptrace"_s << true << killed;
    QTest::newRow("executable memory is refused") << u"exec-memory"_s << true << u"-1"_s;
    QTest::newRow("stat a path") << u"stat-path"_s << true << killed;
    QTest::newRow("stat a path as if a descriptor")
        << u"stat-path-as-descriptor"_s << true << killed;
    QTest::newRow("statx a path") << u"statx-path"_s << true << killed;
    QTest::newRow("stat a descriptor it holds") << u"stat-descriptor"_s << true << u"0"_s;
    // A file the program was given open by whoever started it, without
    // close-on-exec: the helper never has it.
    QTest::newRow("write to a descriptor the program inherited")
        << u"write-fd=inherited"_s << true << u"-1"_s;
    QTest::newRow("write to its own output") << u"write-fd=1"_s << true << u"7"_s;
    QTest::newRow("a call of another architecture") << u"x32"_s << true << killed;
    QTest::newRow("a thread in a namespace of its own") << u"clone-namespace"_s << true << killed;
    // The same attempts are really made: without the sandbox they return.
    QTest::newRow("unsandboxed: open a file") << u"open"_s << false << QString();
    QTest::newRow("unsandboxed: make a socket") << u"socket"_s << false << QString();
    QTest::newRow("unsandboxed: executable memory") << u"exec-memory"_s << false << u"0"_s;
    QTest::newRow("unsandboxed: stat a path as if a descriptor")
        << u"stat-path-as-descriptor"_s << false << u"0"_s;
}

void TestProcessEngine::sandboxEndsEveryEscape() {
    QFETCH(QString, attempt);
    QFETCH(bool, sandboxed);
    QFETCH(QString, outcome);
    // Left open for whatever this test starts, as a careless launcher would.
    QFile inherited(path(u"inherited.txt"_s));
    QVERIFY(inherited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Far above any the helper opens itself, which would take its number.
    const int fd = ::fcntl(inherited.handle(), F_DUPFD, 500);
    QVERIFY(fd >= 0);
    const auto closeInherited = qScopeGuard([fd] { ::close(fd); });
    attempt.replace(u"=inherited"_s, u"="_s + QString::number(fd));
    // Read by the helper as it starts, which is when the engine is made.
    qputenv("LEXARIA_TEST_ENGINE_ESCAPE", (attempt + u":escapes-here"_s).toUtf8());
    if (!sandboxed)
        qputenv("LEXARIA_ENGINE_NO_SANDBOX", "1");
    auto engine = viewer::engine::createProcessEngine();
    qunsetenv("LEXARIA_TEST_ENGINE_ESCAPE");
    qunsetenv("LEXARIA_ENGINE_NO_SANDBOX");

    QVERIFY(open(*engine, path(u"three.pdf"_s), 1).error.ok());
    const QList<qint64> before = helpers::childHelpers();
    QCOMPARE(before.size(), 1);
    const auto escape = open(*engine, path(u"escapes-here.pdf"_s), 2);
    if (outcome == u"killed") {
        // The helper is gone, and with it only the open it was doing.
        QCOMPARE(escape.error.kind, ErrorKind::EngineFailed);
        QVERIFY2(!escape.error.message.contains(u"escape attempt"_s),
                 qPrintable(escape.error.message));
        // Ended whole, not left with a thread gone: the program hears of
        // it from the helper's end, not from its time limit.
        QVERIFY2(!escape.error.message.contains(u"no answer"_s), qPrintable(escape.error.message));
        QVERIFY(QTest::qWaitFor([&] { return !helpers::childHelpers().contains(before.first()); },
                                5000));
    } else {
        const QString returned = u"escape attempt: %1 returned "_s.arg(attempt);
        QVERIFY2(escape.error.message.startsWith(returned), qPrintable(escape.error.message));
        if (!outcome.isEmpty())
            QCOMPARE(escape.error.message.mid(returned.size()), outcome);
        QCOMPARE(helpers::childHelpers(), before);
    }
    QCOMPARE(QFileInfo(inherited.fileName()).size(), 0);
    // The document open before and the next one are drawn all the same.
    const auto earlier = render(*engine, renderRequest(1, 1));
    QVERIFY2(earlier.error.ok(), qPrintable(earlier.error.message));
    QVERIFY(open(*engine, path(u"text.pdf"_s), 3).error.ok());
    const auto next = render(*engine, renderRequest(3, 2));
    QVERIFY2(next.error.ok(), qPrintable(next.error.message));
    QVERIFY(!next.image.isNull());
}

void TestProcessEngine::helperHoldsOnlyWhatItIsGiven() {
    // Left open by whoever started the program; a wrapper between the
    // program and the helper leaves another (broken_engine.cpp, "wrap").
    QFile inherited(path(u"inherited-by-program.txt"_s));
    QVERIFY(inherited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const int fd = ::fcntl(inherited.handle(), F_DUPFD, 500);
    QVERIFY(fd >= 0);
    const auto closeInherited = qScopeGuard([fd] { ::close(fd); });
    const QString report = path(u"wrapper-report.txt"_s);
    qputenv("LEXARIA_TEST_BROKEN_ENGINE", "wrap");
    qputenv("LEXARIA_TEST_WRAPPED_ENGINE", QFile::encodeName(viewer::engine::findHelper()));
    qputenv("LEXARIA_TEST_WRAPPER_REPORT", QFile::encodeName(report));
    qputenv("LEXARIA_TEST_ENGINE_ESCAPE", "write-fd=600:escapes-here");
    EngineOptions options;
    options.helperPath = QStringLiteral(LEXARIA_BROKEN_ENGINE);
    auto engine = viewer::engine::createProcessEngine(options);
    const auto unset = qScopeGuard([] {
        for (const char *name : {"LEXARIA_TEST_BROKEN_ENGINE", "LEXARIA_TEST_WRAPPED_ENGINE",
                                 "LEXARIA_TEST_WRAPPER_REPORT", "LEXARIA_TEST_ENGINE_ESCAPE"})
            qunsetenv(name);
    });
    const auto first = open(*engine, path(u"three.pdf"_s), 1);
    QVERIFY2(first.error.ok(), qPrintable(first.error.message));

    // The program passes the standard three and the helper's socket.
    QFile listed(report);
    QVERIFY(listed.open(QIODevice::ReadOnly));
    const QList<QByteArray> fds = listed.readAll().trimmed().split('\n');
    QCOMPARE(fds.size(), 4);
    QCOMPARE(fds.mid(0, 3), (QList<QByteArray>{"0", "1", "2"}));
    // The helper closes what the wrapper left open before its sandbox.
    const auto escape = open(*engine, path(u"escapes-here.pdf"_s), 2);
    QCOMPARE(escape.error.message, u"escape attempt: write-fd=600 returned -1"_s);
    QCOMPARE(QFileInfo(report).size(), listed.size());
    QCOMPARE(QFileInfo(inherited.fileName()).size(), 0);
}

// --- the socket and the shared memory on their own --------------------------

namespace {

int memfdHolding(quint32 value) {
    const int fd = ::memfd_create("test", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, &value, sizeof value) != sizeof value)
        return -1;
    return fd;
}

quint32 valueIn(int fd) {
    quint32 value = 0;
    if (::pread(fd, &value, sizeof value, 0) != sizeof value)
        return 0;
    return value;
}

} // namespace

void TestProcessEngine::channelPairsFramesWithDescriptors() {
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    viewer::engine::helper::Channel writer(fds[0]);
    viewer::engine::helper::Channel reader(fds[1]);
    // Frames of all sizes, every third with a descriptor: each one must come
    // out with its own, however the reads cut the stream.
    constexpr int count = 600;
    int sent = 0;
    int received = 0;
    while (received < count) {
        while (sent < count && sent - received < 50) {
            const QByteArray payload(qsizetype(sent * 997 % 70000), char('a' + sent % 26));
            writer.queue(viewer::engine::helper::FrameType::PageInfo,
                         QByteArray::number(sent) + ':' + payload,
                         sent % 3 == 0 ? memfdHolding(quint32(sent)) : -1);
            ++sent;
        }
        QVERIFY(writer.flush());
        QVERIFY(reader.receive(std::size_t(96) << 10));
        viewer::engine::helper::Frame frame;
        bool broken = false;
        while (reader.next(&frame, &broken)) {
            const int number = frame.payload.left(frame.payload.indexOf(':')).toInt();
            QCOMPARE(number, received);
            QCOMPARE(frame.payload.size(),
                     QByteArray::number(number).size() + 1 + number * 997 % 70000);
            if (number % 3 == 0) {
                QVERIFY(frame.fd >= 0);
                QCOMPARE(valueIn(frame.fd), quint32(number));
                ::close(frame.fd);
            } else {
                QCOMPARE(frame.fd, -1);
            }
            ++received;
        }
        QVERIFY(!broken);
    }
}

void TestProcessEngine::channelRefusesBrokenFrames() {
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    viewer::engine::helper::Channel reader(fds[1]);
    // A header announcing more than any frame may hold.
    const quint32 header[2] = {viewer::engine::helper::maxFrameBytes + 1, 2};
    QCOMPARE(::write(fds[0], header, sizeof header), qint64(sizeof header));
    QVERIFY(reader.receive());
    viewer::engine::helper::Frame frame;
    bool broken = false;
    QVERIFY(!reader.next(&frame, &broken));
    QVERIFY(broken);

    // A frame that says it brings a descriptor and does not.
    int more[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, more), 0);
    viewer::engine::helper::Channel second(more[1]);
    const quint32 claim[2] = {0, 2u | (1u << 16)};
    QCOMPARE(::write(more[0], claim, sizeof claim), qint64(sizeof claim));
    QVERIFY(second.receive());
    broken = false;
    QVERIFY(!second.next(&frame, &broken));
    QVERIFY(broken);

    // The other end closing is the end of the stream.
    ::close(more[0]);
    QVERIFY(!second.receive());
    ::close(fds[0]);
}

void TestProcessEngine::sharedImageChecks_data() {
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("sealed and large enough") << true << 64 * 32 * 4 << QSize(64, 32) << true;
    QTest::newRow("not sealed: it could shrink under us")
        << false << 64 * 32 * 4 << QSize(64, 32) << false;
    QTest::newRow("smaller than the image it claims")
        << true << 64 * 31 * 4 << QSize(64, 32) << false;
    QTest::newRow("past the cap on image size") << true << 4096 << QSize(20000, 20000) << false;
    QTest::newRow("no pixels") << true << 4096 << QSize(0, 16) << false;
}

void TestProcessEngine::sharedImageChecks() {
    QFETCH(bool, sealed);
    QFETCH(int, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, mapped);
    const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, bytes), 0);
    if (sealed)
        QCOMPARE(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    QString why;
    const QImage image = viewer::engine::helper::mapSharedImage(fd, size.width(), size.height(),
                                                                std::size_t(256) << 20, &why);
    QCOMPARE(!image.isNull(), mapped);
    QCOMPARE(why.isEmpty(), mapped);
    if (mapped) {
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixel(63, 31), 0u);
    }

    // The helper's side makes sealed images that map.
    const auto images = viewer::engine::helper::SharedImages::create(std::size_t(1) << 20);
    QVERIFY(images->allocate(1024, 1024).isNull()); // 4 MiB, past its cap
    QImage drawn = images->allocate(40, 30);
    QVERIFY(!drawn.isNull());
    drawn.fill(qRgb(10, 200, 30));
    const int shared = images->descriptorOf(drawn);
    QVERIFY(shared >= 0);
    QCOMPARE(images->descriptorOf(QImage(40, 30, QImage::Format_ARGB32_Premultiplied)), -1);
    const QImage seen = viewer::engine::helper::mapSharedImage(shared, 40, 30, 1 << 20, &why);
    QCOMPARE(seen, drawn);
}

// The helper draws pages into buffers it keeps for the next pages: never more
// than it was told nor longer, the smallest that fits reused, all given back
// on drop.
void TestProcessEngine::imageBuffersKeepOnlyAFew() {
    using viewer::engine::helper::ImageBuffers;
    const auto buffers = ImageBuffers::create(std::size_t(1) << 20, 2);
    QVERIFY(buffers->allocate(1024, 1024).isNull()); // 4 MiB, past its cap
    QVERIFY(buffers->allocate(0, 30).isNull());
    std::vector<QImage> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(buffers->allocate(40, 30));
        QVERIFY(!pages.back().isNull());
        pages.back().fill(qRgb(10, 20 * i, 30));
        QCOMPARE(pages.back().pixel(39, 29), qRgb(10, 20 * i, 30));
    }
    std::vector<const uchar *> drawnIn;
    for (const QImage &page : pages)
        drawnIn.push_back(page.constBits());
    pages.clear();
    QCOMPARE(buffers->keptCount(), 2);

    // Kept buffers come back; a larger page takes a new one, kept in place of
    // a smaller one.
    QImage again = buffers->allocate(30, 40);
    QVERIFY(std::find(drawnIn.begin(), drawnIn.end(), again.constBits()) != drawnIn.end());
    QCOMPARE(buffers->keptCount(), 1);
    QImage large = buffers->allocate(400, 300);
    QVERIFY(!large.isNull());
    const uchar *largeBits = large.constBits();
    again = QImage();
    large = QImage();
    QCOMPARE(buffers->keptCount(), 2);
    const QImage reused = buffers->allocate(300, 400);
    QCOMPARE(reused.constBits(), largeBits);
    buffers->drop();
    QCOMPARE(buffers->keptCount(), 0);

    // One no page has wanted for a while goes.
    const auto aging = ImageBuffers::create(std::size_t(1) << 20, 2, 4);
    aging->allocate(40, 30);
    for (int i = 0; i < 4; ++i) {
        aging->allocate(400, 300);
        QCOMPARE(aging->keptCount(), 2);
    }
    aging->allocate(400, 300);
    QCOMPARE(aging->keptCount(), 1);
}

namespace {

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

void TestProcessEngine::imageArenaHandsPartsOverAndBack() {
    using viewer::engine::helper::ArenaSlots;
    using viewer::engine::helper::ImageArena;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const auto arena = ImageArena::create(64 * page);
    QVERIFY(arena);
    int wakes = 0;
    arena->setReleaseHandler([&] { ++wakes; });
    const auto parts = ArenaSlots::adopt(arena->duplicateDescriptor(), arena->size());
    QVERIFY(parts);

    // Side by side, each on pages of its own.
    // A page of memory each.
    const int width = int(page / 16);
    const QImage red = filled(width, 4, qRgb(200, 0, 0));
    const QImage blue = filled(width, 4, qRgb(0, 0, 200));
    const qint64 first = parts->place(red);
    const qint64 second = parts->place(blue);
    QCOMPARE(first, qint64(0));
    QCOMPARE(second, qint64(page));
    QString why;
    QImage seenRed = arena->image(quint64(first), width, 4, std::size_t(1) << 20, &why);
    QImage seenBlue = arena->image(quint64(second), width, 4, std::size_t(1) << 20, &why);
    QCOMPARE(seenRed, red);
    QCOMPARE(seenBlue, blue);
    QCOMPARE(arena->imagesInUse(), 2);
    // Larger than what is free: the caller sends it another way.
    QCOMPARE(parts->place(filled(int(page), 64, 0)), qint64(-1));

    // Given back in one batch when the images go, copies included.
    QImage copy = seenRed;
    seenRed = QImage();
    QCOMPARE(wakes, 0);
    QCOMPARE(arena->imagesInUse(), 2);
    seenBlue = QImage();
    QCOMPARE(wakes, 1);
    copy = QImage();
    QCOMPARE(wakes, 1);
    QCOMPARE(arena->imagesInUse(), 0);
    const QList<quint64> released = arena->takeReleased();
    QCOMPARE(released.size(), 2);
    for (quint64 offset : released)
        parts->release(offset);
    QCOMPARE(parts->bytesInUse(), std::size_t(0));
    QVERIFY(arena->takeReleased().isEmpty());

    // The freed parts are merged again: the largest image fits whole, at the
    // start, over what the first two used.
    const QImage large = filled(int(page / 4), 64, qRgb(0, 150, 0));
    QCOMPARE(parts->place(large), qint64(0));
    QCOMPARE(arena->image(0, large.width(), large.height(), std::size_t(1) << 30, &why), large);
    QCOMPARE(arena->takeReleased(), QList<quint64>{0});
    parts->release(0);

    // What is given back to the system reads as zeros.
    parts->giveBack();
    const QImage gone = arena->image(0, 40, 30, std::size_t(1) << 20, &why);
    QCOMPARE(gone.pixel(5, 5), 0u);
}

void TestProcessEngine::imageArenaRefusesWhatTheHelperMakesUp_data() {
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<QSize>("size");
    const quint64 page = quint64(::sysconf(_SC_PAGESIZE));
    QTest::newRow("past the end") << 16 * page << QSize(4, 4);
    QTest::newRow("running over the end") << 15 * page << QSize(int(page / 4), 2);
    QTest::newRow("a huge offset") << ~quint64(0) - 8 << QSize(4, 4);
    QTest::newRow("inside the image in use") << page + 64 << QSize(4, 4);
    QTest::newRow("ending in the image in use") << page - 16 << QSize(16, 1);
    QTest::newRow("past the cap on image size") << 2 * page << QSize(20000, 20000);
    QTest::newRow("no pixels") << 2 * page << QSize(0, 16);
}

void TestProcessEngine::imageArenaRefusesWhatTheHelperMakesUp() {
    QFETCH(quint64, offset);
    QFETCH(QSize, size);
    const quint64 page = quint64(::sysconf(_SC_PAGESIZE));
    const auto arena = viewer::engine::helper::ImageArena::create(16 * page);
    QVERIFY(arena);
    QString why;
    // An image in use on the second page.
    const QImage held = arena->image(page, int(page / 4), 1, std::size_t(1) << 20, &why);
    QVERIFY(!held.isNull());
    const QImage image =
        arena->image(offset, size.width(), size.height(), std::size_t(256) << 20, &why);
    QVERIFY(image.isNull());
    QVERIFY(!why.isEmpty());
    QCOMPARE(arena->imagesInUse(), 1);

    // The helper's side takes only the sealed memory of the size it is told.
    QVERIFY(!viewer::engine::helper::ArenaSlots::adopt(arena->duplicateDescriptor(), 8 * page));
    const int unsealed = ::memfd_create("test", MFD_CLOEXEC);
    QCOMPARE(::ftruncate(unsealed, off_t(16 * page)), 0);
    QVERIFY(!viewer::engine::helper::ArenaSlots::adopt(unsealed, 16 * page));
}

QTEST_MAIN(TestProcessEngine)
#include "tst_process_engine.moc"
