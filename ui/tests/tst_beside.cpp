// SPDX-License-Identifier: AGPL-3.0-or-later
// A reference beside the procedure: «Открыть рядом» from the contents' menu
// opens a document in a second pane of the same window, on the same engine
// and helper; Ctrl+Tab moves between the panes, Ctrl+W or the pane's button
// closes the second, and the window goes back to its size.

#include "course_fixture.h"
#include "tree_clicks.h"
#include "viewer/testing/fixtures.h"
#include "viewer/testing/helper_processes.h"

#include "ui/beside_pane.h"
#include "ui/contents_tree_view.h"
#include "ui/main_window.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPracticum = u"Лабораторный практикум"_s;
const QString kMagnetron = u"Определение удельного заряда электрона методом магнетрона"_s;
const QString kAppendix = u"Приложение. Справочные таблицы"_s;
const QString kTable3 = u"ТП3. Величины физических постоянных"_s;

} // namespace

class TestBeside : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void referenceBesideTheProcedure();
    void closedByItsButtonAndOpenedAgain();
    void menuOfAHeading();

private:
    // Right-clicks the entry at path and chooses «Открыть рядом»; false when
    // the menu does not offer it.
    bool openBeside(const QStringList &path);

    QTemporaryDir course_;
    QString folder_;
    std::unique_ptr<TForm1> window_;
};

void TestBeside::initTestCase() {
    QVERIFY(course_.isValid());
    folder_ = course_.path() + u'/';
    WriteCourse(folder_);
    // A three-page procedure, to have a place in it to keep.
    QVERIFY(fixtures::writeTextPdf(
        folder_ + u"Lab/Magnetronpor.pdf"_s,
        {{u"Порядок, страница 1"_s}, {u"Порядок, страница 2"_s}, {u"Порядок, страница 3"_s}}));
}

void TestBeside::init() {
    window_ = std::make_unique<TForm1>(folder_.toStdU16String());
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->WebBrowser1->isLoading(), 20000);
}

void TestBeside::cleanup() {
    window_.reset();
}

bool TestBeside::openBeside(const QStringList &path) {
    ContentsTreeView *tree = window_->TreeView1;
    for (int depth = 1; depth < path.size(); ++depth)
        tree->expand(EntryIndex(tree, path.mid(0, depth)));
    const QModelIndex index = EntryIndex(tree, path);
    if (!index.isValid())
        return false;
    tree->scrollTo(index);
    bool offered = false;
    QTimer::singleShot(0, this, [&offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *beside = menu ? menu->findChild<QAction *>(u"OpenBesideAction"_s) : nullptr;
        offered = beside && beside->text() == u"Открыть рядом"_s;
        if (menu)
            menu->close();
        if (offered)
            beside->trigger();
    });
    const QPoint at = tree->visualRect(index).intersected(tree->viewport()->rect()).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    return offered;
}

void TestBeside::referenceBesideTheProcedure() {
    viewer::ViewerPane *first = window_->WebBrowser1;
    // The procedure in the first pane, on its second page.
    ContentsTreeView *tree = window_->TreeView1;
    tree->expand(EntryIndex(tree, {kPracticum}));
    tree->expand(EntryIndex(tree, {kPracticum, kMagnetron}));
    const QModelIndex procedure =
        EntryIndex(tree, {kPracticum, kMagnetron, u"Порядок выполнения"_s});
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(procedure).intersected(tree->viewport()->rect()).center());
    QTRY_VERIFY_WITH_TIMEOUT(first->openFile().endsWith(u"Lab/Magnetronpor.pdf"_s), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!first->isLoading(), 20000);
    first->goToPage(1);
    QTRY_COMPARE(first->currentPage(), 1);
    const QRect frame = window_->frameGeometry();
    const QList<qint64> helpers = helpers::childHelpers();
    QCOMPARE(helpers.size(), 1);

    // ТП3 beside it, from the appendix's entry.
    QVERIFY(openBeside({kAppendix, kTable3}));
    QVERIFY(window_->isBesideOpen());
    BesidePane *beside = window_->besidePane();
    QVERIFY(beside && beside->isVisible());
    viewer::ViewerPane *second = beside->pane();
    QTRY_VERIFY_WITH_TIMEOUT(second->openFile().endsWith(u"Pract/PrilEl3.pdf"_s), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isLoading(), 20000);
    QCOMPARE(beside->findChild<QLabel *>(u"BesideCaption"_s)->text(),
             kTable3 + u" — "_s + kAppendix);
    // The first keeps its document and its place; one helper serves both.
    QVERIFY(first->openFile().endsWith(u"Lab/Magnetronpor.pdf"_s));
    QCOMPARE(first->currentPage(), 1);
    QCOMPARE(helpers::childHelpers(), helpers);
    // Too narrow for two: the window takes the screen's width; the tree
    // keeps its own, and the panes share the rest.
    const QRect screen = window_->screen()->availableGeometry();
    QTRY_COMPARE(window_->frameGeometry().width(), std::max(frame.width(), screen.width()));
    QCOMPARE(tree->width(), 334);
    QTRY_VERIFY(beside->geometry().left() > first->geometry().right());
    QVERIFY(std::abs(beside->width() - first->width()) < 40);

    // The tree's clicks go on opening documents in the first pane.
    const QModelIndex questions =
        EntryIndex(tree, {kPracticum, kMagnetron, u"Контрольные вопросы"_s});
    tree->scrollTo(questions);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(questions).intersected(tree->viewport()->rect()).center());
    QTRY_VERIFY_WITH_TIMEOUT(first->openFile().endsWith(u"Lab/Magnetronkontr.pdf"_s), 20000);
    QVERIFY(second->openFile().endsWith(u"Pract/PrilEl3.pdf"_s));
    // A document the second opens itself (a hit of its find) is named on its
    // bar.
    second->Navigate(folder_ + u"Pract/PrilEl8.pdf"_s);
    QTRY_VERIFY_WITH_TIMEOUT(second->openFile().endsWith(u"Pract/PrilEl8.pdf"_s), 20000);
    QTRY_COMPARE(beside->caption(), u"ТП8. Плотность веществ — "_s + kAppendix);
    QVERIFY(first->openFile().endsWith(u"Lab/Magnetronkontr.pdf"_s));

    // Ctrl+Tab from the first pane to the second and back.
    // (The offscreen platform leaves the window inactive after the menu.)
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    first->setFocus();
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(second->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(first->isAncestorOf(QApplication::focusWidget()));

    // The pane the reader is in takes the pane's keys; from the contents,
    // the first does.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(first->isFindBarVisible());
    QVERIFY(!second->isFindBarVisible());
    first->closeFindBar();
    second->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(second->isFindBarVisible());
    QVERIFY(!first->isFindBarVisible());
    second->closeFindBar();

    // Ctrl+W, from the second, closes it; the window goes back to its size.
    first->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(second->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!window_->isBesideOpen());
    QVERIFY(!beside->isVisible());
    QTRY_COMPARE(window_->frameGeometry(), frame);
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(tree->width(), 334);
}

void TestBeside::closedByItsButtonAndOpenedAgain() {
    QVERIFY(openBeside({kAppendix, kTable3}));
    BesidePane *beside = window_->besidePane();
    QTRY_VERIFY_WITH_TIMEOUT(beside->pane()->openFile().endsWith(u"Pract/PrilEl3.pdf"_s), 20000);
    auto *close = beside->findChild<QToolButton *>(u"BesideCloseButton"_s);
    QVERIFY(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!window_->isBesideOpen());
    // Without it, Ctrl+W and Ctrl+Tab do nothing of their own.
    window_->WebBrowser1->setFocus();
    QTest::keyClick(window_->WebBrowser1, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(window_->WebBrowser1, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(window_->isVisible());
    QVERIFY(!window_->isBesideOpen());
    // Opened again it shows the document asked for now.
    QVERIFY(openBeside({kAppendix, u"ТП1. Десятичные приставки к названиям единиц"_s}));
    QVERIFY(window_->isBesideOpen());
    QTRY_VERIFY_WITH_TIMEOUT(beside->pane()->openFile().endsWith(u"Pract/PrilEl1.pdf"_s), 20000);
}

void TestBeside::menuOfAHeading() {
    // A laboratory work has no document of its own to open beside.
    QVERIFY(!openBeside({kPracticum, kMagnetron}));
    QVERIFY(!window_->isBesideOpen());
}

QTEST_MAIN(TestBeside)
#include "tst_beside.moc"
