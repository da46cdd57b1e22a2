// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"
#include "viewer/viewer_pane.h"

#include <QList>

#include <string_view>
#include <vector>

// The course's documents as the viewer pane searches them: every document of
// the contents, at its place in the program folder (the same location a click
// in the tree opens), named by its entry and the entry above it, with the
// documents of its section (searched "in the section" while it is shown). The
// id is the document key.
QList<viewer::CollectionDocument> CourseCollection(const std::vector<contents::ContentsEntry> &tree,
                                                   std::u16string_view programFolder);
