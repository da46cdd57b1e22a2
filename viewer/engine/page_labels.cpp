// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/page_labels.h"

#include <QDataStream>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

// Numbers past this are not written out in Roman or letters: a hostile /St
// cannot make a label megabytes long.
constexpr int maxSpelledNumber = 100000;

// Greedy: takes the largest value that still fits, so the table must stay in descending order with
// the subtractive pairs in it. 1994 becomes M, CM, XC, IV; a number below 1 gives an empty string.
QString roman(int number) {
    static const std::array<std::pair<int, const char *>, 13> digits = {{{1000, "M"},
                                                                         {900, "CM"},
                                                                         {500, "D"},
                                                                         {400, "CD"},
                                                                         {100, "C"},
                                                                         {90, "XC"},
                                                                         {50, "L"},
                                                                         {40, "XL"},
                                                                         {10, "X"},
                                                                         {9, "IX"},
                                                                         {5, "V"},
                                                                         {4, "IV"},
                                                                         {1, "I"}}};
    QString result;
    for (const auto &[value, digit] : digits) {
        for (; number >= value; number -= value)
            result += QLatin1String(digit);
    }
    return result;
}

// A to Z, then AA to ZZ: the letter repeated once more for each round.
QString letters(int number) {
    // Counted from 0, so that 26 is still Z in the first round; 28 gives round 1 and letter 1,
    // hence BB. Needs a number of at least 1.
    const int round = (number - 1) / 26;
    return QString(round + 1, QChar(u'A' + (number - 1) % 26));
}

QString spelled(PageLabelRange::Style style, int number) {
    using Style = PageLabelRange::Style;
    if (style == Style::None)
        return {};
    // At the limit itself Roman is 100 M's and letters repeat 3847 times; one higher falls back to
    // digits.
    if (style == Style::Decimal || number > maxSpelledNumber)
        return QString::number(number);
    switch (style) {
    case Style::UpperRoman:
        return roman(number);
    case Style::LowerRoman:
        return roman(number).toLower();
    case Style::UpperLetter:
        return letters(number);
    case Style::LowerLetter:
        return letters(number).toLower();
    default:
        return QString::number(number);
    }
}

} // namespace

PageLabels NormalizedPageLabels(QList<PageLabelRange> ranges, int pageCount) {
    // Dropped before anything else, so that a range outside the document can neither replace a
    // valid one nor decide whether page 0 needs a filler. With no pages, nothing is left.
    ranges.removeIf([pageCount](const PageLabelRange &range) {
        return range.firstPage < 0 || range.firstPage >= pageCount;
    });
    // Stable, so ranges with the same first page stay in the order given and the loop below can
    // let the last one win.
    std::stable_sort(
        ranges.begin(), ranges.end(),
        [](const PageLabelRange &a, const PageLabelRange &b) { return a.firstPage < b.firstPage; });
    PageLabels result;
    for (PageLabelRange range : ranges) {
        range.start = std::max(range.start, 1);
        if (!result.isEmpty() && result.back().firstPage == range.firstPage)
            result.back() = range;
        else
            result.append(range);
    }
    // The default range starts at page 0 with no prefix and style None. With it, a list that isn't
    // empty covers the document from its first page, as PageLabel() expects.
    if (!result.isEmpty() && result.front().firstPage > 0)
        result.prepend(PageLabelRange{});
    return result;
}

QString PageLabel(const PageLabels &labels, int page) {
    // Finds the first range that begins after page; the one before it covers page. With ranges at
    // 0 and 4, page 3 falls to the first and page 4 to the second.
    const auto after =
        std::upper_bound(labels.cbegin(), labels.cend(), page,
                         [](int p, const PageLabelRange &range) { return p < range.firstPage; });
    // No range begins at or before page: the list is empty or page is negative.
    if (after == labels.cbegin())
        return {};
    const PageLabelRange &range = *(after - 1);
    // Summed in 64 bits, since a start near INT_MAX plus the distance would overflow an int; the
    // result is then capped at INT_MAX. A range from page 10 with start 5 numbers page 12 as 7.
    const qint64 number = qint64(range.start) + (page - range.firstPage);
    return range.prefix + spelled(range.style, int(std::min<qint64>(number, INT_MAX)));
}

int PageForLabel(const PageLabels &labels, const QString &label, int pageCount) {
    const QString wanted = label.trimmed();
    if (wanted.isEmpty())
        return -1;
    if (!labels.isEmpty()) {
        // Printed labels go before plain page numbers: if four Roman pages precede a decimal range
        // starting at 1, "1" finds page 4, not page 0.
        for (int page = 0; page < pageCount; ++page) {
            if (PageLabel(labels, page).compare(wanted, Qt::CaseInsensitive) == 0)
                return page;
        }
    }
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    return isNumber && number >= 1 && number <= pageCount ? number - 1 : -1;
}

// Field order and widths must match operator>> below.
QDataStream &operator<<(QDataStream &out, const PageLabelRange &v) {
    return out << qint32(v.firstPage) << quint8(v.style) << v.prefix << qint32(v.start);
}

QDataStream &operator>>(QDataStream &in, PageLabelRange &v) {
    qint32 firstPage = 0;
    quint8 style = 0;
    qint32 start = 1;
    in >> firstPage >> style >> v.prefix >> start;
    v.firstPage = firstPage;
    // A byte beyond the last style becomes None, so the enum holds only declared values;
    // LowerLetter must remain the last enumerator for this test.
    v.style = style <= quint8(PageLabelRange::Style::LowerLetter) ? PageLabelRange::Style(style)
                                                                  : PageLabelRange::Style::None;
    v.start = start;
    return in;
}

} // namespace viewer::engine
