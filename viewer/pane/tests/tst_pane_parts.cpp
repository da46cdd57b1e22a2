// SPDX-License-Identifier: AGPL-3.0-or-later
// The pane's own parts on their own: the screen reader's text, the toolbar's
// page field driven as a reader would, and the keys that stay with a text field.

#include "viewer/pane/pane_description.h"
#include "viewer/pane/pane_toolbar.h"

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
    // A number beyond the last page goes nowhere.
    field->selectAll();
    QTest::keyClicks(field, u"11"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    // Left unfinished, the field shows the page on screen again.
    field->clearFocus();
    QCOMPARE(field->text(), u"5"_s);
    QCOMPARE(entered.size(), 1);
}

QTEST_MAIN(TestPaneParts)
#include "tst_pane_parts.moc"
