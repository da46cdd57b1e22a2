#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// What the program asks of and tells the window manager, on X11; elsewhere,
// and without an EWMH window manager, these do nothing.

// The frame the window manager puts around window: for a window not shown
// yet, asked of it beforehand (_NET_REQUEST_FRAME_EXTENTS, answered at once by
// EWMH window managers). No margins without a window manager that answers:
// the client rectangle is then the frame. In device pixels, as the window
// manager counts them.
QMargins FrameMargins(QWidget *window);

// The X screen's root window, which spans all monitors, in device pixels; an
// invalid rectangle elsewhere.
QRect DeviceDesktop();

// Tells the window manager that window, about to be shown, is a small window
// of fixed size owned by another: it can be moved and closed only, its frame
// carries a title, a border and the system menu, without resize handles,
// minimise or maximise, and it has no taskbar button of its own. Said in each
// way window managers listen to: the Motif hints (Qt's own always allow
// resizing), the window's type and its state; called before every show, as
// the window manager drops the state when the window is hidden.
void SetFixedDialogHints(QWidget *window);
