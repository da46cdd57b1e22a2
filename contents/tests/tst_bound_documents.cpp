// SPDX-License-Identifier: AGPL-3.0-or-later
// Which entries bind documents into one whole (printed or saved together):
// a laboratory work and the appendix, and nothing else.

#include "contents/bound_documents.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Searches depth first, an entry before its children, and returns the first exact match. A caption
// that several entries share, such as "Контрольные вопросы", would therefore give the first one in
// display order, so the rows below use captions that single out one entry. The pointer leads into
// the vector passed in and is valid only as long as that vector.
const contents::ContentsEntry *findEntry(const std::vector<contents::ContentsEntry> &entries,
                                         const std::u16string &caption) {
    for (const contents::ContentsEntry &entry : entries) {
        if (entry.Text == caption)
            return &entry;
        if (const contents::ContentsEntry *below = findEntry(entry.children, caption))
            return below;
    }
    return nullptr;
}

} // namespace

class TestBoundDocuments : public QObject {
    Q_OBJECT

private slots:
    void bound_data();
    void bound();
};

void TestBoundDocuments::bound_data() {
    QTest::addColumn<QString>("caption");
    // The whole list is compared as one string, so order, separators and spaces all count.
    QTest::addColumn<QString>("documents"); // key path caption; ...

    QTest::newRow("a laboratory work: its three documents in order")
        << u"Определение удельного заряда электрона методом магнетрона"_s
        << u"371 Lab/Magnetrontheor.pdf Методические указания; "
           "372 Lab/Magnetronpor.pdf Порядок выполнения; "
           "373 Lab/Magnetronkontr.pdf Контрольные вопросы"_s;
    QTest::newRow("work 10, whose control questions end in kont")
        << u"Исследование зависимости плотности тока и плотности тепловой мощности от "
           "напряженности электрического поля в металлическом проводнике"_s
        << u"3101 Lab/Plotntokatheor.pdf Методические указания; "
           "3102 Lab/Plotntokapor.pdf Порядок выполнения; "
           "3103 Lab/Plotntokakont.pdf Контрольные вопросы"_s;
    // The double space in the caption of key 74 and the space at the end of the caption of key 79
    // belong to the expected text; trimming them here would make the row fail.
    QTest::newRow("the appendix: its nine tables")
        << u"Приложение. Справочные таблицы"_s
        << u"71 Pract/PrilEl1.pdf ТП1. Десятичные приставки к названиям единиц; "
           "72 Pract/PrilEl2.pdf ТП2. Основные единицы СИ и их определния; "
           "73 Pract/PrilEl3.pdf ТП3. Величины физических постоянных; "
           "74 Pract/PrilEl4.pdf ТП4. Удельные сопротивления и температурные коэффициенты  "
           "проводников; "
           "75 Pract/PrilEl5.pdf ТП5. Диэлектрические проницаемости веществ; "
           "76 Pract/PrilEl6.pdf ТП6. Работа выхода электрона из металла; "
           "77 Pract/PrilEl7.pdf ТП7. Электрохимические эквиваленты веществ; "
           "78 Pract/PrilEl8.pdf ТП8. Плотность веществ; "
           "79 Pract/PrilEl9.pdf ТП9. Переиодическая система элементов Менделеева "_s;
    // An empty expected string means that nothing is bound: joining an empty list gives an empty
    // string, which compares equal to a null QString. The entry must still exist, because bound()
    // checks that first.
    QTest::newRow("the practicum holds works, not documents")
        << u"Лабораторный практикум"_s << QString();
    QTest::newRow("a document") << u"Титульный лист"_s << QString();
    QTest::newRow("the introduction has a document of its own")
        << u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s << QString();
}

void TestBoundDocuments::bound() {
    QFETCH(QString, caption);
    // The tree has to stay in a named variable, since entry points into it until the end of the
    // function.
    const std::vector<contents::ContentsEntry> tree = contents::BuildContentsTree();
    const contents::ContentsEntry *entry = findEntry(tree, caption.toStdU16String());
    // Leaves the function when the caption is not in the tree, so a mistyped row fails with its
    // caption instead of dereferencing null below.
    QVERIFY2(entry, qPrintable(caption));
    QStringList documents;
    // The key is filled in first, then path and caption together in one call, so a percent sign
    // followed by a digit in the path would not be taken for a placeholder.
    for (const contents::BoundDocument &document : contents::DocumentsBoundBy(*entry))
        documents << u"%1 %2 %3"_s.arg(document.key)
                         .arg(QString::fromStdU16String(document.path),
                              QString::fromStdU16String(document.caption));
    QTEST(documents.join(u"; "_s), "documents");
}

QTEST_MAIN(TestBoundDocuments)
#include "tst_bound_documents.moc"
