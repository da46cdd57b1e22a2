#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window's outer frame of the given size goes to be centred on area:
// its left edge at area's left plus half the difference of the widths, its top
// likewise, and a left or top edge beyond the desktop's moved onto it.
QPoint CenteredFramePosition(const QRect &area, const QSize &frame, const QRect &desktop);

// The area spanned by all screens.
QRect VirtualDesktop();

// The frame the window manager puts around window, asked of it before the
// window is first shown (_NET_REQUEST_FRAME_EXTENTS, answered at once by
// EWMH window managers). No margins without a window manager that answers:
// the client rectangle is then the frame.
QMargins ExpectedFrameMargins(QWidget *window);

// Moves window, about to be shown for the first time, so that its outer frame
// is centred on area, clamped as above.
void CenterWindowFrame(QWidget *window, const QRect &area);
