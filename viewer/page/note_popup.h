// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"

#include <QFrame>

class QLabel;

namespace viewer {

// A note of the page shown beside it, as a slip of paper: its author and its
// text. Shown while the pointer is on the note, or held (pinned) after a
// click or the note keys, with the keyboard focus, until Escape, a click
// elsewhere or the page moving. A screen reader reads it as a note with its
// text; the text can be selected and copied.
class NotePopup : public QFrame {
    Q_OBJECT
public:
    explicit NotePopup(QWidget *parent);
    ~NotePopup() override;

    // Shows note with its top-left corner at at (in the parent's
    // coordinates, moved to stay inside it); held, it stays until let go.
    // Its focus is given by whoever shows it (setFocus()).
    void showNote(const engine::Annotation &note, QPoint at, bool pinned);
    void dismiss();
    bool isPinned() const { return pinned_ && isVisible(); }
    QString noteText() const;

signals:
    // Dismissed from the keyboard: the focus goes back to the page.
    void dismissedByKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *const author_;
    QLabel *const text_;
    bool pinned_ = false;
};

} // namespace viewer
