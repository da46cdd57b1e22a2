#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window's outer frame of the given size goes to be centred on area:
// its left edge at area's left plus half the difference of the widths, its top
// likewise, and a left or top edge beyond the desktop's moved onto it.
QPoint CenteredFramePosition(const QRect &area, const QSize &frame, const QRect &desktop);

// The area spanned by all screens, in device pixels.
QRect VirtualDesktop();

// The outer frame of a shown window, in global device pixels: the window
// manager counts its frame in them, and at a fractional scale (144 dpi, 1.5
// device pixels to the logical one) logical pixels cannot say where it is.
QRect OuterFrame(QWidget *window);

// Places window, about to be shown for the first time, so that its outer frame
// is centred on area (in device pixels), clamped as above to the desktop.
void CenterWindowFrame(QWidget *window, const QRect &area);

// Lays window and the widgets it shows out at its present size before it is
// shown, sending the resize events the first show would, so that what is
// sized by its layout (the pane's page width, above all) is known already.
void LayOutBeforeShowing(QWidget *window);
