// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contents {

// A document of the set a heading binds together, named by its entry.
struct BoundDocument {
    std::int32_t key;
    std::u16string path; // relative to the program folder, from the document table
    std::u16string caption;
};

// The documents a heading binds into one whole, to be printed or saved as
// one: a heading without a document of its own whose entries are all
// documents with no entries below them (a laboratory work's guidelines,
// procedure and control questions; the appendix's reference tables), in
// display order. Empty for any other entry.
std::vector<BoundDocument> DocumentsBoundBy(const ContentsEntry &heading);

} // namespace contents
