#pragma once

#include "viewer/find/find_types.h"
#include "viewer/find/search_document.h"
#include "viewer/page/page_view.h"

#include <QList>
#include <QObject>
#include <QString>

class QSplitter;
class QTimer;
class QWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
}
class FindBar;
class FindSession;
class SearchResultsPanel;

// The pane's finding: the find bar, the pause before a typed query is
// searched, the find session and the list of a wider search's hits under the
// pages. The words in the field and the count live here and the scopes and
// hits in the session, so that they hold before the bar is made: the bar is
// made when first opened, the list when a wider search first begins, and
// they show what is here.
class PaneFind : public QObject {
    Q_OBJECT
public:
    // pages: what the results list goes under, put in area(), which is made
    // in pane for its layout.
    PaneFind(engine::DocumentEngine *engine, QWidget *pages, QWidget *pane);

    // nullptr until first opened.
    FindBar *bar() const { return bar_; }
    QSplitter *area() const { return area_; }
    FindSession *session() const { return session_; }
    bool isBarOpen() const;
    bool isBarVisible() const;
    // The words in the bar's field, and what its count says.
    QString text() const { return text_; }
    QString countText() const { return count_; }

    void showBar();
    void closeBar();
    // Puts text in the bar and searches for it at once.
    void find(const QString &text);
    void step(int direction); // +1 next, -1 previous
    void showHits(const QList<SearchHit> &hits, int current);
    void setScope(FindScope scope);
    void setDocuments(const QList<SearchDocument> &documents);
    // The shown document's section, and whether there are documents beyond
    // it, are offered as scopes.
    void updateScopes();

signals:
    // The count of hits or the current one changed.
    void changed();
    // The reader searched or stepped: the search may move them.
    void readerSearched();
    void barShownChanged(bool shown);
    // The bar was made, hidden, for the pane to lay out; the results list
    // was made, hidden, in area().
    void barMade(viewer::FindBar *bar);
    void resultsMade(viewer::SearchResultsPanel *results);
    // The hits to mark on the pages, current an index into them or -1.
    void marksChanged(const QList<viewer::PageView::Highlight> &marks, int current);
    // The bar closed with the focus in it: the pages take it back.
    void pagesFocusRequested();

private:
    FindBar *makeBar();
    SearchResultsPanel *makeResults();
    void startSearch();
    void apply();
    void showScopes();
    void updateResultsPanel();

    QWidget *const pane_;
    QTimer *const timer_;
    FindSession *const session_;
    QSplitter *const area_;
    FindBar *bar_ = nullptr;
    // The hits of a search beyond the document, under the pages.
    SearchResultsPanel *results_ = nullptr;
    bool resultsBegun_ = false;
    QString text_;
    QString count_;
    bool anyHits_ = false;
    bool counted_ = false; // until then the bar keeps its buttons as made
};

} // namespace viewer
