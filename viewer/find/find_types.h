// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace viewer {

// A place a search found: a page of a document and the match's rectangles
// on it.
struct SearchHit {
    QString location;    // as handed to ViewerPane::Navigate(); empty = the document shown
    int page = 0;        // 0-based
    QList<QRectF> rects; // in points from the page's top-left corner, one per line; empty
                         // until the document is on screen, for a hit found in its text

    bool operator==(const SearchHit &other) const {
        return location == other.location && page == other.page && rects == other.rects;
    }
};

// What the find bar searches: the document on screen, the section of the
// collection it lies in, or the whole collection.
enum class FindScope { Document, Section, Collection };

// The words a scope is named by in the find bar, such as "во всём курсе".
QString findScopeName(FindScope scope);

} // namespace viewer
