#include "ui/toolkit.h"

#include "resources/artwork.h"
#include "viewer/glyph_icon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

using namespace Qt::StringLiterals;

ToolkitArguments::ToolkitArguments(char *programName) {
    argv_[0] = programName ? programName : fallbackName_;
}

namespace {

class ToolkitStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option,
                       const QWidget *widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) {
            const QPalette palette = widget ? widget->palette() : QApplication::palette();
            return viewer::glyphIcon(viewer::Glyph::More, palette.color(QPalette::ButtonText));
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void InstallToolkitStyle() {
    QApplication::setStyle(new ToolkitStyle);
}

bool InstallToolkitTranslation(QCoreApplication *application) {
    auto *translator = new QTranslator(application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

WindowPicturesAhead::WindowPicturesAhead() {
    // The ratio a window not shown yet draws for: its screen's, the first.
    const QScreen *screen = QGuiApplication::primaryScreen();
    pictures_ = std::make_unique<artwork::PicturesAhead>(screen ? screen->devicePixelRatio() : 1.0);
}

WindowPicturesAhead::~WindowPicturesAhead() = default;

void WindowPicturesAhead::collect() {
    pictures_->collect();
}
