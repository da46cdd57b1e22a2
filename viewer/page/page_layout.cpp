#include "viewer/page/page_layout.h"

#include <algorithm>

namespace viewer {

void PageLayout::reset(int pageCount, QSizeF estimate) {
    sizes_.assign(std::size_t(std::max(0, pageCount)), estimate);
    known_.assign(sizes_.size(), false);
    if (!known_.empty())
        known_[0] = true;
    dirty_ = true;
}

bool PageLayout::setPageSize(int page, QSizeF size) {
    if (page < 0 || page >= pageCount() || size.isEmpty())
        return false;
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

void PageLayout::update() const {
    if (!dirty_)
        return;
    tops_.resize(sizes_.size());
    double y = margin;
    double widest = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        tops_[i] = y;
        y += sizes_[i].height() * scale_ + gap;
        widest = std::max(widest, sizes_[i].width());
    }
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
    const QSizeF size = sizes_[std::size_t(page)] * scale_;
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
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return it == tops_.begin() ? 0 : int(it - tops_.begin()) - 1;
}

} // namespace viewer
