// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/note_popup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

// Fills two labels with a note, sizes the frame around them and keeps it inside the parent. The
// text label takes the focus for the whole frame, and its events pass through eventFilter() first,
// where Escape ends in dismiss(). A parent is required: showNote() measures it and dismiss() may
// hand the focus back to it.
NotePopup::NotePopup(QWidget *parent)
    : QFrame(parent)
    , author_(new QLabel(this))
    , text_(new QLabel(this)) {
    setObjectName(u"NotePopup"_s);
    // Pale yellow, the colour of the slips lecturers stick on paper; a style
    // sheet, as the page's own sheet would cover a palette.
    setStyleSheet(u"#NotePopup { background: #fff7c2; border: 1px solid #a89530; }"
                  "#NotePopup QLabel { color: black; background: transparent; }"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);
    QFont bold = author_->font();
    bold.setBold(true);
    author_->setFont(bold);
    author_->setObjectName(u"NoteAuthor"_s);
    text_->setObjectName(u"NoteText"_s);
    text_->setWordWrap(true);
    // Markup in a note's text is shown as typed.
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(text_);
    text_->installEventFilter(this);
    layout->addWidget(author_);
    layout->addWidget(text_);
    hide();
}

NotePopup::~NotePopup() = default;

void NotePopup::showNote(const engine::Annotation &note, QPoint at, bool pinned) {
    pinned_ = pinned;
    author_->setText(note.author.isEmpty() ? u"Заметка"_s : u"Заметка: %1"_s.arg(note.author));
    text_->setText(note.text);
    setAccessibleName(author_->text());
    setAccessibleDescription(note.text);
    text_->setAccessibleName(author_->text());
    // A slip of reasonable width; long notes wrap.
    const int width = std::min(320, std::max(160, parentWidget()->width() - 16));
    // Fixed first, so that adjustSize() finds the height the text needs when wrapped at this
    // width.
    setFixedWidth(width);
    adjustSize();
    const QRect room = parentWidget()->rect().adjusted(4, 4, -4, -4);
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow: in a parent 100 wide the slip is 160, 95 - 160 gives way to 4, and it starts at the
    // left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - this->width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    move(at);
    show();
    raise();
}

void NotePopup::dismiss() {
    // Asked before hide(), which takes the focus away from the label.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    pinned_ = false;
    hide();
    if (hadFocus)
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

QString NotePopup::noteText() const {
    return isVisible() ? text_->text() : QString();
}

bool NotePopup::eventFilter(QObject *watched, QEvent *event) {
    // Escape lets the note go, before the text takes it and before the
    // pane's own use of it.
    const bool escape =
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (watched == text_ && escape) {
        // Accepting the ShortcutOverride has Qt deliver Escape as a key press instead of running a
        // shortcut; the note goes on that press.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            dismiss();
            emit dismissedByKey();
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace viewer
