/*
 * Turns typing, steps and picked rows into calls on the find session, and the session's signals
 * back into marks, a count and a list. Typed text lands in text_ and starts a short timer; its
 * timeout calls startSearch(), the session answers with changed, and apply() passes the outcome to
 * the pages, the bar and the list. The bar and the list are made on first need, so bar_ and
 * results_ are null until then.
 */
#include "viewer/find/pane_find.h"

#include "viewer/find/find_bar.h"
#include "viewer/find/find_session.h"
#include "viewer/find/search_results_panel.h"
#include "viewer/page/page_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace viewer {

PaneFind::PaneFind(engine::DocumentEngine *engine, QWidget *pages, QWidget *pane)
    : QObject(pane)
    , pane_(pane)
    , timer_(new QTimer(this))
    , session_(new FindSession(engine, this))
    , area_(new QSplitter(Qt::Vertical, pane)) {
    timer_->setSingleShot(true);
    timer_->setInterval(150); // searches once the reader pauses typing
    area_->setObjectName(u"ResultsSplitter"_s);
    area_->setChildrenCollapsible(false);
    area_->addWidget(pages);
    area_->setStretchFactor(0, 3);

    connect(timer_, &QTimer::timeout, this, &PaneFind::startSearch);
    connect(session_, &FindSession::changed, this, &PaneFind::apply);
    connect(session_, &FindSession::scopeChanged, this, &PaneFind::updateScopes);
    // The list has to exist before the first update: makeResults() is what connects it to
    // collectionSearchUpdated, so an update sent earlier would be lost to it.
    connect(session_, &FindSession::collectionSearchBegun, this,
            [this](const QList<SearchDocument> &documents, const QString &caption) {
                makeResults()->begin(documents, caption);
                resultsBegun_ = true;
                updateResultsPanel();
            });
    connect(session_, &FindSession::collectionSearchCleared, this, [this] {
        if (results_)
            results_->clear();
        resultsBegun_ = false;
        updateResultsPanel();
    });
}

// Made hidden, showing the words, scopes and count so far.
FindBar *PaneFind::makeBar() {
    if (bar_)
        return bar_;
    bar_ = new FindBar(pane_);
    bar_->hide();
    // Filled in before the connections below exist, so putting the old words back starts no
    // search.
    bar_->setText(text_);
    showScopes();
    if (counted_)
        bar_->setCount(count_, anyHits_);

    // find() relies on this: it sets only the bar's text, and startSearch() then reads text_.
    connect(bar_->edit(), &QLineEdit::textChanged, this,
            [this](const QString &text) { text_ = text; });
    // Starting a running timer restarts it: letters typed at 0, 100 and 200 ms lead to one search,
    // at 350 ms.
    connect(bar_, &FindBar::textEdited, timer_, [this] { timer_->start(); });
    connect(bar_, &FindBar::nextRequested, this, [this] { step(+1); });
    connect(bar_, &FindBar::previousRequested, this, [this] { step(-1); });
    connect(bar_, &FindBar::closeRequested, this, &PaneFind::closeBar);
    connect(bar_, &FindBar::scopeChosen, this, &PaneFind::setScope);
    emit barMade(bar_);
    return bar_;
}

// The list follows the bar in the pane's focus order: the bar is made first.
SearchResultsPanel *PaneFind::makeResults() {
    if (results_)
        return results_;
    makeBar();
    results_ = new SearchResultsPanel(area_);
    results_->hide();
    // The pages hold index 0 of the splitter, so the list becomes index 1, the one given its
    // stretch factor below.
    area_->addWidget(results_);
    area_->setStretchFactor(1, 2);

    connect(session_, &FindSession::collectionSearchUpdated, results_, &SearchResultsPanel::add);
    connect(results_, &SearchResultsPanel::hitActivated, this, [this](int hit) {
        emit readerSearched();
        session_->select(hit);
    });
    emit resultsMade(results_);
    return results_;
}

// Asks for the bar's own hidden flag, so an open bar counts as open even while the pane around it
// is not on screen.
bool PaneFind::isBarOpen() const {
    return bar_ && !bar_->isHidden();
}

bool PaneFind::isBarVisible() const {
    return bar_ && bar_->isVisible();
}

void PaneFind::showBar() {
    FindBar *bar = makeBar();
    bar->show();
    emit barShownChanged(true);
    bar->focusField();
    // Marks come back for the words still in the field.
    if (session_->query() != text_)
        startSearch();
    updateResultsPanel();
}

void PaneFind::closeBar() {
    // Read before the bar is hidden, because hiding a widget takes the focus away from it.
    const bool hadFocus = bar_ && bar_->isAncestorOf(QApplication::focusWidget());
    // Without this, words typed just before closing would still be searched afterwards.
    timer_->stop();
    session_->stop();
    if (bar_)
        bar_->hide();
    emit barShownChanged(false);
    updateResultsPanel();
    if (hadFocus)
        emit pagesFocusRequested();
}

void PaneFind::find(const QString &text) {
    FindBar *bar = makeBar();
    if (!bar->isVisible()) {
        bar->show();
        emit barShownChanged(true);
    }
    bar->setText(text);
    startSearch();
    updateResultsPanel();
}

void PaneFind::step(int direction) {
    emit readerSearched();
    // A running timer means the session still holds the hits of older words; searching first keeps
    // the step from moving among those.
    if (timer_->isActive())
        startSearch(); // typed but not yet searched: the first hit will show
    session_->step(direction);
}

void PaneFind::showHits(const QList<SearchHit> &hits, int current) {
    emit readerSearched();
    session_->setHits(hits, current);
}

void PaneFind::setScope(FindScope scope) {
    session_->setScope(scope);
    // The session decides which scope really holds, so the bar is set again from it, whatever was
    // asked for.
    updateScopes();
}

void PaneFind::setDocuments(const QList<SearchDocument> &documents) {
    session_->setDocuments(documents);
    updateScopes();
}

void PaneFind::startSearch() {
    timer_->stop();
    emit readerSearched();
    session_->search(text_);
}

// The find bar, the marks on the pages and the results list show the
// session's hits.
void PaneFind::apply() {
    // Two indexes are in play: this one counts among the hits of the shown document,
    // session_->current() among all. The eighth of 12 hits may be the second on screen: the marks
    // get 1, the bar and the list 7.
    int current = -1;
    const QList<SearchHit> shown = session_->shownHits(&current);
    QList<PageView::Highlight> marks;
    marks.reserve(shown.size());
    for (const SearchHit &hit : shown)
        marks.append({hit.page, hit.rects});
    emit marksChanged(marks, current);
    const int total = int(session_->hits().size());
    count_ = findCountText(text_, session_->current(), total, session_->isSearching(),
                           session_->foundNoText());
    anyHits_ = total > 0;
    counted_ = true;
    if (bar_)
        bar_->setCount(count_, anyHits_);
    // Rows are numbered by the hits of a wider search, so an index from the document scope would
    // point at an unrelated row.
    if (results_ && session_->scope() != FindScope::Document)
        results_->setCurrentHit(session_->current());
    emit changed();
}

void PaneFind::updateScopes() {
    if (bar_)
        showScopes();
    updateResultsPanel();
}

// Needs bar_ to be made already; callers see to that.
void PaneFind::showScopes() {
    const SearchDocument *shown = session_->shownCollectionDocument();
    bar_->setScopes(!session_->documents().isEmpty(), shown ? shown->sectionCaption : QString());
    bar_->setScope(session_->scope());
}

void PaneFind::updateResultsPanel() {
    if (results_)
        results_->setVisible(session_->scope() != FindScope::Document && resultsBegun_ &&
                             isBarOpen());
}

} // namespace viewer
