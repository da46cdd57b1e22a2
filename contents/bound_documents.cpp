// SPDX-License-Identifier: AGPL-3.0-or-later
#include "contents/bound_documents.h"

#include "contents/document_table.h"

#include <optional>

namespace contents {

// Gathers the documents in child order, all or nothing: one child without a table row, or with
// children of its own, discards what was collected, so a caller never receives a partial set.
std::vector<BoundDocument> DocumentsBoundBy(const ContentsEntry &heading) {
    std::vector<BoundDocument> documents;
    if (heading.children.empty() || FindDocument(heading.SelectedIndex))
        return documents;
    for (const ContentsEntry &entry : heading.children) {
        const std::optional<std::u16string> path = FindDocument(entry.SelectedIndex);
        if (!path || !entry.children.empty())
            return {};
        documents.push_back({entry.SelectedIndex, *path, entry.Text});
    }
    return documents;
}

} // namespace contents
