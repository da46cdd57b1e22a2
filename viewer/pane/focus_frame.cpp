/*
 * Surrounds a content widget with a border that is painted while a watched widget has the keyboard
 * focus. An event filter on the watched widget asks for a repaint when focus comes or goes, and
 * painting then reads the focus afresh, so no copy of that state can go stale.
 */
#include "viewer/pane/focus_frame.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace viewer {

FocusFrame::FocusFrame(QWidget *content, QWidget *watched, QWidget *parent)
    : QWidget(parent)
    , watched_(watched) {
    setObjectName(u"PageFocusFrame"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(width, width, width, width);
    layout->setSpacing(0);
    layout->addWidget(content);
    watched_->installEventFilter(this);
}

bool FocusFrame::isFrameShown() const {
    return watched_->hasFocus();
}

bool FocusFrame::eventFilter(QObject *object, QEvent *event) {
    if (object == watched_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(object, event);
}

void FocusFrame::paintEvent(QPaintEvent *) {
    if (!isFrameShown())
        return;
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
    // QRect::bottom() is the last row inside: with height 100 and a border of 2, the band starts
    // at 99 - 2 + 1 = 98.
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
}

} // namespace viewer
