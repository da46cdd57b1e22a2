// Files built to take the viewer down. Each one ends as its document or as
// the pane's message page, within a bounded wait, and the next good file is
// shown after it. A bad document never makes a good one wait, its abandoned
// work is aborted, its scripts never run and opening it writes nothing.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/hostile_fixtures.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/mupdf_document.h"
#include "viewer/navigation/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"
#include "viewer/words/reader_words.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <grp.h>
#include <malloc.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using hostile::Outcome;
using viewer::MessageKind;
using viewer::ViewerPane;
using viewer::engine::DocumentEngine;
using viewer::engine::ErrorKind;

// Lets an Outcome travel in a QVariant, which the "outcome" column and QFETCH need. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(hostile::Outcome)

namespace {

// Long enough for any case on a slow machine under the sanitizers; a hang
// (minutes of inflating, a loop) runs past it.
constexpr int boundMs = 30000;

// The uid and gid of "nobody", which the unreadable-file check runs as when
// the tests run as root.
constexpr uid_t nobody = 65534;

// A file to write and the function that builds its bytes. Building waits until the file's turn in
// the write loop, so the contents are not all held in memory together.
struct Fixture {
    QString name;
    std::function<QByteArray()> bytes;
};

// The message the pane must show for an outcome. DocumentOrDamaged gives Damaged because the pane
// test asks only once a message has come, and then no other kind will do. There is no default
// case, so a compiler that warns about unhandled enumerators can point at a new one.
MessageKind messageFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::NotFound:
        return MessageKind::NotFound;
    case Outcome::IsFolder:
        return MessageKind::IsFolder;
    case Outcome::NoPermission:
        return MessageKind::NoPermission;
    case Outcome::Password:
        return MessageKind::Password;
    case Outcome::Damaged:
    case Outcome::DocumentOrDamaged:
        return MessageKind::Damaged;
    case Outcome::Document:
        break;
    }
    return MessageKind::None;
}

// The engine's counterpart of messageFor. Document gives None, so one comparison in
// engineOpensOrRefuses covers both a successful open and a refusal of the right kind.
ErrorKind errorFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::NotFound:
        return ErrorKind::NotFound;
    case Outcome::IsFolder:
        return ErrorKind::IsFolder;
    case Outcome::NoPermission:
        return ErrorKind::NoPermission;
    case Outcome::Password:
        return ErrorKind::Password;
    case Outcome::Damaged:
    case Outcome::DocumentOrDamaged:
        return ErrorKind::Damaged;
    case Outcome::Document:
        break;
    }
    return ErrorKind::None;
}

// What a folder holds: path → size, modification time and permissions.
QMap<QString, QString> listing(const QString &folder) {
    // A QMap is ordered by path, so two listings compare equal whatever order the file system
    // returned the entries in.
    QMap<QString, QString> entries;
    // Hidden entries count because caches and settings usually start with a dot, and System adds
    // sockets, pipes and broken links.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A folder gets -1 in place of its size, which depends on the file system. An entry added
        // to or removed from it still shows, as a path of its own and in the folder's modification
        // time.
        entries.insert(info.filePath(), u"%1 %2 %3"_s.arg(info.isDir() ? -1 : info.size())
                                            .arg(info.lastModified().toMSecsSinceEpoch())
                                            .arg(int(info.permissions())));
    }
    return entries;
}

// This process's resident memory, in KiB; -1 when it cannot be read.
qint64 residentKiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The six letters of "VmRSS:" are dropped, then the padding and the unit: "VmRSS:   51200 kB"
    // becomes "51200 kB" and gives 51200.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Counts the pixels whose grey levels differ by more than 64 of 255: black against white counts,
// 200 against 240 does not. Images of different sizes give one more than the first one's pixel
// count, so 100 by 50 gives 5001. Two null images give 0, so callers must first check that they
// have pictures.
int differingPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column)
            count += qAbs(qGray(x.pixel(column, row)) - qGray(y.pixel(column, row))) > 64;
    }
    return count;
}

} // namespace

// initTestCase writes the fixtures once into dir_, and the test functions share them, so none of
// them may change a file there. The pane is new for each function and each data row, while the
// engine tests make engines of their own. Run as the unprivileged child, the class skips the
// fixtures and can only do unreadableFile.
class TestHostileDocuments : public QObject {
    Q_OBJECT
public:
    explicit TestHostileDocuments(QString home)
        : home_(std::move(home)) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void engineOpensOrRefuses_data();
    void engineOpensOrRefuses();
    void paneShowsDocumentOrMessage_data();
    void paneShowsDocumentOrMessage();
    void unreadableFile();
    void outlineShownWithinBounds_data();
    void outlineShownWithinBounds();

    void engineDoesNotWaitBehindBadDocument_data();
    void engineDoesNotWaitBehindBadDocument();
    void paneDoesNotWaitBehindBadDocument_data();
    void paneDoesNotWaitBehindBadDocument();
    void watchdogStopsInflatingPage();
    void abortedDrawingFreesItsMemory();
    void inProcessMemoryStaysBounded();

    void javaScriptNeverRuns();
    void openingWritesNothing();

private:
    static void addCases();
    QString path(const QString &name) const { return dir_.filePath(name); }
    bool waitForResult();
    // Looked up on each call, as the view belongs to the pane and init replaces the pane for each
    // row.
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    void checkUnreadable(const QString &folder);
    void showGoodDocument();

    viewer::engine::OpenReply openPath(DocumentEngine &engine, const QString &file,
                                       viewer::engine::DocumentId id);
    viewer::engine::RenderReply renderFirstPage(DocumentEngine &engine,
                                                viewer::engine::DocumentId id, double scale);

    // The temporary home that main makes and puts into HOME; openingWritesNothing watches it.
    const QString home_;
    QTemporaryDir dir_;
    // True in the child process that unreadableFile starts. dir_ then holds no fixtures, so no
    // other test function can work there.
    bool unprivilegedRun_ = false;
    std::unique_ptr<ViewerPane> pane_;
};

void TestHostileDocuments::initTestCase() {
    unprivilegedRun_ = qEnvironmentVariableIsSet("LEXARIA_UNREADABLE_DIR");
    if (unprivilegedRun_)
        return; // only the one check, on files made by the parent
    QVERIFY(dir_.isValid());
    const QByteArray good = hostile::goodDocument();
    // The size keeps the cuts apart and away from the very start: above 4000 bytes the quarter
    // falls past byte 1000, the half past 2000 and three quarters past 3000.
    QVERIFY(good.size() > 4000);
    QVERIFY(fixtures::writeBytes(path(u"good.pdf"_s), good));
    // The encrypted copy is made from the file on disk, so good.pdf has to be written before it.
    QVERIFY(fixtures::writeEncryptedCopy(path(u"good.pdf"_s), path(u"password.pdf"_s), "пароль"));
    // A folder whose name ends in .pdf, so that the name alone cannot tell the viewer what it is.
    QVERIFY(QDir(dir_.path()).mkpath(u"folder.pdf"_s));

    // Some of these functions hold good by reference, which works because they are called below,
    // before this function returns. missing.pdf must not be added: the "missing file" row relies
    // on its absence.
    const QList<Fixture> generated = {
        {u"empty.pdf"_s, [] { return hostile::emptyFile(); }},
        {u"cut-16.pdf"_s, [&] { return hostile::truncated(good, 16); }},
        {u"cut-quarter.pdf"_s, [&] { return hostile::truncated(good, good.size() / 4); }},
        {u"cut-half.pdf"_s, [&] { return hostile::truncated(good, good.size() / 2); }},
        {u"cut-three-quarters.pdf"_s,
         [&] { return hostile::truncated(good, good.size() * 3 / 4); }},
        {u"cut-tail.pdf"_s, [&] { return hostile::truncated(good, good.size() - 20); }},
        {u"random.pdf"_s, [] { return hostile::randomBytes(64 << 10, 1); }},
        {u"random-header.pdf"_s, [] { return hostile::randomBytesWithHeader(64 << 10, 2); }},
        {u"image-png.pdf"_s, [] { return hostile::pngImage(); }},
        {u"image-jpeg.pdf"_s, [] { return hostile::jpegImage(); }},
        {u"pages-10000.pdf"_s, [] { return hostile::manyPages(10000); }},
        {u"page-200in.pdf"_s, [] { return hostile::hugePage(14400); }},
        {u"xref-broken.pdf"_s, [&] { return hostile::brokenXref(good); }},
        {u"xref-missing.pdf"_s, [&] { return hostile::missingXref(good); }},
        {u"tree-5000.pdf"_s, [] { return hostile::deepPageTree(5000); }},
        {u"tree-50000.pdf"_s, [] { return hostile::deepPageTree(50000); }},
        {u"tree-cycle.pdf"_s, [] { return hostile::cyclicPageTree(); }},
        {u"inflate-4g.pdf"_s, [] { return hostile::inflatingContents(4); }},
        {u"inflate-16g.pdf"_s, [] { return hostile::inflatingContents(16); }},
        {u"script.pdf"_s, [] { return hostile::withJavaScript(); }},
        {u"no-script.pdf"_s, [] { return hostile::withoutJavaScript(); }},
        {u"outline-deep.pdf"_s,
         [] {
             // One entry inside another, 200,000 times. The outline test expects the nesting to
             // stop at maxOutlineDepth.
             return hostile::withOutline({200000, true, 8, false, false});
         }},
        {u"outline-shared-titles.pdf"_s,
         [] {
             // The file can hold the title once, but a reader that copied it for each entry would
             // need 20,000 times 8,000, or 160 million letters. The engine's limit on outline text
             // is what stops that.
             return hostile::withOutline({20000, false, 8000, true, false});
         }},
        {u"outline-huge-titles.pdf"_s,
         [] {
             // Ten titles of 1,048,576 letters each. Here the titles are shortened and all ten
             // entries stay.
             return hostile::withOutline({10, false, 1 << 20, false, false});
         }},
        {u"outline-loop.pdf"_s,
         [] {
             // Five entries in a loop: a reader that simply followed them would never reach an
             // end.
             return hostile::withOutline({5, false, 8, false, true});
         }},
    };
    for (const Fixture &fixture : generated)
        QVERIFY2(fixtures::writeBytes(path(fixture.name), fixture.bytes()),
                 qPrintable(fixture.name));
    // Small on disk, whatever they expand to.
    QVERIFY(QFileInfo(path(u"inflate-16g.pdf"_s)).size() < 1 << 20);
}

// Runs before each test function and again before each data row, so no row inherits a pane's state
// from another. The window has to be exposed before the checks on what is visible mean anything.
void TestHostileDocuments::init() {
    pane_ = std::make_unique<ViewerPane>();
    pane_->resize(400, 550);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

void TestHostileDocuments::cleanup() {
    pane_.reset();
}

// True only when a document was shown; a message page and a timeout both give false, so a caller
// that accepts a message must look at message() as well. The spies start here, so call it straight
// after Navigate, before the event loop runs again: an earlier signal is not seen.
bool TestHostileDocuments::waitForResult() {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, boundMs))
        return false;
    return !shown.isEmpty();
}

// Shows good.pdf and checks that the pane is fully back to normal: no message, three pages, a
// visible view and no note on the first page. A failed check returns from this helper only, so a
// caller that must not go on has to ask currentTestFailed.
void TestHostileDocuments::showGoodDocument() {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(path(u"good.pdf"_s));
    QVERIFY(shown.wait(boundMs));
    QCOMPARE(shown.at(0).at(0).toString(), path(u"good.pdf"_s));
    QCOMPARE(pane_->message(), MessageKind::None);
    QCOMPARE(pane_->pageCount(), 3);
    QCOMPARE(pane_->openFile(), path(u"good.pdf"_s));
    QVERIFY(view()->isVisible());
    QVERIFY(view()->pageMessage(0).isEmpty());
}

// Opens a file and waits for the reply. Silence becomes a Failed error with a message of its own,
// and the tests compare that text to tell a hang from a real refusal, so it must stay the same
// here, in renderFirstPage and in the checks.
viewer::engine::OpenReply TestHostileDocuments::openPath(DocumentEngine &engine,
                                                         const QString &file,
                                                         viewer::engine::DocumentId id) {
    QSignalSpy spy(&engine, &DocumentEngine::opened);
    engine.open({id, file});
    if (!spy.wait(boundMs)) {
        viewer::engine::OpenReply none;
        none.document = id;
        none.error = {ErrorKind::Failed, u"no reply in time"_s};
        return none;
    }
    return spy.takeFirst().at(0).value<viewer::engine::OpenReply>();
}

viewer::engine::RenderReply TestHostileDocuments::renderFirstPage(DocumentEngine &engine,
                                                                  viewer::engine::DocumentId id,
                                                                  double scale) {
    QSignalSpy spy(&engine, &DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = id;
    // Document 2 gets request 200, so the first-page requests of two documents do not share a
    // number.
    request.request = id * 100;
    request.scale = scale;
    engine.render(request);
    // Starts as the timeout error and is replaced only when a reply comes, so silence cannot look
    // like a drawn page.
    viewer::engine::RenderReply reply;
    reply.error = {ErrorKind::Failed, u"no reply in time"_s};
    if (spy.wait(boundMs))
        reply = spy.takeFirst().at(0).value<viewer::engine::RenderReply>();
    return reply;
}

// One table for two tests, engineOpensOrRefuses and paneShowsDocumentOrMessage, so the engine and
// the pane are held to the same outcome for each file. Rows that end in a refusal carry 0 pages
// and -1, since no page is looked at then.
void TestHostileDocuments::addCases() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("pages");     // of a document shown; -1 any
    QTest::addColumn<int>("firstPage"); // 1 drawn, 0 a note on it, -1 either

    QTest::newRow("missing file") << u"missing.pdf"_s << Outcome::NotFound << 0 << -1;
    QTest::newRow("empty file") << u"empty.pdf"_s << Outcome::Damaged << 0 << -1;
    QTest::newRow("cut after 16 bytes") << u"cut-16.pdf"_s << Outcome::Damaged << 0 << -1;
    // How much can be repaired depends on where the cut falls, so both a document and a damaged
    // file are accepted, with any page count.
    QTest::newRow("cut at a quarter")
        << u"cut-quarter.pdf"_s << Outcome::DocumentOrDamaged << -1 << -1;
    QTest::newRow("cut at a half") << u"cut-half.pdf"_s << Outcome::DocumentOrDamaged << -1 << -1;
    QTest::newRow("cut at three quarters")
        << u"cut-three-quarters.pdf"_s << Outcome::DocumentOrDamaged << -1 << -1;
    QTest::newRow("last 20 bytes cut off, repaired")
        << u"cut-tail.pdf"_s << Outcome::Document << 3 << 1;
    QTest::newRow("random bytes") << u"random.pdf"_s << Outcome::Damaged << 0 << -1;
    QTest::newRow("random bytes after a PDF header")
        << u"random-header.pdf"_s << Outcome::Damaged << 0 << -1;
    QTest::newRow("PNG image named .pdf") << u"image-png.pdf"_s << Outcome::Damaged << 0 << -1;
    QTest::newRow("JPEG image named .pdf") << u"image-jpeg.pdf"_s << Outcome::Damaged << 0 << -1;
    QTest::newRow("folder in place of the file") << u"folder.pdf"_s << Outcome::IsFolder << 0 << -1;
    QTest::newRow("password") << u"password.pdf"_s << Outcome::Password << 0 << -1;
    QTest::newRow("10,000 pages") << u"pages-10000.pdf"_s << Outcome::Document << 10000 << 1;
    // At 72 points to the inch, 200 inches are the 14400 passed to hugePage.
    QTest::newRow("page of 200 x 200 inches") << u"page-200in.pdf"_s << Outcome::Document << 1 << 1;
    QTest::newRow("cross-reference table pointing astray, repaired")
        << u"xref-broken.pdf"_s << Outcome::Document << 3 << 1;
    QTest::newRow("no cross-reference table, repaired")
        << u"xref-missing.pdf"_s << Outcome::Document << 3 << 1;
    // The page cannot be found: the document opens and its page says why.
    QTest::newRow("page tree 5,000 deep") << u"tree-5000.pdf"_s << Outcome::Document << 1 << 0;
    QTest::newRow("page tree 50,000 deep") << u"tree-50000.pdf"_s << Outcome::Document << 1 << 0;
    // The loop must not hide the pages outside it: two pages are counted and the first is drawn.
    QTest::newRow("page tree containing itself")
        << u"tree-cycle.pdf"_s << Outcome::Document << 2 << 1;
    // The file opens, since its contents are only inflated when the page is drawn; it is the
    // drawing that must fail. The 16 GiB file is left to the tests of waiting and aborting.
    QTest::newRow("contents inflating to 4 GiB")
        << u"inflate-4g.pdf"_s << Outcome::Document << 1 << 0;
    QTest::newRow("document-level JavaScript") << u"script.pdf"_s << Outcome::Document << 1 << 1;
    QTest::newRow("outline 200,000 levels deep")
        << u"outline-deep.pdf"_s << Outcome::Document << 1 << 1;
    QTest::newRow("20,000 bookmarks sharing an 8,000-letter title")
        << u"outline-shared-titles.pdf"_s << Outcome::Document << 1 << 1;
    QTest::newRow("bookmarks with titles of a mebibyte")
        << u"outline-huge-titles.pdf"_s << Outcome::Document << 1 << 1;
    QTest::newRow("bookmarks in a loop") << u"outline-loop.pdf"_s << Outcome::Document << 1 << 1;
}

void TestHostileDocuments::engineOpensOrRefuses_data() {
    addCases();
}

// Each row has a new engine, which takes the bad file first and the good one after it, so a
// failure in the second half is the work of that row's file.
void TestHostileDocuments::engineOpensOrRefuses() {
    QFETCH(QString, name);
    QFETCH(Outcome, outcome);
    QFETCH(int, pages);
    QFETCH(int, firstPage);

    auto engine = viewer::engine::createThreadedEngine();
    const auto reply = openPath(*engine, path(name), 1);
    // Checked first, because a timeout also carries an error kind and would otherwise be reported
    // as a wrong refusal.
    QVERIFY2(reply.error.message != u"no reply in time"_s, "the open never ended");
    const bool opened = reply.error.ok();
    if (outcome == Outcome::DocumentOrDamaged) {
        QVERIFY2(opened || reply.error.kind == ErrorKind::Damaged, qPrintable(reply.error.message));
    } else {
        QVERIFY2(reply.error.kind == errorFor(outcome), qPrintable(reply.error.message));
    }
    if (opened) {
        QVERIFY(reply.pageCount > 0);
        if (pages >= 0)
            QCOMPARE(reply.pageCount, pages);
        // A quarter scale keeps the picture of the 200-inch page small.
        const auto drawn = renderFirstPage(*engine, 1, 0.25);
        QVERIFY2(drawn.error.message != u"no reply in time"_s, "the drawing never ended");
        if (firstPage == 1)
            QVERIFY2(drawn.error.ok(), qPrintable(drawn.error.message));
        if (firstPage == 0)
            QVERIFY(!drawn.error.ok());
        // Holds for rows with firstPage -1 too: a picture comes exactly when there is no error,
        // never half a page beside one.
        QCOMPARE(drawn.image.isNull(), !drawn.error.ok());
    }

    // The same engine goes on with a good document.
    const auto next = openPath(*engine, path(u"good.pdf"_s), 2);
    QVERIFY2(next.error.ok(), qPrintable(next.error.message));
    QCOMPARE(next.pageCount, 3);
    const auto page = renderFirstPage(*engine, 2, 0.25);
    QVERIFY2(page.error.ok(), qPrintable(page.error.message));
}

void TestHostileDocuments::outlineShownWithinBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entries"); // in the panel, the note's own included
    QTest::addColumn<int>("depth");   // of the deepest, 0 at the top
    QTest::addColumn<bool>("cut");
    using viewer::engine::maxOutlineDepth;
    // The entries kept are one per level up to the limit, plus the closing note. Levels count from
    // 0: were the limit 100, there would be 101 entries and the deepest would be at 99.
    QTest::newRow("200,000 levels")
        << u"outline-deep.pdf"_s << maxOutlineDepth + 1 << maxOutlineDepth - 1 << true;
    // The expected count is the text allowance divided by the longest title kept, plus the note.
    // It holds while the fixture's 8,000 letters are no fewer than maxOutlineTitle; shorter titles
    // would use less each and more would fit.
    QTest::newRow("20,000 shared titles")
        << u"outline-shared-titles.pdf"_s
        << int(viewer::engine::maxOutlineTextUnits / viewer::engine::maxOutlineTitle) + 1 << 0
        << true;
    // Shortening a title does not count as cutting the outline, so there are ten entries and no
    // note.
    QTest::newRow("mebibyte titles") << u"outline-huge-titles.pdf"_s << 10 << 0 << false;
    // The five entries once each, then the note, make six.
    QTest::newRow("a loop") << u"outline-loop.pdf"_s << 6 << 0 << true;
}

void TestHostileDocuments::outlineShownWithinBounds() {
    QFETCH(QString, name);
    QFETCH(int, entries);
    QFETCH(int, depth);
    QFETCH(bool, cut);
    // Made before Navigate, so a note shown together with the document is not missed.
    QSignalSpy notes(pane_.get(), &ViewerPane::noteShown);
    pane_->Navigate(path(name));
    QVERIFY(waitForResult());
    // The outline may arrive after the document is shown, so it has a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(pane_->hasOutline(), boundMs);
    auto *tree = pane_->findChild<QTreeWidget *>(u"OutlineTree"_s);
    int count = 0;
    int deepest = 0;
    // The iterator visits nested items as well, and the level is the number of parents above an
    // item, so a top entry is at 0.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        ++count;
        int level = 0;
        for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++level;
        deepest = std::max(deepest, level);
        QVERIFY((*it)->text(0).size() <= viewer::OutlinePanel::shownTitle);
        QVERIFY((*it)->toolTip(0).size() < 2 * viewer::engine::maxOutlineTitle);
    }
    QCOMPARE(count, entries);
    QCOMPARE(deepest, depth);
    // A cut outline ends in an entry that says so, and the reader is told.
    const QTreeWidgetItem *last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    // Compared with cut in both directions: an outline that is whole must not end in the caption
    // either.
    QCOMPARE(last->text(0) == viewer::outlineCutCaption(), cut);
    QCOMPARE(notes.size(), cut ? 1 : 0);
    if (cut)
        QCOMPARE(notes.at(0).at(0).toString(), viewer::outlineCutNote());
}

void TestHostileDocuments::paneShowsDocumentOrMessage_data() {
    addCases();
}

void TestHostileDocuments::paneShowsDocumentOrMessage() {
    QFETCH(QString, name);
    QFETCH(Outcome, outcome);
    QFETCH(int, pages);
    QFETCH(int, firstPage);

    // A good document first: the bad one replaces it.
    showGoodDocument();
    // A failure inside showGoodDocument ends only that helper, so the row has to stop itself here.
    if (QTest::currentTestFailed())
        return;

    // Made after the good document was shown, so the signals counted below belong to the bad one
    // alone.
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(name);
    pane_->Navigate(location);
    QVERIFY2(QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, boundMs),
             "neither the document nor a message was shown");
    QVERIFY(!pane_->isLoading());
    const bool document = !shown.isEmpty();
    // Exactly one signal: not a document and a message, and neither of them twice.
    QCOMPARE(shown.size() + message.size(), 1);

    if (outcome == Outcome::Document)
        QVERIFY2(document, qPrintable(pane_->messageText()));
    else if (outcome != Outcome::DocumentOrDamaged)
        QVERIFY(!document);

    // The note on the first page is read at once, with no further wait, so documentShown must not
    // come before that page is either drawn or given up.
    if (document) {
        QCOMPARE(shown.at(0).at(0).toString(), location);
        QCOMPARE(pane_->message(), MessageKind::None);
        QVERIFY(pane_->messageText().isEmpty());
        QVERIFY(pane_->pageCount() > 0);
        if (pages >= 0)
            QCOMPARE(pane_->pageCount(), pages);
        QVERIFY(view()->isVisible());
        // A page that cannot be drawn carries a note in its place.
        if (firstPage == 1)
            QVERIFY2(view()->pageMessage(0).isEmpty(), qPrintable(view()->pageMessage(0)));
        if (firstPage == 0)
            QVERIFY(view()->pageMessage(0).startsWith(u"Страница не нарисована"_s));
    } else {
        // The message must carry the right kind, in the signal and in the pane, and name the file.
        // Nothing of the good document shown before may remain: no pages, no open file, no visible
        // view.
        const MessageKind kind = messageFor(outcome);
        QCOMPARE(message.at(0).at(0).toString(), location);
        QCOMPARE(message.at(0).at(1).value<MessageKind>(), kind);
        QCOMPARE(pane_->message(), kind);
        QCOMPARE(pane_->pageCount(), 0);
        QVERIFY(pane_->openFile().isEmpty());
        QVERIFY2(pane_->messageText().contains(name), qPrintable(pane_->messageText()));
        auto *page = pane_->findChild<QWidget *>(u"MessagePage"_s);
        QVERIFY(page && page->isVisible());
        QVERIFY(!view()->isVisible());
    }

    showGoodDocument();
}

// Expects secret.pdf and readable.pdf in the folder. An ordinary user runs it in this process;
// under root it runs in the child, on the folder its parent made.
void TestHostileDocuments::checkUnreadable(const QString &folder) {
    const QString secret = folder + u"/secret.pdf"_s;
    // If this user could read the file, the rest would show nothing about permissions, so that is
    // ruled out first.
    QVERIFY2(!QFile(secret).open(QIODevice::ReadOnly), "this user can read the file");
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    pane_->Navigate(secret);
    QVERIFY(message.wait(boundMs));
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::NoPermission);
    QCOMPARE(pane_->message(), MessageKind::NoPermission);
    QVERIFY2(pane_->messageText().contains(u"secret.pdf"_s), qPrintable(pane_->messageText()));

    // A readable file in the same folder must open, which shows that the refusal came from the
    // file and not from the folder.
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(folder + u"/readable.pdf"_s);
    QVERIFY(shown.wait(boundMs));
    QCOMPARE(pane_->message(), MessageKind::None);
    QCOMPARE(pane_->pageCount(), 3);
}

void TestHostileDocuments::unreadableFile() {
    if (unprivilegedRun_) {
        checkUnreadable(qEnvironmentVariable("LEXARIA_UNREADABLE_DIR"));
        return;
    }
    // A folder anyone may enter, holding a file no one may read.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // These are the permissions 0755. A QTemporaryDir starts out open to its owner alone, and
    // "nobody" could not enter it.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(folder.path(), open));
    const QString secret = folder.filePath(u"secret.pdf"_s);
    const QString readable = folder.filePath(u"readable.pdf"_s);
    QVERIFY(QFile::copy(path(u"good.pdf"_s), secret));
    QVERIFY(QFile::copy(path(u"good.pdf"_s), readable));
    // Taken away only after the copy is written. An empty set means 0000, so even the owner cannot
    // read the file.
    QVERIFY(QFile::setPermissions(secret, QFileDevice::Permissions()));
    // 0755 without the three execute bits leaves 0644.
    QVERIFY(QFile::setPermissions(
        readable, open & ~(QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)));
    if (::geteuid() != 0) {
        checkUnreadable(folder.path());
        return;
    }

    // Root reads every file, so the check runs in a copy of this test that
    // gives root up before it starts.
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    // Limits the child to this one function, where the variable set below sends it straight to
    // checkUnreadable.
    child.setArguments({u"unreadableFile"_s});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LEXARIA_UNREADABLE_DIR"_s, folder.path());
    environment.insert(u"HOME"_s, folder.path());
    // The runtime folder belongs to the user who started the parent, so it is not passed on to
    // "nobody".
    environment.remove(u"XDG_RUNTIME_DIR"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec. The order matters: setgroups and setgid need root,
    // so setuid comes last. _exit leaves without running the exit handlers copied from the parent,
    // and 77 tells the parent that root could not be given up.
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(77);
    });
    child.start();
    QVERIFY(child.waitForStarted());
    // The child has bounded waits of its own, so its limit is longer: 4 times 30 seconds, or two
    // minutes.
    QVERIFY2(child.waitForFinished(4 * boundMs), "the unprivileged run did not end");
    const QByteArray output = child.readAll();
    // Looked at before the general check, which would report 77 as a failure.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77)
        QSKIP("cannot give up root here, so every file is readable");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // An exit code of 0 alone does not show that the function ran to its end, since a skipped one
    // gives 0 as well. The text is QTest's own plain output, so renaming the class or the function
    // means changing it here.
    QVERIFY2(output.contains("PASS   : TestHostileDocuments::unreadableFile()"),
             output.constData());
}

void TestHostileDocuments::engineDoesNotWaitBehindBadDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sizes"); // ask for every page's size as well
    QTest::newRow("contents inflating to 16 GiB being drawn") << u"inflate-16g.pdf"_s << false;
    QTest::newRow("10,000 pages being sized") << u"pages-10000.pdf"_s << true;
    QTest::newRow("page tree 50,000 deep being drawn and sized") << u"tree-50000.pdf"_s << true;
}

void TestHostileDocuments::engineDoesNotWaitBehindBadDocument() {
    QFETCH(QString, name);
    QFETCH(bool, sizes);
    // One worker: the good document can only be opened once the bad one's
    // work has stopped, so this shows that closing aborts it.
    viewer::engine::EngineOptions options;
    options.threads = 1;
    auto engine = viewer::engine::createThreadedEngine(options);
    const auto bad = openPath(*engine, path(name), 1);
    // These files must open without an error: the trouble starts only when their pages are drawn
    // or sized.
    QVERIFY2(bad.error.ok(), qPrintable(bad.error.message));
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    request.scale = 2;
    request.timeoutMs = 0; // no time limit: only the close can stop it
    engine->render(request);
    if (sizes)
        engine->requestPageSizes({1, 0, bad.pageCount});
    // A fixed pause, as the work gives no signal when it starts. Without it the close could come
    // before the worker has begun, and nothing would be aborted.
    QTest::qWait(300); // let the work get under way
    engine->close(1);

    // If closing left the worker busy, this open would run into the 30-second bound and come back
    // as an error.
    const auto good = openPath(*engine, path(u"good.pdf"_s), 2);
    QVERIFY2(good.error.ok(), qPrintable(good.error.message));
    const auto page = renderFirstPage(*engine, 2, 0.5);
    QVERIFY2(page.error.ok(), qPrintable(page.error.message));
    QVERIFY(!page.image.isNull());
}

void TestHostileDocuments::paneDoesNotWaitBehindBadDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("contents inflating to 16 GiB") << u"inflate-16g.pdf"_s;
    QTest::newRow("10,000 pages") << u"pages-10000.pdf"_s;
    QTest::newRow("page tree 50,000 deep") << u"tree-50000.pdf"_s;
}

void TestHostileDocuments::paneDoesNotWaitBehindBadDocument() {
    QFETCH(QString, name);
    view()->setPageTimeout(0); // the page's own time limit does not come to the rescue
    pane_->Navigate(path(name));
    // Opened, and its first page being drawn.
    QTRY_VERIFY_WITH_TIMEOUT(pane_->pageCount() > 0, boundMs);
    // Makes sure the bad document is still at work or has already been given up, so that there is
    // something to wait behind. The 10,000-page file is exempt, as its first page can be drawn
    // quickly.
    QVERIFY(pane_->isLoading() || !view()->pageMessage(0).isEmpty() || name.contains(u"pages"_s));
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(path(u"good.pdf"_s));
    QVERIFY2(shown.wait(boundMs), "the good document waited behind the bad one");
    // The wait ends at the first signal, so this also fails when the replaced document announces
    // itself first.
    QCOMPARE(shown.last().at(0).toString(), path(u"good.pdf"_s));
    QCOMPARE(pane_->pageCount(), 3);
    QVERIFY(view()->pageMessage(0).isEmpty());
}

void TestHostileDocuments::watchdogStopsInflatingPage() {
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"inflate-16g.pdf"_s), 1).error.ok());
    QSignalSpy spy(engine.get(), &DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 1;
    // The engine's limit is 100 ms and the test waits up to 30 seconds, so a reply that comes at
    // all was not forced by the test.
    request.timeoutMs = 100;
    engine->render(request);
    QVERIFY2(spy.wait(boundMs), "the time limit did not stop the page");
    const auto reply = spy.takeFirst().at(0).value<viewer::engine::RenderReply>();
    // Stopped by the time limit or refused for its size, whichever came first.
    QVERIFY2(reply.error.kind == ErrorKind::Timeout || reply.error.kind == ErrorKind::Failed,
             qPrintable(reply.error.message));
    // A page stopped midway must not hand out what was drawn so far.
    QVERIFY(reply.image.isNull());
}

// Works on the MuPDF layer directly, without an engine, because it needs the family's byte count
// and a cookie it can abort by itself.
void TestHostileDocuments::abortedDrawingFreesItsMemory() {
    namespace mupdf = viewer::engine::mupdf;
    viewer::engine::Error error;
    const auto family =
        mupdf::ContextFamily::create(std::size_t(512) << 20, std::size_t(128) << 20, &error);
    QVERIFY(family);
    // A MuPDF context may not be used by two threads at once, so the drawing threads below make
    // their own from the same family.
    const mupdf::ThreadContext ctx(family);
    std::unique_ptr<mupdf::Document> document;
    error = mupdf::Document::open(ctx, path(u"inflate-16g.pdf"_s), 200000, &document);
    QVERIFY2(error.ok(), qPrintable(error.message));
    // Read after the open, so what the document itself holds is not taken for a leftover of the
    // drawing.
    const std::size_t before = family->bytesInUse();

    // The cookie and the list are declared before the future on purpose. Locals are destroyed in
    // reverse order, so the future waits for its thread while both still exist.
    mupdf::Cookie cookie;
    std::shared_ptr<mupdf::DisplayList> list;
    // The async policy forces a thread. A deferred task would start only at get(), and wait_for
    // would never report it ready.
    auto drawing = std::async(std::launch::async, [&] {
        const mupdf::ThreadContext worker(family);
        return document->recordPage(worker, 0, &cookie, &list);
    });
    QTest::qWait(100);
    cookie.abort();
    // On failure the future's destructor still waits for the drawing to end.
    QVERIFY2(drawing.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready,
             "the abort did not stop the drawing");
    // Aborted and not Failed: the drawing has to end because of the abort, before the page is
    // refused for its size.
    const viewer::engine::Error result = drawing.get();
    QCOMPARE(result.kind, ErrorKind::Aborted);
    QVERIFY(!list);
    // What the inflating took is given back; the store keeps only a little.
    QVERIFY2(family->bytesInUse() < before + (std::size_t(2) << 20),
             qPrintable(u"%1 bytes before, %2 after"_s.arg(before).arg(family->bytesInUse())));

    // Left alone, the page is refused for its size rather than inflated for minutes.
    mupdf::Cookie patient;
    // Uses a new cookie, since the first one already carries the abort and would stop this drawing
    // too.
    auto whole = std::async(std::launch::async, [&] {
        const mupdf::ThreadContext worker(family);
        return document->recordPage(worker, 0, &patient, &list);
    });
    QVERIFY(whole.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready);
    QCOMPARE(whole.get().kind, ErrorKind::Failed);
}

void TestHostileDocuments::inProcessMemoryStaysBounded() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer keeps freed memory; its leak checker stands in for this");
#endif
    // Every fixture opened, its first page drawn and the document closed,
    // round after round, by one engine in this process: what a round takes
    // must come back, so that the rounds after the first leave the process
    // where the first did. One worker, so that one allocator arena holds the
    // work; its free pages are given back before each reading.
    const QStringList names = QDir(dir_.path()).entryList({u"*.pdf"_s}, QDir::Files, QDir::Name);
    // Guards against an empty listing, with which the rounds would do nothing and pass. folder.pdf
    // is left out by QDir::Files.
    QVERIFY(names.size() > 20);
    viewer::engine::EngineOptions options;
    options.threads = 1;
    auto engine = viewer::engine::createThreadedEngine(options);
    // Ids start at 101 and keep growing over the rounds, so no document takes the number of one
    // closed earlier.
    viewer::engine::DocumentId id = 100;
    // Returns the resident memory after one pass over the files. A refused file is not drawn but
    // is closed like the rest, and the drawing's result is dropped because a failed page is fine
    // here.
    const auto round = [&] {
        for (const QString &name : names) {
            ++id;
            if (openPath(*engine, path(name), id).error.ok())
                (void)renderFirstPage(*engine, id, 1.0);
            engine->close(id);
        }
        ::malloc_trim(0);
        return residentKiB();
    };
    // The first round also fills what is filled once, such as font caches, so it is the baseline
    // and not part of the growth.
    const qint64 first = round();
    // residentKiB gives -1 when it cannot read the figure; without this check two such readings
    // would compare as no growth.
    QVERIFY(first > 0);
    constexpr int rounds = 3;
    qint64 last = first;
    for (int i = 0; i < rounds; ++i)
        last = round();
    // Steady within a few MiB when nothing leaks; a document kept after its
    // close (its engine context and pages) adds tens of MiB a round.
    constexpr qint64 boundKiB = 64 << 10;
    // The bound is 65,536 KiB over three rounds, so a steady leak of about 22 MiB a round fails.
    // From 200,000 KiB, 265,535 still passes and 265,536 does not.
    QVERIFY2(last - first < boundKiB,
             qPrintable(u"%1 KiB more after %2 more rounds than after the first (%3 KiB)"_s
                            .arg(last - first)
                            .arg(rounds)
                            .arg(first)));
}

void TestHostileDocuments::javaScriptNeverRuns() {
    auto engine = viewer::engine::createThreadedEngine();
    QVERIFY(openPath(*engine, path(u"script.pdf"_s), 1).error.ok());
    QVERIFY(openPath(*engine, path(u"no-script.pdf"_s), 2).error.ok());
    // Both are drawn at the same scale, because differingPixels treats unequal sizes as different
    // throughout.
    const auto withScripts = renderFirstPage(*engine, 1, 0.5);
    const auto without = renderFirstPage(*engine, 2, 0.5);
    QVERIFY(withScripts.error.ok());
    QVERIFY(without.error.ok());
    // Drawn as if the scripts were not there...
    QCOMPARE(differingPixels(withScripts.image, without.image), 0);
    // ...which is not how the page looks once they have run.
    const QImage ran = hostile::renderRunningScripts(path(u"script.pdf"_s), 0.5);
    // A null picture has another size and would count as different, so the next check would pass
    // without any script having run.
    QVERIFY(!ran.isNull());
    // The control for the comparison with no-script.pdf: if running the scripts changed nothing on
    // the page, finding no difference there would prove nothing.
    QVERIFY2(differingPixels(withScripts.image, ran) > 100, "the scripts change nothing visible");

    pane_->Navigate(path(u"script.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 1);
    QVERIFY(view()->pageMessage(0).isEmpty());
}

void TestHostileDocuments::openingWritesNothing() {
    // The program state at start (fonts found, caches filled) is not the
    // documents' doing: a good document is shown before the listings.
    showGoodDocument();
    const QMap<QString, QString> folderBefore = listing(dir_.path());
    const QMap<QString, QString> homeBefore = listing(home_);
    // Confirms that the home being watched is the one Qt uses; otherwise a write to the real one
    // would go unnoticed.
    QCOMPARE(QDir::homePath(), home_);

    auto engine = viewer::engine::createThreadedEngine();
    // Takes in folders as well, so folder.pdf is opened along with the files.
    const QStringList names = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    viewer::engine::DocumentId id = 1;
    for (const QString &name : names) {
        // The prefix "tree-5" covers tree-5000 and tree-50000 but leaves tree-cycle.pdf in.
        if (name.startsWith(u"inflate"_s) || name.startsWith(u"tree-5"_s))
            continue; // slow and already shown to write nothing by their refusal
        ++id;
        if (openPath(*engine, path(name), id).error.ok())
            renderFirstPage(*engine, id, 0.25);
        pane_->Navigate(path(name));
        // waitForResult is false for a message page too, so a message in the pane is accepted as
        // the other good ending.
        QVERIFY2(waitForResult() || pane_->message() != MessageKind::None, qPrintable(name));
    }
    // The engine is gone before the folders are listed again, so anything it wrote while shutting
    // down would show. The listings include modification times, so rewriting a file with the same
    // contents would show as well.
    engine.reset();
    QCOMPARE(listing(dir_.path()), folderBefore);
    QCOMPARE(listing(home_), homeBefore);
}

// Written out instead of using QTEST_MAIN, because the environment must be set before QApplication
// exists and the test object needs the path of the home.
int main(int argc, char *argv[]) {
    // Before anything reads them: a home and XDG folders of the test's own,
    // so that whatever might be written there is seen.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // With these unset, the XDG folders fall back to their defaults under HOME, so one listing of
    // the home covers them all.
    for (const char *variable :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(variable);
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    // Fixes the resolution at 96 dots to the inch, so sizes do not depend on the screen the tests
    // run on.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    // The temporary home was declared before the application and the test, so it is removed only
    // after both are destroyed.
    TestHostileDocuments test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_documents.moc"
