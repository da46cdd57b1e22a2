// SPDX-License-Identifier: AGPL-3.0-or-later
#include "contents/contents_tree.h"
#include "contents/document_table.h"

#include <QSet>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using contents::ContentsEntry;

// Compares the built tree with expected values in two ways: entry() follows one path per data row,
// while totals() and keys() walk the whole tree and so notice an extra entry that no row names.
class TestContentsTree : public QObject {
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void totals();
    void keys();

private:
    // Built once with the test object and const, so the slots share one tree and cannot disturb
    // each other, and pointers into it stay valid throughout.
    const std::vector<ContentsEntry> tree = contents::BuildContentsTree();
};

static QString caption(const ContentsEntry &entry) {
    return QString::fromStdU16String(entry.Text);
}

// Makes one row for each entry of the tree: 7 at the top, 2 for the introduction and its
// questions, 15 works with 3 parts each, and 9 tables, 78 in all. A path must hold at least one
// index, because entry() dereferences what the path leads to.
void TestContentsTree::entry_data() {
    QTest::addColumn<QList<int>>("path"); // child indexes from the top level down
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("imageIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("children");

    // Row names count from 1 while paths count from 0: {3, 1, 0} is shown as "4.2.1" before the
    // caption. The caption goes in as an argument, not as the format, so a percent sign in it
    // would do no harm.
    auto row = [](const QList<int> &path, const QString &text, int image, int key, int children) {
        QStringList name;
        for (int i : path)
            name << QString::number(i + 1);
        QTest::addRow("%s %s", qPrintable(name.join(u'.')), qPrintable(text))
            << path << text << image << key << children;
    };

    row({0}, u"Титульный лист"_s, 0, 4, 0);
    row({1}, u"Типовая учебная программа"_s, 0, 5, 0);
    row({2}, u"Критерии оценки результатов учебной деятельности"_s, 1, 9, 0);
    // The 16 children are the introduction and the 15 works.
    row({3}, u"Лабораторный практикум"_s, 0, 3, 16);
    row({4}, u"Приложение. Справочные таблицы"_s, 0, 7, 9);
    row({5}, u"Список литературы"_s, 1, 6, 0);
    row({6}, u"Электронные учебно-методические пособия"_s, 1, 11, 0);

    row({3, 0}, u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s, 1, 8, 1);
    row({3, 0, 0}, u"Контрольные вопросы"_s, 1, 81, 0);

    // The works in display order; the work number shows only in the keys 3·N·1..3.
    const QList<std::pair<int, QString>> works = {
        {3, u"Моделирование электростатического поля"_s},
        {4, u"Изучение явления термоэлектронной эмиссии"_s},
        {5, u"Ферромагнетики и их свойства"_s},
        {6, u"Изучение явлений электромагнитной индукции и самоиндукции"_s},
        {7, u"Определение удельного заряда электрона методом магнетрона"_s},
        {8, u"Сегнетоэлектрики и их мвойства"_s},
        {9, u"Изучение распределения магнитного поля вдоль оси соленоида"_s},
        {10, u"Исследование зависимости плотности тока и плотности тепловой мощности от "
             u"напряженности электрического поля в металлическом проводнике"_s},
        {11, u"Изучение эффекта Холла в полупроводниках"_s},
        {12, u"Изучение вынужденных колебаний и явления резонанса в колебательном контуре"_s},
        {13, u"Изучение температурной зависимости сопротивления проводника"_s},
        {14, u"Изучение работы источника постоянного тока"_s},
        {15, u"Изучение температурной зависимости сопротивления полупроводника"_s},
        {16, u"Определение удельного сопротивления и удельной электропроводности проволочного "
             u"проводника"_s},
        {17, u"Физические основы и принципы работы иранзистора"_s},
    };
    const QStringList parts = {u"Методические указания"_s, u"Порядок выполнения"_s,
                               u"Контрольные вопросы"_s};
    // Child 0 of the practicum is the introduction, so work w of the list is child w + 1. For w =
    // 4 the number is 7 and the path {3, 5}.
    for (int w = 0; w < works.size(); ++w) {
        const auto &[number, title] = works[w];
        // A work is a heading: key 0, which all the works share, and three children.
        row({3, w + 1}, title, 0, 0, 3);
        for (int k = 0; k < 3; ++k) {
            // The key is made by joining digits, not by arithmetic, so its length follows the work
            // number: number 3 with k = 2 gives 333, number 10 with k = 0 gives 3101.
            const int key = u"3%1%2"_s.arg(number).arg(k + 1).toInt();
            // One part differs from the others: the control questions of work 17, key 3173, have
            // image 0.
            const int image = (number == 17 && k == 2) ? 0 : 1;
            row({3, w + 1, k}, parts[k], image, key, 0);
        }
    }

    row({4, 0}, u"ТП1. Десятичные приставки к названиям единиц"_s, 1, 71, 0);
    row({4, 1}, u"ТП2. Основные единицы СИ и их определния"_s, 1, 72, 0);
    row({4, 2}, u"ТП3. Величины физических постоянных"_s, 1, 73, 0);
    row({4, 3}, u"ТП4. Удельные сопротивления и температурные коэффициенты  проводников"_s, 1, 74,
        0);
    row({4, 4}, u"ТП5. Диэлектрические проницаемости веществ"_s, 1, 75, 0);
    row({4, 5}, u"ТП6. Работа выхода электрона из металла"_s, 1, 76, 0);
    row({4, 6}, u"ТП7. Электрохимические эквиваленты веществ"_s, 1, 77, 0);
    row({4, 7}, u"ТП8. Плотность веществ"_s, 1, 78, 0);
    row({4, 8}, u"ТП9. Переиодическая система элементов Менделеева "_s, 1, 79, 0);
}

// Goes down one level per index, keeping the entry reached and the list of its children. For {3,
// 0, 0} it passes the practicum and the introduction and ends at the latter's control questions.
void TestContentsTree::entry() {
    QFETCH(QList<int>, path);
    QFETCH(QString, text);
    QFETCH(int, imageIndex);
    QFETCH(int, key);
    QFETCH(int, children);

    const std::vector<ContentsEntry> *level = &tree;
    const ContentsEntry *entry = nullptr;
    for (int index : path) {
        // Must come before the indexing below, which does no range check; a failure leaves the
        // function.
        QVERIFY2(index < int(level->size()), "the entry is missing");
        entry = &(*level)[index];
        level = &entry->children;
    }
    QCOMPARE(caption(*entry), text);
    QCOMPARE(entry->ImageIndex, imageIndex);
    QCOMPARE(entry->SelectedIndex, key);
    QCOMPARE(int(entry->children.size()), children);
}

// The sums fit together: 7 + 16 + 1 + 45 + 9 = 78 entries, of which 17 have no document: the 15
// works, the practicum and the appendix. Adding an entry means changing these numbers as well as
// the rows above.
void TestContentsTree::totals() {
    int all = 0, withDocument = 0;
    // A named std::function is needed because the lambda calls itself through the captured
    // reference.
    std::function<void(const std::vector<ContentsEntry> &)> walk = [&](const auto &entries) {
        for (const ContentsEntry &e : entries) {
            ++all;
            withDocument += contents::FindDocument(e.SelectedIndex).has_value();
            walk(e.children);
        }
    };
    walk(tree);

    QCOMPARE(int(tree.size()), 7);
    const ContentsEntry &practicum = tree[3];
    QCOMPARE(int(practicum.children.size()), 16);
    QCOMPARE(int(practicum.children[0].children.size()), 1);
    int workChildren = 0;
    // Starts at 1 to leave out the introduction, whose single child was checked above; the
    // remaining 15 works give 15 × 3 = 45.
    for (std::size_t i = 1; i < practicum.children.size(); ++i)
        workChildren += int(practicum.children[i].children.size());
    QCOMPARE(workChildren, 45);
    QCOMPARE(int(tree[4].children.size()), 9);
    QCOMPARE(all, 78);
    QCOMPARE(withDocument, 61);
    QCOMPARE(all - withDocument, 17);
}

void TestContentsTree::keys() {
    // The fifteen works share key 0; every other key, including those of the
    // sixteen "Контрольные вопросы" entries, belongs to one entry only.
    QSet<int> seen;
    int zeroes = 0, controlQuestions = 0;
    std::function<void(const std::vector<ContentsEntry> &)> walk = [&](const auto &entries) {
        for (const ContentsEntry &e : entries) {
            if (e.SelectedIndex == 0) {
                ++zeroes;
            } else {
                // The return inside this macro ends just the current call of the lambda, so the
                // walk goes on in the outer calls, with the test already marked as failed. The
                // caption in the message names the second entry that has the key.
                QVERIFY2(!seen.contains(e.SelectedIndex), qPrintable(caption(e)));
                seen.insert(e.SelectedIndex);
            }
            controlQuestions += caption(e) == u"Контрольные вопросы"_s;
            walk(e.children);
        }
    };
    walk(tree);
    QCOMPARE(zeroes, 15);
    // One for each of the 15 works and one for the introduction.
    QCOMPARE(controlQuestions, 16);
    // The 63 distinct keys are the 61 with documents plus 3 and 7, the practicum and the appendix.
    QCOMPARE(seen.size(), 78 - 15);
}

QTEST_APPLESS_MAIN(TestContentsTree)
#include "tst_contents_tree.moc"
