// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <vector>

namespace viewer {

// Where each page sits in the continuous column, in logical pixels. Sizes of
// pages not yet read are estimated from the first page and refined as the
// engine reports them, so a document of any length is laid out at once.
class PageLayout {
public:
    static constexpr double margin = 8; // around the column
    static constexpr double gap = 8;    // between pages

    void reset(int pageCount, QSizeF estimate);
    int pageCount() const { return int(sizes_.size()); }

    // In points as shown, turned; sourceSize() is the engine's, upright.
    QSizeF pageSize(int page) const {
        const QSizeF size = sizes_[std::size_t(page)];
        return quarterTurns_ % 2 ? size.transposed() : size;
    }
    QSizeF sourceSize(int page) const { return sizes_[std::size_t(page)]; }
    bool isKnown(int page) const { return known_[std::size_t(page)]; }
    // Returns true when the size differs from the one laid out.
    bool setPageSize(int page, QSizeF size);
    // Records that the page's size cannot be read; the estimate stays.
    void markKnown(int page) { known_[std::size_t(page)] = true; }

    // Maps a page of the upright size at the origin onto the same page turned
    // clockwise by quarter turns, also at the origin.
    static QTransform turn(int quarterTurns, QSizeF upright);

    void setScale(double scale); // logical pixels per point
    double scale() const { return scale_; }
    // Pages turned clockwise by this many quarter turns (0 to 3).
    void setQuarterTurns(int turns);
    int quarterTurns() const { return quarterTurns_; }
    // The width of the widest page as shown, in points.
    double widestPage() const;

    QSizeF contentSize(double viewportWidth) const;
    QRectF pageRect(int page, double viewportWidth) const;
    double pageTop(int page) const;
    double pageHeight(int page) const { return pageSize(page).height() * scale_; }
    // The page whose slot (the page and the gap below it) holds y, clamped.
    int pageAt(double y) const;

private:
    void update() const;

    std::vector<QSizeF> sizes_;
    std::vector<bool> known_;
    double scale_ = 1.0;
    int quarterTurns_ = 0;
    mutable std::vector<double> tops_;
    mutable double height_ = 0;
    mutable double maxWidth_ = 0; // points
    mutable bool dirty_ = true;
};

} // namespace viewer
