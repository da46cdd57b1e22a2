#pragma once

#include <QString>

// The window layouts were drawn for Tahoma. Makes sure "Tahoma" resolves to a
// face that fits them: the system's own, else the metric-compatible one that
// Debian's fonts-wine keeps outside fontconfig's folders (registered for this
// run only), else a narrower substitute so that no fixed box clips. Returns the
// family that Tahoma text is drawn in.
QString EnsureLayoutFace();
