#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/search_scope.h"

#include <QObject>

#include <functional>

namespace viewer {

namespace engine {
class DocumentEngine;
}

// Places hits that came without rectangles (a search over other documents
// keeps their text only) once their document is on screen: the engine
// searches that document for the same words, and the n-th hit on a page gets
// the rectangles of the n-th match there, as both count matches alike.
class HitLocator : public QObject {
    Q_OBJECT
public:
    explicit HitLocator(engine::DocumentEngine *engine, QObject *parent = nullptr);

    // The document on screen; 0 for none. A search under way stops.
    void setDocument(engine::DocumentId document);
    // Searches the document for query, unless it has already been searched
    // for it; located() follows.
    void locate(const QString &query);
    // Gives the hits that isShown() holds for and that have no rectangles
    // those of their matches. True when any hit got some.
    bool place(QList<SearchHit> *hits,
               const std::function<bool(const QString &location)> &isShown) const;

signals:
    void located();

private:
    void onProgress(const engine::SearchReply &reply);

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    engine::RequestId nextRequest_ = engine::RequestId(3) << 60;
    engine::RequestId running_ = 0;
    QString query_; // searched for, or being searched for
    QList<engine::TextMatch> matches_;
    QList<engine::TextMatch> found_; // of the search under way
};

} // namespace viewer
