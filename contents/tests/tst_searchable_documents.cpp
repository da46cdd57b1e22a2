// SPDX-License-Identifier: AGPL-3.0-or-later
#include "contents/document_table.h"
#include "contents/searchable_documents.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using contents::SearchableDocument;

namespace {

QString text(const std::u16string &s) {
    return QString::fromStdU16String(s);
}

// The pointer leads into the vector passed in, so it lasts only as long as that vector stays alive
// and unchanged. An absent key gives null.
const SearchableDocument *byKey(const std::vector<SearchableDocument> &documents, int key) {
    for (const SearchableDocument &document : documents) {
        if (document.key == key)
            return &document;
    }
    return nullptr;
}

// Keeps the order of the input, so comparing the result with a list checks order as well as
// membership.
QList<int> keysOf(const std::vector<SearchableDocument> &documents) {
    QList<int> keys;
    for (const SearchableDocument &document : documents)
        keys.append(document.key);
    return keys;
}

} // namespace

// All tests read one document list, built with the test object before any slot runs. Qt Test pairs
// names() and sections() with the _data slots of the same name and runs them once per row.
class TestSearchableDocuments : public QObject {
    Q_OBJECT

private slots:
    void everyDocumentOnceInDisplayOrder();
    void names_data();
    void names();
    void sections_data();
    void sections();

private:
    const std::vector<SearchableDocument> documents =
        contents::SearchableDocuments(contents::BuildContentsTree());
};

void TestSearchableDocuments::everyDocumentOnceInDisplayOrder() {
    // An equal count alone would let a repeated document hide a lost one, so the loop also rejects
    // repeated keys.
    QCOMPARE(documents.size(), contents::DocumentTable().size());
    QSet<int> keys;
    for (const SearchableDocument &document : documents) {
        QVERIFY2(!keys.contains(document.key), qPrintable(QString::number(document.key)));
        keys.insert(document.key);
        QCOMPARE(text(document.path), text(*contents::FindDocument(document.key)));
        QVERIFY(!document.caption.empty());
        // The first section is the document's own branch, the value sections() later filters by.
        QCOMPARE(document.sections.front(), document.branch);
    }
    // Display order: the tree's, not the table's.
    const QList<int> keysInOrder = keysOf(documents);
    // 9 before 8, and 6 after 79, would fail if the list were sorted by key.
    QCOMPARE(keysInOrder.mid(0, 6), (QList<int>{4, 5, 9, 8, 81, 331}));
    QCOMPARE(keysInOrder.mid(keysInOrder.size() - 3), (QList<int>{79, 6, 11}));
}

void TestSearchableDocuments::names_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parentCaption");
    QTest::addColumn<QString>("branchCaption");

    const QString practicum = u"Лабораторный практикум"_s;
    const QString ferro = u"Ферромагнетики и их свойства"_s;
    const QString appendix = u"Приложение. Справочные таблицы"_s;
    const QString general = text(std::u16string(contents::kGeneralBranchCaption));
    QTest::newRow("a work's document") << 352 << u"Порядок выполнения"_s << ferro << ferro;
    QTest::newRow("the introduction")
        << 8 << u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s << practicum
        << practicum;
    // Parent and branch differ here: the parent is document 8, while the branch is the one
    // document 8 itself belongs to.
    QTest::newRow("under the introduction")
        << 81 << u"Контрольные вопросы"_s
        << u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s << practicum;
    QTest::newRow("a table of the appendix")
        << 73 << u"ТП3. Величины физических постоянных"_s << appendix << appendix;
    // With no parent the parent caption is empty, and the branch takes the general caption.
    QTest::newRow("top level") << 4 << u"Титульный лист"_s << QString() << general;
    QTest::newRow("top level after the appendix")
        << 11 << u"Электронные учебно-методические пособия"_s << QString() << general;
}

void TestSearchableDocuments::names() {
    QFETCH(int, key);
    const SearchableDocument *document = byKey(documents, key);
    // A failed QVERIFY returns from the test, so a missing key never reaches the dereferences
    // below.
    QVERIFY(document);
    QTEST(text(document->caption), "caption");
    QTEST(text(document->parentCaption), "parentCaption");
    QTEST(text(document->branchCaption), "branchCaption");
}

void TestSearchableDocuments::sections_data() {
    QTest::addColumn<int>("key"); // the section of this document's branch
    QTest::addColumn<QList<int>>("keys");

    // The key is the middle document of the three, so the result must include siblings on both
    // sides of it.
    QTest::newRow("a work: its three documents") << 3112 << QList<int>{3111, 3112, 3113};
    QTest::newRow("the last work") << 3173 << QList<int>{3171, 3172, 3173};
    QTest::newRow("the appendix") << 71 << QList<int>{71, 72, 73, 74, 75, 76, 77, 78, 79};
    // Display order again, with the documents of the branches lying between 9 and 6 left out.
    QTest::newRow("the top level") << 6 << QList<int>{4, 5, 9, 6, 11};

    // The introduction's section is the practicum: itself and every work, the
    // works keyed "3", work number, part.
    QList<int> practicum{8, 81};
    // Fifteen works of three parts add 45 keys to the two above. The digits are joined, not added:
    // work 3, part 1 gives 331, and work 17, part 3 gives 3173.
    for (int work = 3; work <= 17; ++work) {
        for (int part = 1; part <= 3; ++part)
            practicum.append(u"3%1%2"_s.arg(work).arg(part).toInt());
    }
    QTest::newRow("the introduction: the practicum") << 81 << practicum;
}

void TestSearchableDocuments::sections() {
    QFETCH(int, key);
    const SearchableDocument *document = byKey(documents, key);
    QVERIFY(document);
    // The looked-up document only supplies the branch; the filter runs over the whole list.
    QTEST(keysOf(contents::DocumentsInSection(documents, document->branch)), "keys");
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestSearchableDocuments)
#include "tst_searchable_documents.moc"
