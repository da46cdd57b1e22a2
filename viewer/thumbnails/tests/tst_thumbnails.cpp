// SPDX-License-Identifier: AGPL-3.0-or-later
// The thumbnails beside the pages, in the pane as the reader uses them: F4,
// only those on screen drawn, the reader's page marked, a click or Enter going
// to its page.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/pane_fixture.h"

#include "viewer/page/page_view.h"
#include "viewer/thumbnails/thumbnail_model.h"
#include "viewer/thumbnails/thumbnail_strip.h"
#include "viewer/viewer_pane.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void thumbnails();
    void thumbnailsTurnWithThePages();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    bool open(const QString &file) { return fixtures::open(*pane_, file); }
    viewer::PageView *view() const { return fixtures::pageView(*pane_); }

    QTemporaryDir dir_;
    std::unique_ptr<viewer::ViewerPane> pane_;
};

void TestThumbnails::initTestCase() {
    QVERIFY(dir_.isValid());
    fixtures::PdfContent many;
    many.pages = 40;
    QVERIFY(fixtures::writePdf(path(u"many.pdf"_s), many));
}

void TestThumbnails::init() {
    pane_ = fixtures::showPane({420, 560}, {}, u"WebBrowser1"_s);
    QVERIFY(pane_);
}

void TestThumbnails::cleanup() {
    pane_.reset();
}

void TestThumbnails::thumbnails() {
    QVERIFY(open(path(u"many.pdf"_s)));
    auto *strip = pane_->findChild<viewer::ThumbnailStrip *>(u"ThumbnailStrip"_s);
    QVERIFY(strip && !strip->isVisible());
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F4);
    QVERIFY(pane_->isThumbnailsVisible());
    QVERIFY(strip->isVisible());
    viewer::ThumbnailModel *model = strip->thumbnails();
    QCOMPARE(model->rowCount(), 40);

    // Only the pictures on screen are asked for, and they arrive.
    const auto onScreen = [strip](int row) {
        return strip->visualRect(strip->model()->index(row, 0))
            .intersects(strip->viewport()->rect());
    };
    QTRY_VERIFY_WITH_TIMEOUT(!model->requestedPages().empty() && model->pendingCount() == 0, 20000);
    QVERIFY(model->requestedPages().count(0));
    for (int page : model->requestedPages())
        QVERIFY2(onScreen(page), qPrintable(QString::number(page)));
    QVERIFY(!model->requestedPages().count(39));
    QVERIFY(!model->index(0).data(viewer::ThumbnailModel::ImageRole).value<QImage>().isNull());

    // The reader's page is marked: its number on the selection colour.
    const auto marked = [strip](int row) {
        const QRect cell = strip->visualRect(strip->model()->index(row, 0));
        const QImage shot = strip->viewport()->grab().toImage();
        const QColor highlight = strip->palette().color(QPalette::Highlight);
        int count = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += shot.pixelColor(x, cell.bottom() - 8) == highlight;
        return count > 10;
    };
    QTRY_VERIFY(marked(0));
    QVERIFY(!marked(1));

    // A click on a picture goes to its page, which is then marked.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      strip->visualRect(model->index(2)).center());
    QCOMPARE(pane_->currentPage(), 2);
    QTRY_VERIFY(marked(2));
    QVERIFY(!marked(0));
    QVERIFY(model->index(2).data(viewer::ThumbnailModel::CurrentRole).toBool());

    // So does Enter, from the keys.
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Down);
    QTest::keyClick(strip, Qt::Key_Return);
    QCOMPARE(pane_->currentPage(), 3);

    // The last picture is drawn only once it comes into view; the middle
    // ones scrolled past at once never are.
    QTest::keyClick(strip, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(model->requestedPages().count(39) && model->pendingCount() == 0,
                             20000);
    QVERIFY(!model->requestedPages().count(20));

    // Hidden again with the toolbar's button (F4 again), asking for nothing.
    QTest::keyClick(strip, Qt::Key_F4);
    QVERIFY(!strip->isVisible());
    QCOMPARE(model->pendingCount(), 0);
}

// Turned a quarter, the pages' pictures turn too: a portrait page's picture
// lies on its side, wider than high.
void TestThumbnails::thumbnailsTurnWithThePages() {
    QVERIFY(open(path(u"many.pdf"_s)));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F4);
    auto *strip = pane_->findChild<viewer::ThumbnailStrip *>(u"ThumbnailStrip"_s);
    QVERIFY(strip && strip->isVisible());
    viewer::ThumbnailModel *model = strip->thumbnails();
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->index(0).data(viewer::ThumbnailModel::ImageRole).value<QImage>().isNull(), 20000);
    // The white of the page's picture in its cell, above the page's number.
    const auto paper = [strip] {
        const QRect cell = strip->visualRect(strip->model()->index(0, 0));
        const QImage shot = strip->viewport()->grab(cell).toImage();
        QRect white;
        for (int y = 0; y < shot.height() - 24; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == QColor(Qt::white))
                    white |= QRect(x, y, 1, 1);
            }
        }
        return white.size();
    };
    const QSize upright = paper();
    QVERIFY2(upright.height() > upright.width(),
             qPrintable(u"%1×%2"_s.arg(upright.width()).arg(upright.height())));
    QTest::keyClick(view(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pane_->rotation(), 90);
    QTRY_VERIFY(paper().width() > paper().height());
    QTest::keyClick(view(), Qt::Key_Left, Qt::ControlModifier);
    QTRY_COMPARE(paper(), upright);
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
