// The pane with its engine in the helper process, as the reader meets it:
// what is shown when the helper is killed while it works, or hangs on a
// page, and that the next document opens all the same.
//
// The helper beside this test hangs on the renders of documents whose path
// holds "hangs-here" and on opening those whose path holds "hangs-open", and
// tries to open a file of its own when it opens one whose path holds
// "escapes-here", which its sandbox ends. A broken one (broken_engine.cpp)
// stands in for a helper that hangs, exits or talks nonsense.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/helper_processes.h"

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/print/print_progress.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

#include <csignal>

using namespace Qt::StringLiterals;
using viewer::MessageKind;
using viewer::ViewerPane;

Q_DECLARE_METATYPE(viewer::MessageKind)

namespace {

int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    }
    return dark;
}

// Passes everything on to the engine it wraps, keeping the opens and the
// renders asked of it.
class RecordingEngine : public viewer::engine::DocumentEngine {
public:
    explicit RecordingEngine(std::unique_ptr<DocumentEngine> engine)
        : engine_(std::move(engine)) {
        using E = DocumentEngine;
        connect(engine_.get(), &E::opened, this, &E::opened);
        connect(engine_.get(), &E::pageSizesReady, this, &E::pageSizesReady);
        connect(engine_.get(), &E::rendered, this, &E::rendered);
        connect(engine_.get(), &E::pageInfoReady, this, &E::pageInfoReady);
        connect(engine_.get(), &E::pageTextReady, this, &E::pageTextReady);
        connect(engine_.get(), &E::outlineReady, this, &E::outlineReady);
        connect(engine_.get(), &E::searchProgress, this, &E::searchProgress);
        connect(engine_.get(), &E::pagesExtracted, this, &E::pagesExtracted);
        connect(engine_.get(), &E::restarted, this, &E::restarted);
    }

    void open(const viewer::engine::OpenRequest &request) override {
        opens.append(request);
        engine_->open(request);
    }
    void close(viewer::engine::DocumentId document) override { engine_->close(document); }
    void requestPageSizes(const viewer::engine::PageSizesRequest &request) override {
        engine_->requestPageSizes(request);
    }
    void render(const viewer::engine::RenderRequest &request) override {
        renders.append(request);
        engine_->render(request);
    }
    void cancel(viewer::engine::DocumentId document, viewer::engine::RequestId request) override {
        engine_->cancel(document, request);
    }
    void requestPageInfo(const viewer::engine::PageInfoRequest &request) override {
        engine_->requestPageInfo(request);
    }
    void requestPageText(const viewer::engine::PageTextRequest &request) override {
        engine_->requestPageText(request);
    }
    void requestOutline(viewer::engine::DocumentId document) override {
        engine_->requestOutline(document);
    }
    void search(const viewer::engine::SearchRequest &request) override { engine_->search(request); }
    void extractPages(const viewer::engine::ExtractPagesRequest &request) override {
        engine_->extractPages(request);
    }
    void deliverArrived() override {
        if (delivering)
            delivering();
        engine_->deliverArrived();
    }

    QList<viewer::engine::OpenRequest> opens;
    QList<viewer::engine::RenderRequest> renders;
    std::function<void()> delivering;

private:
    std::unique_ptr<DocumentEngine> engine_;
};

// Calls back at each paint of the watched widget, before it paints.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget *watched, std::function<void()> painted)
        : QObject(watched)
        , painted_(std::move(painted)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted_();
        return false;
    }

private:
    const std::function<void()> painted_;
};

} // namespace

class TestViewerHelper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paneDrawsThroughTheHelper_data();
    void paneDrawsThroughTheHelper();
    void firstPageComesWithTheOpen_data();
    void firstPageComesWithTheOpen();
    void firstPaintShowsWhatHasCome();
    void helperKilledWhileDrawing();
    void helperKilledWhileOpening();
    void pageThatHangsTimesOut();
    void pageFailedByAStoppedHelperDrawsAfterIt();
    void documentThatBreaksOutEndsTheHelperOnly_data();
    void documentThatBreaksOutEndsTheHelperOnly();
    void brokenHelperIsNotADamagedDocument_data();
    void brokenHelperIsNotADamagedDocument();
    void missingHelperSaysSo();
    void longPrintShowsProgressAndCancels();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    // The pane as the program makes it, or with the engine given.
    void makePane(std::unique_ptr<viewer::engine::DocumentEngine> engine = {});
    bool waitForResult(int timeoutMs = 20000);
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    // The one helper the pane has started.
    qint64 onlyHelper() const;
    // A pane showing two.pdf through its helper; first is that helper.
    void startWithHelper(qint64 *first);
    // message, a spy on messageShown, names location as one the program
    // failed on.
    void expectEngineFailed(const QSignalSpy &message, const QString &location);
    // The next document opens and is drawn by a helper other than first.
    void expectNewHelperDraws(qint64 first);
    // The words on the message page, title and detail.
    QString messageTitle() const;
    QString messageDetail() const;
    QPushButton *retryButton() const;

    QTemporaryDir dir_;
    std::unique_ptr<ViewerPane> pane_;
};

void TestViewerHelper::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("LEXARIA_TEST_ENGINE_HANG", "hangs-here");
    qputenv("LEXARIA_TEST_ENGINE_HANG_OPEN", "hangs-open");
    qputenv("LEXARIA_TEST_ENGINE_ESCAPE", "open:escapes-here");
    fixtures::PdfContent three;
    three.pages = 3;
    three.title = u"Титульный лист"_s;
    QVERIFY(fixtures::writePdf(path(u"three.pdf"_s), three));
    fixtures::PdfContent two;
    two.pages = 2;
    QVERIFY(fixtures::writePdf(path(u"two.pdf"_s), two));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"hangs-here.pdf"_s)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"hangs-open.pdf"_s)));
    QVERIFY(QFile::copy(path(u"three.pdf"_s), path(u"escapes-here.pdf"_s)));
}

void TestViewerHelper::init() {
    // Helpers of the test before are gone first.
    QVERIFY(QTest::qWaitFor([] { return helpers::childHelpers().isEmpty(); }, 5000));
}

void TestViewerHelper::cleanup() {
    pane_.reset();
}

void TestViewerHelper::makePane(std::unique_ptr<viewer::engine::DocumentEngine> engine) {
    pane_ =
        engine ? std::make_unique<ViewerPane>(std::move(engine)) : std::make_unique<ViewerPane>();
    pane_->resize(400, 550);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

bool TestViewerHelper::waitForResult(int timeoutMs) {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, timeoutMs))
        return false;
    return !shown.isEmpty();
}

QString TestViewerHelper::messageTitle() const {
    const auto *label = pane_->findChild<QLabel *>(u"MessageTitle"_s);
    return label && label->isVisible() ? label->text() : QString();
}

QString TestViewerHelper::messageDetail() const {
    const auto *label = pane_->findChild<QLabel *>(u"MessageDetail"_s);
    return label && label->isVisible() ? label->text() : QString();
}

QPushButton *TestViewerHelper::retryButton() const {
    return pane_->findChild<QPushButton *>(u"MessageRetry"_s);
}

qint64 TestViewerHelper::onlyHelper() const {
    const QList<qint64> pids = helpers::childHelpers();
    return pids.size() == 1 ? pids.first() : -1;
}

void TestViewerHelper::startWithHelper(qint64 *first) {
    makePane();
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    *first = onlyHelper();
    QVERIFY(*first > 0);
}

void TestViewerHelper::expectEngineFailed(const QSignalSpy &message, const QString &location) {
    QCOMPARE(message.at(0).at(0).toString(), location);
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::EngineFailed);
    QVERIFY(pane_->messageText().contains(QFileInfo(location).fileName()));
}

void TestViewerHelper::expectNewHelperDraws(qint64 first) {
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 3);
    QVERIFY(view()->pageMessage(0).isEmpty());
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
    const qint64 second = onlyHelper();
    QVERIFY(second > 0);
    QVERIFY(second != first);
}

void TestViewerHelper::paneDrawsThroughTheHelper_data() {
    QTest::addColumn<bool>("inProcess");
    QTest::addColumn<int>("helpers");
    QTest::newRow("the default: in the helper") << false << 1;
    QTest::newRow("in this process, given by the owner") << true << 0;
}

void TestViewerHelper::paneDrawsThroughTheHelper() {
    QFETCH(bool, inProcess);
    QFETCH(int, helpers);
    makePane(inProcess ? viewer::engine::createThreadedEngine() : nullptr);
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 3);
    QCOMPARE(pane_->documentTitle(), u"Титульный лист"_s);
    QCOMPARE(int(helpers::childHelpers().size()), helpers);
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);

    // Text for selecting comes the same way.
    QTRY_VERIFY_WITH_TIMEOUT(view()->hasPageText(0), 20000);
    pane_->selectAll();
    QTRY_VERIFY_WITH_TIMEOUT(pane_->selectedText().contains(u"Лабораторная работа"_s), 20000);
}

void TestViewerHelper::firstPageComesWithTheOpen_data() {
    QTest::addColumn<bool>("inProcess");
    QTest::newRow("in the helper") << false;
    QTest::newRow("in this process") << true;
}

void TestViewerHelper::firstPageComesWithTheOpen() {
    // The page view asks for no first page: the open asks for it to be
    // drawn in the same job, and it is shown once it comes. A reload goes
    // back to the reader's place, and asks for the page there itself.
    QFETCH(bool, inProcess);
    auto recording = std::make_unique<RecordingEngine>(
        inProcess ? viewer::engine::createThreadedEngine() : viewer::engine::createProcessEngine());
    RecordingEngine *engine = recording.get();
    makePane(std::move(recording));
    QSignalSpy painted(pane_.get(), &ViewerPane::firstPagePainted);
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(painted.size(), 1);
    QVERIFY(view()->pageMessage(0).isEmpty());
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
    QCOMPARE(engine->opens.size(), 1);
    QVERIFY(engine->opens.first().showFirstPage);
    QVERIFY(engine->opens.first().firstPage.request != 0);
    for (const viewer::engine::RenderRequest &request : engine->renders)
        QVERIFY2(request.page != 0, "the first page asked for again");

    engine->renders.clear();
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(engine->opens.size(), 2);
    QVERIFY(!engine->opens.last().showFirstPage);
    QVERIFY(engine->opens.last().firstPage.request == 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(engine->renders.begin(), engine->renders.end(),
                                         [](const auto &request) { return request.page == 0; }),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(view()->isScreenDrawn(), 20000);
}

void TestViewerHelper::firstPaintShowsWhatHasCome() {
    // A document opened while its window is hidden, and answered for
    // meanwhile, is on the window's first paint: as the window is first
    // exposed, before it paints, the pane takes the replies that have come.
    auto recording = std::make_unique<RecordingEngine>(viewer::engine::createProcessEngine());
    RecordingEngine *engine = recording.get();
    pane_ = std::make_unique<ViewerPane>(std::move(recording));
    pane_->resize(400, 550);
    pane_->Navigate(path(u"three.pdf"_s));
    // The helper answers while nothing here reads its socket.
    QVERIFY(QTest::qWaitFor([] { return helpers::childHelpers().size() == 1; }, 20000));
    QThread::msleep(1500);
    QCOMPARE(pane_->pageCount(), 0);
    int paints = 0;
    int pagesAtFirstPaint = -1;
    new PaintCounter(view()->viewport(), [&] {
        if (paints++ == 0)
            pagesAtFirstPaint = pane_->pageCount();
    });
    QList<int> paintsWhenDelivered;
    engine->delivering = [&] { paintsWhenDelivered.append(paints); };
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(paints > 0, 20000);
    QCOMPARE(paintsWhenDelivered, QList<int>{0});
    QCOMPARE(pagesAtFirstPaint, 3);
    QVERIFY(waitForResult());
    // Once only: later exposures paint what the event loop has taken.
    pane_->hide();
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QCOMPARE(paintsWhenDelivered.size(), 1);
}

void TestViewerHelper::helperKilledWhileDrawing() {
    qint64 first = 0;
    startWithHelper(&first);
    if (QTest::currentTestFailed())
        return;

    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(path(u"hangs-here.pdf"_s));
    // Open, and its first page asked for but not drawn.
    QTRY_COMPARE_WITH_TIMEOUT(pane_->pageCount(), 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view()->pendingRequests() > 0, 20000);
    QTest::qWait(200);
    QVERIFY(shown.isEmpty());
    QVERIFY(pane_->isLoading());

    QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
    // The page that was being drawn says it could not be; the pane goes on.
    QVERIFY(shown.wait(20000));
    QVERIFY(!pane_->isLoading());
    QVERIFY2(view()->pageMessage(0).contains(u"Страница не нарисована"_s),
             qPrintable(view()->pageMessage(0)));
    QCOMPARE(pane_->message(), MessageKind::None);

    // The next document opens with a new helper.
    expectNewHelperDraws(first);
}

void TestViewerHelper::helperKilledWhileOpening() {
    qint64 first = 0;
    startWithHelper(&first);
    if (QTest::currentTestFailed())
        return;

    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(u"hangs-open.pdf"_s);
    pane_->Navigate(location);
    QTest::qWait(300);
    QVERIFY(pane_->isLoading());
    QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
    // The document is reported as one the program failed on, not as damaged.
    QVERIFY(message.wait(20000));
    expectEngineFailed(message, location);

    expectNewHelperDraws(first);
}

void TestViewerHelper::pageThatHangsTimesOut() {
    makePane();
    view()->setPageTimeout(300);
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    const qint64 first = onlyHelper();

    // Nothing comes back for the page: past its limit the helper is given
    // up and the page says it took too long.
    pane_->Navigate(path(u"hangs-here.pdf"_s));
    QVERIFY(waitForResult());
    QVERIFY2(view()->pageMessage(0).contains(u"слишком сложная"_s),
             qPrintable(view()->pageMessage(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!helpers::childHelpers().contains(first), 5000);

    // A fresh helper serves the next Navigate(), given the usual time: a
    // fresh helper's first page may take longer than the short limit above
    // on a busy machine.
    view()->setPageTimeout(5000);
    expectNewHelperDraws(first);
}

void TestViewerHelper::pageFailedByAStoppedHelperDrawsAfterIt() {
    fixtures::PdfContent book;
    book.pages = 40;
    QVERIFY(fixtures::writePdf(path(u"book.pdf"_s), book));
    auto recording = std::make_unique<RecordingEngine>(viewer::engine::createProcessEngine());
    RecordingEngine *engine = recording.get();
    makePane(std::move(recording));
    view()->setPageTimeout(500);
    pane_->Navigate(path(u"book.pdf"_s));
    QVERIFY(waitForResult());
    QTRY_VERIFY_WITH_TIMEOUT(view()->isScreenDrawn() && view()->pendingRequests() == 0, 20000);
    const qint64 first = onlyHelper();
    QVERIFY(first > 0);

    // The helper stopped while the reader turns to a page not drawn yet:
    // the page fails with it, as the helper's fault rather than its own.
    QSignalSpy rendered(engine, &viewer::engine::DocumentEngine::rendered);
    const auto replies = [&rendered](int page, bool ok) {
        for (const auto &arguments : rendered) {
            const auto reply = arguments.at(0).value<viewer::engine::RenderReply>();
            if (reply.page == page && reply.error.ok() == ok)
                return true;
        }
        return false;
    };
    QVERIFY(::kill(pid_t(first), SIGSTOP) == 0);
    constexpr int page = 30;
    const double zoom = pane_->zoomFactor();
    pane_->goToPage(page);
    QTRY_VERIFY_WITH_TIMEOUT(replies(page, false), 20000);
    // The first answer for it (the next may follow at once).
    for (const auto &arguments : rendered) {
        const auto reply = arguments.at(0).value<viewer::engine::RenderReply>();
        if (reply.page == page) {
            QCOMPARE(reply.error.kind, viewer::engine::ErrorKind::EngineFailed);
            break;
        }
    }

    // Once a new helper is up, the page is drawn, at the same zoom.
    QTRY_VERIFY_WITH_TIMEOUT(replies(page, true), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view()->isScreenDrawn(), 20000);
    QVERIFY(view()->pageMessage(page).isEmpty());
    QCOMPARE(pane_->zoomFactor(), zoom);
    QCOMPARE(pane_->currentPage(), page);
    const qint64 second = onlyHelper();
    QVERIFY(second > 0);
    QVERIFY(second != first);
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
}

void TestViewerHelper::documentThatBreaksOutEndsTheHelperOnly_data() {
    QTest::addColumn<QByteArray>("attempt");
    QTest::newRow("open a file") << QByteArray("open");
    QTest::newRow("stat a path as if a descriptor") << QByteArray("stat-path-as-descriptor");
    QTest::newRow("a call of another architecture") << QByteArray("x32");
    QTest::newRow("a thread in a namespace of its own") << QByteArray("clone-namespace");
}

void TestViewerHelper::documentThatBreaksOutEndsTheHelperOnly() {
    QFETCH(QByteArray, attempt);
    qputenv("LEXARIA_TEST_ENGINE_ESCAPE", attempt + ":escapes-here");
    const auto restore =
        qScopeGuard([] { qputenv("LEXARIA_TEST_ENGINE_ESCAPE", "open:escapes-here"); });
    // Past the wait below: the message comes from the helper's end, not
    // from a limit run out on a helper left half alive.
    viewer::engine::EngineOptions options;
    options.openLimitMs = 60000;
    makePane(viewer::engine::createProcessEngine(options));
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    const qint64 first = onlyHelper();
    QVERIFY(first > 0);

    // The helper is killed by its sandbox as it tries to break out: the
    // pane shows a message page for that document, with «Повторить».
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(u"escapes-here.pdf"_s);
    pane_->Navigate(location);
    QVERIFY(message.wait(20000));
    expectEngineFailed(message, location);
    QCOMPARE(messageTitle(), u"Не удалось показать документ: сбой программы просмотра"_s);
    QVERIFY(retryButton()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!helpers::childHelpers().contains(first), 5000);

    // The next document opens and is drawn by a new helper.
    expectNewHelperDraws(first);
}

void TestViewerHelper::brokenHelperIsNotADamagedDocument_data() {
    QTest::addColumn<QByteArray>("mode");
    // Whether it fails before it greets: then, time after time, the pane
    // says plainly that the program does not start.
    QTest::addColumn<bool>("failsToStart");
    QTest::newRow("hangs") << QByteArray("hang") << false;
    QTest::newRow("exits at once") << QByteArray("exit") << true;
    QTest::newRow("writes garbage on a document") << QByteArray("garbage") << false;
}

void TestViewerHelper::brokenHelperIsNotADamagedDocument() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, failsToStart);
    qputenv("LEXARIA_TEST_BROKEN_ENGINE", mode);
    // Where the program looks for its helper: the broken one for now.
    const QString helper = path(u"engine-"_s + QString::fromLatin1(mode));
    QVERIFY(QFile::link(QStringLiteral(LEXARIA_BROKEN_ENGINE), helper));
    viewer::engine::EngineOptions options;
    options.helperPath = helper;
    makePane(viewer::engine::createProcessEngine(options));

    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(u"three.pdf"_s);
    pane_->Navigate(location);
    QVERIFY(message.wait(30000));
    QCOMPARE(message.at(0).at(0).toString(), location);
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::EngineFailed);
    QCOMPARE(messageTitle(), u"Не удалось показать документ: сбой программы просмотра"_s);
    QCOMPARE(messageDetail(),
             u"Документ «three.pdf» в папке «%1» не показан из-за сбоя программы просмотра, а не "
             u"из-за файла. Нажмите «Повторить» или выберите документ ещё раз."_s.arg(
                 QDir::toNativeSeparators(dir_.path())));
    QVERIFY(retryButton()->isVisible());

    if (failsToStart) {
        // The next clicks find it broken as well: within a few the pane says
        // what to check.
        for (int click = 0; click < 3 && pane_->message() != MessageKind::EngineUnavailable;
             ++click) {
            message.clear();
            pane_->Navigate(path(u"two.pdf"_s));
            QVERIFY(message.wait(30000));
        }
        QCOMPARE(pane_->message(), MessageKind::EngineUnavailable);
        QCOMPARE(messageTitle(), u"Программа просмотра не запускается"_s);
        QVERIFY2(messageDetail().startsWith(u"Проверьте файл lexaria-engine рядом с программой"_s),
                 qPrintable(messageDetail()));
        QVERIFY(retryButton()->isVisible());
    }

    // A working helper is back: the button tries again, and the document
    // named on the page opens.
    QVERIFY(QFile::remove(helper));
    QVERIFY(QFile::link(viewer::engine::findHelper(), helper));
    const QString named = pane_->location();
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QVERIFY(waitForResult());
    QCOMPARE(pane_->location(), named);
    QCOMPARE(pane_->message(), MessageKind::None);
    QVERIFY(pane_->pageCount() > 0);
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
}

void TestViewerHelper::missingHelperSaysSo() {
    viewer::engine::EngineOptions options;
    // Named as the real one, so that it is counted once it is back.
    QVERIFY(QDir(dir_.path()).mkpath(u"later"_s));
    options.helperPath = path(u"later/lexaria-engine"_s);
    makePane(viewer::engine::createProcessEngine(options));

    // Said at once, with what to check; no document is read in this process
    // instead.
    for (const QString &name : {u"three.pdf"_s, u"two.pdf"_s}) {
        QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
        pane_->Navigate(path(name));
        QVERIFY(message.wait(20000));
        QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::EngineUnavailable);
        QCOMPARE(messageTitle(), u"Программа просмотра не запускается"_s);
        QCOMPARE(messageDetail(),
                 u"Проверьте файл lexaria-engine рядом с программой, в папке «%1»: он должен "
                 u"быть на месте, и его должно быть можно запустить. Документ «%2» будет "
                 u"показан, когда программа просмотра запустится: нажмите «Повторить» или "
                 u"выберите документ ещё раз."_s.arg(
                     QDir::toNativeSeparators(QCoreApplication::applicationDirPath()), name));
        QCOMPARE(pane_->pageCount(), 0);
        QVERIFY(helpers::childHelpers().isEmpty());
    }

    // Put back, it serves the next click.
    QVERIFY(QFile::link(viewer::engine::findHelper(), options.helperPath));
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 3);
    QCOMPARE(int(helpers::childHelpers().size()), 1);
}

// A print run that takes long says how far it has got, and its button stops
// it: nothing is left of the file, not even a part.
void TestViewerHelper::longPrintShowsProgressAndCancels() {
    makePane();
    pane_->Navigate(path(u"hangs-here.pdf"_s));
    // Its pages never come (the helper hangs on them, and on copying them),
    // but the document is open.
    QTRY_COMPARE_WITH_TIMEOUT(pane_->pageCount(), 3, 20000);
    const QString output = path(u"cancelled.pdf"_s);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    QSignalSpy finished(pane_.get(), &ViewerPane::printFinished);
    QVERIFY(pane_->print(&printer));

    auto *progress = pane_->findChild<viewer::PrintProgress *>(u"PrintProgress"_s);
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 5000);
    QCOMPARE(progress->text(), u"Печать: страница 1 из 3"_s);
    QVERIFY(finished.isEmpty());
    auto *cancel = progress->findChild<QPushButton *>(u"PrintCancelButton"_s);
    QVERIFY(cancel && cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!pane_->isPrinting());
    QVERIFY(!progress->isVisible());
    QCOMPARE(pane_->noteText(), u"Печать отменена."_s);
    QCOMPARE(QDir(dir_.path()).entryList({u"cancelled*"_s}, QDir::Files), QStringList());
}

QTEST_MAIN(TestViewerHelper)
#include "tst_viewer_helper.moc"
