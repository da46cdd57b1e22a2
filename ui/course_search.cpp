#include "ui/course_search.h"

#include "contents/document_table.h"
#include "contents/searchable_documents.h"

QList<viewer::SearchDocument>
CourseSearchDocuments(const std::vector<contents::ContentsEntry> &tree,
                      std::u16string_view programFolder) {
    QList<viewer::SearchDocument> documents;
    for (const contents::SearchableDocument &document : contents::SearchableDocuments(tree)) {
        viewer::SearchDocument d;
        d.id = document.key;
        d.path = QString::fromStdU16String(contents::LocationOf(programFolder, document.path));
        d.caption = QString::fromStdU16String(document.caption);
        d.group = QString::fromStdU16String(document.parentCaption);
        for (std::int32_t section : document.sections)
            d.sections.append(section);
        d.sectionCaption = QString::fromStdU16String(document.branchCaption);
        documents.append(d);
    }
    return documents;
}
