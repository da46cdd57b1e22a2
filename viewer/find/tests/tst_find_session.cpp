// The find session without widgets: a query in a scope over a few documents
// gives hits in order, a current one and steps; a new query in the middle of
// reading replaces everything of the old one; a document that fails is
// skipped.

#include "viewer/engine/document_engine.h"
#include "viewer/find/document_set_search.h"
#include "viewer/find/find_session.h"
#include "viewer/testing/fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using viewer::FindScope;
using viewer::FindSession;

Q_DECLARE_METATYPE(viewer::FindScope)

class TestFindSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void finds_data();
    void finds();
    void newQueryReplacesTheOld();
    void documentThatFails();

private:
    // Opens the document as the pane would and tells the session it is shown.
    void show(const QString &name);
    // Waits until the session has searched everything.
    bool finished() const;
    // Letter and page of each hit, "A1 B2", and of the current one.
    QString places() const;
    QString place(int hit) const;
    QString nameOf(const QString &location) const;

    QTemporaryDir dir_;
    QList<viewer::SearchDocument> documents_;
    std::unique_ptr<viewer::engine::DocumentEngine> engine_;
    std::unique_ptr<FindSession> session_;
    QString shown_;
};

void TestFindSession::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writeTextPdf(dir_.filePath(u"A.pdf"_s),
                                   {{u"альфа бета"_s}, {u"бета гамма"_s, u"и снова бета"_s}}));
    QVERIFY(fixtures::writeTextPdf(dir_.filePath(u"B.pdf"_s), {{u"гамма"_s}, {u"альфа"_s}}));
    QVERIFY(fixtures::writeBytes(dir_.filePath(u"C.pdf"_s), "%PDF-1.4 not really"));
    QVERIFY(fixtures::writeTextPdf(dir_.filePath(u"D.pdf"_s), {{u"альфа гамма бета"_s}}));
    // A and B make a section, C and D another.
    const auto add = [&](qint64 id, const QString &name, QList<qint64> section) {
        documents_.append({id, dir_.filePath(name), name, u"Работа"_s, section, u"Раздел"_s});
    };
    add(1, u"A.pdf"_s, {1, 2});
    add(2, u"B.pdf"_s, {1, 2});
    add(3, u"C.pdf"_s, {3, 4});
    add(4, u"D.pdf"_s, {3, 4});
}

void TestFindSession::init() {
    engine_ = viewer::engine::createThreadedEngine();
    session_ = std::make_unique<FindSession>(engine_.get());
    session_->setDocuments(documents_);
    shown_.clear();
    // The pane opens what the session asks for.
    connect(session_.get(), &FindSession::documentRequested, this,
            [this](const QString &location) { show(nameOf(location)); });
}

void TestFindSession::cleanup() {
    session_.reset();
    engine_.reset();
}

QString TestFindSession::nameOf(const QString &location) const {
    for (const viewer::SearchDocument &document : documents_) {
        if (document.path == location)
            return document.caption.left(1);
    }
    return location.isEmpty() ? shown_ : u"?"_s;
}

void TestFindSession::show(const QString &name) {
    const QString path = dir_.filePath(name.endsWith(u".pdf"_s) ? name : name + u".pdf"_s);
    QSignalSpy opened(engine_.get(), &viewer::engine::DocumentEngine::opened);
    const viewer::engine::DocumentId id = engine_->newDocumentId();
    engine_->open({id, path});
    QVERIFY(opened.wait(10000));
    const auto reply = opened.at(0).at(0).value<viewer::engine::OpenReply>();
    shown_ = name.left(1);
    if (reply.error.ok()) {
        session_->documentShown(path, reply.path, id);
    } else {
        shown_.clear();
        session_->documentFailed(path);
    }
}

bool TestFindSession::finished() const {
    return QTest::qWaitFor([&] { return !session_->isSearching(); }, 20000);
}

QString TestFindSession::place(int hit) const {
    if (hit < 0 || hit >= session_->hits().size())
        return u"-"_s;
    const viewer::SearchHit &h = session_->hits()[hit];
    return nameOf(h.location) + QString::number(h.page + 1);
}

QString TestFindSession::places() const {
    QStringList all;
    for (int i = 0; i < session_->hits().size(); ++i)
        all << place(i);
    return all.join(u' ');
}

void TestFindSession::finds_data() {
    QTest::addColumn<FindScope>("scope");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("readerPage");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("hits");
    // The current hit after the search, then after each step forward.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("the document: its hits only, round the end")
        << FindScope::Document << u"A"_s << 0 << u"бета"_s << u"A1 A2 A2"_s
        << QStringList{u"A1"_s, u"A2"_s, u"A2"_s, u"A1"_s};
    QTest::newRow("the document from the reader's page")
        << FindScope::Document << u"A"_s << 1 << u"бета"_s << u"A1 A2 A2"_s
        << QStringList{u"A2"_s, u"A2"_s, u"A1"_s};
    QTest::newRow("the document without the words")
        << FindScope::Document << u"B"_s << 0 << u"бета"_s << QString() << QStringList{u"-"_s};
    QTest::newRow("all: the first hit in the shown document, steps into the others")
        << FindScope::All << u"B"_s << 0 << u"альфа"_s << u"A1 B2 D1"_s
        << QStringList{u"B2"_s, u"D1"_s, u"A1"_s, u"B2"_s};
    QTest::newRow("all: a damaged document is skipped")
        << FindScope::All << u"A"_s << 0 << u"гамма"_s << u"A2 B1 D1"_s
        << QStringList{u"A2"_s, u"B1"_s};
    QTest::newRow("all: none in the shown document, none current")
        << FindScope::All << u"B"_s << 0 << u"бета"_s << u"A1 A2 A2 D1"_s
        << QStringList{u"-"_s, u"A1"_s};
    QTest::newRow("the section of the shown document")
        << FindScope::Section << u"D"_s << 0 << u"гамма"_s << u"D1"_s
        << QStringList{u"D1"_s, u"D1"_s};
    QTest::newRow("the section, first and last of it")
        << FindScope::Section << u"A"_s << 0 << u"альфа"_s << u"A1 B2"_s
        << QStringList{u"A1"_s, u"B2"_s};
}

void TestFindSession::finds() {
    QFETCH(FindScope, scope);
    QFETCH(QString, shown);
    QFETCH(int, readerPage);
    QFETCH(QString, query);
    QFETCH(QStringList, steps);

    show(shown);
    session_->setScope(scope);
    QCOMPARE(session_->scope(), scope);
    session_->setReaderPage(readerPage);
    QSignalSpy requested(session_.get(), &FindSession::documentRequested);
    session_->search(query);
    QVERIFY(finished());
    QTEST(places(), "hits");
    QCOMPARE(place(session_->current()), steps.first());
    QVERIFY2(requested.isEmpty(), "typing opened another document");

    for (int i = 1; i < steps.size(); ++i) {
        session_->step(+1);
        QCOMPARE(place(session_->current()), steps[i]);
        QTRY_COMPARE(shown_, steps[i].left(1)); // its document is on screen
        // The current hit is marked there, with the rectangles of its words.
        int current = -1;
        QList<viewer::SearchHit> marks;
        QTRY_VERIFY((marks = session_->shownHits(&current),
                     current >= 0 && !marks[current].rects.isEmpty()));
    }
}

void TestFindSession::newQueryReplacesTheOld() {
    show(u"A"_s);
    session_->setScope(FindScope::All);
    session_->search(u"альфа"_s);
    QVERIFY(finished());
    session_->step(+1); // B2, in another document
    QTRY_COMPARE(shown_, u"B"_s);
    int current = -1;
    QTRY_VERIFY(!session_->shownHits(&current).value(current).rects.isEmpty());
    const QList<QRectF> alpha = session_->shownHits(&current).value(current).rects;

    // Another query while B is on screen: nothing of the old one is left,
    // not even for a moment.
    QSignalSpy changed(session_.get(), &FindSession::changed);
    session_->search(u"гамма"_s);
    QVERIFY(!changed.isEmpty());
    QVERIFY(session_->hits().isEmpty());
    QCOMPARE(session_->current(), -1);
    QVERIFY(session_->shownHits(&current).isEmpty());
    QVERIFY(finished());
    QCOMPARE(places(), u"A2 B1 D1"_s);
    QCOMPARE(place(session_->current()), u"B1"_s);
    // B's hit is marked where "гамма" is, on page 1, not where "альфа" was.
    QTRY_VERIFY(!session_->shownHits(&current).value(current).rects.isEmpty());
    const viewer::SearchHit marked = session_->shownHits(&current).value(current);
    QCOMPARE(marked.page, 0);
    QVERIFY(marked.rects != alpha);
    // Steps go through the new hits.
    session_->step(+1);
    QCOMPARE(place(session_->current()), u"D1"_s);
    QTRY_COMPARE(shown_, u"D"_s);
    session_->step(+1);
    QCOMPARE(place(session_->current()), u"A2"_s);
}

void TestFindSession::documentThatFails() {
    show(u"A"_s);
    session_->setScope(FindScope::All);
    // A hit said to be in the damaged document: asking for it fails.
    session_->setHits({{dir_.filePath(u"A.pdf"_s), 0, {}}, {dir_.filePath(u"C.pdf"_s), 0, {}}}, 1);
    QTRY_VERIFY(shown_.isEmpty()); // its message instead
    int current = -1;
    QVERIFY(session_->shownHits(&current).isEmpty());
    QCOMPARE(session_->current(), 1);
    // The reader steps on, back to a document that opens.
    session_->step(+1);
    QCOMPARE(session_->current(), 0);
    QTRY_COMPARE(shown_, u"A"_s);
    QCOMPARE(session_->shownHits(&current).size(), 1);
    QCOMPARE(current, 0);
}

QTEST_MAIN(TestFindSession)
#include "tst_find_session.moc"
