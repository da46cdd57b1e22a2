// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// One open document of the threaded engine: the document, the copies of it
// the workers read pages from side by side, the pages and text kept, the
// requests running on it and the first page drawn ahead. Only the threaded
// engine includes this header.

#include "viewer/engine/document_engine.h"
#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/watchdog.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace viewer::engine {

using ImageAllocator = std::function<QImage(int width, int height)>;

// The scale in thousandths at which a page of size points is drawn across
// width device pixels; 0 when either is unknown or the page would be drawn
// in tiles.
double scaleAcross(double width, QSizeF size);

// The first page, recorded by the open job as soon as its reply is out and,
// when the client asked for it, drawn in the same job. A render request of
// page 0 coming while it is recorded waits for the recording rather than
// recording it again.
struct FirstPage {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false; // the open job records it
    bool awaited = false; // a render request has waited for it
    mupdf::Cookie cookie;
    RenderRequest drawing; // as the open reply tells it; request 0: recorded only
};

// Everything one open document holds. Workers keep it alive while they run;
// the client forgets it on close.
struct Session {
    explicit Session(DocumentId id)
        : id(id) {}

    const DocumentId id;
    std::atomic<bool> closed{false};

    // Guards the engine objects below; the document is not thread-safe.
    std::mutex documentMutex;
    std::shared_ptr<mupdf::ContextFamily> family;
    std::unique_ptr<mupdf::Document> document;

    // Copies of the document for the other workers, so that pages are
    // interpreted side by side rather than one at a time under
    // documentMutex. They share the family, and so its memory budget.
    std::mutex copiesMutex;
    std::vector<std::unique_ptr<mupdf::Document>> idleCopies;
    int copies = 0;    // made, idle or lent
    int maxCopies = 0; // set at open
    bool copyFailed = false;

    // Pages recorded lately, for drawing again at another scale or tile.
    std::mutex listMutex;
    std::list<std::pair<int, std::shared_ptr<mupdf::DisplayList>>> displayLists; // newest first

    // Text read, for searching again.
    std::mutex textMutex;
    std::unordered_map<int, PageText> texts;
    qsizetype textUnits = 0;

    enum class State { Queued, Running, Cancelled };
    struct Request {
        State state = State::Queued;
        mupdf::Cookie *cookie = nullptr;
    };
    std::mutex requestMutex;
    std::unordered_map<RequestId, Request> requests;

    FirstPage firstPage;
    std::size_t copyBudget = 0;    // bytes in use past which no copy is made
    std::size_t copyStoreSize = 0; // the resource store of each copy

    // The document to read pages from for the calling worker, held until
    // the lease ends: the document itself when it is free, else an idle
    // copy, else a new copy while there may be more, else the document when
    // it is free again. Empty when the document is not open.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&) = default;
        Lease &operator=(Lease &&) = default;
        ~Lease();
        explicit operator bool() const { return doc_ != nullptr; }
        const mupdf::Document *operator->() const { return doc_; }
        const mupdf::Document &operator*() const { return *doc_; }

    private:
        friend struct Session;
        Session *session_ = nullptr;
        std::unique_lock<std::mutex> primary_;
        std::unique_ptr<mupdf::Document> copy_;
        const mupdf::Document *doc_ = nullptr;
    };

    std::shared_ptr<mupdf::DisplayList> cachedList(int page);
    void keepList(int page, std::shared_ptr<mupdf::DisplayList> list);
    // The text of a page, from the cache or read now from doc (the document
    // or a copy, held by the caller).
    Error pageText(const mupdf::Document &doc, int page, mupdf::Cookie *cookie, PageText *text);

    Lease lease();
    // A new copy of the document, opened without holding it: null when it
    // cannot be made (then no more are tried) or memory is short.
    std::unique_ptr<mupdf::Document> makeCopy();
    // Gives back what the document and its idle copies hold of objects read
    // from the file, once no page of it is wanted for now.
    void dropCachedObjects();

    bool isCancelled(RequestId request);
    // Sets or clears the cookie of a running request; false when cancelled.
    bool setCookie(RequestId request, mupdf::Cookie *cookie);
    void forget(RequestId request);
    void abortAll();

    // The open job is to prepare page 0, of size points: recorded, and
    // drawn too when request.firstPage names a request and its width gives
    // a scale. Returns the render request it answers (request 0: none),
    // entered among the requests, so that it is cancelled like any other.
    RenderRequest expectFirstPage(const OpenRequest &request, QSizeF size);
    // Records page 0 under the first page's cookie, on the open job's
    // worker, while the open reply travels; the list comes back (null on
    // error), and requests waiting for it go on.
    std::shared_ptr<mupdf::DisplayList> recordFirstPage(Error *error);
    // A render request of page 0 waits for the page being recorded ahead
    // (under its own time limit, and cancelled with it), and then draws it
    // from the list recorded, if one came of it.
    void awaitFirstPage(Watchdog &watchdog, const RenderRequest &request, mupdf::Cookie *own,
                        bool *timedOut);
};

} // namespace viewer::engine
