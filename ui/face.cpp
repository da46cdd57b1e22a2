#include "ui/face.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringList>
#include <QtEndian>

#include <cmath>

#ifdef LEXARIA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

using namespace Qt::StringLiterals;

FontConfigurationReading::FontConfigurationReading() {
#ifdef LEXARIA_HAVE_FONTCONFIG
    // Fontconfig sets its configuration up once, safely against other threads
    // asking for it meanwhile.
    thread_ = std::thread([] { FcInit(); });
#endif
}

FontConfigurationReading::~FontConfigurationReading() {
    wait();
}

void FontConfigurationReading::wait() {
    if (thread_.joinable())
        thread_.join();
}

QString EnsureLayoutFace() {
    const QString tahoma = u"Tahoma"_s;
    if (!QFontDatabase::families().contains(tahoma)) {
        for (const QString &file :
             {u"/usr/share/wine/fonts/tahoma.ttf"_s, u"/usr/share/wine/fonts/tahomabd.ttf"_s})
            QFontDatabase::addApplicationFont(file);
    }
    if (!QFontDatabase::families().contains(tahoma)) {
        // Narrower faces first: a wider one would clip the fixed label boxes.
        QFont::insertSubstitutions(tahoma, {u"Nimbus Sans"_s, u"Liberation Sans"_s,
                                            u"DejaVu Sans Condensed"_s, u"DejaVu Sans"_s});
    }
    return QFontInfo(QFont(tahoma)).family();
}

QFont Tahoma(int characterHeight) {
    QFont font(u"Tahoma"_s);
    font.setPixelSize(characterHeight);
    return font;
}

LineMetrics WindowsLineMetrics(const QFont &font) {
    const QFontMetrics own(font);
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    // unitsPerEm at 18 in 'head'; usWinAscent and usWinDescent at 74 and 76 in 'OS/2'.
    if (head.size() < 20 || os2.size() < 78)
        return {own.ascent(), own.descent()};
    const int unitsPerEm = qFromBigEndian<quint16>(head.constData() + 18);
    const int winAscent = qFromBigEndian<quint16>(os2.constData() + 74);
    const int winDescent = qFromBigEndian<quint16>(os2.constData() + 76);
    if (unitsPerEm == 0 || winAscent + winDescent == 0)
        return {own.ascent(), own.descent()};
    const double pixelsPerUnit = raw.pixelSize() / unitsPerEm;
    return {int(std::lround(winAscent * pixelsPerUnit)),
            int(std::lround(winDescent * pixelsPerUnit))};
}
