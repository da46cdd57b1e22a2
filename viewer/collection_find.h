#pragma once

#include "viewer/search_document.h"
#include "viewer/search_scope.h"

#include <QList>
#include <QObject>

class QComboBox;

namespace viewer {

class DocumentSetSearch;
class FindBar;
class SearchResultsPanel;
class ViewerPane;
struct SetSearchUpdate;

// What the pane's find bar searches: the document on screen, the section of
// the collection it lies in, or the whole collection. For the last two it
// searches the collection's documents in the background, lists the hits in
// the results panel and hands them to the pane, which steps through them and
// opens their documents.
class CollectionFind : public QObject {
    Q_OBJECT
public:
    enum class Scope { Document, Section, All };

    CollectionFind(ViewerPane *pane, FindBar *bar, SearchResultsPanel *panel);
    ~CollectionFind() override;

    void setDocuments(const QList<SearchDocument> &documents);
    Scope scope() const { return scope_; }
    // Searches again with the words in the bar, in the new scope.
    void setScope(Scope scope);
    // The words each scope is named by in the bar.
    static QString scopeName(Scope scope);

    QComboBox *scopeBox() const { return scopeBox_; }
    DocumentSetSearch *search() const { return search_; }

private:
    class SetScope;

    void start(const QString &query);
    void stop();
    void onUpdate(const SetSearchUpdate &update);
    void onHitActivated(int hit);
    void updateScopeBox();
    void updatePanel();
    // The collection's document on screen, or nullptr.
    const SearchDocument *shownDocument() const;
    QList<SearchDocument> documentsInScope(QString *caption) const;

    ViewerPane *const pane_;
    FindBar *const bar_;
    SearchResultsPanel *const panel_;
    QComboBox *const scopeBox_;
    DocumentSetSearch *const search_;
    SetScope *const setScope_;
    Scope scope_ = Scope::Document;
    bool begun_ = false;
    QList<SearchHit> hits_; // as handed to the pane, in the order found
};

} // namespace viewer
