/*
 * Keeps two labels floating over an area without a layout of their own. The show functions only
 * set text and visibility; the positions follow from events, which eventFilter() turns into calls
 * of place(). Both labels are placed in one pass, because the note sits above the link line when
 * both are shown.
 */
#include "viewer/pane/pane_overlays.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

PaneOverlays::PaneOverlays(QWidget *area)
    : QObject(area)
    , area_(area) {
    note_ = new QLabel(area);
    note_->setObjectName(u"NoteLabel"_s);
    note_->setWordWrap(true);
    note_->setContentsMargins(8, 4, 8, 4);
    note_->setAutoFillBackground(true);
    QPalette notePalette = note_->palette();
    // Background and text colour are set together, so the note stays readable whatever the
    // desktop's palette is.
    notePalette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
    notePalette.setColor(QPalette::WindowText, QColor(0x4a, 0x3a, 0x00));
    note_->setPalette(notePalette);
    note_->hide();

    target_ = new QLabel(area);
    target_->setObjectName(u"LinkTargetLabel"_s);
    target_->setContentsMargins(6, 2, 6, 2);
    target_->setTextFormat(Qt::PlainText);
    target_->setAutoFillBackground(true);
    target_->setFrameShape(QFrame::StyledPanel);
    target_->hide();

    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(6000);
    connect(noteTimer_, &QTimer::timeout, note_, &QLabel::hide);

    area->installEventFilter(this);
    note_->installEventFilter(this);
    target_->installEventFilter(this);
}

void PaneOverlays::showNote(const QString &text) {
    note_->setText(text);
    note_->show();
    // Starting a running timer restarts it: a note replaced after 4 seconds gives the new one its
    // full 6.
    noteTimer_->start();
}

QString PaneOverlays::noteText() const {
    // Also empty while the area itself is hidden, since isVisible() takes the parents into
    // account.
    return note_->isVisible() ? note_->text() : QString();
}

void PaneOverlays::showLinkTarget(const QString &text) {
    target_->setText(text);
    target_->show();
}

void PaneOverlays::hideLinkTarget() {
    target_->hide();
}

bool PaneOverlays::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // A label's own Resize is left out, because place() causes it and would be called again
        // from within itself. New text on a label already shown brings no Show event, but the
        // changed size hint brings the area a LayoutRequest.
        if (watched == area_ || event->type() != QEvent::Resize)
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PaneOverlays::place() {
    const int width = area_->width();
    int bottom = area_->height();
    // isHidden() asks only whether the label itself was hidden, so it is placed even if the area
    // is not on screen yet.
    if (!target_->isHidden()) {
        const QSize size = target_->sizeHint().boundedTo(QSize(width * 3 / 4, 100));
        target_->setGeometry(0, bottom - size.height(), size.width(), size.height());
        target_->raise();
        bottom -= size.height();
    }
    if (!note_->isHidden()) {
        // Leaves 8 pixels on each side in a narrow area: a width of 400 gives a note of 384 at x =
        // 8, while 800 gives 560 at x = 120.
        const int noteWidth = std::min(width - 16, 560);
        const int height = note_->heightForWidth(noteWidth);
        note_->setGeometry((width - noteWidth) / 2, bottom - height - 8, noteWidth, height);
        note_->raise();
    }
}

} // namespace viewer
