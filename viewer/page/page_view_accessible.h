// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

namespace viewer {

// Lets a screen reader read the text of the page view's current page: the
// view answers with an accessible interface that has the text interface.
void installPageViewAccessibility();

} // namespace viewer
