#pragma once

#include <QColor>
#include <QIcon>

namespace viewer {

enum class Glyph {
    None,
    Find,
    Print,
    Outline,
    Dark,
    RotateLeft,
    RotateRight,
    Thumbnails,
    FullScreen,
    Up,
    Down,
    Close,
    More // the overflow of a toolbar
};

// A small picture drawn in colour, 16 x 16 logical pixels, for a button whose
// icon the desktop lacks; drawn, not looked up, so that it costs nothing at
// the start. Glyph::None gives a null icon.
QIcon glyphIcon(Glyph glyph, const QColor &colour);

} // namespace viewer
