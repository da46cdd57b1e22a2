/*
 * Turns the words in the bar into a search by the session, and copies the session's hits back to
 * the bar, the page marks and the results list. Typing reaches startSearch() through a timer,
 * find() reaches it directly, and both search for whatever text the bar then holds. The session
 * answers by signals, which lead to apply() for hits and updateScopes() for scopes. The results
 * list shows only when the scope, resultsBegun_ and the open bar all allow it, so code here that
 * changes one of them goes on to updateResultsPanel().
 */
#include "viewer/pane_find.h"

#include "viewer/find/find_bar.h"
#include "viewer/find/find_session.h"
#include "viewer/find/search_results_panel.h"
#include "viewer/page/page_view.h"

#include <QApplication>
#include <QSplitter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace viewer {

PaneFind::PaneFind(engine::DocumentEngine *engine, PageView *view, QWidget *pages, QWidget *pane)
    : QObject(pane)
    , view_(view)
    , bar_(new FindBar(pane))
    , timer_(new QTimer(this))
    , session_(new FindSession(engine, this))
    , area_(new QSplitter(Qt::Vertical, pane))
    , results_(new SearchResultsPanel(area_)) {
    bar_->hide();
    timer_->setSingleShot(true);
    timer_->setInterval(150); // searches once the reader pauses typing
    area_->setObjectName(u"ResultsSplitter"_s);
    area_->setChildrenCollapsible(false);
    area_->addWidget(pages);
    results_->hide();
    // results_ is already a child of the splitter; adding it after pages puts it at index 1, which
    // the stretch factors count on.
    area_->addWidget(results_);
    area_->setStretchFactor(0, 3);
    area_->setStretchFactor(1, 2);

    // Each edit restarts the pause: edits at 0, 100 and 200 ms give one search, at 350 ms.
    connect(bar_, &FindBar::textEdited, timer_, [this] { timer_->start(); });
    connect(timer_, &QTimer::timeout, this, &PaneFind::startSearch);
    connect(bar_, &FindBar::nextRequested, this, [this] { step(+1); });
    connect(bar_, &FindBar::previousRequested, this, [this] { step(-1); });
    connect(bar_, &FindBar::closeRequested, this, &PaneFind::closeBar);
    connect(bar_, &FindBar::scopeChosen, this, &PaneFind::setScope);

    connect(session_, &FindSession::changed, this, &PaneFind::apply);
    connect(session_, &FindSession::scopeChanged, this, &PaneFind::updateScopes);
    connect(session_, &FindSession::collectionSearchBegun, this,
            [this](const QList<SearchDocument> &documents, const QString &caption) {
                results_->begin(documents, caption);
                resultsBegun_ = true;
                updateResultsPanel();
            });
    connect(session_, &FindSession::collectionSearchUpdated, results_, &SearchResultsPanel::add);
    connect(session_, &FindSession::collectionSearchCleared, this, [this] {
        results_->clear();
        resultsBegun_ = false;
        updateResultsPanel();
    });
    // The hit number is an index into the session's hits, the same numbering setCurrentHit() gets
    // in apply().
    connect(results_, &SearchResultsPanel::hitActivated, this, [this](int hit) {
        emit readerSearched();
        session_->select(hit);
    });
}

bool PaneFind::isBarOpen() const {
    // Asks for the bar's own hidden flag, so an open bar still counts as open while its window is
    // not on screen.
    return !bar_->isHidden();
}

void PaneFind::showBar() {
    bar_->show();
    emit barShownChanged(true);
    bar_->focusField();
    // Marks come back for the words still in the field.
    if (session_->query() != bar_->text())
        startSearch();
    updateResultsPanel();
}

void PaneFind::closeBar() {
    // Read before the bar is hidden, because hiding it takes the focus away from its field.
    const bool hadFocus = bar_->isAncestorOf(QApplication::focusWidget());
    // A query still waiting out its pause would otherwise start a search after the session was
    // stopped.
    timer_->stop();
    session_->stop();
    bar_->hide();
    emit barShownChanged(false);
    updateResultsPanel();
    if (hadFocus)
        view_->setFocus();
}

void PaneFind::find(const QString &text) {
    if (!bar_->isVisible()) {
        bar_->show();
        emit barShownChanged(true);
    }
    // Must come before startSearch(), which reads the query back from the bar.
    bar_->setText(text);
    startSearch();
    updateResultsPanel();
}

void PaneFind::step(int direction) {
    emit readerSearched();
    // Within the pause the session still holds the old query's hits, so the new words are searched
    // before the step is taken.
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
    updateScopes();
}

void PaneFind::setDocuments(const QList<SearchDocument> &documents) {
    session_->setDocuments(documents);
    updateScopes();
}

void PaneFind::startSearch() {
    timer_->stop();
    emit readerSearched();
    session_->search(bar_->text());
}

// The find bar, the marks on the pages and the results list show the
// session's hits.
void PaneFind::apply() {
    int current = -1;
    // Sets current to an index among the shown hits, which need not equal session_->current(), the
    // index among all hits that the bar and the list use.
    const QList<SearchHit> shown = session_->shownHits(&current);
    QList<PageView::Highlight> marks;
    marks.reserve(shown.size());
    for (const SearchHit &hit : shown)
        marks.append({hit.page, hit.rects});
    view_->setHighlights(marks, current);
    bar_->setCount(session_->current(), int(session_->hits().size()), session_->isSearching(),
                   session_->foundNoText());
    if (session_->scope() != FindScope::Document)
        results_->setCurrentHit(session_->current());
    emit changed();
}

void PaneFind::updateScopes() {
    const SearchDocument *shown = session_->shownCollectionDocument();
    bar_->setScopes(!session_->documents().isEmpty(), shown ? shown->sectionCaption : QString());
    bar_->setScope(session_->scope());
    updateResultsPanel();
}

void PaneFind::updateResultsPanel() {
    // The list appears as soon as a wider search has begun, even before it has a hit.
    results_->setVisible(session_->scope() != FindScope::Document && resultsBegun_ &&
                         !bar_->isHidden());
}

} // namespace viewer
