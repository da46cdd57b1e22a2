#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CenteredFramePosition(const QRect &area, const QSize &frame, const QRect &desktop) {
    const int left = area.left() + (area.width() - frame.width()) / 2;
    const int top = area.top() + (area.height() - frame.height()) / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

QRect VirtualDesktop() {
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return desktop;
}

void CenterWindowFrame(QWidget *window, const QRect &area) {
    // Before the window manager has framed the window, its frame is the client
    // area; move() places the frame's corner either way.
    const QSize frame = window->frameGeometry().size();
    window->move(CenteredFramePosition(area, frame, VirtualDesktop()));
}
