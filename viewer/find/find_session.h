#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/find/find_types.h"
#include "viewer/find/search_document.h"

#include <QList>
#include <QObject>
#include <QString>

namespace viewer {

class DocumentSearch;
class DocumentSetSearch;
class TextProbe;
struct SetSearchUpdate;

namespace engine {
class DocumentEngine;
}

// One finding of words, whatever its scope: the query, the scope, the hits,
// the current one and the one waiting for its document to be shown. The find
// bar, the results list and the page marks show what it says; the pane tells
// it which document is on screen and follows its requests to show a place.
//
// In the document scope the engine searches the document on screen. In the
// section and collection scopes the collection's text is searched and the
// hits come without rectangles; those in the document on screen get them
// from a search of that document for the same words, the n-th hit on a page
// taking the n-th match there.
class FindSession : public QObject {
    Q_OBJECT
public:
    explicit FindSession(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~FindSession() override;
    Q_DISABLE_COPY_MOVE(FindSession)

    // The collection beyond the document on screen; empty: the document only.
    void setDocuments(const QList<SearchDocument> &documents);
    const QList<SearchDocument> &documents() const;
    DocumentSetSearch *collectionSearch() const { return setSearch_; }

    FindScope scope() const { return scope_; }
    // The section scope needs a document of the collection on screen, and
    // either collection scope a collection; otherwise the document is
    // searched. A search under way starts again in the new scope.
    void setScope(FindScope scope);
    // The collection's document on screen, or nullptr.
    const SearchDocument *shownCollectionDocument() const;

    // A new query from the reader's page: every hit, mark, count and step of
    // the previous one goes at once. An empty query ends the finding.
    void search(const QString &query);
    // Ends the finding: searches stop and the hits go.
    void stop();
    QString query() const { return query_; }
    bool isSearching() const { return searching_; }
    // The document on screen was searched to the end, found nothing, and
    // has no text on any page (scanned pages): there was nothing to find.
    bool foundNoText() const { return noText_; }

    // Hits from elsewhere, shown as if found, without a search.
    void setHits(const QList<SearchHit> &hits, int current);
    const QList<SearchHit> &hits() const { return hits_; }
    int current() const { return current_; } // -1 when none
    void step(int direction);                // +1 next, -1 previous, round the ends
    void select(int hit);

    // The hits to mark on the document on screen, and the place of the
    // current one among them (-1 when it is elsewhere or none).
    QList<SearchHit> shownHits(int *current) const;

    // What the pane shows: a document just opened (location as navigated,
    // file as opened) or a message for location instead; the reader's page.
    void documentShown(const QString &location, const QString &file, engine::DocumentId document);
    void documentFailed(const QString &location);
    void setReaderPage(int page) { readerPage_ = page; }
    // Where a search of the shown document starts.
    int readerPage() const { return readerPage_; }

signals:
    // The hits, the current one or whether more may come changed.
    void changed();
    // Show the current hit, which is in the document on screen: area on
    // page, or the page when the area is not known.
    void revealRequested(int page, const QRectF &area);
    // The current hit is in another document: open it.
    void documentRequested(const QString &location);
    // A search over documents of the collection begins, with these documents
    // in this order and named as caption ("во всём курсе"); its updates follow.
    void collectionSearchBegun(const QList<viewer::SearchDocument> &documents,
                               const QString &caption);
    void collectionSearchUpdated(const viewer::SetSearchUpdate &update);
    // The list of a collection search no longer applies.
    void collectionSearchCleared();
    void scopeChanged(viewer::FindScope scope);

private:
    bool isShown(const QString &location) const;
    void reset();
    void startSearches();
    void onMatches(const QList<engine::TextMatch> &matches);
    void onDocumentSearchFinished();
    void onTextProbed(bool anyText, bool complete);
    void onSetUpdate(const SetSearchUpdate &update);
    void addHits(const QList<SearchHit> &found);
    void finishSearching();
    void showCurrent();
    void placeShownHits();
    void locateShownHits();
    QList<SearchDocument> documentsInScope(QString *caption) const;

    DocumentSearch *const documentSearch_;
    DocumentSetSearch *const setSearch_;
    TextProbe *const textProbe_;
    FindScope scope_ = FindScope::Document;
    QString query_;
    bool searching_ = false;
    bool noText_ = false;
    QList<SearchHit> hits_;
    int current_ = -1;
    int fromPage_ = 0;
    int readerPage_ = 0;
    // The current hit's document has been asked for and is not shown yet.
    bool awaitingDocument_ = false;
    quint64 setSearchRunning_ = 0;

    QString shownLocation_;
    QString shownFile_;
    engine::DocumentId shownDocument_ = 0;
    // Locating the shown document's collection hits: the document and words
    // searched for, and the matches found.
    engine::DocumentId locatedDocument_ = 0;
    QString locatedQuery_;
    bool locating_ = false;
    QList<engine::TextMatch> located_;
};

} // namespace viewer
