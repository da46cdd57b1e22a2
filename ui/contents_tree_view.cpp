#include "ui/contents_tree_view.h"

#include "ui/image_list.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// The border of button face inside the frame, around the rows.
const QMargins kInnerBorder(10, 10, 10, 10);

constexpr int kImageIndexRole = Qt::UserRole;
constexpr int kSelectedIndexRole = Qt::UserRole + 1;

// Draws an entry with the picture of its state: ImageIndex while not
// selected, the picture numbered by its SelectedIndex while selected (none when
// the list has no such picture, though the place for it stays), and the
// caption underlined under the mouse pointer (hot tracking). While an entry
// is marked, it carries the highlight instead of the selected one.
class EntryDelegate : public QStyledItemDelegate {
public:
    EntryDelegate(const ImageList &images, const QPersistentModelIndex &marked, QObject *parent)
        : QStyledItemDelegate(parent)
        , images_(images)
        , marked_(marked)
        , blank_(blank()) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        const int picture = index.data(selected ? kSelectedIndexRole : kImageIndexRole).toInt();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
        option->icon = images_.icon(picture);
        // One blank icon for all: the style caches a highlighted copy per icon.
        if (option->icon.isNull())
            option->icon = blank_;
        if (option->state & QStyle::State_MouseOver)
            option->font.setUnderline(true);
        if (marked_.isValid())
            option->state.setFlag(QStyle::State_Selected, index == marked_);
    }

    // The tree measures every shown caption each time a branch opens or
    // closes, to size its column (updateGeometries); a caption's size stays
    // the same as long as the font does.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if (option.font != sizesFont_) {
            sizes_.clear();
            sizesFont_ = option.font;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto known = sizes_.constFind(text);
        if (known != sizes_.constEnd())
            return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        sizes_.insert(text, size);
        return size;
    }

private:
    static QIcon blank() {
        QPixmap transparent(16, 16);
        transparent.fill(Qt::transparent);
        return QIcon(transparent);
    }

    const ImageList &images_;
    const QPersistentModelIndex &marked_;
    const QIcon blank_;
    mutable QFont sizesFont_;
    mutable QHash<QString, QSize> sizes_; // by caption, in sizesFont_
};

int depthOf(QModelIndex index) {
    int depth = 0;
    while ((index = index.parent()).isValid())
        ++depth;
    return depth;
}

} // namespace

ContentsTreeView::ContentsTreeView(QWidget *parent)
    : QTreeWidget(parent) {
    // The hidden header would work its least width out of its font otherwise.
    header()->setMinimumSectionSize(0);
    setHeaderHidden(true);
    setColumnCount(1);
    // The column is at least as wide as the tree and as wide as its widest
    // shown caption (updateGeometries), so a long caption is clipped at the
    // right edge and the horizontal scroll bar reaches its end.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setMouseTracking(true); // hot tracking
    setAttribute(Qt::WA_Hover);
    setTextElideMode(Qt::ElideNone);
    setViewportMargins(kInnerBorder);

    connect(this, &QTreeWidget::itemSelectionChanged, this,
            &ContentsTreeView::expandSelectedBranchOnly);
}

ContentsTreeView::~ContentsTreeView() = default;

void ContentsTreeView::setEntries(const std::vector<contents::ContentsEntry> &entries,
                                  const ImageList &images) {
    clear();
    entryOfItem_.clear();
    setItemDelegate(new EntryDelegate(images, marked_, this));
    addEntries(nullptr, entries, images);
}

void ContentsTreeView::addEntries(QTreeWidgetItem *parent,
                                  const std::vector<contents::ContentsEntry> &entries,
                                  const ImageList &images) {
    for (const contents::ContentsEntry &entry : entries) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdU16String(entry.Text));
        item->setData(0, kImageIndexRole, entry.ImageIndex);
        item->setData(0, kSelectedIndexRole, entry.SelectedIndex);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        entryOfItem_.insert(item, &entry);
        addEntries(item, entry.children, images);
    }
}

void ContentsTreeView::contextMenuEvent(QContextMenuEvent *event) {
    QTreeWidgetItem *item = nullptr;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        item = currentItem();
        if (item)
            at = viewport()->mapToGlobal(visualItemRect(item).center());
    } else {
        item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    }
    const contents::ContentsEntry *entry = item ? entryOfItem_.value(item) : nullptr;
    // The entry stays marked while its menu is open (the button's release
    // goes to the menu), and no longer once it has closed.
    if (entry) {
        if (event->reason() == QContextMenuEvent::Mouse)
            mark(indexFromItem(item));
        emit entryMenuRequested(entry, at);
        mark({});
    }
    event->accept();
}

const contents::ContentsEntry *ContentsTreeView::selectedEntry() const {
    const QList<QTreeWidgetItem *> items = selectedItems();
    return items.isEmpty() ? nullptr : entryOfItem_.value(items.first());
}

QTreeWidgetItem *ContentsTreeView::itemForEntry(const contents::ContentsEntry *entry) const {
    return entryOfItem_.key(entry);
}

void ContentsTreeView::expandSelectedBranchOnly() {
    QTreeWidgetItem *selected = selectedItems().value(0);
    QSet<QTreeWidgetItem *> keep;
    for (QTreeWidgetItem *i = selected; i; i = i->parent())
        keep.insert(i);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->isExpanded() && !keep.contains(*it))
            (*it)->setExpanded(false);
    }
    if (selected && selected->childCount() > 0)
        selected->setExpanded(true);
}

void ContentsTreeView::mark(const QModelIndex &index) {
    if (marked_ == index)
        return;
    marked_ = index;
    viewport()->update();
}

void ContentsTreeView::mousePressEvent(QMouseEvent *event) {
    // Another button than the left one keeps the selection, and the shown
    // document with it: the entry under it is marked only while it is held,
    // as the classic tree control does.
    if (event->button() != Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        if (!(event->buttons() & Qt::LeftButton))
            mark(indexAt(event->position().toPoint()));
        event->accept();
        return;
    }
    mark({});
    // A click on empty space keeps the selection, as a click on an expand
    // button does; the click handler then reopens the selected entry.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ContentsTreeView::mouseMoveEvent(QMouseEvent *event) {
    // Moved with another button held, the tree would select what it passes.
    if (event->buttons() != Qt::NoButton && !(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void ContentsTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ContentsTreeView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        if (event->buttons() == Qt::NoButton)
            mark({});
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton ||
        !viewport()->rect().contains(event->position().toPoint()))
        return;
    // A click on the selected, closed entry itself (not its expand button) opens it.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && visualRect(index).contains(event->position().toPoint()) &&
        selectionModel()->isSelected(index) && !isExpanded(index))
        expandSelectedBranchOnly();
    emit Click();
}

void ContentsTreeView::keyPressEvent(QKeyEvent *event) {
    // Keyboard users open the selected entry with Enter, as a click would.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit Click();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ContentsTreeView::updateGeometries() {
    const int column = std::max(viewport()->width(), sizeHintForColumn(0));
    if (header()->sectionSize(0) != column) {
        // Told to the tree, the resize would repaint all of it once more on
        // a timer after the paint that already shows the new width: a click
        // that opens a branch would paint the tree twice before the page it
        // opens could be shown.
        const QSignalBlocker quiet(header());
        header()->resizeSection(0, column);
        viewport()->update();
    }
    // Qt's tree view sets its viewport margins to the header's height here. The
    // viewport's resize comes back here at once, while the tree view still
    // holds off its own margins, and puts the border back before the scroll
    // bars are worked out.
    QTreeWidget::updateGeometries();
    if (viewportMargins() != kInnerBorder)
        setViewportMargins(kInnerBorder);
}

bool ContentsTreeView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole caption, only for an entry partly hidden at the tree's edges.
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect cell = index.isValid() ? visualRect(index) : QRect();
        const QRect shown(cell.topLeft(), QSize(sizeHintForIndex(index).width(), cell.height()));
        if (index.isValid() && (shown.left() < 0 || shown.right() >= viewport()->width()))
            QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void ContentsTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                    const QModelIndex &index) const {
    // Dotted connecting lines and square expand buttons, at every level
    // including the top one.
    const int indent = indentation();
    const int midY = rect.top() + rect.height() / 2;
    int cellLeft = rect.left() + depthOf(index) * indent;

    painter->save();
    QPen dotted(palette().color(QPalette::Dark), 1, Qt::DotLine);
    painter->setPen(dotted);

    const int cx = cellLeft + indent / 2;
    const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
    const bool hasAbove = index.row() > 0 || index.parent().isValid();
    painter->drawLine(cx, midY, cellLeft + indent - 1, midY);
    painter->drawLine(cx, hasAbove ? rect.top() : midY, cx, hasNext ? rect.bottom() : midY);

    int ancestorLeft = cellLeft - indent;
    for (QModelIndex a = index.parent(); a.isValid(); a = a.parent(), ancestorLeft -= indent) {
        if (a.sibling(a.row() + 1, 0).isValid())
            painter->drawLine(ancestorLeft + indent / 2, rect.top(), ancestorLeft + indent / 2,
                              rect.bottom());
    }

    if (model()->hasChildren(index)) {
        const QRect box(cx - 4, midY - 4, 8, 8);
        painter->setPen(QPen(palette().color(QPalette::Dark), 1));
        painter->setBrush(palette().color(QPalette::Base));
        painter->drawRect(box);
        painter->setPen(QPen(palette().color(QPalette::WindowText), 1));
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!isExpanded(index))
            painter->drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
    }
    painter->restore();
}
