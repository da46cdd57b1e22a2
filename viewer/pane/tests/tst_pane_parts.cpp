// SPDX-License-Identifier: AGPL-3.0-or-later
// The pane's own parts on their own: the screen reader's text, the toolbar's
// page field driven as a reader would, its buttons at the start size, and the
// keys that stay with a text field.

#include "viewer/pane/pane_description.h"
#include "viewer/pane/pane_toolbar.h"
#include "viewer/testing/keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestPaneParts : public QObject {
    Q_OBJECT
private slots:
    void describePane();
    void pageFieldKeepsTyping();
    void pageFieldWithLabels_data();
    void pageFieldWithLabels();
    void mostUsedButtonsAtTheStartSize_data();
    void mostUsedButtonsAtTheStartSize();
    void wordKeysStayInTextFields_data();
    void wordKeysStayInTextFields();
};

void TestPaneParts::describePane() {
    // The message page: its title with the file, then the detail naming the
    // folder too.
    const auto missing =
        viewer::describeMessage(viewer::MessageKind::NotFound, u"/course/Lab/ohm.pdf"_s);
    QCOMPARE(missing.name, u"Файл не найден: ohm.pdf"_s);
    QVERIFY2(missing.description.contains(u"«ohm.pdf»"_s) &&
                 missing.description.contains(u"/course/Lab"_s),
             qPrintable(missing.description));
    const auto damaged =
        viewer::describeMessage(viewer::MessageKind::Damaged, u"/course/Lab/ohm.pdf"_s);
    QCOMPARE(damaged.name, u"Файл повреждён или это не PDF: ohm.pdf"_s);
    QCOMPARE(viewer::describeMessage(viewer::MessageKind::NotFound, {}).name, u"Файл не указан"_s);

    // A document: file and title, the page and the start of its text in one
    // line.
    const auto shown = viewer::describeDocument(u"/course/Lab/ohm.pdf"_s, u"Закон Ома"_s, 1, 3,
                                                u"  Закон\n  Ома \t для участка "_s);
    QCOMPARE(shown.name, u"ohm.pdf — Закон Ома"_s);
    QCOMPARE(shown.description, u"Страница 2 из 3. Закон Ома для участка"_s);
    const auto untitled =
        viewer::describeDocument(u"/course/Lab/ohm.pdf"_s, {}, 0, 1, QString(1000, u'ж'));
    QCOMPARE(untitled.name, u"ohm.pdf"_s);
    QCOMPARE(untitled.description, u"Страница 1 из 1. "_s + QString(300, u'ж'));
    QCOMPARE(viewer::describeDocument(u"a.pdf"_s, {}, 0, 2, {}).description, u"Страница 1 из 2"_s);

    QCOMPARE(viewer::describeEmptyPane().name, u"Просмотр документа"_s);
    QVERIFY(viewer::describeEmptyPane().description.isEmpty());
}

void TestPaneParts::wordKeysStayInTextFields_data() {
    QTest::addColumn<bool>("inTextField");
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+Left in a text field") << true << int(Qt::Key_Left);
    QTest::newRow("Ctrl+Right in a text field") << true << int(Qt::Key_Right);
    QTest::newRow("Ctrl+Left in a tree") << false << int(Qt::Key_Left);
    QTest::newRow("Ctrl+Right in a tree") << false << int(Qt::Key_Right);
}

// The turning keys work from anywhere in the window but a text field, where
// Ctrl+Left and Ctrl+Right move by words.
void TestPaneParts::wordKeysStayInTextFields() {
    QFETCH(bool, inTextField);
    QFETCH(int, key);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new QTreeWidget(&window);
    auto *pane = new QWidget(&window);
    auto *toolbar = new viewer::PaneToolBar(pane);
    auto *field = new QLineEdit(u"закон Ома для участка"_s, &window);
    layout->addWidget(tree);
    layout->addWidget(pane);
    layout->addWidget(field);
    toolbar->setDocumentActionsEnabled(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *turn =
        key == Qt::Key_Left ? toolbar->rotateLeftAction() : toolbar->rotateRightAction();
    QSignalSpy turned(turn, &QAction::triggered);
    QWidget *focus = inTextField ? static_cast<QWidget *>(field) : tree;
    focus->activateWindow();
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    field->setCursorPosition(10);

    QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(turned.size(), inTextField ? 0 : 1);
    if (inTextField)
        QVERIFY(field->cursorPosition() != 10);
}

void TestPaneParts::pageFieldKeepsTyping() {
    QWidget pane;
    auto *toolbar = new viewer::PaneToolBar(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto *field = pane.findChild<QLineEdit *>(u"PageNumberEdit"_s);
    auto *total = pane.findChild<QLabel *>(u"PageCountLabel"_s);
    QVERIFY(field && total);
    QSignalSpy entered(toolbar, &viewer::PaneToolBar::pageEntered);

    toolbar->setPageState(0, 0);
    QCOMPARE(field->text(), QString());
    QCOMPARE(total->text(), u"/ –"_s);
    toolbar->setPageState(2, 10);
    QCOMPARE(field->text(), u"3"_s);
    QCOMPARE(total->text(), u"/ 10"_s);

    // The page moving on does not overwrite what the reader is typing.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"1"_s);
    toolbar->setPageState(4, 10);
    QCOMPARE(field->text(), u"1"_s);
    QTest::keyClicks(field, u"0"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered[0][0].toInt(), 9);
    // A number beyond the last page goes nowhere, and the field says so
    // until it is edited.
    field->selectAll();
    QTest::keyClicks(field, u"11"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    QVERIFY(toolbar->pageRefused());
    QVERIFY(field->accessibleDescription().contains(u"11"_s));
    QVERIFY(field->styleSheet().contains(u"background"_s));
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!toolbar->pageRefused());
    QVERIFY(field->styleSheet().isEmpty());
    // Left unfinished, the field shows the page on screen again.
    field->clearFocus();
    QCOMPARE(field->text(), u"5"_s);
    QCOMPARE(entered.size(), 1);
}

void TestPaneParts::pageFieldWithLabels_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page"); // entered, 0-based; -1: refused
    QTest::newRow("a printed label") << u"10"_s << 6;
    QTest::newRow("a roman one, in capitals") << u"III"_s << 2;
    QTest::newRow("with a prefix") << u"Прил. 2"_s << 5;
    QTest::newRow("a number that is no label") << u"2"_s << 1;
    QTest::newRow("neither") << u"999"_s << -1;
    QTest::newRow("a label of another style") << u"C"_s << -1;
}

// "10 (7 из 8)": the label printed on the page, then its place; the field
// takes a label or a number.
void TestPaneParts::pageFieldWithLabels() {
    QFETCH(QString, typed);
    QFETCH(int, page);
    using Style = viewer::engine::PageLabelRange::Style;
    QWidget pane;
    auto *toolbar = new viewer::PaneToolBar(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto *field = pane.findChild<QLineEdit *>(u"PageNumberEdit"_s);
    auto *total = pane.findChild<QLabel *>(u"PageCountLabel"_s);
    QSignalSpy entered(toolbar, &viewer::PaneToolBar::pageEntered);
    toolbar->setPageState(6, 8);
    toolbar->setPageLabels({{0, Style::LowerRoman, QString(), 1},
                            {4, Style::Decimal, u"Прил. "_s, 1},
                            {6, Style::Decimal, QString(), 10}});
    QCOMPARE(field->text(), u"10"_s);
    QCOMPARE(total->text(), u"(7 из 8)"_s);
    toolbar->setPageState(0, 8);
    QCOMPARE(field->text(), u"i"_s);
    QCOMPARE(total->text(), u"(1 из 8)"_s);

    field->setFocus();
    field->selectAll();
    fixtures::type(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(toolbar->pageRefused(), page < 0);
    QCOMPARE(entered.size(), page < 0 ? 0 : 1);
    if (page >= 0)
        QCOMPARE(entered[0][0].toInt(), page);

    // A document without labels: numbers only, shown as before.
    toolbar->setPageLabels({});
    field->clearFocus();
    QCOMPARE(field->text(), u"1"_s);
    QCOMPARE(total->text(), u"/ 8"_s);
}

void TestPaneParts::mostUsedButtonsAtTheStartSize_data() {
    QTest::addColumn<bool>("labelled");
    QTest::newRow("page numbers") << false;
    QTest::newRow("page labels, a long count") << true;
}

// At the window's start size the pane is 386 wide: back, the zoom, the fits
// and find stay on the toolbar, not behind its "»", also for a book with
// bookmarks and labels ("xviii (18 из 1285)").
void TestPaneParts::mostUsedButtonsAtTheStartSize() {
    QFETCH(bool, labelled);
    using Style = viewer::engine::PageLabelRange::Style;
    QWidget pane;
    pane.resize(386, 100);
    auto *toolbar = new viewer::PaneToolBar(&pane);
    toolbar->setGeometry(0, 0, 386, toolbar->sizeHint().height());
    toolbar->setDocumentActionsEnabled(true);
    toolbar->setLoading(false);
    toolbar->setOutlineAvailable(true);
    toolbar->setZoom(1.25, false, false);
    if (labelled)
        toolbar->setPageLabels({{0, Style::LowerRoman, QString(), 1}});
    toolbar->setPageState(17, 1285);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (QAction *action :
         {toolbar->backAction(), toolbar->zoomOutAction(), toolbar->zoomInAction(),
          toolbar->fitWidthAction(), toolbar->fitPageAction(), toolbar->findAction()}) {
        QWidget *button = toolbar->widgetForAction(action);
        QVERIFY2(button && button->isVisible() &&
                     toolbar->rect().contains(button->geometry().adjusted(1, 1, -1, -1)),
                 qPrintable(action->objectName()));
    }
    QVERIFY(toolbar->findChild<QLineEdit *>(u"PageNumberEdit"_s)->isVisible());
}

QTEST_MAIN(TestPaneParts)
#include "tst_pane_parts.moc"
