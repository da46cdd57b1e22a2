#pragma once

#include "contents/contents_tree.h"

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <vector>

class ImageList;

// The tree control of the main window: shows the course contents with the
// behaviour students know from the classic contents pane. Selecting an entry
// expands it and collapses the branch open before (one branch open at a time);
// a selected entry shows the picture whose index equals its document key. A
// right click moves no selection: it marks the entry under it while held.
class ContentsTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ContentsTreeView(QWidget *parent = nullptr);
    ~ContentsTreeView() override;
    Q_DISABLE_COPY_MOVE(ContentsTreeView)

    // Replaces the entries shown. Nothing is expanded or selected afterwards.
    void setEntries(const std::vector<contents::ContentsEntry> &entries, const ImageList &images);

    // The contents entry behind the selected item, or nullptr.
    const contents::ContentsEntry *selectedEntry() const;
    QTreeWidgetItem *itemForEntry(const contents::ContentsEntry *entry) const;

signals:
    // A left mouse click anywhere inside the tree (an entry, an expand button,
    // empty space), after the tree has handled it; also Enter on the selection.
    void Click();
    // The context menu asked for an entry: a right click on it, or the Menu
    // key on the current one; nothing over empty space.
    void entryMenuRequested(const contents::ContentsEntry *entry, const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private:
    void expandSelectedBranchOnly();
    void mark(const QModelIndex &index);
    void addEntries(QTreeWidgetItem *parent, const std::vector<contents::ContentsEntry> &entries,
                    const ImageList &images);

    QHash<QTreeWidgetItem *, const contents::ContentsEntry *> entryOfItem_;
    bool pressedInside_ = false;
    // The entry under a held right (or middle) button, or none.
    QPersistentModelIndex marked_;
};
