/*
 * Default bodies for the engine's optional calls: two do nothing, and extractPages() answers with
 * a failure.
 */
#include "viewer/engine/document_engine.h"

#include "viewer/engine/replies.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace viewer::engine {

void DocumentEngine::openAhead(const OpenRequest &) {}

void DocumentEngine::deliverArrived() {}

// The reply is made from request during the call; only its emission waits for the event loop.
void DocumentEngine::extractPages(const ExtractPagesRequest &request) {
    // Later, as every reply comes: never inside the call.
    QMetaObject::invokeMethod(
        this,
        [this, reply = replyTo(request, {ErrorKind::Failed, u"this engine copies no pages"_s})] {
            emitReply(this, reply);
        },
        Qt::QueuedConnection);
}

} // namespace viewer::engine
