#pragma once

#include "viewer/engine/engine_types.h"

#include <QObject>

#include <memory>

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine

// Whether an open document has any text at all, for telling a search that
// found nothing in a document of scanned pages from one that found nothing
// in its text. Reads the text of its pages in order, below the pages on
// screen, until one has some.
class TextProbe : public QObject {
    Q_OBJECT
public:
    explicit TextProbe(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~TextProbe() override;

    // Pages [0, pageCount) of document; the probe under way stops.
    void start(engine::DocumentId document, int pageCount);
    void stop();
    bool isRunning() const { return bool(request_); }

signals:
    // anyText: some page has text. Without text, complete says whether every
    // page was read (a page that failed leaves it open).
    void finished(bool anyText, bool complete);

private:
    void ask();
    void onText(const engine::PageTextReply &reply);

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    std::unique_ptr<engine::ReplyHandle> request_; // the page being read
    int page_ = 0;
    int pageCount_ = 0;
    bool complete_ = true;
};

} // namespace viewer
