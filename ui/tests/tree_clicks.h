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

// Scrolls the entry into view (opening its branch) and clicks the middle of
// its shown part (a long caption runs on past the tree's right edge).
inline void ClickEntry(ContentsTreeView *tree, const QModelIndex &index) {
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(index).intersected(tree->viewport()->rect()).center());
}
