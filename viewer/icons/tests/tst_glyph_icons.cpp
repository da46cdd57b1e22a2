// SPDX-License-Identifier: AGPL-3.0-or-later
// The glyphs the pane draws itself, at every device pixel ratio.

#include "viewer/icons/glyph_icon.h"

#include <QTest>

using namespace Qt::StringLiterals;
using viewer::Glyph;
using viewer::glyphIcon;

class TestGlyphIcons : public QObject {
    Q_OBJECT
private slots:
    void glyphsAtEveryRatio_data();
    void glyphsAtEveryRatio();
};

void TestGlyphIcons::glyphsAtEveryRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
    QTest::newRow("3") << 3.0;
}

// The drawn icons come out at the pixels of the screen they are shown on,
// each with its picture, the mirrored ones mirrored, the disabled greyed.
void TestGlyphIcons::glyphsAtEveryRatio() {
    QFETCH(qreal, ratio);
    const QColor ink(0x10, 0x20, 0x30);
    const auto image = [&](Glyph glyph, QIcon::Mode mode = QIcon::Normal) {
        return glyphIcon(glyph, ink)
            .pixmap(QSize(16, 16), ratio, mode)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const auto inked = [](const QImage &picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += qAlpha(picture.pixel(x, y)) > 128;
        return count;
    };
    const int side = qRound(16 * ratio);
    for (const Glyph glyph :
         {Glyph::Find, Glyph::Print, Glyph::Outline, Glyph::Dark, Glyph::RotateLeft,
          Glyph::RotateRight, Glyph::Thumbnails, Glyph::FullScreen, Glyph::Up, Glyph::Down,
          Glyph::Close, Glyph::More}) {
        const QImage picture = image(glyph);
        QCOMPARE(picture.size(), QSize(side, side));
        QVERIFY2(inked(picture) > side, qPrintable(QString::number(int(glyph))));
    }
    // Smoothed edges need not mirror to the pixel.
    const auto nearly = [](const QImage &a, const QImage &b) {
        int off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                off += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96;
        return a.size() == b.size() && off * 50 < a.width() * a.height();
    };
    QVERIFY(nearly(image(Glyph::RotateLeft), image(Glyph::RotateRight).mirrored(true, false)));
    QVERIFY(nearly(image(Glyph::Down), image(Glyph::Up).mirrored(false, true)));
    QVERIFY(image(Glyph::Find, QIcon::Disabled) != image(Glyph::Find));
    QVERIFY(glyphIcon(Glyph::None, ink).isNull());
}

QTEST_MAIN(TestGlyphIcons)
#include "tst_glyph_icons.moc"
