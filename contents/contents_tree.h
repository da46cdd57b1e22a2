// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contents {

// One entry of the course's table of contents.
struct ContentsEntry {
    std::u16string Text;        // caption, exactly as the course spells it
    std::int32_t ImageIndex;    // picture beside the entry while not selected
    std::int32_t SelectedIndex; // document key; 0, 3 and 7 have no document
    std::vector<ContentsEntry> children;
};

// The fixed contents tree: its seven top-level entries in display order, 78
// entries in all. Built afresh on every call; nothing changes it afterwards.
std::vector<ContentsEntry> BuildContentsTree();

} // namespace contents
