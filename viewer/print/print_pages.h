#pragma once

#include <QList>

namespace viewer {

// The pages to send to the printer, 0-based, in order: fromPage..toPage
// (1-based, both included; 0, 0 = all of pageCount), clipped to the
// document, each repeated copies times: the whole run again and again when
// collated, else each page copies times in a row. Empty when no page is
// left. copies counts the copies the program makes itself (1 when the
// printer makes them).
QList<int> printPages(int pageCount, int fromPage, int toPage, int copies, bool collate);

} // namespace viewer
