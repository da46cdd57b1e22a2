// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/course_collection.h"

#include "contents/document_table.h"
#include "contents/searchable_documents.h"

// Flattens the tree once, then makes one record per document in the order of that list. The
// section lookup filters the same list by the document's branch, so the keys it gathers come from
// documents that are themselves in the result.
QList<viewer::CollectionDocument> CourseCollection(const std::vector<contents::ContentsEntry> &tree,
                                                   std::u16string_view programFolder) {
    const std::vector<contents::SearchableDocument> searchable =
        contents::SearchableDocuments(tree);
    QList<viewer::CollectionDocument> documents;
    for (const contents::SearchableDocument &document : searchable) {
        // A fresh record each time round, so the section keys appended below never carry over from
        // the document before.
        viewer::CollectionDocument d;
        d.id = document.key;
        d.path = QString::fromStdU16String(contents::LocationOf(programFolder, document.path));
        d.caption = QString::fromStdU16String(document.caption);
        d.group = QString::fromStdU16String(document.parentCaption);
        for (const contents::SearchableDocument &other :
             contents::DocumentsInSection(searchable, document.branch))
            d.sectionDocuments.append(other.key);
        d.sectionCaption = QString::fromStdU16String(document.branchCaption);
        documents.append(d);
    }
    return documents;
}
