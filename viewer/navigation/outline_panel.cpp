#include "viewer/navigation/outline_panel.h"

#include "viewer/navigation/link_policy.h"
#include "viewer/words/reader_words.h"

#include <QSplitter>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {
constexpr int PageRole = Qt::UserRole;
constexpr int TargetRole = Qt::UserRole + 1;
constexpr int AddressRole = Qt::UserRole + 2;
// A tooltip's lines, in characters.
constexpr int tooltipLine = 80;

// At most length characters of text, "…" ending it when cut.
QString cutTo(const QString &text, int length) {
    if (text.size() <= length)
        return text;
    QString cut = text.left(length - 1);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut + u'…';
}

// Words on lines of at most tooltipLine characters, a longer word broken.
QString wrapped(const QString &text) {
    QStringList lines;
    QString line;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        while (word.size() > tooltipLine) {
            if (!line.isEmpty())
                lines.append(std::exchange(line, QString()));
            lines.append(word.left(tooltipLine));
            word.remove(0, tooltipLine);
        }
        if (!line.isEmpty() && line.size() + 1 + word.size() > tooltipLine)
            lines.append(std::exchange(line, QString()));
        line += line.isEmpty() ? word : u' ' + word;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(u'\n');
}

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

void OutlinePanel::setEntries(const QList<engine::OutlineEntry> &entries, bool cut,
                              const engine::PageLabels &labels) {
    clear();
    QList<QTreeWidgetItem *> parents; // by depth
    for (const engine::OutlineEntry &entry : entries) {
        // A depth that skips levels hangs under the deepest entry there is.
        const int depth = std::clamp(entry.depth, 0, int(parents.size()));
        auto *item =
            depth == 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parents[depth - 1]);
        // Laid out whole by the view and the tooltip, however narrow the
        // panel: a long title is cut here.
        item->setText(0, entry.title.isEmpty() ? u"—"_s : cutTo(entry.title, shownTitle));
        QString tip = cutTo(entry.title, tooltipTitle);
        if (entry.page >= 0) {
            // The page as printed on it, with its place when that differs.
            const QString number = QString::number(entry.page + 1);
            const QString label = engine::PageLabel(labels, entry.page);
            const QString page = label.isEmpty() || label == number
                                     ? number
                                     : u"%1, по счёту %2"_s.arg(label, number);
            tip = u"%1 (страница %2)"_s.arg(tip, page);
        } else if (!entry.uri.isEmpty()) {
            engine::Link link;
            link.uri = entry.uri;
            tip = tip.isEmpty() ? linkDescription(link) : tip + u" — "_s + linkDescription(link);
        }
        item->setToolTip(0, wrapped(tip));
        item->setData(0, PageRole, entry.page);
        item->setData(0, TargetRole, entry.target);
        if (entry.page < 0 && !entry.uri.isEmpty())
            item->setData(0, AddressRole, entry.uri);
        parents.resize(depth);
        parents.append(item);
    }
    if (cut && !entries.isEmpty()) {
        auto *more = new QTreeWidgetItem(this);
        more->setText(0, outlineCutCaption());
        more->setToolTip(0, wrapped(outlineCutNote()));
        more->setData(0, PageRole, -1);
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
    else if (const QString uri = item->data(0, AddressRole).toString(); !uri.isEmpty())
        emit addressChosen(uri);
}

} // namespace viewer
