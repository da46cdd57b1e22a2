#include "viewer/navigation/outline_panel.h"

#include <QSplitter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {
constexpr int PageRole = Qt::UserRole;
constexpr int TargetRole = Qt::UserRole + 1;
} // namespace

bool opensOutlineByItself(int paneWidth, int panelWidth, bool documentAsks) {
    if (documentAsks)
        return true;
    return paneWidth > 0 && 10 * (paneWidth - panelWidth) >= 6 * paneWidth;
}

OutlinePanel::OutlinePanel(QWidget *parent)
    : QTreeWidget(parent) {
    setObjectName(u"OutlineTree"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setAccessibleName(u"Закладки документа"_s);
    setToolTip(u"Закладки: щелчок открывает место в документе"_s);
    setTextElideMode(Qt::ElideRight);
    // The one column takes the panel's width, so long captions are elided
    // rather than scrolled.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(80);
    connect(this, &QTreeWidget::itemClicked, this, &OutlinePanel::follow);
    connect(this, &QTreeWidget::itemActivated, this, &OutlinePanel::follow);
}

void OutlinePanel::setEntries(const QList<engine::OutlineEntry> &entries) {
    clear();
    QList<QTreeWidgetItem *> parents; // by depth
    for (const engine::OutlineEntry &entry : entries) {
        // A depth that skips levels hangs under the deepest entry there is.
        const int depth = std::clamp(entry.depth, 0, int(parents.size()));
        auto *item =
            depth == 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parents[depth - 1]);
        item->setText(0, entry.title.isEmpty() ? u"—"_s : entry.title);
        item->setToolTip(0, entry.page >= 0
                                ? u"%1 (страница %2)"_s.arg(entry.title).arg(entry.page + 1)
                                : entry.title);
        item->setData(0, PageRole, entry.page);
        item->setData(0, TargetRole, entry.target);
        parents.resize(depth);
        parents.append(item);
    }
    expandToDepth(0);
}

void OutlinePanel::decide(bool paneShown) {
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (hasEntries() && !choice_ && splitter) {
        if (!paneShown) {
            // Measured once the pane has its width.
            decisionPending_ = true;
            checked_ = false;
        } else {
            decisionPending_ = false;
            // The engine does not report the document's page mode yet; a
            // document asking for its outline would pass true here.
            const bool documentAsks = false;
            checked_ = opensOutlineByItself(splitter->width(), width_, documentAsks);
        }
    }
}

void OutlinePanel::choose(bool shown) {
    choice_ = shown;
    decisionPending_ = false;
}

void OutlinePanel::update(bool documentShown) {
    const bool available = hasEntries() && documentShown;
    if (choice_)
        checked_ = *choice_;
    emit buttonChanged(available, checked_);
    const bool shown = available && checked_;
    if (shown == !isHidden())
        return;
    setVisible(shown);
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (shown && splitter) {
        const int rest = splitter->width() - splitter->handleWidth() - width_;
        splitter->setSizes({width_, std::max(1, rest)});
    }
}

void OutlinePanel::rememberWidth() {
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (isVisible() && splitter)
        width_ = splitter->sizes().value(0, width_);
}

void OutlinePanel::follow(QTreeWidgetItem *item) {
    const int page = item->data(0, PageRole).toInt();
    if (page >= 0)
        emit placeChosen(page, item->data(0, TargetRole).toPointF());
}

} // namespace viewer
