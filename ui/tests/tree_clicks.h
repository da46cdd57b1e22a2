// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Clicking entries of the main window's contents tree as a user does.

#include "ui/contents_tree_view.h"

#include <QStringList>
#include <QTest>

// The entry reached through the captions, top level first; invalid when
// there is none.
inline QModelIndex EntryIndex(const ContentsTreeView *tree, const QStringList &captions) {
    QModelIndex parent;
    QModelIndex found;
    for (const QString &caption : captions) {
        found = {};
        const auto *model = tree->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            if (model->index(row, 0, parent).data().toString() == caption) {
                found = model->index(row, 0, parent);
                break;
            }
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return found;
}

// Every entry of the tree, depth first.
inline QModelIndexList AllEntries(const ContentsTreeView *tree, const QModelIndex &parent = {}) {
    QModelIndexList entries;
    const auto *model = tree->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        entries.append(index);
        entries.append(AllEntries(tree, index));
    }
    return entries;
}

// Clicks the middle of the entry's part shown in the viewport (a long caption
// runs on past the tree's right edge), as a user does: without scrolling, and
// so only when its branch is open. False, with no click, when none of it is
// shown.
inline bool ClickShownEntry(ContentsTreeView *tree, const QModelIndex &index) {
    const QRect shown = tree->visualRect(index).intersected(tree->viewport()->rect());
    if (shown.isEmpty())
        return false;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, shown.center());
    return true;
}

// Scrolls the entry into view, which opens the branches above it by itself,
// and clicks it.
inline void ClickEntry(ContentsTreeView *tree, const QModelIndex &index) {
    tree->scrollTo(index);
    ClickShownEntry(tree, index);
}
