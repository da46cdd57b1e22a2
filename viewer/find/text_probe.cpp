/*
 * Asks the engine for a document's pages in turn until one has more than whitespace, then reports
 * whether text was found and whether every page tried was read.
 */
#include "viewer/find/text_probe.h"

#include "viewer/engine/document_engine.h"

namespace viewer {

TextProbe::TextProbe(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {}

TextProbe::~TextProbe() = default;

void TextProbe::start(engine::DocumentId document, int pageCount) {
    stop();
    document_ = document;
    page_ = 0;
    pageCount_ = pageCount;
    complete_ = true;
    // Here finished is emitted before start returns, so receivers must be connected beforehand.
    if (!document || pageCount <= 0) {
        emit finished(false, false);
        return;
    }
    ask();
}

// Ends the probe without emitting finished.
void TextProbe::stop() {
    request_.reset();
}

// One page at a time: a document with text answers at its first page.
void TextProbe::ask() {
    engine::PageTextRequest request;
    request.document = document_;
    request.page = page_;
    request_ = engine_->ask(request);
    connect(request_.get(), &engine::ReplyHandle::pageTextReady, this, &TextProbe::onText);
}

void TextProbe::onText(const engine::PageTextReply &reply) {
    request_.reset();
    // A failed page is passed over: with two pages, the first failing and the second blank, the
    // result is finished(false, false).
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
