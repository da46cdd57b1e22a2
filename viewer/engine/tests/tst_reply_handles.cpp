// SPDX-License-Identifier: AGPL-3.0-or-later
// Replies go to the handle of the request they answer and to no other, in
// both engines; a handle destroyed while its page is drawn stops the drawing
// and hears nothing more.

#include "viewer/testing/fixtures.h"

#include "viewer/engine/document_engine.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;
using viewer::engine::ErrorKind;
using viewer::engine::ReplyHandle;

using MakeEngine = std::function<std::unique_ptr<DocumentEngine>(bool answerEveryRequest)>;
Q_DECLARE_METATYPE(MakeEngine)

class TestReplyHandles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void repliesReachTheirHandle_data() { engines(); }
    void repliesReachTheirHandle();
    void destroyedHandleStopsDrawing_data() { engines(); }
    void destroyedHandleStopsDrawing();

private:
    void engines();
    // The document's open handle, once the open has been answered.
    std::unique_ptr<ReplyHandle> open(DocumentEngine &engine, const QString &name);
    QString path(const QString &name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

void TestReplyHandles::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s),
                                   {{u"Первая страница"_s}, {u"Вторая страница"_s}}));
    // Far slower to draw at this scale than any wait below.
    QVERIFY(fixtures::writeBytes(path(u"strokes.pdf"_s), fixtures::pdfWithManyStrokes(400000)));
}

void TestReplyHandles::engines() {
    QTest::addColumn<MakeEngine>("make");
    // One worker: a drawing that went on would hold up every request after it.
    QTest::newRow("threaded") << MakeEngine([](bool answerEveryRequest) {
        viewer::engine::EngineOptions options;
        options.threads = 1;
        options.answerEveryRequest = answerEveryRequest;
        return viewer::engine::createThreadedEngine(options);
    });
    QTest::newRow("helper process") << MakeEngine([](bool) {
        viewer::engine::EngineOptions options;
        options.threads = 1;
        return viewer::engine::createProcessEngine(options);
    });
}

std::unique_ptr<ReplyHandle> TestReplyHandles::open(DocumentEngine &engine, const QString &name) {
    viewer::engine::OpenRequest request;
    request.path = path(name);
    auto handle = engine.ask(request);
    QSignalSpy opened(handle.get(), &ReplyHandle::opened);
    if (!opened.wait(20000))
        return {};
    if (!opened.at(0).at(0).value<viewer::engine::OpenReply>().error.ok())
        return {};
    return handle;
}

void TestReplyHandles::repliesReachTheirHandle() {
    QFETCH(MakeEngine, make);
    const auto engine = make(false);
    const auto document = open(*engine, u"text.pdf"_s);
    QVERIFY(document);
    const auto other = open(*engine, u"text.pdf"_s);
    QVERIFY(other);
    QVERIFY(document->document() != other->document());

    viewer::engine::RenderRequest render;
    render.document = document->document();
    render.page = 1;
    render.scale = 0.5;
    const auto image = engine->ask(render);
    render.document = other->document();
    render.page = 0;
    const auto otherImage = engine->ask(render);
    const auto text = engine->ask(viewer::engine::PageTextRequest{document->document(), 0, 1});
    const auto sizes = engine->ask(viewer::engine::PageSizesRequest{other->document(), 0, 2});
    QVERIFY(image->request() != otherImage->request());

    QSignalSpy imageSpy(image.get(), &ReplyHandle::rendered);
    QSignalSpy otherSpy(otherImage.get(), &ReplyHandle::rendered);
    QSignalSpy textSpy(text.get(), &ReplyHandle::pageTextReady);
    QSignalSpy sizesSpy(sizes.get(), &ReplyHandle::pageSizesReady);
    // Nothing of another kind comes to a handle either.
    QSignalSpy strayText(image.get(), &ReplyHandle::pageTextReady);
    QSignalSpy straySizes(text.get(), &ReplyHandle::pageSizesReady);
    QTRY_VERIFY_WITH_TIMEOUT(
        imageSpy.size() && otherSpy.size() && textSpy.size() && sizesSpy.size(), 20000);

    const auto mine = imageSpy.at(0).at(0).value<viewer::engine::RenderReply>();
    QCOMPARE(mine.document, document->document());
    QCOMPARE(mine.page, 1);
    QVERIFY2(mine.error.ok(), qPrintable(mine.error.message));
    QCOMPARE(otherSpy.at(0).at(0).value<viewer::engine::RenderReply>().document, other->document());
    QVERIFY(
        textSpy.at(0).at(0).value<viewer::engine::PageTextReply>().text.text.contains(u"Вторая"_s));
    QCOMPARE(sizesSpy.at(0).at(0).value<viewer::engine::PageSizesReply>().sizes.size(), 2);
    QVERIFY(image->isFinished() && text->isFinished() && sizes->isFinished());
    QCOMPARE(strayText.size(), 0);
    QCOMPARE(straySizes.size(), 0);
    // One reply each.
    QTest::qWait(50);
    QCOMPARE(imageSpy.size(), 1);
    QCOMPARE(textSpy.size(), 1);
}

void TestReplyHandles::destroyedHandleStopsDrawing() {
    QFETCH(MakeEngine, make);
    const auto engine = make(true);
    const auto slow = open(*engine, u"strokes.pdf"_s);
    QVERIFY(slow);
    const auto fast = open(*engine, u"text.pdf"_s);
    QVERIFY(fast);

    QSignalSpy everyReply(engine.get(), &DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = slow->document();
    request.scale = 6;
    request.timeoutMs = 0;
    auto drawing = engine->ask(request);
    const viewer::engine::RequestId id = drawing->request();
    int heard = 0;
    QObject receiver;
    connect(drawing.get(), &ReplyHandle::rendered, &receiver, [&heard] { ++heard; });
    // The page is under way, then its handle goes.
    QTest::qWait(300);
    drawing.reset();

    // The only worker is free again: the next page is drawn.
    request.document = fast->document();
    request.scale = 0.5;
    const auto next = engine->ask(request);
    QSignalSpy nextSpy(next.get(), &ReplyHandle::rendered);
    QVERIFY(nextSpy.wait(20000));
    QVERIFY(nextSpy.at(0).at(0).value<viewer::engine::RenderReply>().error.ok());
    QCOMPARE(heard, 0);
    // Where the engine answers every request, the drawing's answer says it
    // was stopped, not drawn.
    for (const QList<QVariant> &arguments : std::as_const(everyReply)) {
        const auto reply = arguments.at(0).value<viewer::engine::RenderReply>();
        if (reply.request == id)
            QCOMPARE(reply.error.kind, ErrorKind::Aborted);
    }
}

QTEST_MAIN(TestReplyHandles)
#include "tst_reply_handles.moc"
