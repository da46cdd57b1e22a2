#pragma once

#include "viewer/engine/engine_types.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine

// Finds words in one open document through the engine, page by page on its
// workers, pages not drawn yet included.
class DocumentSearch : public QObject {
    Q_OBJECT
public:
    explicit DocumentSearch(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~DocumentSearch() override;

    // Searches document for query; the search under way stops. An empty
    // query or no document finishes at once.
    void start(engine::DocumentId document, const QString &query);
    void stop();
    bool isRunning() const { return bool(running_); }
    // Of the search that finished last: the pages searched, and whether it
    // went through the whole document without an error.
    int pagesSearched() const { return pagesSearched_; }
    bool searchedAll() const { return searchedAll_; }

signals:
    // More matches, after those already reported, in page order.
    void matchesFound(const QList<viewer::engine::TextMatch> &matches);
    void finished();

private:
    void onProgress(const engine::SearchReply &reply);

    engine::DocumentEngine *const engine_;
    std::unique_ptr<engine::ReplyHandle> running_;
    int pagesSearched_ = 0;
    bool searchedAll_ = false;
};

} // namespace viewer
