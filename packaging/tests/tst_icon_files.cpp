// The icon files the build renders for the desktop: one PNG per theme size,
// drawn from the drawing made for that size, and a Windows .ico that carries
// the same pictures.

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kIconDir = QStringLiteral(LEXARIA_ICON_DIR);
const QString kArtwork = QStringLiteral(LEXARIA_ARTWORK_DIR);
const QString kAppId = QStringLiteral(LEXARIA_APP_ID);

QString themePng(int size) {
    return u"%1/hicolor/%2x%2/apps/%3.png"_s.arg(kIconDir).arg(size).arg(kAppId);
}

QImage renderSvg(const QString &path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage plain(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels differing by more than one level in any channel; transparent pixels
// compare equal whatever colour they carry.
int differingPixels(const QImage &a, const QImage &b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            if (qAbs(qRed(p) - qRed(q)) > 1 || qAbs(qGreen(p) - qGreen(q)) > 1 ||
                qAbs(qBlue(p) - qBlue(q)) > 1 || qAbs(qAlpha(p) - qAlpha(q)) > 1)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestIconFiles : public QObject {
    Q_OBJECT

private slots:
    void themePngs_data();
    void themePngs();
    void windowsIcon();
};

void TestIconFiles::themePngs_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("drawing");
    QTest::newRow("16, pixel-aligned") << 16 << u"books-16.svg"_s;
    QTest::newRow("24, pixel-aligned") << 24 << u"books-24.svg"_s;
    QTest::newRow("32") << 32 << u"books.svg"_s;
    QTest::newRow("48") << 48 << u"books.svg"_s;
    QTest::newRow("64") << 64 << u"books.svg"_s;
    QTest::newRow("128") << 128 << u"books.svg"_s;
    QTest::newRow("256") << 256 << u"books.svg"_s;
}

void TestIconFiles::themePngs() {
    QFETCH(int, size);
    QFETCH(QString, drawing);

    const QImage png(themePng(size));
    QVERIFY2(!png.isNull(), qPrintable(themePng(size)));
    QCOMPARE(png.size(), QSize(size, size));
    QVERIFY(png.hasAlphaChannel());

    const QImage expected = renderSvg(kArtwork + u'/' + drawing, size);
    QCOMPARE(differingPixels(plain(png), expected), 0);

    // The small sizes must not be the detailed drawing scaled down.
    if (drawing != u"books.svg"_s)
        QVERIFY(differingPixels(plain(png), renderSvg(kArtwork + u"/books.svg"_s, size)) > 0);
}

void TestIconFiles::windowsIcon() {
    QImageReader reader(kIconDir + u"/lexaria.ico"_s);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 7);

    QList<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage frame = reader.read();
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(frame.width(), frame.height());
        sizes.append(frame.width());
        // Row order, channel order and alpha all survive the trip.
        const QImage png(themePng(frame.width()));
        QCOMPARE(differingPixels(plain(frame), plain(png)), 0);
    }
    QCOMPARE(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256}));
}

QTEST_GUILESS_MAIN(TestIconFiles)
#include "tst_icon_files.moc"
