// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>

// A numbered list of small pictures, as the contents tree refers to them.
class ImageList {
public:
    void add(const QIcon &icon) { icons_.append(icon); }
    int count() const { return int(icons_.size()); }
    // The picture at index, or a null icon when the list has none there.
    QIcon icon(int index) const { return index >= 0 && index < count() ? icons_[index] : QIcon(); }

private:
    QList<QIcon> icons_;
};
