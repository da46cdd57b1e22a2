#include "ui/face.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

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
