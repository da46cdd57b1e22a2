// SPDX-License-Identifier: AGPL-3.0-or-later
// Not built: the include fence of ui/ is run on this file by a test and must
// refuse it.
#include "viewer/viewer_pane.h"

#include "viewer/page/page_view.h"
