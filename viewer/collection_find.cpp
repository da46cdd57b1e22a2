/*
 * Searches a section or the whole collection on behalf of the find bar, and keeps the scope box,
 * the results panel and the pane in step with the scope chosen. setScope() hands setScope_ to the
 * pane; a query given to that object goes on to start(), which gives the panel the documents and
 * sets search_ going. Results come back through onUpdate(), to the panel and, as SearchHits, out
 * of setScope_'s signals. hits_ keeps them in the order found, so the number the panel reports for
 * a hit picks the entry passed to showHits().
 */
#include "viewer/collection_find.h"

#include "viewer/document_set_search.h"
#include "viewer/find_bar.h"
#include "viewer/search_results_panel.h"
#include "viewer/viewer_pane.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QStandardItemModel>

using namespace Qt::StringLiterals;

namespace viewer {

// The section or the collection as the find bar's scope.
class CollectionFind::SetScope : public SearchScope {
public:
    explicit SetScope(CollectionFind *find)
        : SearchScope(find)
        , find_(find) {}

    void start(const QString &query) override { find_->start(query); }
    void stop() override { find_->stop(); }

    void report(const QList<SearchHit> &hits) { emit hitsFound(hits); }
    void reportFinished() { emit finished(); }

private:
    CollectionFind *const find_;
};

namespace {

// Shows the results panel with the find bar and hides it with the bar.
class FollowVisibility : public QObject {
public:
    FollowVisibility(QObject *parent, std::function<void()> changed)
        : QObject(parent)
        , changed_(std::move(changed)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The event is only looked at: the base class returns false, so the bar still gets it.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    const std::function<void()> changed_;
};

} // namespace

CollectionFind::CollectionFind(ViewerPane *pane, FindBar *bar, SearchResultsPanel *panel)
    : QObject(pane)
    , pane_(pane)
    , bar_(bar)
    , panel_(panel)
    , scopeBox_(new QComboBox(bar))
    , search_(new DocumentSetSearch(this))
    , setScope_(new SetScope(this)) {
    scopeBox_->setObjectName(u"FindScopeBox"_s);
    scopeBox_->setAccessibleName(u"Где искать"_s);
    scopeBox_->setToolTip(u"Где искать: в документе, в его разделе или во всём курсе"_s);
    scopeBox_->setFocusPolicy(Qt::TabFocus);
    scopeBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Rows are added in enumerator order, so a row's number equals int(scope): Section is 1 and
    // sits in row 1. updateScopeBox() relies on this.
    for (Scope scope : {Scope::Document, Scope::Section, Scope::All})
        scopeBox_->addItem(scopeName(scope), int(scope));
    scopeBox_->hide();
    bar_->setScopeWidget(scopeBox_);
    panel_->hide();

    // activated comes only from the user's choice, so setCurrentIndex() in updateScopeBox() does
    // not lead back into setScope().
    connect(scopeBox_, &QComboBox::activated, this,
            [this](int index) { setScope(Scope(scopeBox_->itemData(index).toInt())); });
    connect(search_, &DocumentSetSearch::updated, this, &CollectionFind::onUpdate);
    connect(panel_, &SearchResultsPanel::hitActivated, this, &CollectionFind::onHitActivated);
    connect(pane_, &ViewerPane::documentShown, this, &CollectionFind::updateScopeBox);
    connect(pane_, &ViewerPane::messageShown, this, &CollectionFind::updateScopeBox);
    connect(pane_, &ViewerPane::findStateChanged, this, [this] {
        if (scope_ != Scope::Document)
            panel_->setCurrentHit(pane_->currentFindHit());
    });
    bar_->installEventFilter(new FollowVisibility(this, [this] { updatePanel(); }));
}

CollectionFind::~CollectionFind() {
    if (scope_ != Scope::Document)
        pane_->setSearchScope(nullptr);
}

QString CollectionFind::scopeName(Scope scope) {
    switch (scope) {
    case Scope::Document:
        return u"в документе"_s;
    case Scope::Section:
        return u"в разделе"_s;
    case Scope::All:
        return u"во всём курсе"_s;
    }
    return {};
}

void CollectionFind::setDocuments(const QList<SearchDocument> &documents) {
    search_->setDocuments(documents);
    if (documents.isEmpty() && scope_ != Scope::Document)
        setScope(Scope::Document);
    scopeBox_->setVisible(!documents.isEmpty());
    updateScopeBox();
}

void CollectionFind::setScope(Scope scope) {
    if (scope == Scope::Section && !shownDocument())
        scope = Scope::Document;
    if (scope != Scope::Document && search_->documents().isEmpty())
        scope = Scope::Document;
    const bool changed = scope != scope_;
    scope_ = scope;
    // Done even without a change: Section asked for with none of the documents on screen becomes
    // Document, and a box already moved to row 1 has to go back to row 0.
    updateScopeBox();
    if (!changed)
        return;
    // What was found belongs to the old scope; begun_ keeps the panel hidden until start() runs
    // again.
    begun_ = false;
    hits_.clear();
    panel_->clear();
    pane_->setSearchScope(scope == Scope::Document ? nullptr : setScope_);
    updatePanel();
    if (!bar_->isHidden() && !bar_->text().trimmed().isEmpty())
        pane_->find(bar_->text());
}

const SearchDocument *CollectionFind::shownDocument() const {
    const QString location = pane_->location();
    const QString file = pane_->openFile();
    for (const SearchDocument &document : search_->documents()) {
        // An empty openFile() must not match a document whose path is empty too.
        if (document.path == location || (!file.isEmpty() && document.path == file))
            return &document;
    }
    return nullptr;
}

QList<SearchDocument> CollectionFind::documentsInScope(QString *caption) const {
    if (scope_ == Scope::All) {
        *caption = scopeName(Scope::All);
        return search_->documents();
    }
    QList<SearchDocument> inSection;
    const SearchDocument *shown = shownDocument();
    if (!shown || shown->sections.isEmpty()) {
        *caption = scopeName(Scope::Section);
        return inSection;
    }
    // The first section alone counts: with a document in {3, 5} on screen, one in {1, 3} is
    // searched and one in {5} is not.
    const int section = shown->sections.first();
    *caption = u"в разделе «%1»"_s.arg(shown->sectionCaption);
    for (const SearchDocument &document : search_->documents()) {
        if (document.sections.contains(section))
            inSection.append(document);
    }
    return inSection;
}

void CollectionFind::start(const QString &query) {
    hits_.clear();
    QString caption;
    const QList<SearchDocument> documents = documentsInScope(&caption);
    QList<qint64> ids;
    for (const SearchDocument &document : documents)
        ids.append(document.id);
    panel_->begin(documents, caption);
    begun_ = true;
    updatePanel();
    // Comes last, so that the panel and hits_ are ready for the first update.
    search_->search(query, ids);
}

// hits_ and the panel stay as they are, so hits already found can still be opened.
void CollectionFind::stop() {
    search_->stop();
}

void CollectionFind::onUpdate(const SetSearchUpdate &update) {
    // An update still arriving after the scope went back to the document is dropped.
    if (scope_ == Scope::Document)
        return;
    panel_->add(update);
    QList<SearchHit> found;
    found.reserve(update.hits.size());
    for (const SetHit &hit : update.hits) {
        const SearchDocument *document = search_->document(hit.document);
        // A hit whose document is not found stays in with an empty path; leaving it out would
        // shift the numbers of the hits after it.
        found.append({document ? document->path : QString(), hit.page, {}});
    }
    // Numbers run on across updates: after a first update of 3 hits, the next one's first hit is
    // number 3.
    hits_ += found;
    if (!found.isEmpty())
        setScope_->report(found);
    if (update.finished)
        setScope_->reportFinished();
}

void CollectionFind::onHitActivated(int hit) {
    if (hit < 0 || hit >= hits_.size())
        return;
    pane_->showHits(hits_, hit);
}

void CollectionFind::updateScopeBox() {
    // "в разделе" needs a document of the collection on screen.
    if (auto *model = qobject_cast<QStandardItemModel *>(scopeBox_->model())) {
        const SearchDocument *shown = shownDocument();
        if (QStandardItem *item = model->item(int(Scope::Section))) {
            item->setEnabled(shown != nullptr);
            item->setToolTip(shown ? u"В разделе «%1»"_s.arg(shown->sectionCaption) : QString());
        }
    }
    scopeBox_->setCurrentIndex(int(scope_));
    bar_->edit()->setPlaceholderText(u"Найти "_s + scopeName(scope_));
    bar_->edit()->setAccessibleName(u"Найти "_s + scopeName(scope_));
}

void CollectionFind::updatePanel() {
    // isHidden() tells of the bar's own hiding, not of a hidden parent's, so the panel's state
    // does not depend on whether the window is shown yet.
    panel_->setVisible(scope_ != Scope::Document && begun_ && !bar_->isHidden());
}

} // namespace viewer
