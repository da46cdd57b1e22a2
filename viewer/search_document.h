#pragma once

#include <QList>
#include <QString>

namespace viewer {

// A document of a collection the pane can search beyond the one on screen, as
// its owner names it. The pane knows nothing else about the collection.
struct SearchDocument {
    qint64 id = 0;
    QString path;    // a local file, as handed to ViewerPane::Navigate()
    QString caption; // what the reader knows it by
    QString group;   // what it belongs to, shown with the caption; may be empty
    // The sections it lies in, the innermost first; searching "in the section"
    // of the document on screen covers every document in its innermost one.
    QList<int> sections;
    QString sectionCaption; // of the innermost section
};

} // namespace viewer
