// SPDX-License-Identifier: AGPL-3.0-or-later
// Not built: the include fence of the viewer's parts is run on this file as
// if it were the page view's, which may include its own folder's headers but
// not the pane's.
#include "viewer/page/page_view.h"
#include "viewer/pane/pane_toolbar.h"
