// SPDX-License-Identifier: AGPL-3.0-or-later
// A laboratory work (or the appendix) as one: its documents in the tree's
// order printed as one run or saved as one PDF whose bookmarks are the
// entries' captions, the text kept as text; offered by the entry's context
// menu in the real main window.

#include "course_fixture.h"
#include "tree_clicks.h"
#include "viewer/testing/fixtures.h"

#include "contents/contents_tree.h"
#include "ui/contents_tree_view.h"
#include "ui/entry_menu.h"
#include "ui/main_window.h"
#include "viewer/engine/document_engine.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// findEntry compares these for exact equality, so each must match the contents tree's caption
// letter for letter.
const QString kMagnetron = u"Определение удельного заряда электрона методом магнетрона"_s;
const QString kSegnet = u"Сегнетоэлектрики и их мвойства"_s;
const QString kAppendix = u"Приложение. Справочные таблицы"_s;

// Searches depth first, an entry before its children, so the first match in the tree's order wins.
// The result points into the vector passed in and is valid only while that vector lives; null
// means no entry has the caption.
const contents::ContentsEntry *findEntry(const std::vector<contents::ContentsEntry> &entries,
                                         const QString &caption) {
    for (const contents::ContentsEntry &entry : entries) {
        if (QString::fromStdU16String(entry.Text) == caption)
            return &entry;
        if (const contents::ContentsEntry *below = findEntry(entry.children, caption))
            return below;
    }
    return nullptr;
}

// What a PDF file holds, read back through an engine of its own: its pages'
// first lines and its bookmarks as "title → page" (1-based).
struct Combined {
    QStringList pages;
    QStringList bookmarks;
};

// Each request to the engine is answered by a signal, so every step makes its spy first, sends the
// request and then waits up to 20 seconds. If the file does not open, or any later reply fails to
// come, the result is empty rather than partial, and the callers' comparisons fail.
Combined readBack(const QString &file) {
    Combined combined;
    auto engine = viewer::engine::createThreadedEngine();
    QSignalSpy opened(engine.get(), &viewer::engine::DocumentEngine::opened);
    engine->open({1, file});
    if (!opened.wait(20000))
        return combined;
    const auto reply = opened.at(0).at(0).value<viewer::engine::OpenReply>();
    if (!reply.error.ok())
        return combined;
    for (int page = 0; page < reply.pageCount; ++page) {
        // A new spy for each page, so that at(0) below is this page's reply and not an earlier
        // one.
        QSignalSpy info(engine.get(), &viewer::engine::DocumentEngine::pageInfoReady);
        engine->requestPageInfo({1, viewer::engine::RequestId(10 + page), page});
        if (!info.wait(20000))
            return {};
        const QString text = info.at(0).at(0).value<viewer::engine::PageInfoReply>().text.text;
        // Only the text before the first line feed is kept; a page without one gives its whole
        // text.
        combined.pages << text.section(u'\n', 0, 0);
    }
    QSignalSpy outline(engine.get(), &viewer::engine::DocumentEngine::outlineReady);
    engine->requestOutline(1);
    if (!outline.wait(20000))
        return {};
    // The engine counts pages from 0: an entry at page 2 is listed as "→ 3".
    for (const auto &entry : outline.at(0).at(0).value<viewer::engine::OutlineReply>().entries)
        combined.bookmarks << u"%1 → %2"_s.arg(entry.title).arg(entry.page + 1);
    return combined;
}

} // namespace

// The course folder is written once, while every test function and data row gets a main window of
// its own from init. The combining tests take one route: findEntry picks the entry,
// CombinedPartsOf turns it into parts, the window's viewer pane combines them, and
// combinedFinished reports success or failure. Files go to out_, apart from the course.
class TestWholeWork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void combined_data();
    void combined();
    void aMissingDocumentIsNamed();
    void cancelLeavesNoFile();
    void entryMenuOffersIt_data();
    void entryMenuOffersIt();

private:
    QTemporaryDir course_;
    QTemporaryDir out_;
    QString folder_;
    std::unique_ptr<TForm1> window_;
};

void TestWholeWork::initTestCase() {
    QVERIFY(course_.isValid() && out_.isValid());
    folder_ = course_.path() + u'/';
    // The magnetron work's documents have 2, 1 and 3 pages; each page's
    // first line says which it is.
    WriteCourse(folder_, {u"Lab/Segnetokontr.pdf"_s});
    // These page counts fix the expectations in combined_data: 2 + 1 + 3 gives six pages, with the
    // documents starting at pages 1, 3 and 4. Change one and the other must follow.
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Lab/Magnetrontheor.pdf"_s,
                                   {{u"Указания, страница 1"_s}, {u"Указания, страница 2"_s}}));
    QVERIFY(fixtures::writeTextPdf(folder_ + u"Lab/Magnetronpor.pdf"_s,
                                   {{u"Порядок: магнетрон, анод, катод"_s}}));
    QVERIFY(fixtures::writeTextPdf(
        folder_ + u"Lab/Magnetronkontr.pdf"_s,
        {{u"Вопрос 1. Что такое e/m?"_s}, {u"Вопрос 2"_s}, {u"Вопрос 3"_s}}));
}

void TestWholeWork::init() {
    window_ = std::make_unique<TForm1>(folder_.toStdU16String());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The first document must be loaded before a test starts, since tests check afterwards that it
    // is still the open one.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->WebBrowser1->isLoading(), 20000);
}

void TestWholeWork::cleanup() {
    window_.reset();
}

void TestWholeWork::combined_data() {
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("print"); // to a PDF printer, else saved
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("bookmarks");

    const QStringList magnetronPages{u"Указания, страница 1"_s,
                                     u"Указания, страница 2"_s,
                                     u"Порядок: магнетрон, анод, катод"_s,
                                     u"Вопрос 1. Что такое e/m?"_s,
                                     u"Вопрос 2"_s,
                                     u"Вопрос 3"_s};
    // A bookmark's page is one more than the pages before its document: 0 + 1 = 1, then 2 + 1 = 3,
    // then 2 + 1 + 1 = 4.
    const QStringList magnetronBookmarks{u"Методические указания → 1"_s,
                                         u"Порядок выполнения → 3"_s, u"Контрольные вопросы → 4"_s};
    QTest::newRow("a work saved") << kMagnetron << false << magnetronPages << magnetronBookmarks;
    QTest::newRow("a work printed to a PDF file")
        << kMagnetron << true << magnetronPages << magnetronBookmarks;
    QStringList tables;
    QStringList tableBookmarks;
    const std::vector<contents::ContentsEntry> tree = contents::BuildContentsTree();
    const contents::ContentsEntry *appendix = findEntry(tree, kAppendix);
    // Each table is expected to be a single page whose first line is the document's own path, so n
    // serves as file number, page number and, less one, index among the children: n = 1 is
    // PrilEl1.pdf, page 1, children[0].
    for (int n = 1; n <= 9; ++n) {
        tables << u"Pract/PrilEl%1.pdf"_s.arg(n);
        // The engine reads bookmarks with their runs of spaces as one.
        const QString caption = QString::fromStdU16String(appendix->children[n - 1].Text);
        tableBookmarks << u"%1 → %2"_s.arg(caption.simplified()).arg(n);
    }
    QTest::newRow("the appendix saved") << kAppendix << false << tables << tableBookmarks;
}

void TestWholeWork::combined() {
    QFETCH(QString, heading);
    QFETCH(bool, print);
    const contents::ContentsEntry *entry = findEntry(window_->contentsTree(), heading);
    QVERIFY(entry);
    const QList<viewer::CombinedPart> parts = CombinedPartsOf(*entry, window_->programFolder());
    // Named after the data row, so that the saved and the printed run of the same work do not
    // share a file in out_.
    const QString file = out_.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".pdf"_s);
    viewer::ViewerPane *pane = window_->WebBrowser1;
    // Made before the run starts, so that the signal cannot be missed.
    QSignalSpy finished(pane, &viewer::ViewerPane::combinedFinished);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // A true result only says that the run has begun, which is why isCombining is checked next;
    // the outcome arrives later as the first argument of combinedFinished.
    QVERIFY(print ? pane->printCombined(&printer, parts) : pane->saveCombined(parts, file));
    QVERIFY(pane->isCombining());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!pane->isCombining());
    // The page on screen stays.
    QVERIFY(pane->openFile().endsWith(u"Pract/TitlistEl.pdf"_s));

    const Combined combined = readBack(file);
    QTEST(combined.pages, "pages");
    QTEST(combined.bookmarks, "bookmarks");
}

// A document that is not there does not stop the run from starting: saveCombined still returns
// true. The failure shows at the end, as a false combinedFinished, a note holding the caption of
// the missing document, and no file left behind.
void TestWholeWork::aMissingDocumentIsNamed() {
    const contents::ContentsEntry *entry = findEntry(window_->contentsTree(), kSegnet);
    QVERIFY(entry);
    const QString file = out_.filePath(u"segnet.pdf"_s);
    viewer::ViewerPane *pane = window_->WebBrowser1;
    QSignalSpy finished(pane, &viewer::ViewerPane::combinedFinished);
    QVERIFY(pane->saveCombined(CombinedPartsOf(*entry, window_->programFolder()), file));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY2(pane->noteText().contains(u"«Контрольные вопросы»"_s), qPrintable(pane->noteText()));
    QVERIFY(!QFile::exists(file));
}

void TestWholeWork::cancelLeavesNoFile() {
    const contents::ContentsEntry *entry = findEntry(window_->contentsTree(), kAppendix);
    QVERIFY(entry);
    const QString file = out_.filePath(u"cancelled.pdf"_s);
    viewer::ViewerPane *pane = window_->WebBrowser1;
    QSignalSpy finished(pane, &viewer::ViewerPane::combinedFinished);
    QVERIFY(pane->saveCombined(CombinedPartsOf(*entry, window_->programFolder()), file));
    // Called with no event loop in between, so the cancel comes right after the start.
    pane->cancelCombined();
    // QSignalSpy::wait only counts signals that come after it is called. Comparing the size also
    // accepts one sent from within cancelCombined itself.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!pane->isCombining());
    QVERIFY(!QFile::exists(file));
    // The next run goes as usual.
    QVERIFY(pane->saveCombined(CombinedPartsOf(*entry, window_->programFolder()), file));
    QVERIFY(finished.wait(30000));
    // The spy still holds the cancelled run at 0, so the second run's result is at 1. It writes to
    // the same path, which the checks above found free.
    QCOMPARE(finished.at(1).at(0).toBool(), true);
    QCOMPARE(readBack(file).pages.size(), 9);
}

void TestWholeWork::entryMenuOffersIt_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("keyboard"); // the Menu key on the current entry, else a right click
    QTest::addColumn<QStringList>("commands");

    const QStringList work{u"Печать работы целиком…"_s, u"Сохранить работу одним PDF…"_s};
    QTest::newRow("a work, right click")
        << QStringList{u"Лабораторный практикум"_s, kMagnetron} << false << work;
    QTest::newRow("a work, the Menu key")
        << QStringList{u"Лабораторный практикум"_s, kMagnetron} << true << work;
    QTest::newRow("the appendix") << QStringList{kAppendix} << false
                                  << QStringList{u"Печать раздела целиком…"_s,
                                                 u"Сохранить раздел одним PDF…"_s};
    // An empty list stands for no menu at all: the test also compares whether a popup was seen
    // with whether commands were found.
    QTest::newRow("the practicum holds works")
        << QStringList{u"Лабораторный практикум"_s} << false << QStringList{};
}

void TestWholeWork::entryMenuOffersIt() {
    QFETCH(QStringList, path);
    QFETCH(bool, keyboard);
    ContentsTreeView *tree = window_->TreeView1;
    // An entry inside a collapsed parent has no visual rectangle, so the tree is expanded and
    // scrolled before the click position is taken from visualRect.
    tree->expandAll();
    const QModelIndex index = EntryIndex(tree, path);
    QVERIFY(index.isValid());
    tree->scrollTo(index);
    QStringList commands;
    bool shown = false;
    // Set before the event is sent, because an open menu holds sendEvent until it is closed. The
    // lambda runs inside that call, notes the enabled commands and closes the menu, so that
    // commands and shown can be compared straight afterwards.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        shown = menu != nullptr;
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->isEnabled())
                commands << action->text();
        }
        menu->close();
    });
    const QPoint at = tree->visualRect(index).center();
    if (keyboard) {
        // The keyboard event carries no useful position, so the current entry has to tell the view
        // which entry is meant.
        tree->setCurrentIndex(index);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(tree->viewport(), &event);
    } else {
        // visualRect is in the viewport's coordinates, so the event goes to the viewport, with the
        // same point mapped to the screen for its global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
    }
    QTEST(commands, "commands");
    // Also fails when a menu appears with nothing enabled in it.
    QCOMPARE(shown, !commands.isEmpty());
    // The menu opened nothing.
    QVERIFY(window_->WebBrowser1->openFile().endsWith(u"Pract/TitlistEl.pdf"_s));
}

QTEST_MAIN(TestWholeWork)
#include "tst_whole_work.moc"
