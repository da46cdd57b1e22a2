// The find bar over the whole course and over a section, in the real main
// window: what it finds, the documents it cannot read, and a click on a hit.

#include "course_fixture.h"
#include "viewer/testing/fixtures.h"
#include "viewer/testing/keys.h"

#include "contents/searchable_documents.h"
#include "ui/contents_tree_view.h"
#include "ui/main_window.h"
#include "viewer/find/find_session.h"
#include "viewer/find/search_results_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using fixtures::type;

// The engine helpers this process has started and that are running.
int helperProcesses() {
    int count = 0;
    const QString parent = QString::number(::getpid());
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (line.contains(u"(lexaria-engine)"_s) && rest.size() > 1 && rest[1] == parent &&
            rest[0] != u"Z"_s)
            ++count;
    }
    return count;
}

// Whether the words (points on page) are marked as the current hit: most of
// their box orange on screen.
bool markedCurrent(viewer::PageView *view, int page, const QRectF &words) {
    const QImage shot = view->viewport()->grab().toImage();
    const QRect area =
        QRectF(view->toScreen(page, words.topLeft()), view->toScreen(page, words.bottomRight()))
            .toAlignedRect();
    int orange = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x * shot.width() / view->viewport()->width(),
                                             y * shot.height() / view->viewport()->height());
            orange += c.red() > 220 && c.green() > 100 && c.green() < 200 && c.blue() < 100;
        }
    }
    return orange > area.width() * area.height() / 4;
}

} // namespace

class TestCourseSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeCourse_data();
    void wholeCourse();
    void unreadableDocumentsAreNamed();
    void section();
    void clickOpensTheHitsPage();
    void hitInAnotherDocumentSelectsItsEntryOnce();
    void newQueryReplacesTheOldMarks();
    void oneHelperForPagesAndSearch();

private:
    void search(const QString &query);
    QString hitPlaces() const;
    void clickEntry(int key);
    // The key of the selected contents entry, -1 when none is.
    int selectedKey() const;

    QTemporaryDir course_;
    QString folder_;
    std::unique_ptr<TForm1> window_;
    viewer::ViewerPane *pane_ = nullptr;
    // The find bar's field, made as the bar is first opened, and the list of
    // a search beyond the document, made as the first such search begins.
    QLineEdit *field() const { return pane_->findChild<QLineEdit *>(u"FindEdit"_s); }
    viewer::SearchResultsPanel *results() const {
        return pane_->findChild<viewer::SearchResultsPanel *>();
    }
};

void TestCourseSearch::initTestCase() {
    QVERIFY(course_.isValid());
    folder_ = course_.path() + u'/';
    // Every document names itself; a few say more, one is missing and one is
    // not a PDF at all.
    WriteCourse(folder_, {u"Lab/Holpor.pdf"_s});
    QVERIFY(
        fixtures::writeTextPdf(folder_ + u"Lab/Solenoidtheor.pdf"_s,
                               {{u"Соленоид и его поле"_s},
                                {u"Измерение индукции магнитного"_s, u"поля на оси соленоида"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Lab/ferroPor.pdf"_s,
                                   {{u"Напряжённость магнитного поля в образце"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Lab/ferrotheor.pdf"_s,
                                   {{u"Петля гистерезиса ферромагнетика"_s}}));
    QVERIFY(
        fixtures::writeTextPdf(folder_ + u"Lab/Magnetrontheor.pdf"_s, {{u"Емкость анода мала"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Pract/PrilEl3.pdf"_s,
                                   {{u"ЁМКОСТЬ плоского конденсатора"_s}}));
    QVERIFY(fixtures::writeBytes(folder_ + u"Lab/Holtheor.pdf"_s, "%PDF-1.4 broken"));
    // The first and the last document of the course and of a section have
    // words of their own, so that a search that leaves out an end shows it.
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Pract/TitlistEl.pdf"_s,
                                   {{u"Титульный лист: первоглавие"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Pract/ELit.pdf"_s,
                                   {{u"Литература"_s}, {u"послесловие"_s}}));
    QVERIFY(
        fixtures::writeTextPdf(folder_ + u"Lab/ferrokontr.pdf"_s,
                               {{u"Контрольные вопросы"_s, u"Что такое петля гистерезиса?"_s}}));
}

void TestCourseSearch::init() {
    window_ = std::make_unique<TForm1>(folder_.toStdU16String());
    pane_ = window_->WebBrowser1;
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(pane_->openFile().endsWith(u"Pract/TitlistEl.pdf"_s));
    QTRY_VERIFY(!pane_->isLoading());
}

void TestCourseSearch::cleanup() {
    window_.reset();
}

// Types the words into the open find bar and waits for the whole search.
void TestCourseSearch::search(const QString &query) {
    QVERIFY(pane_->isFindBarVisible());
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Delete);
    type(field(), query);
    // The search of these words, not the last one's list.
    auto *session = pane_->findChild<viewer::FindSession *>();
    QVERIFY(session);
    QTRY_COMPARE(session->query(), query);
    QTRY_VERIFY(results() && results()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(results()->isFinished(), 20000);
    QVERIFY(!results()->isReading());
}

// key:page of each hit listed, in the order listed.
QString TestCourseSearch::hitPlaces() const {
    QStringList places;
    for (int i = 0; i < results()->hitCount(); ++i)
        places << u"%1:%2"_s.arg(results()->hit(i).document).arg(results()->hit(i).page + 1);
    return places.join(u' ');
}

int TestCourseSearch::selectedKey() const {
    const contents::ContentsEntry *entry = window_->TreeView1->selectedEntry();
    return entry ? entry->SelectedIndex : -1;
}

void TestCourseSearch::clickEntry(int key) {
    const std::vector<contents::ContentsEntry> &tree = window_->contentsTree();
    const std::function<const contents::ContentsEntry *(
        const std::vector<contents::ContentsEntry> &)>
        find = [&](const std::vector<contents::ContentsEntry> &entries)
        -> const contents::ContentsEntry * {
        for (const contents::ContentsEntry &entry : entries) {
            if (entry.SelectedIndex == key)
                return &entry;
            if (const contents::ContentsEntry *found = find(entry.children))
                return found;
        }
        return nullptr;
    };
    QTreeWidgetItem *item = window_->TreeView1->itemForEntry(find(tree));
    QVERIFY(item);
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    window_->TreeView1->scrollToItem(item);
    // The middle of the entry's shown part: a long caption runs on past the edge.
    QTest::mouseClick(window_->TreeView1->viewport(), Qt::LeftButton, {},
                      window_->TreeView1->visualItemRect(item)
                          .intersected(window_->TreeView1->viewport()->rect())
                          .center());
}

void TestCourseSearch::wholeCourse_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("places"); // key:page, in the order of the contents
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("listed"); // section / document of each hit

    const QStringList magneticField{
        u"Ферромагнетики и их свойства / Порядок выполнения"_s,
        u"Изучение распределения магнитного поля вдоль оси соленоида / Методические указания"_s};
    const QStringList capacity{
        u"Определение удельного заряда электрона методом магнетрона / Методические указания"_s,
        u"Приложение. Справочные таблицы / ТП3. Величины физических постоянных"_s};
    const int total = int(contents::SearchableDocuments(contents::BuildContentsTree()).size());
    // The missing and the damaged document are named after the counts.
    const QString unread = u". Не прочитано документов: 2"_s;
    const QString two = u"Во всём курсе: 2 совпадения в 2 документах из %1"_s.arg(total) + unread;
    QTest::newRow("a phrase, once over a line end")
        << u"магнитного поля"_s << u"352:1 391:2"_s << two << magneticField;
    QTest::newRow("letter case") << u"МАГНИТНОГО Поля"_s << u"352:1 391:2"_s << two
                                 << magneticField;
    QTest::newRow("ё finds Е and Ё") << u"ёмкость"_s << u"371:1 73:1"_s << two << capacity;
    QTest::newRow("е finds Ё") << u"ЕМКОСТЬ"_s << u"371:1 73:1"_s << two << capacity;
    QTest::newRow("words in another order")
        << u"поля магнитного"_s << QString()
        << u"Во всём курсе ничего не найдено (документов: %1)"_s.arg(total) + unread
        << QStringList{};
    QTest::newRow("the course's first document")
        << u"первоглавие"_s << u"4:1"_s
        << u"Во всём курсе: 1 совпадение в 1 документе из %1"_s.arg(total) + unread
        << QStringList{u"Общие документы курса / Титульный лист"_s};
    QTest::newRow("the course's last document")
        << u"послесловие"_s << u"11:2"_s
        << u"Во всём курсе: 1 совпадение в 1 документе из %1"_s.arg(total) + unread
        << QStringList{u"Общие документы курса / Электронные учебно-методические пособия"_s};
}

void TestCourseSearch::wholeCourse() {
    QFETCH(QString, query);
    // Ctrl+Shift+F from the contents tree.
    window_->TreeView1->setFocus();
    QTest::keyClick(window_->TreeView1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(pane_->isFindBarVisible());
    QCOMPARE(pane_->findScope(), viewer::ViewerPane::FindScope::All);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
    search(query);
    QTEST(hitPlaces(), "places");
    QTEST(results()->summary(), "summary");
    // Each hit under its document's caption, the documents under their
    // sections.
    QStringList listed;
    for (int i = 0; i < results()->hitCount(); ++i) {
        const QTreeWidgetItem *document = results()->itemOf(i)->parent();
        QVERIFY(document && document->parent());
        listed << document->parent()->text(0) + u" / "_s +
                      document->text(0).section(u" — "_s, 0, 0);
    }
    QTEST(listed, "listed");
    // The find bar counts the same hits; typing opened no other document.
    QCOMPARE(pane_->findHitCount(), results()->hitCount());
    QVERIFY(pane_->openFile().endsWith(u"Pract/TitlistEl.pdf"_s));
}

void TestCourseSearch::unreadableDocumentsAreNamed() {
    pane_->showCollectionFind();
    search(u"поля"_s);
    // Listed under their section, the work they belong to.
    const QString hall = u"Изучение эффекта Холла в полупроводниках"_s;
    QStringList notes;
    for (int i = 0; i < results()->list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *section = results()->list()->topLevelItem(i);
        for (int j = 0; j < section->childCount(); ++j) {
            const QString text = section->child(j)->text(0);
            if (text.startsWith(u"не удалось прочитать"_s)) {
                QCOMPARE(section->text(0), hall);
                notes << text;
            }
        }
    }
    QCOMPARE(notes, (QStringList{
                        u"не удалось прочитать: Методические указания — %1 (Holtheor.pdf): "
                        "файл повреждён или это не PDF"_s.arg(hall),
                        u"не удалось прочитать: Порядок выполнения — %1 (Holpor.pdf): "
                        "файл не найден"_s.arg(hall),
                    }));
    QVERIFY(results()->summary().contains(u"Не прочитано документов: 2"_s));
    // The documents around them were searched.
    QCOMPARE(hitPlaces(), u"352:1 391:2"_s);
}

void TestCourseSearch::section() {
    // From a document of the ferromagnets' work, its section is that work.
    clickEntry(351);
    QTRY_VERIFY(pane_->openFile().endsWith(u"Lab/ferrotheor.pdf"_s));
    QTRY_VERIFY(!pane_->isLoading());
    pane_->setFocus();
    QTest::keyClick(pane_, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(pane_->isFindBarVisible());
    QCOMPARE(pane_->findScope(), viewer::ViewerPane::FindScope::Document);
    auto *scope = pane_->findChild<QComboBox *>(u"FindScopeBox"_s);
    QVERIFY(scope && scope->isVisible());
    QCOMPARE(scope->currentText(), u"в документе"_s);
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(scope->currentText(), u"в разделе"_s);
    QCOMPARE(pane_->findScope(), viewer::ViewerPane::FindScope::Section);
    QCOMPARE(field()->placeholderText(), u"Найти в разделе"_s);

    search(u"магнитного поля"_s);
    QCOMPARE(hitPlaces(), u"352:1"_s); // not the solenoid's
    QVERIFY2(results()->summary().startsWith(u"В разделе «Ферромагнетики и их свойства»: "_s),
             qPrintable(results()->summary()));
    // The section's first and last documents, and all three of it searched.
    search(u"гистерезиса"_s);
    QCOMPARE(hitPlaces(), u"351:1 353:1"_s);
    QCOMPARE(results()->summary(),
             u"В разделе «Ферромагнетики и их свойства»: 2 совпадения в 2 документах из 3"_s);
    // One section: its documents at the top of the list.
    QCOMPARE(results()->itemOf(0)->parent()->parent(), nullptr);
    QCOMPARE(results()->itemOf(0)->parent()->text(0),
             u"Методические указания — Ферромагнетики и их свойства"_s);
    search(u"магнитного поля"_s);

    // The whole course finds the solenoid's too.
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(pane_->findScope(), viewer::ViewerPane::FindScope::All);
    QTRY_VERIFY_WITH_TIMEOUT(results()->isFinished() && results()->hitCount() == 2, 20000);
    QCOMPARE(hitPlaces(), u"352:1 391:2"_s);

    // Ctrl+F is back to the document, and the list goes.
    QTest::keyClick(field(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(pane_->findScope(), viewer::ViewerPane::FindScope::Document);
    QCOMPARE(scope->currentText(), u"в документе"_s);
    QVERIFY(!results()->isVisible());
}

void TestCourseSearch::clickOpensTheHitsPage() {
    pane_->showCollectionFind();
    search(u"магнитного поля"_s);
    QCOMPARE(hitPlaces(), u"352:1 391:2"_s);

    QTreeWidget *list = results()->list();
    QTreeWidgetItem *row = results()->itemOf(1);
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QTRY_VERIFY(pane_->openFile().endsWith(u"Lab/Solenoidtheor.pdf"_s));
    QTRY_COMPARE(pane_->currentPage(), 1);
    // Opened as its entry opens: the entry selected, the same location.
    QTRY_COMPARE(selectedKey(), 391);
    QCOMPARE(pane_->location(), folder_ + u"Lab/Solenoidtheor.pdf"_s);
    QCOMPARE(pane_->currentFindHit(), 1);
    auto *view = pane_->findChild<viewer::PageView *>();
    QTRY_COMPARE(view->highlightCount(), 1);
    QCOMPARE(view->currentHighlight(), 0);
    // The hit is marked where its words are: "поля" begins the second line.
    const QRectF words(fixtures::textLeft + 2, fixtures::textTop + fixtures::textStep + 8, 30,
                       fixtures::textStep - 16);
    QTRY_VERIFY(markedCurrent(view, 1, words));

    // F3 goes on to the next hit, round to the first, in another document.
    QTest::keyClick(field(), Qt::Key_F3);
    QTRY_VERIFY(pane_->openFile().endsWith(u"Lab/ferroPor.pdf"_s));
    QTRY_COMPARE(selectedKey(), 352);
    QCOMPARE(pane_->currentFindHit(), 0);
    QTRY_COMPARE(pane_->currentPage(), 0);
    QVERIFY(results()->list()->currentItem() == results()->itemOf(0));
}

void TestCourseSearch::hitInAnotherDocumentSelectsItsEntryOnce() {
    pane_->showCollectionFind();
    search(u"магнитного поля"_s);
    QSignalSpy shown(pane_, &viewer::ViewerPane::documentShown);
    QSignalSpy selected(window_->TreeView1, &QTreeWidget::currentItemChanged);
    QTreeWidget *list = results()->list();
    QTreeWidgetItem *row = results()->itemOf(1);
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QTRY_COMPARE(shown.size(), 1);
    QTRY_COMPARE(selectedKey(), 391);
    // Nothing opens it a second time, and the entry is chosen once.
    QTest::qWait(300);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(selected.size(), 1);
    QVERIFY(!pane_->isLoading());
}

void TestCourseSearch::newQueryReplacesTheOldMarks() {
    pane_->showCollectionFind();
    search(u"магнитного поля"_s);
    QTest::keyClick(field(), Qt::Key_Return); // the ferromagnet's
    QTRY_VERIFY(pane_->openFile().endsWith(u"Lab/ferroPor.pdf"_s));
    QTest::keyClick(field(), Qt::Key_Return); // the solenoid's second page
    QTRY_VERIFY(pane_->openFile().endsWith(u"Lab/Solenoidtheor.pdf"_s));
    QTRY_COMPARE(pane_->currentPage(), 1);
    auto *view = pane_->findChild<viewer::PageView *>();
    QTRY_COMPARE(view->highlightCount(), 1);
    // "поля" begins the second line of page 2.
    const QRectF oldWords(fixtures::textLeft + 2, fixtures::textTop + fixtures::textStep + 8, 30,
                          fixtures::textStep - 16);
    QTRY_VERIFY(markedCurrent(view, 1, oldWords));

    // Another query with a hit in the same document, on its first page.
    search(u"Соленоид и его"_s);
    QCOMPARE(hitPlaces(), u"391:1"_s);
    QVERIFY(pane_->openFile().endsWith(u"Lab/Solenoidtheor.pdf"_s));
    QCOMPARE(pane_->findHitCount(), 1);
    QCOMPARE(pane_->currentFindHit(), 0);
    QCOMPARE(pane_->findCountText(), u"1 из 1"_s);
    QTRY_COMPARE(pane_->currentPage(), 0);
    QCOMPARE(view->highlightCount(), 1);
    const QRectF newWords(fixtures::textLeft + 2, fixtures::textTop + 8, 60,
                          fixtures::textStep - 16);
    QTRY_VERIFY(markedCurrent(view, 0, newWords));
    QVERIFY(!markedCurrent(view, 1, oldWords));
    // Enter stays with the new hit: there is no other.
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(pane_->currentFindHit(), 0);
    QTest::qWait(200);
    QVERIFY(pane_->openFile().endsWith(u"Lab/Solenoidtheor.pdf"_s));
    QCOMPARE(pane_->currentPage(), 0);
}

void TestCourseSearch::oneHelperForPagesAndSearch() {
    // Both busy at once: the course read for the first time, and pages drawn.
    pane_->showCollectionFind();
    type(field(), u"ёмкость"_s);
    clickEntry(391);
    int most = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (most = std::max(most, helperProcesses()), results() && results()->isFinished()), 20000);
    QTRY_VERIFY(!pane_->isLoading());
    most = std::max(most, helperProcesses());
    QCOMPARE(most, 1);
}

QTEST_MAIN(TestCourseSearch)
#include "tst_course_search.moc"
