// The document's way from an open to the pages or the message page, without
// widgets: each answer changes the state in full, then is told once.

#include "viewer/testing/fixtures.h"

#include "viewer/document/pane_document.h"
#include "viewer/engine/document_engine.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using viewer::MessageKind;
using viewer::PaneDocument;

class TestPaneDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepsInOrder();
    void staleReplyIgnored();

private:
    // Each step with the shown file and the message kind at that moment.
    void add(const QString &step);
    void open(const QString &name) { document_->open(path(name), {}, 0); }
    QString path(const QString &name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    std::unique_ptr<viewer::engine::DocumentEngine> engine_;
    std::unique_ptr<PaneDocument> document_;
    QStringList steps_;
};

void TestPaneDocument::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writePdf(path(u"one.pdf"_s)));
}

void TestPaneDocument::init() {
    engine_ = viewer::engine::createThreadedEngine();
    document_ = std::make_unique<PaneDocument>(engine_.get());
    PaneDocument *d = document_.get();
    connect(engine_.get(), &viewer::engine::DocumentEngine::opened, d, &PaneDocument::take);
    connect(d, &PaneDocument::loading, this, [this] { add(u"loading"_s); });
    connect(d, &PaneDocument::taken, this, [this](const PaneDocument::Answer &answer) {
        add(!answer.ok ? u"failed"_s : answer.reload ? u"reopened"_s : u"opened"_s);
    });
    steps_.clear();
}

void TestPaneDocument::cleanup() {
    document_.reset();
    engine_.reset();
}

void TestPaneDocument::add(const QString &step) {
    const viewer::PaneState &state = document_->state();
    steps_ << u"%1 %2 %3"_s.arg(step, QFileInfo(state.shownLocation).fileName())
                  .arg(int(state.message));
}

void TestPaneDocument::stepsInOrder() {
    const QString none = QString::number(int(MessageKind::None));
    const QString notFound = QString::number(int(MessageKind::NotFound));

    open(u"one.pdf"_s);
    QTRY_COMPARE(steps_.size(), 2);
    QCOMPARE(steps_, QStringList({u"loading  "_s + none, u"opened one.pdf "_s + none}));
    QVERIFY(document_->state().showsDocument());
    QVERIFY(document_->state().awaitingFirstPaint);

    // The same location again keeps the reader's place.
    steps_.clear();
    open(u"one.pdf"_s);
    QTRY_COMPARE(steps_.size(), 2);
    QCOMPARE(steps_.at(1), u"reopened one.pdf "_s + none);

    // The document shown is let go and the message set before the one
    // notice.
    steps_.clear();
    open(u"missing.pdf"_s);
    QTRY_COMPARE(steps_.size(), 2);
    QCOMPARE(steps_, QStringList({u"loading one.pdf "_s + none, u"failed  "_s + notFound}));
    const viewer::PaneState &state = document_->state();
    QCOMPARE(state.messageLocation, path(u"missing.pdf"_s));
    QVERIFY(state.messageText.contains(u"missing.pdf"_s));
    QVERIFY(!state.showsDocument());
    QCOMPARE(state.shownDocument, 0u);
}

void TestPaneDocument::staleReplyIgnored() {
    // The second open replaces the first: only its reply is taken.
    open(u"missing.pdf"_s);
    open(u"one.pdf"_s);
    QTRY_VERIFY(steps_.contains(u"opened one.pdf 0"_s));
    QCOMPARE(steps_.filter(u"opened"_s).size(), 1);
    QCOMPARE(steps_.filter(u"failed"_s).size(), 0);
    QCOMPARE(document_->state().message, MessageKind::None);
}

QTEST_MAIN(TestPaneDocument)
#include "tst_pane_document.moc"
