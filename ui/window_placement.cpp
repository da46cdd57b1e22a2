// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/window_placement.h"

#include "ui/window_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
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

QRect OuterFrame(QWidget *window) {
    return window->geometry().marginsAdded(FrameMargins(window));
}

void CenterWindowFrame(QWidget *window, const QRect &area) {
    // The window manager frames the window only once it is shown, too late to
    // place it without a jump: its frame is asked for beforehand, and the
    // client area placed inside it, where the window manager leaves it.
    const QMargins margins = FrameMargins(window);
    const QPoint frame =
        CenteredFramePosition(area, window->size().grownBy(margins), VirtualDesktop());
    window->setGeometry(QRect(frame + QPoint(margins.left(), margins.top()), window->size()));
}

void LayOutBeforeShowing(QWidget *window) {
    // Parents first: each layout places its children within the size its
    // parent's layout has just given it. The show finds nothing pending and
    // sends these events no second time.
    if (QLayout *layout = window->layout())
        layout->activate();
    if (window->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(window->size(), QSize());
        QCoreApplication::sendEvent(window, &resized);
        window->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    for (QObject *child : window->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            LayOutBeforeShowing(widget);
    }
}
