// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/face.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringList>

#include <cmath>

#ifdef LEXARIA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

using namespace Qt::StringLiterals;

FontsAhead::FontsAhead() {
    std::future<bool> application = application_.get_future();
    thread_ = std::thread([application = std::move(application)]() mutable {
#ifdef LEXARIA_HAVE_FONTCONFIG
        // Fontconfig sets its configuration up once, safely against other
        // threads asking for it meanwhile.
        FcInit();
#endif
        // Only the font database here, which is safe from any thread: making
        // a font's engine would ask the screen for its settings, which belongs
        // to the GUI thread.
        if (application.get())
            InstallLayoutFace();
    });
}

FontsAhead::~FontsAhead() {
    if (!told_)
        application_.set_value(false);
    waitForFace();
}

void FontsAhead::applicationMade() {
    told_ = true;
    application_.set_value(true);
}

void FontsAhead::waitForFace() {
    if (thread_.joinable())
        thread_.join();
}

namespace {

bool systemHasFamily(const QString &family) {
#ifdef LEXARIA_HAVE_FONTCONFIG
    // Asked of fontconfig, not of the toolkit: the toolkit would read all its
    // fonts now and again once an application font is added.
    const QByteArray name = family.toUtf8();
    FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString,
                                        reinterpret_cast<const FcChar8 *>(name.constData()),
                                        static_cast<char *>(nullptr));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, static_cast<char *>(nullptr));
    FcFontSet *fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return found;
#else
    return QFontDatabase::families().contains(family);
#endif
}

} // namespace

void InstallLayoutFace() {
    const QString tahoma = u"Tahoma"_s;
    if (!systemHasFamily(tahoma)) {
        for (const QString &file :
             {u"/usr/share/wine/fonts/tahoma.ttf"_s, u"/usr/share/wine/fonts/tahomabd.ttf"_s})
            QFontDatabase::addApplicationFont(file);
    }
    if (!QFontDatabase::families().contains(tahoma)) {
        // Narrower faces first: a wider one would clip the fixed label boxes.
        QFont::insertSubstitutions(tahoma, {u"Nimbus Sans"_s, u"Liberation Sans"_s,
                                            u"DejaVu Sans Condensed"_s, u"DejaVu Sans"_s});
    }
}

QString EnsureLayoutFace() {
    InstallLayoutFace();
    return QFontInfo(QFont(u"Tahoma"_s)).family();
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
    // Big-endian 16-bit values, read a byte at a time from the checked tables.
    const auto at = [](const QByteArray &table, int offset) {
        return int(uchar(table.at(offset))) << 8 | int(uchar(table.at(offset + 1)));
    };
    const int unitsPerEm = at(head, 18);
    const int winAscent = at(os2, 74);
    const int winDescent = at(os2, 76);
    if (unitsPerEm == 0 || winAscent + winDescent == 0)
        return {own.ascent(), own.descent()};
    const double pixelsPerUnit = raw.pixelSize() / unitsPerEm;
    return {int(std::lround(winAscent * pixelsPerUnit)),
            int(std::lround(winDescent * pixelsPerUnit))};
}
