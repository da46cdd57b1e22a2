#pragma once

#include "viewer/engine/engine_types.h"

#include <QPointF>
#include <QTreeWidget>

namespace viewer {

// Whether a document's bookmarks panel opens by itself beside its pages:
// when the document asks for its outline to be shown, or when the pages keep
// at least 60 % of the width (paneWidth) with the panel at panelWidth.
// Otherwise it stays one click or key away.
bool opensOutlineByItself(int paneWidth, int panelWidth, bool documentAsks);

// The document's bookmarks beside the pages: a click or Enter on an entry
// names the place it leads to. A caption too long for the panel is cut short
// with an ellipsis; its tooltip has the whole of it.
class OutlinePanel : public QTreeWidget {
    Q_OBJECT
public:
    // The panel's width until the reader drags it to another.
    static constexpr int defaultWidth = 200;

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
