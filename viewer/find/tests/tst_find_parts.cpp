// SPDX-License-Identifier: AGPL-3.0-or-later
// The parts of finding on their own: the results list of a collection search.

#include "viewer/find/search_results_panel.h"

#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

class TestFindParts : public QObject {
    Q_OBJECT
private slots:
    void resultsNamePagesByLabels();
};

// A hit on a labelled page names it as printed, with its place; one on a
// page of a document without labels by its number alone.
void TestFindParts::resultsNamePagesByLabels() {
    viewer::SearchResultsPanel panel;
    viewer::CollectionDocument book;
    book.id = 1;
    book.path = u"/c/a.pdf"_s;
    book.caption = u"Книга"_s;
    panel.begin({book}, u"В курсе"_s);
    viewer::CollectionSearchUpdate update;
    update.hits = {{1, 22, 0, u"до "_s, u"поле"_s, u" после"_s, u"10"_s},
                   {1, 3, 0, {}, u"поле"_s, {}, QString()}};
    update.documentsSearched = update.documentsTotal = 1;
    update.hitsFound = 2;
    update.finished = true;
    panel.add(update);
    auto *list = panel.findChild<QTreeWidget *>();
    QVERIFY(list);
    QTreeWidgetItem *group = list->topLevelItem(0);
    QVERIFY(group && group->childCount() == 2);
    QCOMPARE(group->child(0)->text(0), u"с. 10 (23): до поле после"_s);
    QCOMPARE(group->child(1)->text(0), u"с. 4: поле"_s);
}

QTEST_MAIN(TestFindParts)
#include "tst_find_parts.moc"
