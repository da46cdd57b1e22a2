// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A table selected on the page, as a spreadsheet takes it from the clipboard.

#include "viewer/engine/engine_types.h"

#include <QChar>
#include <QList>
#include <QString>

namespace viewer {

struct TableOptions {
    // Of the numbers written out: a Russian spreadsheet's by default.
    QChar decimalSeparator = u',';
};

// The text of a table drawn on one page or running over several (one PageText
// each, in order, with a box for every unit), as tab-separated rows. Rows are
// the words that share a line; columns are found from where the words stand
// across all rows, the rows with the most cells setting them. A cell holding
// a number in the course's notation ("1,602·10⁻¹⁹", "9,11 · 10^-31",
// "6,626 070 15·10⁻³⁴") is written as a spreadsheet reads it ("1,602E-19"),
// and a unit after it goes to a cell of its own: a column with units becomes
// two. Empty for no words.
QString tableAsTsv(const QList<engine::PageText> &pages, const TableOptions &options = {});

// One cell's number as a spreadsheet reads it, and the unit after it; an
// empty number when the cell does not begin with one.
struct CellNumber {
    QString number;
    QString unit;
};
CellNumber spreadsheetNumber(const QString &cell, const TableOptions &options = {});

} // namespace viewer
