// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <list>
#include <map>
#include <tuple>

namespace viewer {

// One drawn piece of a page: the whole page (null tile) or a tile, at a scale
// in device pixels per point (kept as thousandths so that it compares exactly).
struct TileKey {
    quint64 document = 0;
    int page = 0;
    int scaleKey = 0;
    QRect tile;
    bool dark = false; // drawn with lightness inverted

    friend bool operator<(const TileKey &a, const TileKey &b) {
        return std::make_tuple(a.document, a.page, a.scaleKey, a.dark, a.tile.x(), a.tile.y(),
                               a.tile.width(), a.tile.height()) <
               std::make_tuple(b.document, b.page, b.scaleKey, b.dark, b.tile.x(), b.tile.y(),
                               b.tile.width(), b.tile.height());
    }
    friend bool operator==(const TileKey &a, const TileKey &b) { return !(a < b) && !(b < a); }
};

// Drawn pages, least recently used dropped first, bounded in bytes.
class RenderCache {
public:
    explicit RenderCache(qint64 maxBytes)
        : maxBytes_(maxBytes) {}

    void insert(const TileKey &key, const QImage &image);
    // Marks the entry used; null when absent.
    const QImage *find(const TileKey &key);
    // The sharpest whole-page image of page from any document, light or
    // dark as asked, to stand in while the right one is drawn; null when none.
    const QImage *placeholder(int page, bool dark = false) const;
    // Drops the least recently used entries that keep() refuses until those
    // left take at most spareBytes: what is on screen and near it stays, of
    // the rest only what was seen last.
    void trim(const std::function<bool(const TileKey &)> &keep, qint64 spareBytes);
    void clear();
    qint64 bytes() const { return bytes_; }
    int count() const { return int(entries_.size()); }

private:
    using Entry = std::pair<TileKey, QImage>;
    std::list<Entry> entries_; // most recent first
    std::map<TileKey, std::list<Entry>::iterator> index_;
    qint64 maxBytes_ = 0;
    qint64 bytes_ = 0;
};

} // namespace viewer
