// SPDX-License-Identifier: AGPL-3.0-or-later
// The icon files the build renders for the desktop: one PNG per theme size,
// drawn from the drawing made for that size, and a Windows .ico that carries
// the same pictures, the small ones also in 256 colours.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QtEndian>

#include <algorithm>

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
    QFile file(kIconDir + u"/lexaria.ico"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    QVERIFY(bytes.size() > 6);
    const int count = u16(4);
    QVERIFY(bytes.size() > 6 + 16 * count);

    QImageReader reader(kIconDir + u"/lexaria.ico"_s);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), count);

    QMultiMap<int, int> bitsOfSize;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int side = quint8(bytes[entry]) == 0 ? 256 : quint8(bytes[entry]);
        const int bits = u16(entry + 6);
        const quint32 offset = u32(entry + 12);
        bitsOfSize.insert(side, bits);
        const QByteArray name =
            QByteArray::number(side) + " px, " + QByteArray::number(bits) + " bits";
        // The picture itself says the same as the directory: a PNG at 256, a
        // DIB header with that depth below.
        if (side < 256)
            QCOMPARE(int(u16(offset + 14)), bits);

        QVERIFY(reader.jumpToImage(i));
        const QImage frame = plain(reader.read());
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(frame.size(), QSize(side, side));
        const QImage png = plain(QImage(themePng(side)));
        if (bits == 32) {
            // Row order, channel order and alpha all survive the trip.
            QVERIFY2(differingPixels(frame, png) == 0, name);
            continue;
        }
        // 256 colours: transparent where the picture is less than half
        // opaque, and close to its colours elsewhere.
        qint64 error = 0;
        int opaque = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb want = png.pixel(x, y);
                const QRgb got = frame.pixel(x, y);
                QVERIFY2((qAlpha(got) == 255) == (qAlpha(want) >= 128), name);
                if (qAlpha(got) != 255)
                    continue;
                ++opaque;
                error += qAbs(qRed(got) - qRed(want)) + qAbs(qGreen(got) - qGreen(want)) +
                         qAbs(qBlue(got) - qBlue(want));
            }
        }
        QVERIFY2(opaque > side * side / 4, name);
        QVERIFY2(error / (3 * opaque) <= 24, name + " colours far from the picture's");
    }
    const QList<int> sizes = {16, 24, 32, 48, 64, 128, 256};
    QCOMPARE(QList<int>(bitsOfSize.uniqueKeys()), sizes);
    for (const int side : sizes) {
        QList<int> depths = bitsOfSize.values(side);
        std::sort(depths.begin(), depths.end());
        QCOMPARE(depths, side <= 48 ? QList<int>({8, 32}) : QList<int>({32}));
    }
}

QTEST_GUILESS_MAIN(TestIconFiles)
#include "tst_icon_files.moc"
