// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/reading_order.h"

#include <algorithm>
#include <vector>

namespace viewer::engine {

namespace {

// Pages with more pieces keep the order they came in: cutting compares each
// piece with the others at every level.
constexpr qsizetype maxOrderedPieces = 3000;

struct Column {
    QList<int> pieces;
    bool beside = false; // cut from a column beside it
};

struct Cut {
    double gap = -1; // none
    std::size_t at = 0;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Of an even count, the smaller of the middle two.
double lowerMedian(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

class Orderer {
public:
    explicit Orderer(const QList<QRectF> &boxes)
        : boxes_(boxes) {
        std::vector<double> heights;
        for (const QRectF &box : boxes) {
            if (!box.isEmpty())
                heights.push_back(box.height());
        }
        height_ = median(heights);
    }

    QList<Column> order(std::vector<int> pieces) const {
        if (pieces.size() > 1) {
            const std::vector<int> byLeft = sorted(
                pieces, [this](int a, int b) { return boxes_[a].left() < boxes_[b].left(); });
            const std::vector<int> byTop =
                sorted(pieces, [this](int a, int b) { return coreTop(a) < coreTop(b); });
            const Cut gutter = widestGutter(byLeft);
            const Cut between = widestGapBetweenLines(byTop);
            if (gutter.gap >= 0 && gutter.gap >= between.gap)
                return besideEachOther(order(part(byLeft, 0, gutter.at)),
                                       order(part(byLeft, gutter.at, byLeft.size())));
            if (between.gap >= 0)
                return oneAboveTheOther(order(part(byTop, 0, between.at)),
                                        order(part(byTop, between.at, byTop.size())));
            pieces = byLeft; // one printed line
        }
        Column line;
        for (int piece : pieces)
            line.pieces.append(piece);
        return {line};
    }

private:
    template <typename Less> static std::vector<int> sorted(std::vector<int> pieces, Less less) {
        std::stable_sort(pieces.begin(), pieces.end(), less);
        return pieces;
    }

    static std::vector<int> part(const std::vector<int> &pieces, std::size_t from, std::size_t to) {
        return std::vector<int>(pieces.begin() + std::ptrdiff_t(from),
                                pieces.begin() + std::ptrdiff_t(to));
    }

    // The middle half of a piece's height: lines set close have boxes that
    // touch or overlap, their middles never; pieces of one line share theirs.
    double coreTop(int piece) const { return boxes_[piece].top() + boxes_[piece].height() / 4; }
    double coreBottom(int piece) const {
        return boxes_[piece].bottom() - boxes_[piece].height() / 4;
    }

    // A column of running text: lines one under another (at least two), most
    // of them several times longer than high.
    bool runningText(const std::vector<int> &pieces, std::size_t from, std::size_t to) const {
        std::vector<double> widths;
        double top = boxes_[pieces[from]].top();
        double bottom = boxes_[pieces[from]].bottom();
        for (std::size_t i = from; i < to; ++i) {
            const QRectF &box = boxes_[pieces[i]];
            widths.push_back(box.width());
            top = std::min(top, box.top());
            bottom = std::max(bottom, box.bottom());
        }
        return widths.size() >= 2 && bottom - top >= 1.8 * height_ &&
               lowerMedian(widths) >= 5 * height_;
    }

    // The widest gap no piece crosses, from top to bottom, between columns of
    // running text.
    Cut widestGutter(const std::vector<int> &byLeft) const {
        Cut widest;
        double right = boxes_[byLeft.front()].right();
        for (std::size_t i = 1; i < byLeft.size(); ++i) {
            const QRectF &box = boxes_[byLeft[i]];
            const double gap = box.left() - right;
            if (gap >= 0.75 * height_ && gap > widest.gap && runningText(byLeft, 0, i) &&
                runningText(byLeft, i, byLeft.size()))
                widest = {gap, i};
            right = std::max(right, box.right());
        }
        return widest;
    }

    // The widest gap no line crosses, from the left to the right.
    Cut widestGapBetweenLines(const std::vector<int> &byTop) const {
        Cut widest;
        double bottom = coreBottom(byTop.front());
        for (std::size_t i = 1; i < byTop.size(); ++i) {
            const double gap = coreTop(byTop[i]) - bottom;
            if (gap > 0 && gap > widest.gap)
                widest = {gap, i};
            bottom = std::max(bottom, coreBottom(byTop[i]));
        }
        return widest;
    }

    static QList<Column> besideEachOther(QList<Column> left, const QList<Column> &right) {
        left.append(right);
        for (Column &column : left)
            column.beside = true;
        return left;
    }

    // Lines above lines of the same column, not cut from a column beside it,
    // go on in that column.
    static QList<Column> oneAboveTheOther(QList<Column> top, QList<Column> bottom) {
        if (!top.back().beside && !bottom.front().beside) {
            top.back().pieces.append(bottom.front().pieces);
            bottom.removeFirst();
        }
        top.append(bottom);
        return top;
    }

    const QList<QRectF> &boxes_;
    double height_ = 0;
};

} // namespace

QList<QList<int>> ReadingOrder(const QList<QRectF> &pieces) {
    std::vector<int> shown;
    QList<int> unshown; // no box: read last, as they came
    for (int i = 0; i < int(pieces.size()); ++i) {
        if (pieces[i].isEmpty())
            unshown.append(i);
        else
            shown.push_back(i);
    }
    QList<QList<int>> columns;
    if (qsizetype(shown.size()) > maxOrderedPieces) {
        columns.append(QList<int>(shown.begin(), shown.end()));
    } else if (!shown.empty()) {
        for (const Column &column : Orderer(pieces).order(std::move(shown)))
            columns.append(column.pieces);
    }
    if (!unshown.isEmpty()) {
        if (columns.isEmpty())
            columns.append(QList<int>());
        columns.back().append(unshown);
    }
    return columns;
}

} // namespace viewer::engine
