// The pane navigated 1,000 times over a few documents, good and bad, some
// navigations replacing one still under way. Under the address sanitizer the
// leak checker runs at exit, so everything the loop took must have been given
// back by then.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/hostile_fixtures.h"

#include "viewer/viewer_pane.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using viewer::MessageKind;
using viewer::ViewerPane;

class TestNavigationLoop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void thousandNavigations();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestNavigationLoop::initTestCase() {
    QVERIFY(dir_.isValid());
    fixtures::PdfContent five;
    five.pages = 5;
    five.title = u"Пять страниц"_s;
    QVERIFY(fixtures::writePdf(path(u"five.pdf"_s), five));
    QVERIFY(fixtures::writePdf(path(u"one.pdf"_s)));
    QVERIFY(fixtures::writeBytes(path(u"hundred.pdf"_s), hostile::manyPages(100)));
    const QByteArray good = fixtures::readBytes(path(u"five.pdf"_s));
    QVERIFY(fixtures::writeBytes(path(u"cut.pdf"_s), hostile::truncated(good, good.size() / 3)));
    QVERIFY(fixtures::writeBytes(path(u"xref.pdf"_s), hostile::brokenXref(good)));
    QVERIFY(fixtures::writeEncryptedCopy(path(u"one.pdf"_s), path(u"locked.pdf"_s), "пароль"));
}

void TestNavigationLoop::thousandNavigations() {
    struct Target {
        QString name;
        int pages; // 0: a message page
    };
    const QList<Target> targets = {
        {u"five.pdf"_s, 5}, {u"one.pdf"_s, 1},    {u"hundred.pdf"_s, 100}, {u"xref.pdf"_s, 5},
        {u"cut.pdf"_s, 0},  {u"locked.pdf"_s, 0}, {u"missing.pdf"_s, 0},
    };
    ViewerPane pane;
    pane.resize(420, 560);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QRandomGenerator random(1000);
    QSignalSpy shown(&pane, &ViewerPane::documentShown);
    QSignalSpy message(&pane, &ViewerPane::messageShown);

    constexpr int navigations = 1000;
    for (int i = 0; i < navigations; ++i) {
        const Target &target = targets[random.bounded(int(targets.size()))];
        shown.clear();
        message.clear();
        pane.Navigate(path(target.name));
        // One in four is replaced by the next before it is done.
        if (random.bounded(4) == 0)
            continue;
        QVERIFY2(QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, 30000),
                 qPrintable(u"navigation %1 to %2"_s.arg(i).arg(target.name)));
        QCOMPARE(pane.pageCount(), target.pages);
        QCOMPARE(pane.message() == MessageKind::None, target.pages > 0);
        if (random.bounded(8) == 0 && target.pages > 1)
            pane.goToPage(target.pages - 1); // asks for another page's drawing
    }
    shown.clear();
    pane.Navigate(path(u"five.pdf"_s));
    QVERIFY(shown.wait(30000));
    QCOMPARE(pane.pageCount(), 5);
}

QTEST_MAIN(TestNavigationLoop)
#include "tst_navigation_loop.moc"
