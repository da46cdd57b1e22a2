// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <thread>
#include <utility>
#include <vector>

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

// The pictures the main window shows first, drawn on a thread of their own
// while the caller goes on making the window: the program icon at each of its
// sizes and the tree pictures at devicePixelRatio. collect(), on the GUI
// thread, waits for them and keeps them where programIcon() and
// treePicture() look first; what was not drawn ahead is drawn when asked for.
class PicturesAhead {
public:
    explicit PicturesAhead(qreal devicePixelRatio);
    ~PicturesAhead();
    Q_DISABLE_COPY_MOVE(PicturesAhead)

    void collect();

private:
    std::vector<std::pair<QString, QImage>> drawn_; // by key, written by the thread
    std::thread thread_;
};

} // namespace artwork
