// SPDX-License-Identifier: AGPL-3.0-or-later
#include "resources/artwork.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using IconFactory = std::function<QIcon()>;

// Draws the SVG straight through QSvgRenderer, without going near the artwork code, so the result
// can serve as the expected picture for what the icon factories return.
QImage renderFile(const QString &path, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels. Without this fill, the unpainted parts
    // would hold random data and the comparisons would fail at random.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

// Brings a pixmap to plain ARGB32. QImage comparison also looks at the format, so both sides of a
// comparison have to pass through the same conversion.
QImage plain(const QPixmap &pm) {
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Tells whether the four corner pixels are fully transparent, which catches a drawing rendered on
// an opaque background.
bool cornersTransparent(const QImage &image) {
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    return qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(r, 0)) == 0 &&
           qAlpha(image.pixel(0, b)) == 0 && qAlpha(image.pixel(r, b)) == 0;
}

// Share of pixels with any paint on them: catches an empty or mostly blank render.
double coverage(const QImage &image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    // One operand is turned into a double first. With plain integers, 100 painted pixels of 256
    // would divide to 0 instead of about 0.39.
    return double(painted) / (image.width() * image.height());
}

} // namespace

// Makes the std::function type known to Qt's meta-type system, so a column of a test data table
// can hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(IconFactory)

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills a table of rows, and the slot
    // of the same name without the suffix then runs once for each row.
    void icon_data();
    void icon();
    void iconDrawingForSize_data();
    void iconDrawingForSize();
    void pixelAlignedDrawings_data();
    void pixelAlignedDrawings();
    void paintUsesDevicePixels();
    void disabledIconIsGrey();
    void treePicture_data();
    void treePicture();
    void unknownTreePicture();
    void picturesDrawnAhead_data();
    void picturesDrawnAhead();
    void informationSign_data();
    void informationSign();
};

// Builds the table for icon(): four factories by four sizes by two scales, 32 rows in all, with
// names such as "program-16@2x".
static void addIconRows() {
    QTest::addColumn<IconFactory>("factory");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("dpr");
    const std::pair<const char *, IconFactory> icons[] = {
        {"program", artwork::programIcon},
        {"information", artwork::informationIcon},
        {"graduationCap", artwork::graduationCapIcon},
        {"globe", artwork::globeIcon},
    };
    for (const auto &[name, factory] : icons) {
        for (int side : {16, 24, 32, 48}) {
            for (qreal dpr : {1.0, 2.0})
                QTest::addRow("%s-%d@%gx", name, side, dpr) << factory << side << dpr;
        }
    }
}

void TestArtwork::icon_data() {
    addIconRows();
}

void TestArtwork::icon() {
    QFETCH(IconFactory, factory);
    QFETCH(int, side);
    QFETCH(qreal, dpr);

    const QIcon icon = factory();
    QVERIFY(!icon.isNull());
    const QPixmap pm = icon.pixmap(QSize(side, side), dpr);
    // The size asked for is in logical pixels, while the pixmap's own size is in device pixels:
    // side 24 at a scale of 2 must come back as 48 x 48.
    QCOMPARE(pm.size(), QSize(side, side) * dpr);
    QCOMPARE(pm.devicePixelRatio(), dpr);
    const QImage image = plain(pm);
    QVERIFY(cornersTransparent(image));
    // For a 16 x 16 render the share must pass 0.25, so more than 64 of the 256 pixels need paint.
    // The message prints the share that was found.
    QVERIFY2(coverage(image) > 0.25, qPrintable(u"coverage %1"_s.arg(coverage(image))));
}

void TestArtwork::iconDrawingForSize_data() {
    QTest::addColumn<IconFactory>("factory");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QString>("drawing");

    // The function is wrapped in IconFactory first because a value streamed into a row must have
    // the column's declared type, and a bare function pointer is another type.
    const IconFactory books = artwork::programIcon;
    QTest::newRow("books 16") << books << 16 << 1.0 << u":/artwork/books-16.svg"_s;
    QTest::newRow("books 24") << books << 24 << 1.0 << u":/artwork/books-24.svg"_s;
    QTest::newRow("books 32") << books << 32 << 1.0 << u":/artwork/books.svg"_s;
    QTest::newRow("books 48") << books << 48 << 1.0 << u":/artwork/books.svg"_s;
    QTest::newRow("books 256") << books << 256 << 1.0 << u":/artwork/books.svg"_s;
    // On a 2x screen a 16-point icon has 32 device pixels: the detailed drawing fits.
    QTest::newRow("books 16@2x") << books << 16 << 2.0 << u":/artwork/books.svg"_s;
    // 12 logical pixels at a scale of 2 are 24 device pixels, so the choice has to follow the
    // device size and take the drawing made for 24.
    QTest::newRow("books 12@2x") << books << 12 << 2.0 << u":/artwork/books-24.svg"_s;
    QTest::newRow("information 16")
        << IconFactory(artwork::informationIcon) << 16 << 1.0 << u":/artwork/information-16.svg"_s;
    QTest::newRow("information 32")
        << IconFactory(artwork::informationIcon) << 32 << 1.0 << u":/artwork/information.svg"_s;
    QTest::newRow("cap 16") << IconFactory(artwork::graduationCapIcon) << 16 << 1.0
                            << u":/artwork/graduation-cap-16.svg"_s;
    QTest::newRow("cap 48") << IconFactory(artwork::graduationCapIcon) << 48 << 1.0
                            << u":/artwork/graduation-cap.svg"_s;
    QTest::newRow("globe 16") << IconFactory(artwork::globeIcon) << 16 << 1.0
                              << u":/artwork/globe-16.svg"_s;
    QTest::newRow("globe 32") << IconFactory(artwork::globeIcon) << 32 << 1.0
                              << u":/artwork/globe.svg"_s;
}

void TestArtwork::iconDrawingForSize() {
    QFETCH(IconFactory, factory);
    QFETCH(int, side);
    QFETCH(qreal, dpr);
    QFETCH(QString, drawing);

    const int pixels = qRound(side * dpr);
    QImage expected = renderFile(drawing, pixels).convertToFormat(QImage::Format_ARGB32);
    // QCOMPARE on images checks the device pixel ratio as well as the pixels, and renderFile()
    // leaves it at 1.
    expected.setDevicePixelRatio(dpr);
    // Guards against a wrong resource path: the renderer would then draw nothing, and an empty
    // expected image could match an equally empty icon.
    QVERIFY(coverage(expected) > 0);
    QCOMPARE(plain(factory().pixmap(QSize(side, side), dpr)), expected);
}

// Lists the drawings with the side they were made for, since edges on whole pixels can be expected
// only at that size.
void TestArtwork::pixelAlignedDrawings_data() {
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<int>("side");
    QTest::newRow("books 16") << u":/artwork/books-16.svg"_s << 16;
    QTest::newRow("books 24") << u":/artwork/books-24.svg"_s << 24;
    QTest::newRow("tree books") << u":/artwork/tree-books.svg"_s << 16;
    QTest::newRow("graduation cap 16") << u":/artwork/graduation-cap-16.svg"_s << 16;
}

// These drawings are all whole-pixel rectangles: any half-covered pixel means an
// edge slipped off the grid and the small icon turns blurry.
void TestArtwork::pixelAlignedDrawings() {
    QFETCH(QString, drawing);
    QFETCH(int, side);
    const QImage image = renderFile(drawing, side).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int a = qAlpha(image.pixel(x, y));
            QVERIFY2(a == 0 || a == 255, qPrintable(u"alpha %1 at %2,%3"_s.arg(a).arg(x).arg(y)));
        }
    }
}

// Views paint icons rather than asking for pixmaps: on a 2x surface a 16-point
// icon must be drawn from the 32-pixel rendering, not the 16-pixel one blown up.
void TestArtwork::paintUsesDevicePixels() {
    // 32 device pixels at a ratio of 2 give the painter a 16 x 16 logical area, which is why the
    // icon is painted into a rectangle of side 16 below.
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is changed and read; an image should
        // not be touched while a painter is still active on it.
        QPainter painter(&canvas);
        artwork::programIcon().paint(&painter, QRect(0, 0, 16, 16));
    }
    // The expected image has a ratio of 1, and QCOMPARE would report a difference in the ratio
    // even with equal pixels.
    canvas.setDevicePixelRatio(1.0);
    QCOMPARE(canvas.convertToFormat(QImage::Format_ARGB32),
             renderFile(u":/artwork/books.svg"_s, 32).convertToFormat(QImage::Format_ARGB32));
}

void TestArtwork::disabledIconIsGrey() {
    const QIcon icon = artwork::programIcon();
    const QImage normal = plain(icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal));
    const QImage dimmed = plain(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled));
    QCOMPARE(dimmed.size(), normal.size());
    QVERIFY(dimmed != normal);
    QVERIFY(coverage(dimmed) > 0.25);
    for (int y = 0; y < dimmed.height(); ++y) {
        for (int x = 0; x < dimmed.width(); ++x) {
            const QRgb p = dimmed.pixel(x, y);
            // A fully transparent pixel shows no colour, so its red, green and blue parts are not
            // checked. For the others the three must be equal, which means grey.
            if (qAlpha(p) > 0)
                QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
    }
}

void TestArtwork::treePicture_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("dpr");
    // The scale of 1.5 brings in a fractional factor that still ends on whole pixels: 16 x 1.5 =
    // 24.
    for (int index : {0, 1}) {
        for (qreal dpr : {1.0, 1.5, 2.0, 3.0})
            QTest::addRow("%d@%gx", index, dpr) << index << dpr;
    }
}

void TestArtwork::treePicture() {
    QFETCH(int, index);
    QFETCH(qreal, dpr);
    const QPixmap pm = artwork::treePicture(index, dpr);
    QVERIFY(!pm.isNull());
    QCOMPARE(pm.size(), QSize(qRound(16 * dpr), qRound(16 * dpr)));
    QCOMPARE(pm.devicePixelRatio(), dpr);
    QCOMPARE(pm.deviceIndependentSize(), QSizeF(16, 16));
    const QImage image = plain(pm);
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(cornersTransparent(image));
    QVERIFY(coverage(image) > 0.4);
}

void TestArtwork::picturesDrawnAhead_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << qreal(1.0);
    QTest::newRow("2x") << qreal(2.0);
}

void TestArtwork::picturesDrawnAhead() {
    // Drawn ahead on another thread, the window's first pictures are those
    // drawn when asked for, pixel for pixel, and are then only handed out.
    QFETCH(qreal, dpr);
    // Starts from an empty cache, so the reference pictures below are not ones kept by an earlier
    // test.
    QPixmapCache::clear();
    // Holds the reference icons in the order of the sizes; the last loop of the test walks the
    // same sizes and matches them by position.
    QList<QImage> icon;
    for (const int side : {16, 24, 32, 48, 64, 128})
        icon.append(plain(artwork::programIcon().pixmap(QSize(side, side))));
    const QImage books = plain(artwork::treePicture(0, dpr));
    const QImage checked = plain(artwork::treePicture(1, dpr));
    // With nothing drawn ahead, two requests give two separate pixmaps with different cache keys.
    // The check after collect() relies on this: equal keys there prove that one kept pixmap is
    // handed out.
    QVERIFY(artwork::treePicture(0, dpr).cacheKey() != artwork::treePicture(0, dpr).cacheKey());

    // Empties the cache again, so that what is found from here on comes from PicturesAhead and not
    // from the requests above.
    QPixmapCache::clear();
    artwork::PicturesAhead ahead(dpr);
    ahead.collect();
    QCOMPARE(artwork::treePicture(0, dpr).cacheKey(), artwork::treePicture(0, dpr).cacheKey());
    QCOMPARE(artwork::treePicture(0, dpr).devicePixelRatio(), dpr);
    QCOMPARE(plain(artwork::treePicture(0, dpr)), books);
    QCOMPARE(plain(artwork::treePicture(1, dpr)), checked);
    qsizetype i = 0;
    for (const int side : {16, 24, 32, 48, 64, 128})
        QCOMPARE(plain(artwork::programIcon().pixmap(QSize(side, side))), icon.at(i++));
}

void TestArtwork::unknownTreePicture() {
    // Tries both sides of the valid range 0 to 1: the index just below it and the one just above.
    QVERIFY(artwork::treePicture(-1, 1.0).isNull());
    QVERIFY(artwork::treePicture(2, 1.0).isNull());
    QVERIFY(artwork::treePicture(2, 2.0).isNull());
    // The two pictures must differ, or the tree shows no state.
    QVERIFY(plain(artwork::treePicture(0, 1.0)) != plain(artwork::treePicture(1, 1.0)));
}

void TestArtwork::informationSign_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.25x") << 1.25;
    QTest::newRow("2x") << 2.0;
}

void TestArtwork::informationSign() {
    QFETCH(qreal, dpr);
    const QPixmap pm = artwork::informationSign(dpr);
    // At 1.25 the sign measures 33 x 1.25 = 41.25 and 35 x 1.25 = 43.75, so the expected pixmap is
    // 41 x 44 device pixels.
    QCOMPARE(pm.size(), QSize(qRound(33 * dpr), qRound(35 * dpr)));
    QCOMPARE(pm.devicePixelRatio(), dpr);
    // At a fractional scale whole device pixels cannot hit 33 x 35 exactly.
    QVERIFY(qAbs(pm.deviceIndependentSize().width() - 33) < 1 / dpr);
    // The error allowed is less than one device pixel. At 1.25 the height of 44 pixels is 35.2
    // logical ones, off by 0.2 where 0.8 is the limit.
    QVERIFY(qAbs(pm.deviceIndependentSize().height() - 35) < 1 / dpr);
    const QImage image = plain(pm);
    QVERIFY(cornersTransparent(image));
    QVERIFY(coverage(image) > 0.6);
    // A white letter on a blue disc: the stem's middle is white, the disc beside it blue.
    const QRgb stem = image.pixel(qRound(16.5 * dpr), qRound(19 * dpr));
    QVERIFY(qRed(stem) > 240 && qGreen(stem) > 240 && qBlue(stem) > 240);
    // Sample points are given in the sign's 33 x 35 logical coordinates and scaled to device
    // pixels; at a scale of 2 this one is pixel (14, 40).
    const QRgb disc = image.pixel(qRound(7 * dpr), qRound(20 * dpr));
    QCOMPARE(qAlpha(disc), 255);
    QVERIFY(qBlue(disc) > qRed(disc) + 60);
}

// Supplies main() with an application object, which QPixmap and QIcon need before they can be
// used.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
