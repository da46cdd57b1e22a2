#pragma once

#include "viewer/find/find_types.h"
#include "viewer/find/search_document.h"

#include <QList>
#include <QObject>

class QSplitter;
class QTimer;
class QWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
}
class FindBar;
class FindSession;
class PageView;
class SearchResultsPanel;

// The pane's finding: the find bar, the pause before a typed query is
// searched, the find session and the list of a wider search's hits under the
// pages. The bar, the marks on the pages and the list show what the session
// says.
class PaneFind : public QObject {
    Q_OBJECT
public:
    // pages: what the results list goes under, put in area(); the bar and
    // the area are made in pane, for its layout.
    PaneFind(engine::DocumentEngine *engine, PageView *view, QWidget *pages, QWidget *pane);

    FindBar *bar() const { return bar_; }
    QSplitter *area() const { return area_; }
    FindSession *session() const { return session_; }
    bool isBarOpen() const;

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

private:
    void startSearch();
    void apply();
    void updateResultsPanel();

    PageView *const view_;
    FindBar *const bar_;
    QTimer *const timer_;
    FindSession *const session_;
    QSplitter *const area_;
    // The hits of a search beyond the document, under the pages.
    SearchResultsPanel *const results_;
    bool resultsBegun_ = false;
};

} // namespace viewer
