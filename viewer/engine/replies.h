// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What both engines share about answering: the reply to a request that fails
// or is dropped as a whole (the request's own numbers, no content, the
// error), and the signal each kind of reply goes out on. Only the engines'
// sources include this header.

#include "viewer/engine/document_engine.h"

#include <utility>

namespace viewer::engine {

// requestOutline() takes a bare id; as a request it is this.
struct OutlineRequest {
    DocumentId document = 0;
};

// The reply to request before any work: its own numbers, no content, error.
// As it is, the answer to a request that fails or is dropped whole.
inline OpenReply replyTo(const OpenRequest &request, const Error &error = {}) {
    OpenReply reply;
    reply.document = request.document;
    reply.error = error;
    return reply;
}

// Page sizes carry no error: no sizes is the failure.
inline PageSizesReply replyTo(const PageSizesRequest &request, const Error & = {}) {
    return {request.document, request.first, {}};
}

inline OutlineReply replyTo(const OutlineRequest &request, const Error &error = {}) {
    return {request.document, {}, false, error};
}

// The last reply of the search: pagesSearched pages were searched.
inline SearchReply replyTo(const SearchRequest &request, const Error &error = {},
                           int pagesSearched = 0) {
    SearchReply reply;
    reply.document = request.document;
    reply.request = request.request;
    reply.pagesSearched = pagesSearched;
    reply.finished = true;
    reply.error = error;
    return reply;
}

// The last reply of a copy of pages that failed or was dropped.
inline ExtractPagesReply replyTo(const ExtractPagesRequest &request, const Error &error = {}) {
    ExtractPagesReply reply;
    reply.document = request.document;
    reply.request = request.request;
    reply.finished = true;
    reply.error = error;
    return reply;
}

// Requests about one page and their replies.
template <typename Reply, typename Request> Reply pageReplyTo(const Request &request, Error error) {
    Reply reply;
    reply.document = request.document;
    reply.request = request.request;
    reply.page = request.page;
    reply.error = std::move(error);
    return reply;
}

inline RenderReply replyTo(const RenderRequest &request, const Error &error = {}) {
    auto reply = pageReplyTo<RenderReply>(request, error);
    reply.scale = request.scale;
    reply.tile = request.tile;
    return reply;
}

inline PageInfoReply replyTo(const PageInfoRequest &request, const Error &error = {}) {
    return pageReplyTo<PageInfoReply>(request, error);
}

inline PageTextReply replyTo(const PageTextRequest &request, const Error &error = {}) {
    return pageReplyTo<PageTextReply>(request, error);
}

// The signal for a reply of its kind: a ReplySignals one but for the
// bookmarks, which only the engine carries.
inline auto signalFor(const OpenReply &) {
    return &DocumentEngine::opened;
}
inline auto signalFor(const PageSizesReply &) {
    return &DocumentEngine::pageSizesReady;
}
inline auto signalFor(const RenderReply &) {
    return &DocumentEngine::rendered;
}
inline auto signalFor(const PageInfoReply &) {
    return &DocumentEngine::pageInfoReady;
}
inline auto signalFor(const PageTextReply &) {
    return &DocumentEngine::pageTextReady;
}
inline auto signalFor(const OutlineReply &) {
    return &DocumentEngine::outlineReady;
}
inline auto signalFor(const SearchReply &) {
    return &DocumentEngine::searchProgress;
}
inline auto signalFor(const ExtractPagesReply &) {
    return &DocumentEngine::pagesExtracted;
}

// Emits reply on engine's signal for its kind.
template <typename Reply> void emitReply(DocumentEngine *engine, const Reply &reply) {
    emit(engine->*signalFor(reply))(reply);
}

} // namespace viewer::engine
