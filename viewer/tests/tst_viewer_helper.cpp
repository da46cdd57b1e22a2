// The pane with its engine in the helper process, as the reader meets it:
// what is shown when the helper is killed while it works, or hangs on a
// page, and that the next document opens all the same.
//
// The helper beside this test hangs on the renders of documents whose path
// holds "hangs-here" and on opening those whose path holds "hangs-open", and
// tries to open a file of its own when it opens one whose path holds
// "escapes-here", which its sandbox ends.

#include "fixtures.h"
#include "helper_processes.h"

#include "viewer/page/page_view.h"
#include "viewer/print_progress.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

using namespace Qt::StringLiterals;
using viewer::MessageKind;
using viewer::ViewerPane;

Q_DECLARE_METATYPE(viewer::MessageKind)
Q_DECLARE_METATYPE(viewer::ViewerPane::Engine)

namespace {

int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    }
    return dark;
}

} // namespace

class TestViewerHelper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paneDrawsThroughTheHelper_data();
    void paneDrawsThroughTheHelper();
    void helperKilledWhileDrawing();
    void helperKilledWhileOpening();
    void pageThatHangsTimesOut();
    void documentThatBreaksOutEndsTheHelperOnly();
    void longPrintShowsProgressAndCancels();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    void makePane(ViewerPane::Engine engine = ViewerPane::Engine::Helper);
    bool waitForResult(int timeoutMs = 20000);
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    // The one helper the pane has started.
    qint64 onlyHelper() const;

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

void TestViewerHelper::makePane(ViewerPane::Engine engine) {
    pane_ = std::make_unique<ViewerPane>(nullptr, engine);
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

qint64 TestViewerHelper::onlyHelper() const {
    const QList<qint64> pids = helpers::childHelpers();
    return pids.size() == 1 ? pids.first() : -1;
}

void TestViewerHelper::paneDrawsThroughTheHelper_data() {
    QTest::addColumn<ViewerPane::Engine>("engine");
    QTest::addColumn<int>("helpers");
    QTest::newRow("the default: in the helper") << ViewerPane::Engine::Helper << 1;
    QTest::newRow("in this process") << ViewerPane::Engine::InProcess << 0;
}

void TestViewerHelper::paneDrawsThroughTheHelper() {
    QFETCH(ViewerPane::Engine, engine);
    QFETCH(int, helpers);
    makePane(engine);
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

void TestViewerHelper::helperKilledWhileDrawing() {
    makePane();
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    const qint64 first = onlyHelper();
    QVERIFY(first > 0);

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
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QVERIFY(view()->pageMessage(0).isEmpty());
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
    const qint64 second = onlyHelper();
    QVERIFY(second > 0);
    QVERIFY(second != first);
}

void TestViewerHelper::helperKilledWhileOpening() {
    makePane();
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    const qint64 first = onlyHelper();
    QVERIFY(first > 0);

    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(u"hangs-open.pdf"_s);
    pane_->Navigate(location);
    QTest::qWait(300);
    QVERIFY(pane_->isLoading());
    QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
    // The document is reported as one that cannot be shown.
    QVERIFY(message.wait(20000));
    QCOMPARE(message.at(0).at(0).toString(), location);
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::Damaged);
    QVERIFY(pane_->messageText().contains(u"hangs-open.pdf"_s));

    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 3);
    QVERIFY(onlyHelper() != first);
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

    // A fresh helper serves the next Navigate().
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QVERIFY(view()->pageMessage(0).isEmpty());
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
    const qint64 second = onlyHelper();
    QVERIFY(second > 0);
    QVERIFY(second != first);
}

void TestViewerHelper::documentThatBreaksOutEndsTheHelperOnly() {
    makePane();
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    const qint64 first = onlyHelper();
    QVERIFY(first > 0);

    // The helper is killed by its sandbox as it tries to open the file: the
    // pane shows a message page for that document.
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(u"escapes-here.pdf"_s);
    pane_->Navigate(location);
    QVERIFY(message.wait(20000));
    QCOMPARE(message.at(0).at(0).toString(), location);
    QVERIFY(message.at(0).at(1).value<MessageKind>() != MessageKind::None);
    QVERIFY(pane_->messageText().contains(u"escapes-here.pdf"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!helpers::childHelpers().contains(first), 5000);

    // The next document opens and is drawn by a new helper.
    pane_->Navigate(path(u"three.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 3);
    QVERIFY(view()->pageMessage(0).isEmpty());
    QVERIFY(darkPixels(view()->viewport()->grab().toImage()) > 500);
    const qint64 second = onlyHelper();
    QVERIFY(second > 0);
    QVERIFY(second != first);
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
