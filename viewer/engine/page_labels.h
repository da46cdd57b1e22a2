// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class QDataStream;

namespace viewer::engine {

// The numbers printed on a document's pages, as the document itself states
// them: from each range's first page on, its prefix followed by a number
// counted from start in its style, until the next range begins.
struct PageLabelRange {
    enum class Style : quint8 {
        None,        // the prefix alone
        Decimal,     // 1, 2, 3
        UpperRoman,  // I, II, III
        LowerRoman,  // i, ii, iii
        UpperLetter, // A to Z, then AA to ZZ, AAA …
        LowerLetter, // a to z, then aa to zz …
    };
    int firstPage = 0; // 0-based
    Style style = Style::None;
    QString prefix;
    int start = 1;

    bool operator==(const PageLabelRange &other) const {
        return firstPage == other.firstPage && style == other.style && prefix == other.prefix &&
               start == other.start;
    }
};

// A document's ranges in the order of their first pages, the first at page
// 0; empty for a document that labels no pages (then every page is known by
// its number alone).
using PageLabels = QList<PageLabelRange>;

// The ranges as a document gives them (first pages in any order, repeated,
// negative, past its end), made usable: sorted, the last of a repeated first
// page kept, those out of the document dropped, starts below 1 made 1; a
// document whose first range begins after page 0 has pages without a label
// before it (the prefix-less "None" range).
PageLabels NormalizedPageLabels(QList<PageLabelRange> ranges, int pageCount);

// The label printed on page (0-based); empty when the document has none.
QString PageLabel(const PageLabels &labels, int page);

// The page (0-based) that label names: the first page printed with it,
// letters' case ignored, or else, for a whole number from 1 to pageCount, the
// page of that number; -1 when neither.
int PageForLabel(const PageLabels &labels, const QString &label, int pageCount);

QDataStream &operator<<(QDataStream &out, const PageLabelRange &v);
QDataStream &operator>>(QDataStream &in, PageLabelRange &v);

} // namespace viewer::engine
