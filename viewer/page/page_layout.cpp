// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/page_layout.h"

#include <algorithm>

namespace viewer {

// Stacks the pages in one column, centred in the viewport, from their sizes, a scale and a quarter
// turn. Setters only mark the column dirty; readers of the cached geometry call update(), which
// rebuilds it in one pass. sizes_ stays upright, as pageSize() applies the turn on reading.
void PageLayout::reset(int pageCount, QSizeF estimate) {
    sizes_.assign(std::size_t(std::max(0, pageCount)), estimate);
    known_.assign(sizes_.size(), false);
    // The estimate is the first page's own size.
    if (!known_.empty())
        known_[0] = true;
    dirty_ = true;
}

bool PageLayout::setPageSize(int page, QSizeF size) {
    if (page < 0 || page >= pageCount() || size.isEmpty())
        return false;
    // Marked even when the size matches the estimate and false is returned.
    known_[std::size_t(page)] = true;
    QSizeF &old = sizes_[std::size_t(page)];
    if (qFuzzyCompare(old.width(), size.width()) && qFuzzyCompare(old.height(), size.height()))
        return false;
    old = size;
    dirty_ = true;
    return true;
}

void PageLayout::setScale(double scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    dirty_ = true;
}

QTransform PageLayout::turn(int quarterTurns, QSizeF upright) {
    QTransform transform;
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1: // the page's top along the right edge
        // The rotation alone would put a 600 x 800 page at x from -800 to 0; shifting by its
        // height brings it back to the origin.
        transform.translate(upright.height(), 0);
        transform.rotate(90);
        break;
    case 2:
        transform.translate(upright.width(), upright.height());
        transform.rotate(180);
        break;
    case 3:
        transform.translate(0, upright.width());
        transform.rotate(270);
        break;
    default:
        break;
    }
    return transform;
}

void PageLayout::setQuarterTurns(int turns) {
    // The remainder keeps its sign in C++: -1 becomes 3.
    turns = ((turns % 4) + 4) % 4;
    if (turns == quarterTurns_)
        return;
    quarterTurns_ = turns;
    dirty_ = true;
}

double PageLayout::widestPage() const {
    update();
    return maxWidth_;
}

void PageLayout::update() const {
    if (!dirty_)
        return;
    tops_.resize(sizes_.size());
    double y = margin;
    double widest = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        const QSizeF shown = pageSize(int(i));
        tops_[i] = y;
        y += shown.height() * scale_ + gap;
        widest = std::max(widest, shown.width());
    }
    // The loop leaves y a gap past the last page; the bottom margin takes that gap's place.
    height_ = sizes_.empty() ? 0 : y - gap + margin;
    maxWidth_ = widest;
    dirty_ = false;
}

QSizeF PageLayout::contentSize(double viewportWidth) const {
    update();
    if (sizes_.empty())
        return {};
    return {std::max(viewportWidth, maxWidth_ * scale_ + 2 * margin), height_};
}

QRectF PageLayout::pageRect(int page, double viewportWidth) const {
    update();
    const QSizeF size = pageSize(page) * scale_;
    const double width = contentSize(viewportWidth).width();
    return {(width - size.width()) / 2, tops_[std::size_t(page)], size.width(), size.height()};
}

double PageLayout::pageTop(int page) const {
    update();
    return tops_[std::size_t(page)];
}

int PageLayout::pageAt(double y) const {
    update();
    if (tops_.empty())
        return -1;
    // Finds the first page starting below y; the one before holds it. With tops 8 and 116, y = 110
    // gives page 0 and 116 page 1.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return it == tops_.begin() ? 0 : int(it - tops_.begin()) - 1;
}

} // namespace viewer
