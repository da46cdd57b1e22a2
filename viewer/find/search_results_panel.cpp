/*
 * Shows the hits of a search over many documents as a tree, with a summary line and a progress bar
 * above it. begin() empties the panel and fixes the documents and the layout, then each add()
 * appends the rows of one update, and clear() drops everything. Hit rows sit under a row for their
 * document, which sits under a section row when the documents span several sections. hits_ and
 * hitItems_ grow in step, and the index they share is stored in the row, reported by hitActivated
 * and accepted by setCurrentHit(). Rows carry HTML in a role of their own, which the delegate lays
 * out and paints wrapped to the list's width.
 */
#include "viewer/find/search_results_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// The row's HTML. Rows without it, such as the notes on unreadable documents, are drawn by the
// standard delegate from their plain text.
constexpr int kHtmlRole = Qt::UserRole + 1;
// The index into hits_, or -1 on rows that are not hits. The -1 has to be stored: a missing value
// would read as 0, the first hit.
constexpr int kHitRole = Qt::UserRole + 2;
constexpr int kHeadingRole = Qt::UserRole + 3; // a document's caption, without its count

// Rows written in a little HTML (the words found in bold), wrapped to the
// width of the list.
class RichRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = index.data(kHtmlRole).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // With the text emptied the style draws only the background, selection and focus, and the
        // HTML goes on top; otherwise the plain text would show through beneath it.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect textRect =
            style ? style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget) : opt.rect;
        QTextDocument document;
        layOut(&document, opt, html, textRect.width());
        QAbstractTextDocumentLayout::PaintContext context;
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        // Sets the colour of text that names none itself, so a selected row stays readable. The
        // document counts keep the grey written in their HTML.
        context.palette.setColor(
            QPalette::Text,
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // The painter is shared with the rows drawn after this one, so the shift and the clip must
        // be undone.
        painter->save();
        painter->translate(textRect.topLeft());
        // The origin has just moved to the text's corner, so the clip is the same rectangle moved
        // to start at 0,0.
        painter->setClipRect(textRect.translated(-textRect.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QString html = index.data(kHtmlRole).toString();
        if (html.isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument document;
        // Measures at a width worked out from the view, since the row has no final rectangle yet.
        // It should stay close to the width paint() uses, or lines would wrap differently and be
        // cut off.
        layOut(&document, opt, html, textWidth(opt, index));
        return {int(std::ceil(document.idealWidth())),
                int(std::ceil(document.size().height())) + 2};
    }

private:
    static void layOut(QTextDocument *document, const QStyleOptionViewItem &opt,
                       const QString &html, int width) {
        document->setDefaultFont(opt.font);
        document->setDocumentMargin(1);
        document->setHtml(html);
        // The floor of 60 keeps a very narrow list, or a negative width from textWidth(), from
        // breaking the layout; a text width of -1 would mean no wrapping at all.
        document->setTextWidth(std::max(60, width));
    }

    // The room a row has in the list: its width less the indentation.
    static int textWidth(const QStyleOptionViewItem &opt, const QModelIndex &index) {
        const auto *view = qobject_cast<const QTreeView *>(opt.widget);
        if (!view)
            return 300;
        int depth = 0;
        for (QModelIndex i = index.parent(); i.isValid(); i = i.parent())
            ++depth;
        // One indentation more than the depth, as top-level rows are indented too for their expand
        // arrows. For a hit under a document under a section depth is 2: with a viewport of 400
        // and an indentation of 20 that leaves 400 - 60 - 8 = 332.
        return view->viewport()->width() - view->indentation() * (depth + 1) - 8;
    }
};

// Captions are escaped, so a "<" or "&" in one is shown as it is and not read as markup.
QString documentHeading(const SearchDocument &document) {
    QString html = u"<b>%1</b>"_s.arg(document.caption.toHtmlEscaped());
    if (!document.group.isEmpty())
        html += u" — %1"_s.arg(document.group.toHtmlEscaped());
    return html;
}

QString documentName(const SearchDocument &document) {
    return document.group.isEmpty() ? document.caption
                                    : u"%1 — %2"_s.arg(document.caption, document.group);
}

// Under its section's row a document need not repeat what it belongs to when
// that is the section.
SearchDocument underSection(SearchDocument document) {
    // Works on a copy, so the stored document keeps its group for the notes on unreadable files,
    // which name it in full.
    if (document.group == document.sectionCaption)
        document.group.clear();
    return document;
}

// Rows of the list follow the width of the list: they wrap.
class RelayoutOnResize : public QObject {
public:
    explicit RelayoutOnResize(QTreeWidget *list)
        : QObject(list)
        , list_(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Row heights depend on the width through the delegate's sizeHint(), so the rows have to
        // be measured again. The event is passed on as usual.
        if (event->type() == QEvent::Resize)
            list_->doItemsLayout();
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget *const list_;
};

// Picks the Russian form for a number. 11 to 14 take the "many" form whatever their last digit, so
// they are tested first: 112 gives tens 12 and "many", while 21 takes "one", 22 "few" and 25
// "many".
QString countOf(int n, const QString &one, const QString &few, const QString &many) {
    const int tens = n % 100;
    const int units = n % 10;
    if (tens >= 11 && tens <= 14)
        return u"%1 %2"_s.arg(n).arg(many);
    if (units == 1)
        return u"%1 %2"_s.arg(n).arg(one);
    if (units >= 2 && units <= 4)
        return u"%1 %2"_s.arg(n).arg(few);
    return u"%1 %2"_s.arg(n).arg(many);
}

} // namespace

SearchResultsPanel::SearchResultsPanel(QWidget *parent)
    : QWidget(parent)
    , summary_(new QLabel(this))
    , progress_(new QProgressBar(this))
    , list_(new QTreeWidget(this)) {
    setObjectName(u"SearchResultsPanel"_s);
    summary_->setObjectName(u"SearchSummaryLabel"_s);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    progress_->setObjectName(u"SearchProgressBar"_s);
    progress_->setTextVisible(true);
    progress_->setFormat(u"Чтение документов: %v из %m"_s);
    progress_->setAccessibleName(u"Чтение документов курса"_s);
    progress_->setMaximumHeight(progress_->fontMetrics().height() + 6);
    progress_->hide();

    list_->setObjectName(u"SearchResultsList"_s);
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    list_->setRootIsDecorated(true);
    // Rows wrap to different numbers of lines, so the view must ask for each height.
    list_->setUniformRowHeights(false);
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAccessibleName(u"Результаты поиска"_s);
    // A view does not own its delegate; the list as parent is what deletes it.
    list_->setItemDelegate(new RichRowDelegate(list_));
    // Watches the viewport rather than the list, since its width also changes when the vertical
    // scroll bar comes or goes.
    list_->viewport()->installEventFilter(new RelayoutOnResize(list_));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(3);
    layout->addWidget(summary_);
    layout->addWidget(progress_);
    layout->addWidget(list_, 1);

    const auto activate = [this](QTreeWidgetItem *item) {
        const int hit = hitOf(item);
        if (hit >= 0)
            emit hitActivated(hit);
    };
    connect(list_, &QTreeWidget::itemClicked, this, activate);
    connect(list_, &QTreeWidget::itemActivated, this, activate);
}

void SearchResultsPanel::begin(const QList<SearchDocument> &documents,
                               const QString &scopeCaption) {
    // Has to come first, as it also empties documents_ and resets bySection_.
    clear();
    documents_ = documents;
    scopeCaption_ = scopeCaption;
    // Hits from several sections are listed under their sections.
    QSet<QString> sections;
    for (const SearchDocument &document : documents)
        sections.insert(document.sectionCaption);
    // An empty section caption counts as a section too: documents captioned "A" and "" make two,
    // so section rows are used.
    bySection_ = sections.size() > 1;
    reading_ = true;
    progress_->setRange(0, int(documents.size()));
    progress_->setValue(0);
    updateSummary();
}

void SearchResultsPanel::clear() {
    // Deletes the rows, so the pointers in hitItems_, groups_ and sections_ must be dropped along
    // with them.
    list_->clear();
    hits_.clear();
    hitItems_.clear();
    groups_.clear();
    sections_.clear();
    bySection_ = false;
    documents_.clear();
    unreadable_ = 0;
    hitsFound_ = 0;
    reading_ = false;
    finished_ = false;
    progress_->hide();
    updateSummary();
}

// The pointer leads into documents_ and holds only until begin() or clear() changes that list. An
// unknown id gives nullptr, which placeFor() and groupFor() accept.
const SearchDocument *SearchResultsPanel::documentOf(qint64 id) const {
    for (const SearchDocument &d : std::as_const(documents_)) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// Finds the parent for a document's row or note: the top level, or the section's row, made when
// first needed. Sections therefore appear in the order their first hit or note arrives.
QTreeWidgetItem *SearchResultsPanel::placeFor(const SearchDocument *document) {
    if (!bySection_ || !document)
        return list_->invisibleRootItem();
    if (QTreeWidgetItem *section = sections_.value(document->sectionCaption))
        return section;
    auto *section = new QTreeWidgetItem(list_);
    section->setText(0, document->sectionCaption);
    section->setData(0, kHtmlRole, u"<b>%1</b>"_s.arg(document->sectionCaption.toHtmlEscaped()));
    section->setData(0, kHitRole, -1);
    // Enabled but not selectable, so only hit rows can be highlighted.
    section->setFlags(Qt::ItemIsEnabled);
    section->setExpanded(true);
    sections_.insert(document->sectionCaption, section);
    return section;
}

// Makes a document's row at its first hit, so documents without hits get none and groups_.size()
// is the number of documents with hits listed.
QTreeWidgetItem *SearchResultsPanel::groupFor(qint64 id) {
    if (QTreeWidgetItem *group = groups_.value(id))
        return group;
    const SearchDocument *document = documentOf(id);
    auto *group = new QTreeWidgetItem(placeFor(document));
    group->setData(0, kHitRole, -1);
    if (document) {
        const SearchDocument shown = bySection_ ? underSection(*document) : *document;
        group->setText(0, documentName(shown));
        group->setData(0, kHeadingRole, documentHeading(shown));
        group->setToolTip(0, QFileInfo(document->path).fileName());
    }
    group->setFlags(Qt::ItemIsEnabled);
    group->setExpanded(true);
    groups_.insert(id, group);
    return group;
}

// Takes in one update: its hits and unreadable documents are added to those already listed, while
// the totals and progress figures replace the earlier ones.
void SearchResultsPanel::add(const SetSearchUpdate &update) {
    for (const UnreadableDocument &u : update.unreadable) {
        QString name;
        QString file;
        for (const SearchDocument &d : std::as_const(documents_)) {
            if (d.id == u.document) {
                name = documentName(d);
                file = QFileInfo(d.path).fileName();
            }
        }
        // Placed beside the document rows and not inside one, so a note is never counted as a hit
        // in childCount() below.
        auto *note = new QTreeWidgetItem(placeFor(documentOf(u.document)));
        const QString text = u"не удалось прочитать: %1 (%2): %3"_s.arg(name, file, u.reason);
        note->setText(0, text);
        note->setData(0, kHitRole, -1);
        note->setFlags(Qt::ItemIsEnabled);
        QFont italic = note->font(0);
        italic.setItalic(true);
        note->setFont(0, italic);
        note->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
        note->setToolTip(0, text);
        ++unreadable_;
    }
    for (const SetHit &hit : update.hits) {
        QTreeWidgetItem *group = groupFor(hit.document);
        auto *row = new QTreeWidgetItem(group);
        // Taken before the append, so it is the place the hit is about to get. PaneFind passes it
        // to the session's select(), so rows must arrive in the order of the session's hits.
        const int index = int(hits_.size());
        row->setData(0, kHitRole, index);
        // The page as printed on it, with its place when that differs.
        const QString number = QString::number(hit.page + 1);
        // Page 4 counted from 0 is shown as "5" when its label is empty or "5", and as "iii (5)"
        // when its label is "iii".
        const QString page = hit.pageLabel.isEmpty() || hit.pageLabel == number
                                 ? number
                                 : u"%1 (%2)"_s.arg(hit.pageLabel, number);
        // All four values go into one arg() call, so a "%1" inside the found text is not taken for
        // a placeholder.
        row->setText(0, u"с. %1: %2%3%4"_s.arg(page, hit.before, hit.matched, hit.after));
        row->setData(0, kHtmlRole,
                     u"<i>с.&nbsp;%1</i>&nbsp; %2<b>%3</b>%4"_s.arg(
                         page.toHtmlEscaped(), hit.before.toHtmlEscaped(),
                         hit.matched.toHtmlEscaped(), hit.after.toHtmlEscaped()));
        hits_.append(hit);
        hitItems_.append(row);
    }
    // Each document's count beside its caption.
    for (QTreeWidgetItem *group : std::as_const(groups_)) {
        // Built anew from the bare heading each time; adding to the previous HTML would pile up
        // one count after another.
        group->setData(0, kHtmlRole,
                       group->data(0, kHeadingRole).toString() +
                           u" <span style=\"color:#555\">(%1)</span>"_s.arg(group->childCount()));
    }
    hitsFound_ = update.hitsFound;
    progress_->setRange(0, update.documentsTotal);
    progress_->setValue(update.documentsSearched);
    finished_ = update.finished;
    reading_ = !update.finished;
    // The bar shows only while there is reading to wait for.
    progress_->setVisible(reading_ && update.documentsSearched < update.documentsTotal);
    updateSummary();
}

// Follows the progress bar: false before the first update, and while the panel itself is not on
// screen.
bool SearchResultsPanel::isReading() const {
    return progress_->isVisible();
}

QString SearchResultsPanel::summary() const {
    return summary_->text();
}

void SearchResultsPanel::updateSummary() {
    QString scope = scopeCaption_;
    if (!scope.isEmpty())
        scope[0] = scope[0].toUpper();
    QString text;
    if (documents_.isEmpty() && hits_.isEmpty()) {
        text.clear();
    } else if (hits_.isEmpty()) {
        text = reading_
                   ? u"%1: поиск…"_s.arg(scope)
                   : u"%1 ничего не найдено (документов: %2)"_s.arg(scope).arg(documents_.size());
    } else {
        // hitsFound_ can exceed the rows listed. With 1200 found, 500 listed, 21 documents with
        // hits and 40 searched, the line gives 1200 and 21 out of 40, then says the first 500 are
        // shown.
        const QString found =
            countOf(hitsFound_, u"совпадение"_s, u"совпадения"_s, u"совпадений"_s);
        const QString in =
            countOf(int(groups_.size()), u"документе"_s, u"документах"_s, u"документах"_s);
        // Out of how many: a scope that left documents out shows it.
        text = u"%1: %2 в %3 из %4"_s.arg(scope, found, in).arg(documents_.size());
        if (hitsFound_ > hits_.size())
            text += u", показаны первые %1"_s.arg(hits_.size());
        if (reading_)
            text += u"…"_s;
    }
    if (unreadable_ > 0)
        text += (text.isEmpty() ? QString() : u". "_s) +
                u"Не прочитано документов: %1"_s.arg(unreadable_);
    summary_->setText(text);
    summary_->setVisible(!text.isEmpty());
}

// An index out of range, -1 included, gives nullptr, which setCurrentHit() takes as no current
// hit.
QTreeWidgetItem *SearchResultsPanel::itemOf(int hit) const {
    return hit >= 0 && hit < hitItems_.size() ? hitItems_[hit] : nullptr;
}

int SearchResultsPanel::hitOf(const QTreeWidgetItem *item) const {
    return item ? item->data(0, kHitRole).toInt() : -1;
}

void SearchResultsPanel::setCurrentHit(int hit) {
    QTreeWidgetItem *item = itemOf(hit);
    if (!item) {
        list_->clearSelection();
        return;
    }
    // Selecting a row from code emits neither itemClicked nor itemActivated, so following the
    // session does not send hitActivated back to it.
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
}

} // namespace viewer
