#pragma once

#include "viewer/engine/engine_types.h"

#include <QPointF>
#include <QTreeWidget>

#include <optional>

namespace viewer {

// Whether a document's bookmarks panel opens by itself beside its pages:
// when the document asks for its outline to be shown, or when the pages keep
// at least 60 % of the width (paneWidth) with the panel at panelWidth.
// Otherwise it stays one click or key away.
bool opensOutlineByItself(int paneWidth, int panelWidth, bool documentAsks);

// The document's bookmarks beside the pages, in the splitter it is made in:
// a click or Enter on an entry names the place it leads to, or the address
// outside the document. A caption too long for the panel is cut short with
// an ellipsis; its tooltip has more of it, on lines of a readable width. An
// outline the engine cut ends in an entry that says so. Whether it shows follows
// opensOutlineByItself() until the reader chooses; the choice and the width the reader drags it to
// hold for the documents that follow.
class OutlinePanel : public QTreeWidget {
    Q_OBJECT
public:
    // The panel's width until the reader drags it to another.
    static constexpr int defaultWidth = 200;

    explicit OutlinePanel(QWidget *parent = nullptr);

    // Characters of a title shown in an entry, and in its tooltip.
    static constexpr int shownTitle = 150;
    static constexpr int tooltipTitle = engine::maxOutlineTitle;

    // Replaces the entries by those of a reply, nested by their depth, built
    // without recursion; cut: the reply left entries out. Each entry's
    // tooltip names its page by the label printed on it, when the document
    // has labels.
    void setEntries(const QList<engine::OutlineEntry> &entries, bool cut = false,
                    const engine::PageLabels &labels = {});
    bool hasEntries() const { return topLevelItemCount() > 0; }

    // Decides whether the panel opens by itself, unless the reader has
    // chosen; measured once the pane is shown (paneShown).
    void decide(bool paneShown);
    bool isDecisionPending() const { return decisionPending_; }
    // The reader's choice, for the run.
    void choose(bool shown);
    // Shows or hides the panel as decided; documentShown: the pages are on
    // screen, not a message.
    void update(bool documentShown);
    // The splitter moved: a shown panel's width is kept.
    void rememberWidth();
    int rememberedWidth() const { return width_; }

signals:
    // 0-based page; target on it, negative when the entry names none.
    void placeChosen(int page, QPointF target);
    // An entry leading outside the document: its address, for the link
    // policy to decide on.
    void addressChosen(const QString &uri);
    // What its toolbar button shows: whether it is offered, and checked.
    void buttonChanged(bool available, bool checked);

private:
    void follow(QTreeWidgetItem *item);

    int width_ = defaultWidth;
    std::optional<bool> choice_; // the reader's
    bool checked_ = false;       // the button's state
    bool decisionPending_ = false;
};

} // namespace viewer
