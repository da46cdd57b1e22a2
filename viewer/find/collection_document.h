// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace viewer {

// A document of a collection the pane can search beyond the one on screen, as
// its owner names it. The pane knows nothing else about the collection.
struct CollectionDocument {
    qint64 id = 0;
    QString path;    // a local file, as handed to ViewerPane::Navigate()
    QString caption; // what the reader knows it by
    QString group;   // what it belongs to, shown with the caption; may be empty
    // What searching "in the section" covers while this document is on
    // screen: the ids of the documents of its section, itself included, in
    // the order searched; empty when it lies in none.
    QList<qint64> sectionDocuments;
    QString sectionCaption; // of that section
};

} // namespace viewer
