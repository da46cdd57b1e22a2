// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>

namespace viewer::engine {

// The order a page's pieces of text are read in, from their boxes alone (in
// page points, y down): a piece is a run of one printed line without a wide
// gap in it. The page is cut again and again at its widest gap: a gutter
// between columns of running text, or a gap between lines across the whole
// width of what is being cut; what cannot be cut further is one printed
// line, read left to right. So a column is read whole, top to bottom, before
// the column beside it, and a heading across both columns before them.
//
// A gutter counts only between columns of running text (lines several times
// longer than high on both sides): a list's numbers or a table's cells are
// read along their lines, not down their columns.
//
// The answer is the columns in reading order, each the indices of its
// pieces in reading order; every index appears once.
QList<QList<int>> ReadingOrder(const QList<QRectF> &pieces);

} // namespace viewer::engine
