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

namespace {

// The toolkit's own rounding from logical to device pixels, on a screen at
// the desktop's origin.
int device(int logical, qreal ratio) {
    return qRound(logical * ratio);
}

QRect device(const QRect &logical, qreal ratio) {
    return {device(logical.x(), ratio), device(logical.y(), ratio), device(logical.width(), ratio),
            device(logical.height(), ratio)};
}

} // namespace

QRect VirtualDesktop() {
    const QRect root = DeviceDesktop();
    if (root.isValid())
        return root;
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop = desktop.united(device(screen->geometry(), screen->devicePixelRatio()));
    return desktop;
}

QRect OuterFrame(QWidget *window) {
    return device(window->geometry(), window->devicePixelRatioF())
        .marginsAdded(FrameMargins(window));
}

void CenterWindowFrame(QWidget *window, const QRect &area) {
    // The window manager frames the window only once it is shown, too late to
    // place it without a jump: its frame is asked for beforehand, and the
    // client area placed inside it, where the window manager leaves it.
    // Worked out in device pixels and turned into logical ones once, at the
    // end: the frame is in device pixels, and added to a logical position it
    // would put the window low by a third of the title bar at 144 dpi.
    const qreal ratio = window->devicePixelRatioF();
    const QMargins margins = FrameMargins(window);
    const QSize size(device(window->width(), ratio), device(window->height(), ratio));
    const QPoint client = CenteredFramePosition(area, size.grownBy(margins), VirtualDesktop()) +
                          QPoint(margins.left(), margins.top());
    window->setGeometry(
        QRect(QPoint(qRound(client.x() / ratio), qRound(client.y() / ratio)), window->size()));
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
