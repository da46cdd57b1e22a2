// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/threaded_engine.h"

#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/text_search.h"

#include <QElapsedTimer>

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

// Carries out the jobs asked of an open session: page sizes, drawing, text and page info, the
// outline, copying pages out and searching. A job answers through deliver, or through
// answerDropped once it is closed or cancelled. Drawing, text and search put a cookie on their own
// stack, enter it in the session under the request id and arm the watchdog with it; they must
// disarm and take the entry back before the cookie goes. Sizes, outline and copying hold
// documentMutex throughout, while the rest lease a document.
constexpr int textTimeoutMs = 5000;
// A search runs a few pages at a time, so that drawing can come in between.
constexpr int searchSliceMs = 40;
// How often a copy of pages into a new PDF says how far it got.
constexpr int extractProgressMs = 200;

} // namespace

// Mirrors lightness and keeps the hue by adding one shift to all three channels. The largest
// becomes 255 minus the smallest and the reverse, so no channel leaves 0 to 255: (200, 50, 20) has
// shift 35 and becomes (235, 85, 55). Pixels are read as QRgb, so the image must have 32 bits per
// pixel.
void invertLightness(QImage *image) {
    for (int y = 0; y < image->height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const QRgb p = line[x];
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
            line[x] = qRgba(r + shift, g + shift, b + shift, qAlpha(p));
        }
    }
}

// The range is cut to the pages there are: first 8 and count 5 in a document of 10 pages gives
// pages 8 and 9. Closing the session ends the loop early.
void ThreadedEngine::runPageSizes(Session &session, const PageSizesRequest &request) {
    PageSizesReply reply;
    reply.document = session.id;
    reply.first = request.first;
    if (session.closed) {
        answerDropped(request);
        return;
    }
    {
        const std::lock_guard lock(session.documentMutex);
        if (!session.document) {
            answerDropped(request);
            return;
        }
        const int last = std::min(request.first + request.count, session.document->pageCount());
        const mupdf::ThreadContext ctx(session.family);
        for (int page = std::max(0, request.first); page < last && !session.closed; ++page) {
            QSizeF size;
            if (!session.document->pageSize(ctx, page, &size).ok())
                size = QSizeF();
            // A page that cannot be measured still gets an entry, an empty size, so that later
            // sizes keep their positions.
            reply.sizes.append(size);
        }
    }
    deliver(reply);
}

// Draws in two steps: get the page's display list, from the session's cache or by recording it,
// then render that list at the scale and tile asked for.
void ThreadedEngine::runRender(Session &session, const RenderRequest &request) {
    mupdf::Cookie cookie;
    {
        const std::lock_guard lock(session.requestMutex);
        // Looking up the id creates the entry if there is none, hence the erase when the request
        // is dropped.
        auto &entry = session.requests[request.request];
        if (session.closed || entry.state == Session::State::Cancelled) {
            session.requests.erase(request.request);
            answerDropped(request);
            return;
        }
        entry.state = Session::State::Running;
        entry.cookie = &cookie;
    }
    RenderReply reply = replyTo(request);

    bool waitedTooLong = false;
    session.awaitFirstPage(watchdog_, request, &cookie, &waitedTooLong);
    // Armed after the wait for the first page, so that the wait does not use up this request's own
    // limit.
    const std::uint64_t token = watchdog_.arm(&cookie, request.timeoutMs);
    std::shared_ptr<mupdf::DisplayList> list;
    if (waitedTooLong) {
        // finishRender turns only a failed reply into a timeout, so the overlong wait has to leave
        // an error here.
        reply.error = {ErrorKind::Aborted, u"aborted"_s};
    } else {
        list = session.cachedList(request.page);
        if (!list) {
            // Recorded on a document of this worker's own, beside the
            // other workers' pages.
            const Session::Lease doc = session.lease();
            if (!doc) {
                reply.error = {ErrorKind::Failed, u"document not open"_s};
            } else {
                const mupdf::ThreadContext ctx(doc->family());
                reply.error = doc->recordPage(ctx, request.page, &cookie, &list);
                if (reply.error.ok())
                    session.keepList(request.page, list);
            }
        }
    }
    if (reply.error.ok()) {
        reply.pageSize = list->pageSize();
        // The lease has ended by now, so the document is free while pixels are drawn. The context
        // comes from the list's own family, since a cached list may have been recorded on another
        // worker's document.
        const mupdf::ThreadContext ctx(list->family());
        reply.error = list->render(ctx, request.scale, request.tile, &cookie, &reply.image,
                                   &reply.tile, options_.allocateImage);
        if (reply.error.ok() && request.dark)
            invertLightness(&reply.image);
    }
    finishRender(session, request, std::move(reply), watchdog_.disarm(token) || waitedTooLong);
}

// The common end of runRender and runFirstPage. State is read and the entry erased under one lock,
// so a cancel that came before drops even a finished image.
void ThreadedEngine::finishRender(Session &session, const RenderRequest &request, RenderReply reply,
                                  bool timedOut) {
    bool cancelled = false;
    {
        const std::lock_guard lock(session.requestMutex);
        cancelled = session.requests[request.request].state == Session::State::Cancelled;
        session.requests.erase(request.request);
    }
    if (session.closed || cancelled) {
        answerDropped(request);
        return;
    }
    // An image completed although the limit had passed is still delivered. The message counts
    // pages from one, so page 0 is reported as page 1.
    if (timedOut && !reply.error.ok())
        reply.error = {
            ErrorKind::Timeout,
            u"page %1 took longer than %2 ms"_s.arg(request.page + 1).arg(request.timeoutMs)};
    if (!reply.error.ok()) {
        reply.image = QImage();
        qCDebug(lcEngine) << "cannot draw page" << request.page << reply.error.message;
    }
    deliver(reply);
}

void ThreadedEngine::runPageInfo(Session &session, const PageInfoRequest &request) {
    readPage(session, request,
             [&](const mupdf::Document &doc, mupdf::Cookie *cookie, PageInfoReply *reply) {
                 const mupdf::ThreadContext ctx(doc.family());
                 return doc.pageContent(ctx, request.page, cookie, &reply->pageSize, &reply->text,
                                        &reply->links, &reply->annotations);
             });
}

void ThreadedEngine::runPageText(Session &session, const PageTextRequest &request) {
    readPage(session, request,
             [&](const mupdf::Document &doc, mupdf::Cookie *cookie, PageTextReply *reply) {
                 return session.pageText(doc, request.page, cookie, &reply->text);
             });
}

// The frame shared by runPageInfo and runPageText: read gets the leased document, the cookie and
// the reply to fill, and returns the error. Registering, timing, cancelling and answering happen
// here.
template <typename Request, typename Read>
void ThreadedEngine::readPage(Session &session, const Request &request, Read read) {
    mupdf::Cookie cookie;
    if (!session.setCookie(request.request, &cookie)) {
        session.forget(request.request);
        answerDropped(request);
        return;
    }
    const std::uint64_t token = watchdog_.arm(&cookie, textTimeoutMs);
    auto reply = replyTo(request);
    {
        const Session::Lease doc = session.lease();
        if (!doc)
            reply.error = {ErrorKind::Failed, u"document not open"_s};
        else
            reply.error = read(*doc, &cookie, &reply);
    }
    const bool timedOut = watchdog_.disarm(token);
    // Asked before forget, which gives up the entry for this id.
    const bool cancelled = session.isCancelled(request.request);
    session.forget(request.request);
    if (cancelled) {
        answerDropped(request);
        return;
    }
    if (timedOut && !reply.error.ok())
        reply.error = {ErrorKind::Timeout, u"page %1 text took too long"_s.arg(request.page)};
    // An aborted read may have filled in part of the text, which must not pass for the whole page.
    if (!reply.error.ok()) {
        reply.text = {};
        // Decided at compile time, so the line is not built for a PageTextRequest.
        if constexpr (std::is_same_v<Request, PageInfoRequest>)
            reply.links.clear();
    }
    deliver(reply);
}

// Has neither cookie nor time limit: once reading starts it runs to its end with documentMutex
// held.
void ThreadedEngine::runOutline(Session &session) {
    OutlineReply reply;
    reply.document = session.id;
    if (session.closed) {
        answerDropped(OutlineRequest{session.id});
        return;
    }
    {
        const std::lock_guard lock(session.documentMutex);
        // session.closed was read without the lock, so the document is checked again once the lock
        // is held.
        if (!session.document) {
            answerDropped(OutlineRequest{session.id});
            return;
        }
        const mupdf::ThreadContext ctx(session.family);
        reply.error = session.document->outline(ctx, &reply.entries, &reply.cut);
    }
    deliver(reply);
}

void ThreadedEngine::runExtract(Session &session, const ExtractPagesRequest &request) {
    if (session.isCancelled(request.request)) {
        session.forget(request.request);
        answerDropped(request);
        return;
    }
    ExtractPagesReply reply = replyTo(request);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // Handed to extractPages, which learns from false that the request was cancelled; no cookie or
    // watchdog is used here. Progress is throttled: with steps at 90, 180 and 270 ms, only the
    // third sends a reply and restarts the clock.
    const auto step = [&](int done) {
        if (session.isCancelled(request.request))
            return false;
        if (done > 0 && sinceProgress.elapsed() >= extractProgressMs) {
            sinceProgress.restart();
            ExtractPagesReply progress = replyTo(request);
            progress.finished = false;
            progress.pagesDone = done;
            deliver(progress);
        }
        return true;
    };
    {
        const std::lock_guard lock(session.documentMutex);
        if (!session.document) {
            reply.error = {ErrorKind::Failed, u"document not open"_s};
        } else {
            const mupdf::ThreadContext ctx(session.family);
            reply.error = session.document->extractPages(ctx, request, step, &reply.bytes);
        }
    }
    const bool cancelled = session.isCancelled(request.request);
    session.forget(request.request);
    if (cancelled) {
        answerDropped(request);
        return;
    }
    if (reply.error.ok())
        reply.pagesDone = int(request.pages.size());
    else
        qCDebug(lcEngine) << "cannot copy pages" << reply.error.message;
    deliver(reply);
}

// Searches one slice, delivers its matches and queues itself again until the pages run out. The
// place is kept in state->nextPage, and the queued call holds both shared pointers, so session and
// state outlive the gap between slices.
void ThreadedEngine::runSearch(const std::shared_ptr<Session> &session,
                               const std::shared_ptr<SearchState> &state) {
    const RequestId id = state->request.request;
    SearchReply reply;
    reply.document = session->id;
    reply.request = id;
    QElapsedTimer slice;
    slice.start();
    int pageCount = 0;
    while (!session->isCancelled(id)) {
        // A new cookie for each page, so that a page aborted for taking too long does not stop the
        // next.
        mupdf::Cookie cookie;
        PageText text;
        Error error;
        {
            // Leased page by page, so that other work can have the document in between.
            const Session::Lease doc = session->lease();
            if (!doc) {
                reply.error = {ErrorKind::Failed, u"document not open"_s};
                break;
            }
            pageCount = doc->pageCount();
            if (state->nextPage >= pageCount)
                break;
            session->setCookie(id, &cookie);
            const std::uint64_t token = watchdog_.arm(&cookie, textTimeoutMs);
            error = session->pageText(*doc, state->nextPage, &cookie, &text);
            watchdog_.disarm(token);
            // The session must let go of the cookie before it goes out of scope at the end of this
            // pass.
            session->setCookie(id, nullptr);
        }
        // A page whose text cannot be read has no matches; the search
        // goes on.
        if (error.ok()) {
            for (const auto &[from, to] : findInText(text.text, state->request.query))
                reply.matches.append({state->nextPage, text.rects(from, to)});
        }
        ++state->nextPage;
        // Checked after a page is done, so each slice moves on by at least one. With pages of 15
        // ms, a slice ends after the third, at 45 ms.
        if (slice.elapsed() >= searchSliceMs)
            break;
    }
    if (session->isCancelled(id)) {
        session->forget(id);
        answerDropped(state->request, state->nextPage);
        return;
    }
    reply.pagesSearched = state->nextPage;
    reply.finished = !reply.error.ok() || state->nextPage >= pageCount;
    // Between slices the id stays known, so that a cancel arriving then is seen by the next one.
    if (reply.finished)
        session->forget(id);
    deliver(reply);
    if (!reply.finished)
        run([this, session, state] { runSearch(session, state); }, schedule::kSearch);
}

} // namespace viewer::engine
