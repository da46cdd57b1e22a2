#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures. Icons choose a drawing made for the requested pixel
// size (pixel-aligned ones for the small sizes) and render it from SVG, so they
// stay sharp on any screen scale.
namespace artwork {

// Two stacked books, blue on green: the program and main-window icon.
QIcon programIcon();
// White "i" on a blue disc.
QIcon informationIcon();
// Black mortarboard with a gold tassel.
QIcon graduationCapIcon();
// Globe with a network plug in front of it.
QIcon globeIcon();

// Contents-tree pictures, 16 x 16 logical pixels: 0 is a stack of books,
// 1 a green disc with a check mark. Any other index gives a null pixmap.
QPixmap treePicture(int index, qreal devicePixelRatio);

// The information sign shown inside a window, 33 x 35 logical pixels.
QPixmap informationSign(qreal devicePixelRatio);

} // namespace artwork
