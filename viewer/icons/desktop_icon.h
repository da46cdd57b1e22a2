#pragma once

#include <QIcon>
#include <QString>

namespace viewer {

// The icon of that name from the desktop's icon theme; a null icon when the
// desktop has chosen no theme. Without a desktop the toolkit names only its
// base theme, which holds no icons for actions, and looking a name up through
// it and its fall-backs takes milliseconds of the start for nothing.
QIcon desktopIcon(const QString &name);

} // namespace viewer
