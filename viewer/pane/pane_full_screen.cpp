/*
 * Moves the toolbar between two states: a row of the pane's layout, and a child of the pane placed
 * by hand above the pages. set() switches between them, and place() gives the floating toolbar its
 * geometry, which no layout does then. The events of widgets handed to watch() decide through
 * showToolbar() when it goes away again.
 */
#include "viewer/pane/pane_full_screen.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace viewer {

PaneFullScreen::PaneFullScreen(QWidget *pane, QWidget *toolbar, QWidget *pages)
    : QObject(pane)
    , pane_(pane)
    , toolbar_(toolbar)
    , pages_(pages)
    , zone_(new QWidget(pane)) {
    zone_->setObjectName(u"ToolbarZone"_s);
    zone_->hide();
}

void PaneFullScreen::set(bool on) {
    if (on == on_)
        return;
    // Set before anything else, as place() does nothing while on_ is false.
    on_ = on;
    // The cast is unchecked: the pane's layout must be a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(pane_->layout());
    if (on) {
        // The toolbar floats over the pages when called, so that they keep
        // their room.
        layout->removeWidget(toolbar_);
        toolbar_->hide();
        zone_->show();
        place();
    } else {
        zone_->hide();
        layout->insertWidget(0, toolbar_);
        toolbar_->show();
    }
    emit changed(on);
    // A pane embedded in another window changes only its toolbar here and leaves that window's
    // state alone.
    if (pane_->isWindow()) {
        if (on)
            pane_->showFullScreen();
        else
            pane_->showNormal();
    }
    // Also true when no widget has the focus, as isAncestorOf() returns false for null.
    if (on && !pane_->isAncestorOf(QApplication::focusWidget()))
        pages_->setFocus();
}

void PaneFullScreen::watch(QWidget *widget) {
    widget->installEventFilter(this);
}

void PaneFullScreen::showToolbar(bool shown) {
    if (!on_ || shown == toolbar_->isVisible())
        return;
    if (shown) {
        place();
        toolbar_->show();
        // Must follow place(), which raises the zone and would otherwise leave it on top.
        toolbar_->raise();
    } else {
        toolbar_->hide();
    }
}

void PaneFullScreen::place() {
    if (!on_)
        return;
    zone_->setGeometry(0, 0, pane_->width(), 3);
    zone_->raise();
    toolbar_->setGeometry(0, 0, pane_->width(), toolbar_->sizeHint().height());
}

bool PaneFullScreen::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Enter:
        if (watched == zone_)
            showToolbar(true);
        break;
    case QEvent::Leave:
        // While the focus is inside the toolbar, as when typing in a field there, it stays though
        // the pointer has left.
        if (watched == toolbar_ && !toolbar_->isAncestorOf(QApplication::focusWidget()))
            showToolbar(false);
        break;
    case QEvent::MouseMove:
        // The pointer back on the pages below the floating toolbar.
        if (on_ && toolbar_->isVisible() && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // The toolbar lies at the pane's origin, so the position is compared in the pane's
            // coordinates: with a toolbar 30 high, y = 31 hides it and y = 30 does not. mapTo()
            // needs the watched widget to be inside the pane.
            const QPoint at =
                widget->mapTo(pane_, static_cast<QMouseEvent *>(event)->position().toPoint());
            if (widget != toolbar_ && !toolbar_->isAncestorOf(widget) &&
                at.y() > toolbar_->height() && !toolbar_->isAncestorOf(QApplication::focusWidget()))
                showToolbar(false);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace viewer
