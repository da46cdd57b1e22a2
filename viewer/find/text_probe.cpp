/*
 * Finds out whether a document has text by asking the engine for one page at a time, each reply
 * either ending the probe or leading to the next page.
 */
#include "viewer/find/text_probe.h"

#include "viewer/engine/document_engine.h"

namespace viewer {

TextProbe::TextProbe(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {
    connect(engine_, &engine::DocumentEngine::pageTextReady, this, &TextProbe::onText);
}

void TextProbe::start(engine::DocumentId document, int pageCount) {
    // Must run before document_ changes, since the cancel names the old document.
    stop();
    document_ = document;
    page_ = 0;
    pageCount_ = pageCount;
    complete_ = true;
    // With nothing to read, finished comes from within this call.
    if (!document || pageCount <= 0) {
        emit finished(false, false);
        return;
    }
    ask();
}

void TextProbe::stop() {
    if (request_ && document_)
        engine_->cancel(document_, request_);
    request_ = 0;
}

// One page at a time: a document with text answers at its first page.
void TextProbe::ask() {
    request_ = engine_->newRequestId();
    engine::PageTextRequest request;
    request.document = document_;
    request.request = request_;
    request.page = page_;
    engine_->requestPageText(request);
}

void TextProbe::onText(const engine::PageTextReply &reply) {
    // The engine's signal also brings replies to other requests; those and late ones are dropped.
    if (!request_ || reply.document != document_ || reply.request != request_)
        return;
    // Cleared before emitting, so a receiver may start a new probe.
    request_ = 0;
    if (!reply.error.ok())
        complete_ = false;
    else if (!reply.text.text.trimmed().isEmpty()) {
        emit finished(true, complete_);
        return;
    }
    if (++page_ < pageCount_) {
        ask();
        return;
    }
    emit finished(false, complete_);
}

} // namespace viewer
