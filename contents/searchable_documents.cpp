// SPDX-License-Identifier: AGPL-3.0-or-later
#include "contents/searchable_documents.h"

#include "contents/document_table.h"

#include <algorithm>
#include <optional>
#include <set>

namespace contents {
namespace {

// The caption points at the Text of an entry in the caller's tree instead of copying it, so a
// Section must not outlive that tree, and the tree must not change during the walk.
struct Section {
    std::int32_t id;
    const std::u16string *caption;
};

struct Walk {
    std::vector<SearchableDocument> documents;
    std::set<std::int32_t> seen;
    // Used as a stack: Collect() pushes a heading before walking its children and pops it after
    // them, so back() is the nearest heading.
    std::vector<Section> open; // the sections around the entries walked, outermost first
    std::int32_t position = 0; // of the next entry in display order
};

void Collect(Walk &walk, const std::vector<ContentsEntry> &entries, const ContentsEntry *parent) {
    for (const ContentsEntry &entry : entries) {
        // The number is taken before the children are walked and for every entry, with or without
        // a document. Three childless entries stand before the practicum, so its section number is
        // 3.
        const std::int32_t position = walk.position++;
        const std::optional<std::u16string> path = FindDocument(entry.SelectedIndex);
        // The path is tested first, so headings, which may share a key, never enter the set. An
        // entry whose key was already seen adds no document, but its children are still walked.
        if (path && walk.seen.insert(entry.SelectedIndex).second) {
            SearchableDocument document{entry.SelectedIndex,
                                        *path,
                                        entry.Text,
                                        parent ? parent->Text : std::u16string(),
                                        kGeneralBranch,
                                        std::u16string(kGeneralBranchCaption),
                                        {}};
            // Walking the stack backwards puts the innermost section first, which makes
            // sections.front() equal to branch. A document of a work gets the work's number, then
            // the practicum's 3.
            for (auto it = walk.open.rbegin(); it != walk.open.rend(); ++it)
                document.sections.push_back(it->id);
            if (!walk.open.empty()) {
                document.branch = walk.open.back().id;
                document.branchCaption = *walk.open.back().caption;
            } else {
                document.sections.push_back(kGeneralBranch);
            }
            walk.documents.push_back(std::move(document));
        }
        // A heading opens a section for everything under it; a document with
        // children (the introduction) stays in the section it is in.
        if (!path)
            walk.open.push_back({position, &entry.Text});
        Collect(walk, entry.children, &entry);
        if (!path)
            walk.open.pop_back();
    }
}

} // namespace

std::vector<SearchableDocument> SearchableDocuments(const std::vector<ContentsEntry> &tree) {
    Walk walk;
    Collect(walk, tree, nullptr);
    // A returned member is not moved implicitly; without std::move the whole list would be copied.
    return std::move(walk.documents);
}

std::vector<SearchableDocument> DocumentsInSection(const std::vector<SearchableDocument> &documents,
                                                   std::int32_t section) {
    std::vector<SearchableDocument> inSection;
    for (const SearchableDocument &document : documents) {
        // The whole list is searched, not just branch, so an outer section also finds the
        // documents of the sections inside it. kGeneralBranch works as a section too, and an
        // unknown number gives an empty result.
        if (std::find(document.sections.begin(), document.sections.end(), section) !=
            document.sections.end())
            inSection.push_back(document);
    }
    return inSection;
}

} // namespace contents
