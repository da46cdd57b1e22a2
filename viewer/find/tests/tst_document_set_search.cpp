// Searching a set of documents read in the background: the words on a page in
// order across line ends, letter case and "ё", unreadable documents, and a
// second search answered from the text kept.

#include "viewer/engine/document_engine.h"
#include "viewer/find/document_set_search.h"
#include "viewer/testing/fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using viewer::DocumentSetSearch;
using viewer::SetHit;
using viewer::SetSearchUpdate;

namespace {

enum : qint64 { Solenoid = 1, Capacitor = 2, Broken = 3, Missing = 4, Ferro = 5, Columns = 6 };

struct Outcome {
    QList<SetHit> hits;
    QList<viewer::UnreadableDocument> unreadable;
    QList<int> searched; // documentsSearched of each update
    int total = -1;
    int found = -1;
};

// Runs one search to its end.
Outcome runSearch(DocumentSetSearch &search, const QString &query, const QList<qint64> &ids) {
    Outcome outcome;
    bool finished = false;
    const quint64 number = search.search(query, ids);
    const QMetaObject::Connection c = QObject::connect(
        &search, &DocumentSetSearch::updated, &search, [&](const SetSearchUpdate &update) {
            if (update.search != number)
                return;
            outcome.hits += update.hits;
            outcome.unreadable += update.unreadable;
            outcome.searched.append(update.documentsSearched);
            outcome.total = update.documentsTotal;
            outcome.found = update.hitsFound;
            finished = update.finished;
        });
    if (!QTest::qWaitFor([&] { return finished; }, 20000))
        qWarning("the search did not finish");
    QObject::disconnect(c);
    return outcome;
}

// A search reading through an engine of its own, as the pane's would be.
struct Searcher {
    std::unique_ptr<viewer::engine::DocumentEngine> engine = viewer::engine::createProcessEngine();
    DocumentSetSearch search{engine.get()};
};

QString placesOf(const QList<SetHit> &hits) {
    QStringList places;
    for (const SetHit &hit : hits)
        places << u"%1:%2:%3"_s.arg(hit.document).arg(hit.page + 1).arg(hit.match);
    return places.join(u' ');
}

} // namespace

class TestDocumentSetSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void finds_data();
    void finds();
    void context();
    void contextInReadingOrder();
    void unreadableDocumentsAreSkippedAndNamed();
    void secondSearchReadsNothing();
    void onlyTheDocumentsAsked();

private:
    QTemporaryDir dir_;
    QList<viewer::SearchDocument> documents_;
    QList<qint64> all_{Solenoid, Capacitor, Broken, Missing, Ferro};
};

void TestDocumentSetSearch::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString folder = dir_.path() + u'/';
    // The phrase "магнитного поля" is broken over two lines on page 1.
    QVERIFY(fixtures::writeTextPdf(
        folder + u"solenoid.pdf"_s,
        {{u"Измерение индукции магнитного"_s, u"поля на оси соленоида конечной длины"_s},
         {u"Поле соленоида однородно"_s, u"внутри магнитного поля"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder + u"capacitor.pdf"_s,
                                   {{u"ЁМКОСТЬ КОНДЕНСАТОРА"_s, u"Емкость измеряют мостом"_s}}));
    QVERIFY(fixtures::writeBytes(folder + u"broken.pdf"_s, "%PDF-1.4\nthis is not a document"));
    QVERIFY(fixtures::writeTextPdf(folder + u"ferro.pdf"_s,
                                   {{u"Петля гистерезиса"_s, u"проницаемость μ ≈ 10⁴"_s},
                                    {u"магнитного поля нет"_s}}));
    const auto add = [&](qint64 id, const QString &file, const QString &caption) {
        documents_.append({id, folder + file, caption, u"Работа"_s, {1}, u"Раздел"_s});
    };
    add(Solenoid, u"solenoid.pdf"_s, u"Соленоид"_s);
    add(Capacitor, u"capacitor.pdf"_s, u"Конденсатор"_s);
    add(Broken, u"broken.pdf"_s, u"Испорченный"_s);
    add(Missing, u"missing.pdf"_s, u"Пропавший"_s);
    add(Ferro, u"ferro.pdf"_s, u"Ферромагнетики"_s);
}

void TestDocumentSetSearch::finds_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("places"); // document:page:match, in the order asked

    QTest::newRow("a phrase over a line end") << u"магнитного поля"_s << u"1:1:0 1:2:0 5:2:0"_s;
    QTest::newRow("letter case") << u"МАГНИТНОГО Поля"_s << u"1:1:0 1:2:0 5:2:0"_s;
    QTest::newRow("extra spaces in the query")
        << u"  магнитного   поля "_s << u"1:1:0 1:2:0 5:2:0"_s;
    QTest::newRow("е finds Ё and Е") << u"емкость"_s << u"2:1:0 2:1:1"_s;
    QTest::newRow("ё finds Е") << u"ёмкость"_s << u"2:1:0 2:1:1"_s;
    QTest::newRow("words out of order") << u"поля магнитного"_s << QString();
    QTest::newRow("words on different pages") << u"длины поле"_s << QString();
    QTest::newRow("several on a page") << u"соленоид"_s << u"1:1:0 1:2:0"_s;
    QTest::newRow("a Greek letter by its name") << u"мю ≈ 10^4"_s << u"5:1:0"_s;
}

void TestDocumentSetSearch::finds() {
    QFETCH(QString, query);
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_);
    const Outcome outcome = runSearch(search, query, all_);
    QTEST(placesOf(outcome.hits), "places");
    QCOMPARE(outcome.total, 5);
    QCOMPARE(outcome.searched.last(), 5);
    QCOMPARE(outcome.found, int(outcome.hits.size()));
}

void TestDocumentSetSearch::context() {
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_);
    const Outcome outcome = runSearch(search, u"магнитного поля"_s, {Solenoid});
    QVERIFY(!outcome.hits.isEmpty());
    const SetHit &hit = outcome.hits.first();
    // The words as the page spells them, the line end one space.
    QCOMPARE(hit.matched, u"магнитного поля"_s);
    QCOMPARE(hit.before, u"Измерение индукции "_s);
    QCOMPARE(hit.after, u" на оси соленоида конечной длины"_s);
}

// The words around a hit as the page is read: on a page whose content gives
// the columns' lines in turn, the lines before and after in the same column.
void TestDocumentSetSearch::contextInReadingOrder() {
    const QString file = dir_.path() + u"/columns.pdf"_s;
    QVERIFY(fixtures::writeBytes(file, fixtures::twoColumnPdf()));
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_ +
                        QList<viewer::SearchDocument>{{Columns, file, u"Колонки"_s, {}, {}, {}}});
    const Outcome outcome = runSearch(search, u"Left four"_s, {Columns});
    QCOMPARE(outcome.hits.size(), 1);
    const SetHit &hit = outcome.hits.first();
    QVERIFY2(hit.before.endsWith(u"the table below "_s), qPrintable(hit.before));
    QVERIFY2(!hit.before.contains(u"Right"_s), qPrintable(hit.before));
    QVERIFY2(hit.after.startsWith(u": the resistor is changed"_s), qPrintable(hit.after));
}

void TestDocumentSetSearch::unreadableDocumentsAreSkippedAndNamed() {
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_);
    const Outcome outcome = runSearch(search, u"поля"_s, all_);
    QCOMPARE(outcome.unreadable.size(), 2);
    QMap<qint64, QString> reasons;
    for (const viewer::UnreadableDocument &u : outcome.unreadable)
        reasons.insert(u.document, u.reason);
    QCOMPARE(reasons.value(Broken), u"файл повреждён или это не PDF"_s);
    QCOMPARE(reasons.value(Missing), u"файл не найден"_s);
    // The readable ones around them are searched all the same.
    QCOMPARE(placesOf(outcome.hits), u"1:1:0 1:2:0 5:2:0"_s);

    // And they are named again by a later search, without a new attempt.
    const int opened = search.documentsOpened();
    const Outcome again = runSearch(search, u"петля"_s, all_);
    QCOMPARE(again.unreadable.size(), 2);
    QCOMPARE(search.documentsOpened(), opened);
}

void TestDocumentSetSearch::secondSearchReadsNothing() {
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_);
    QCOMPARE(search.documentsOpened(), 0); // nothing is read before a search
    const Outcome first = runSearch(search, u"соленоида"_s, all_);
    QCOMPARE(search.documentsOpened(), 5);
    QVERIFY(search.textKept() > 0);
    // The next search has all it needs at once: one update, everything
    // searched, no document opened again.
    const Outcome second = runSearch(search, u"Соленоида"_s, all_);
    QCOMPARE(search.documentsOpened(), 5);
    QCOMPARE(second.searched, QList<int>{5});
    QCOMPARE(placesOf(second.hits), placesOf(first.hits));
}

void TestDocumentSetSearch::onlyTheDocumentsAsked() {
    Searcher searcher;
    DocumentSetSearch &search = searcher.search;
    search.setDocuments(documents_);
    const Outcome outcome = runSearch(search, u"магнитного поля"_s, {Ferro, Capacitor});
    QCOMPARE(placesOf(outcome.hits), u"5:2:0"_s);
    QCOMPARE(outcome.total, 2);
    QCOMPARE(search.documentsOpened(), 2);
}

QTEST_MAIN(TestDocumentSetSearch)
#include "tst_document_set_search.moc"
