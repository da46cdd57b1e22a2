// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/render_cache.h"

namespace viewer {

// Keeps drawn images in a list, most recent first, with a map from key to list position and a byte
// total; all three must change together. An insert replaces an entry of the same key, then drops
// from the back until the total fits. A find moves its hit to the front, while placeholder leaves
// the order alone.
void RenderCache::insert(const TileKey &key, const QImage &image) {
    if (const auto it = index_.find(key); it != index_.end()) {
        bytes_ -= it->second->second.sizeInBytes();
        entries_.erase(it->second);
        index_.erase(it);
    }
    entries_.emplace_front(key, image);
    index_[key] = entries_.begin();
    bytes_ += image.sizeInBytes();
    // The newest entry stays even when it alone is over the limit.
    while (bytes_ > maxBytes_ && entries_.size() > 1) {
        const Entry &last = entries_.back();
        bytes_ -= last.second.sizeInBytes();
        index_.erase(last.first);
        entries_.pop_back();
    }
}

const QImage *RenderCache::find(const TileKey &key) {
    const auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // Splicing moves the node itself, so the iterator in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
}

const QImage *RenderCache::placeholder(int page, bool dark) const {
    const QImage *best = nullptr;
    int bestScale = -1;
    for (const Entry &entry : entries_) {
        if (entry.first.page == page && entry.first.dark == dark && entry.first.tile.isNull() &&
            entry.first.scaleKey > bestScale) {
            best = &entry.second;
            bestScale = entry.first.scaleKey;
        }
    }
    return best;
}

void RenderCache::trim(const std::function<bool(const TileKey &)> &keep, qint64 spareBytes) {
    qint64 spare = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (keep(it->first)) {
            ++it;
            continue;
        }
        // Dropped entries count as well, so after the first one dropped all later refused ones go
        // too: three of 40 with 100 to spare keep two.
        spare += it->second.sizeInBytes();
        if (spare <= spareBytes) {
            ++it;
            continue;
        }
        bytes_ -= it->second.sizeInBytes();
        index_.erase(it->first);
        it = entries_.erase(it);
    }
}

void RenderCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

} // namespace viewer
