/*
 * Checks the theme's name first, so that the lookup runs only for a chosen theme.
 */
#include "viewer/icons/desktop_icon.h"

using namespace Qt::StringLiterals;

namespace viewer {

QIcon desktopIcon(const QString &name) {
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == u"hicolor"_s)
        return {};
    return QIcon::fromTheme(name);
}

} // namespace viewer
