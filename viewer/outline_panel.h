#pragma once

#include "viewer/engine/engine_types.h"

#include <QPointF>
#include <QTreeWidget>

namespace viewer {

// The document's bookmarks beside the pages: a click or Enter on an entry
// names the place it leads to.
class OutlinePanel : public QTreeWidget {
    Q_OBJECT
public:
    explicit OutlinePanel(QWidget *parent = nullptr);

    // Replaces the entries by those of a reply, nested by their depth.
    void setEntries(const QList<engine::OutlineEntry> &entries);
    bool hasEntries() const { return topLevelItemCount() > 0; }

signals:
    // 0-based page; target on it, negative when the entry names none.
    void placeChosen(int page, QPointF target);

private:
    void follow(QTreeWidgetItem *item);
};

} // namespace viewer
