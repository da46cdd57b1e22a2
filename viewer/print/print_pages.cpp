/*
 * Turns a page range and a number of copies into a flat list of 0-based pages, settling the limits
 * first and then writing the copies out.
 */
#include "viewer/print/print_pages.h"

#include <algorithm>

namespace viewer {

QList<int> printPages(int pageCount, int fromPage, int toPage, int copies, bool collate) {
    if (fromPage <= 0 && toPage <= 0) {
        fromPage = 1;
        toPage = pageCount;
    }
    fromPage = std::max(1, fromPage);
    // An open end means the last page: 2 to 0 of 3 pages gives pages 1 and 2.
    toPage = std::min(pageCount, toPage <= 0 ? pageCount : toPage);
    copies = std::max(1, copies);
    QList<int> pages;
    if (fromPage > toPage)
        return pages;
    pages.reserve(qsizetype(toPage - fromPage + 1) * copies);
    if (collate) {
        for (int copy = 0; copy < copies; ++copy) {
            for (int page = fromPage; page <= toPage; ++page)
                pages.append(page - 1);
        }
    } else {
        for (int page = fromPage; page <= toPage; ++page) {
            for (int copy = 0; copy < copies; ++copy)
                pages.append(page - 1);
        }
    }
    return pages;
}

} // namespace viewer
