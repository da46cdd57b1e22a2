// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QMargins>

class QWidget;

// What the program asks of and tells the window manager, on X11; elsewhere,
// and without an EWMH window manager, these do nothing.

// The frame the window manager puts around window: for a window not shown
// yet, asked of it beforehand (_NET_REQUEST_FRAME_EXTENTS, answered at once by
// EWMH window managers). No margins without a window manager that answers:
// the client rectangle is then the frame.
QMargins FrameMargins(QWidget *window);

// Tells the window manager that window, about to be shown, is a dialog of
// fixed size: it can be moved and closed only, and its frame carries a title,
// a border and the system menu, without resize handles, minimise or maximise
// (the Motif hints; Qt's own always allow resizing).
void SetFixedDialogHints(QWidget *window);
