// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// For the engine's own sources only: it includes MuPDF.

#include <mupdf/fitz.h>

namespace viewer::engine::mupdf {

// About how much work in dashes, each of a hairline, drawing list would
// take to stroke the dashes that reach page (a dash of a wide line counts
// for the pixels it covers), counted with the cookie polled; 0 when it
// cannot be said.
double dashesOnPage(fz_context *ctx, fz_display_list *list, fz_rect page, fz_cookie *cookie);

// A page asking for more is refused before it is drawn: at about a
// microsecond a dash, this is a good part of a second on a fast machine.
inline constexpr double maxDashesPerPage = 1e6;

} // namespace viewer::engine::mupdf
