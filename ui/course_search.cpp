/*
 * Flattens the contents tree once and turns each resulting record into one search document for the
 * viewer, in the same order, with its path resolved against the program folder and its UTF-16
 * texts converted to QString.
 */
#include "ui/course_search.h"

#include "contents/document_table.h"
#include "contents/searchable_documents.h"

QList<viewer::SearchDocument>
CourseSearchDocuments(const std::vector<contents::ContentsEntry> &tree,
                      std::u16string_view programFolder) {
    const std::vector<contents::SearchableDocument> searchable =
        contents::SearchableDocuments(tree);
    QList<viewer::SearchDocument> documents;
    for (const contents::SearchableDocument &document : searchable) {
        viewer::SearchDocument d;
        d.id = document.key;
        d.path = QString::fromStdU16String(contents::LocationOf(programFolder, document.path));
        d.caption = QString::fromStdU16String(document.caption);
        d.group = QString::fromStdU16String(document.parentCaption);
        // Looked up in the whole flat list, so the section can include documents this loop has not
        // reached yet; they are stored by key, the same value that serves as id.
        for (const contents::SearchableDocument &other :
             contents::DocumentsInSection(searchable, document.branch))
            d.sectionDocuments.append(other.key);
        d.sectionCaption = QString::fromStdU16String(document.branchCaption);
        documents.append(d);
    }
    return documents;
}
