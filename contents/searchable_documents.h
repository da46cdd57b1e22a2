// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contents {

// The branch of the top-level entries that have a document of their own and
// no heading above them (the title page, the programme, the criteria, the
// literature lists): searched "in the section" together.
inline constexpr std::int32_t kGeneralBranch = -1;
inline constexpr std::u16string_view kGeneralBranchCaption = u"Общие документы курса";

// A document the course search reads, named as the contents name it.
struct SearchableDocument {
    std::int32_t key;             // the entry's document key
    std::u16string path;          // relative to the program folder, from the document table
    std::u16string caption;       // the entry's caption
    std::u16string parentCaption; // the entry above it (its laboratory work), empty at the top
    // The section that holds it: the nearest entry above it that is a heading
    // without a document (a laboratory work, the appendix, the practicum),
    // numbered by its place in display order; kGeneralBranch for a document
    // at the top level.
    std::int32_t branch;
    std::u16string branchCaption;
    // Every section it lies in, the branch first: a work's documents lie in
    // the practicum too, so searching the practicum's section from its
    // introduction covers the works.
    std::vector<std::int32_t> sections;
};

// The documents of a section, in display order.
std::vector<SearchableDocument> DocumentsInSection(const std::vector<SearchableDocument> &documents,
                                                   std::int32_t section);

// Every entry of the tree whose key has a document in the table, in display
// order, once each.
std::vector<SearchableDocument> SearchableDocuments(const std::vector<ContentsEntry> &tree);

} // namespace contents
