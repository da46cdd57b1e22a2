// hostile-corpus: the hostile-document checks over real files, for `make
// hostile`. For each PDF under the folders given: the engine opens it and
// draws and reads its first page, the pane shows it or its message page, all
// within a bounded wait, and a good document is shown next. Prints what each
// file shows; exits non-zero when any check fails.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/hostile_fixtures.h"

#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;

namespace {

// The bound covers one wait, not one file. A file goes through up to five of them (open, draw,
// read, pane, next good document), so a very slow one can hold the run for about five minutes.
constexpr int boundMs = 60000;

// The list is indexed by the enum's number, so its order must follow ErrorKind's: value 4 gives
// "damaged". A number past the end gives "?" instead of failing.
QString kindName(viewer::engine::ErrorKind kind) {
    static const QStringList names = {
        u"ok"_s,       u"not found"_s, u"folder"_s,        u"no permission"_s,
        u"damaged"_s,  u"password"_s,  u"out of memory"_s, u"timeout"_s,
        u"aborted"_s,  u"failed"_s,    u"engine failed"_s, u"engine unavailable"_s,
        u"too large"_s};
    return names.value(int(kind), u"?"_s);
}

// The engine's view of one file; empty when a reply did not come in time.
QString engineCheck(DocumentEngine &engine, const QString &file, viewer::engine::DocumentId id) {
    QSignalSpy opened(&engine, &DocumentEngine::opened);
    engine.open({id, file});
    // Empty text is kept for a missing reply and is what main counts as a failure. A refusal or a
    // page that cannot be drawn still gives text, so it passes.
    if (!opened.wait(boundMs))
        return {};
    const auto reply = opened.takeFirst().at(0).value<viewer::engine::OpenReply>();
    if (!reply.error.ok())
        return u"refused: %1 (%2)"_s.arg(kindName(reply.error.kind), reply.error.message);
    QSignalSpy rendered(&engine, &DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = id;
    request.request = 1;
    request.scale = 0.5;
    engine.render(request);
    if (!rendered.wait(boundMs))
        return {};
    const auto page = rendered.takeFirst().at(0).value<viewer::engine::RenderReply>();
    QSignalSpy info(&engine, &DocumentEngine::pageInfoReady);
    engine.requestPageInfo({id, 2, 0});
    if (!info.wait(boundMs))
        return {};
    const auto text = info.takeFirst().at(0).value<viewer::engine::PageInfoReply>();
    engine.close(id);
    return u"%1 pages, page 1 %2, its text %3"_s.arg(reply.pageCount)
        .arg(page.error.ok()
                 ? u"drawn %1×%2"_s.arg(page.image.width()).arg(page.image.height())
                 : u"not drawn: %1 (%2)"_s.arg(kindName(page.error.kind), page.error.message))
        .arg(text.error.ok() ? u"%1 characters"_s.arg(text.text.text.size())
                             : u"not read: "_s + kindName(text.error.kind));
}

} // namespace

int main(int argc, char *argv[]) {
    // The platform plugin is chosen when QApplication is built, so this must come first. A
    // platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList files;
    for (const QString &folder : app.arguments().mid(1)) {
        QDirIterator it(folder, {u"*.pdf"_s, u"*.PDF"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // QDirIterator promises no order; sorting keeps the output of two runs comparable.
    files.sort();
    if (files.isEmpty()) {
        out << "hostile-corpus: no PDF files in " << app.arguments().mid(1).join(u", "_s) << '\n';
        return 0;
    }
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.pdf"_s);
    if (!fixtures::writeBytes(good, hostile::goodDocument()))
        return 1;

    auto engine = viewer::engine::createThreadedEngine();
    viewer::ViewerPane pane;
    pane.resize(420, 560);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    // Ids go 1, 2, 3 and on, one per file, so no two files share one in this engine.
    viewer::engine::DocumentId id = 1;
    int failures = 0;
    for (const QString &file : files) {
        QElapsedTimer clock;
        clock.start();
        out << QFileInfo(file).dir().dirName() << '/' << QFileInfo(file).fileName() << '\n';
        const QString engineSays = engineCheck(*engine, file, id++);
        out << "  engine: " << (engineSays.isEmpty() ? u"NO REPLY IN TIME"_s : engineSays) << '\n';

        // New spies for each file, so the good document shown in the round before does not count.
        QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
        QSignalSpy message(&pane, &viewer::ViewerPane::messageShown);
        pane.Navigate(file);
        // Either signal ends the wait; ended is false only when neither came in time.
        const bool ended =
            QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, boundMs);
        QString paneSays = u"NOTHING SHOWN IN TIME"_s;
        if (ended && !shown.isEmpty()) {
            // A document can be shown although its first page was not drawn. The note is printed,
            // but the file still passes.
            const QString note = pane.findChild<viewer::PageView *>()->pageMessage(0);
            paneSays = u"the document, %1 pages%2"_s.arg(pane.pageCount())
                           .arg(note.isEmpty() ? QString() : u"; on page 1: "_s + note);
        } else if (ended) {
            paneSays = u"message page: "_s + pane.messageText().section(u'\n', 0, 0);
        }
        out << "  pane: " << paneSays << '\n';

        shown.clear();
        pane.Navigate(good);
        // The page count tells the good document, which has three pages, from another one left in
        // the pane.
        const bool next = shown.wait(boundMs) && pane.pageCount() == 3;
        out << "  next good document: " << (next ? u"shown"_s : u"NOT SHOWN"_s) << " ("
            << clock.elapsed() << " ms in all)\n";
        // Flushed after each file, so a crash on the next one does not lose these lines.
        out.flush();
        // The joined conditions add 0 or 1, so a file that fails two checks still counts once.
        failures += engineSays.isEmpty() || !ended || !next;
    }
    out << u"hostile-corpus: %1 files, %2 failed\n"_s.arg(files.size()).arg(failures);
    // The count itself is not returned: an exit status keeps eight bits, so 256 failures would
    // read as success.
    return failures == 0 ? 0 : 1;
}
