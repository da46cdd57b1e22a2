// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/document_session.h"

#include "viewer/engine/schedule.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

constexpr std::size_t displayListsKept = 6;
constexpr std::size_t displayListsKeptIdle = 2;
// Text kept for searching the same document again as the reader types: a
// unit costs 34 bytes with its box, so this is some 70 MB at most, a few
// thousand pages of a textbook.
constexpr qsizetype textCacheUnits = qsizetype(2) << 20;

} // namespace

// In thousandths, as the page view asks.
double scaleAcross(double width, QSizeF size) {
    // Written as a negation so that a NaN width gives 0 too, like a zero or negative one.
    if (!(width > 0) || size.isEmpty())
        return 0;
    // A page 612 by 792 points across 1000 pixels gives 1.634 (1.63399 rounded), and so an image
    // of 1001 by 1295 pixels, each side rounded up. A ratio under 0.0005 rounds to 0 and is
    // returned as no scale.
    const double scale = double(std::lround(width / size.width() * 1000.0)) / 1000.0;
    const double pixels = std::ceil(size.width() * scale) * std::ceil(size.height() * scale);
    return scale > 0 && pixels <= double(schedule::kWholePagePixels) ? scale : 0;
}

// Only a lent copy goes back to the idle ones; a lease on the document itself just unlocks
// documentMutex as primary_ is destroyed. A lease that was moved from has no copy left, so nothing
// is returned twice. The session has to outlive its leases.
Session::Lease::~Lease() {
    if (copy_) {
        const std::lock_guard lock(session_->copiesMutex);
        session_->idleCopies.push_back(std::move(copy_));
    }
}

std::shared_ptr<mupdf::DisplayList> Session::cachedList(int page) {
    const std::lock_guard lock(listMutex);
    for (auto it = displayLists.begin(); it != displayLists.end(); ++it) {
        if (it->first == page) {
            // Moves the entry to the front, so that keepList() drops the page unused for longest.
            // Splicing leaves the iterator valid for the return below.
            displayLists.splice(displayLists.begin(), displayLists, it);
            return it->second;
        }
    }
    return {};
}

void Session::keepList(int page, std::shared_ptr<mupdf::DisplayList> list) {
    const std::lock_guard lock(listMutex);
    displayLists.emplace_front(page, std::move(list));
    // A worker still drawing from a list dropped here holds its own reference to it.
    while (displayLists.size() > displayListsKept)
        displayLists.pop_back();
}

Error Session::pageText(const mupdf::Document &doc, int page, mupdf::Cookie *cookie,
                        PageText *text) {
    {
        const std::lock_guard lock(textMutex);
        const auto it = texts.find(page);
        if (it != texts.end()) {
            *text = it->second;
            return {};
        }
    }
    // The page is read without textMutex, so other workers can use the cache meanwhile. Two may
    // then read the same page, hence the second look before storing: counting it twice would make
    // textUnits too large.
    const mupdf::ThreadContext ctx(doc.family());
    const Error error = doc.pageContent(ctx, page, cookie, nullptr, text, nullptr);
    const std::lock_guard lock(textMutex);
    // Text that would pass the limit is still returned to the caller, only not kept; pages already
    // kept are not dropped to make room.
    if (error.ok() && !texts.count(page) && textUnits + text->text.size() <= textCacheUnits) {
        texts.emplace(page, *text);
        textUnits += text->text.size();
    }
    return error;
}

Session::Lease Session::lease() {
    Lease lease;
    lease.session_ = this;
    // Tried without waiting, since a copy may serve when another worker holds the document.
    std::unique_lock primary(documentMutex, std::try_to_lock);
    if (primary.owns_lock()) {
        if (!document)
            return lease;
        lease.doc_ = document.get();
        lease.primary_ = std::move(primary);
        return lease;
    }
    bool make = false;
    {
        const std::lock_guard lock(copiesMutex);
        if (!idleCopies.empty()) {
            lease.copy_ = std::move(idleCopies.back());
            idleCopies.pop_back();
        } else if (copies < maxCopies && !copyFailed && !closed) {
            // Counted before the copy exists, because makeCopy() runs without this lock: with
            // maxCopies 2 and one copy made, the first worker raises the count to 2 and a second
            // one arriving meanwhile makes none. makeCopy() takes the count back if it fails.
            ++copies;
            make = true;
        }
    }
    if (make)
        lease.copy_ = makeCopy();
    if (lease.copy_) {
        lease.doc_ = lease.copy_.get();
        return lease;
    }
    // No copy to be had, so wait for the document. It is looked at again afterwards, and the lease
    // stays empty if there is none.
    primary.lock();
    if (document) {
        lease.doc_ = document.get();
        lease.primary_ = std::move(primary);
    }
    return lease;
}

std::unique_ptr<mupdf::Document> Session::makeCopy() {
    std::unique_ptr<mupdf::Document> copy;
    const mupdf::Document *original = nullptr;
    {
        // The document is only ever replaced at open and dropped with
        // the session, so it can be read from here.
        const std::lock_guard lock(copiesMutex);
        original = document.get();
    }
    // A family of its own, under the same budget: every allocation takes
    // a lock of the family, which the workers would otherwise take turns at.
    if (family && family->bytesInUse() < copyBudget) {
        if (auto own = family->sibling(copyStoreSize, nullptr)) {
            const mupdf::ThreadContext ctx(own);
            if (!original->duplicate(ctx, &copy).ok())
                copy.reset();
        }
    }
    const std::lock_guard lock(copiesMutex);
    if (!copy) {
        // Gives back the place lease() counted for this copy. With copyFailed set, later leases
        // use the document or the copies already made.
        --copies;
        copyFailed = true;
    }
    return copy;
}

void Session::dropCachedObjects() {
    std::vector<std::shared_ptr<mupdf::ContextFamily>> families;
    {
        // The pages drawn last stay recorded, for another zoom or tile.
        const std::lock_guard lock(listMutex);
        while (displayLists.size() > displayListsKeptIdle)
            displayLists.pop_back();
        for (const auto &[page, list] : displayLists) {
            // The session's own family is left out here; the document drops its cached objects
            // further down. Families are gathered under listMutex but emptied after it is
            // released, so that workers looking for a list need not wait.
            if (list->family() != family &&
                std::find(families.begin(), families.end(), list->family()) == families.end())
                families.push_back(list->family());
        }
    }
    // A list recorded from a copy keeps the copy's family, and with it all
    // that family decoded and drew while it drew pages.
    for (const std::shared_ptr<mupdf::ContextFamily> &copyFamily : families)
        copyFamily->dropCaches();
    // When a worker is reading from the document, the rest is left undone rather than waited for,
    // and the idle copies stay.
    std::unique_lock primary(documentMutex, std::try_to_lock);
    if (!primary.owns_lock() || !document)
        return;
    const mupdf::ThreadContext ctx(document->family());
    document->dropCachedObjects(ctx);
    const std::lock_guard lock(copiesMutex);
    // Idle copies go: another burst of pages makes them again.
    copies -= int(idleCopies.size());
    // Copies out on lease remain counted: of 3 made with 2 idle, the count falls to 1.
    idleCopies.clear();
}

bool Session::isCancelled(RequestId request) {
    const std::lock_guard lock(requestMutex);
    const auto it = requests.find(request);
    // An id not in the map counts as cancelled, so a request has to be entered before it is asked
    // about, and is cancelled to any later caller once forget() has run.
    return closed || it == requests.end() || it->second.state == State::Cancelled;
}

bool Session::setCookie(RequestId request, mupdf::Cookie *cookie) {
    const std::lock_guard lock(requestMutex);
    // Makes the entry, as Queued, if the id is not there yet.
    auto &entry = requests[request];
    entry.cookie = cookie;
    // The cancel may have come before there was a cookie to abort; aborting it now keeps that
    // cancel from being lost.
    if (cookie && entry.state == State::Cancelled)
        cookie->abort();
    return entry.state != State::Cancelled;
}

void Session::forget(RequestId request) {
    const std::lock_guard lock(requestMutex);
    requests.erase(request);
}

void Session::abortAll() {
    const std::lock_guard lock(requestMutex);
    // Aborted on its own because no request need point to it when the page is only recorded.
    firstPage.cookie.abort();
    for (auto &[id, request] : requests) {
        if (request.cookie)
            request.cookie->abort();
        request.state = State::Cancelled;
    }
}

RenderRequest Session::expectFirstPage(const OpenRequest &request, QSizeF size) {
    RenderRequest drawing;
    const double scale = scaleAcross(request.firstPageWidth, size);
    if (request.firstPage.request != 0 && scale > 0) {
        drawing = request.firstPage;
        drawing.document = id;
        drawing.page = 0;
        drawing.scale = scale;
        drawing.tile = QRect();
        const std::lock_guard lock(requestMutex);
        // Entered with the first page's cookie, so that cancelling this id stops the recording as
        // well as the drawing.
        requests[drawing.request] = {State::Running, &firstPage.cookie};
    }
    const std::lock_guard lock(firstPage.mutex);
    // Has to be set before recordFirstPage() runs, which clears it; awaitFirstPage() waits only
    // while it is set.
    firstPage.running = true;
    firstPage.drawing = drawing;
    return drawing;
}

std::shared_ptr<mupdf::DisplayList> Session::recordFirstPage(Error *error) {
    std::shared_ptr<mupdf::DisplayList> list;
    *error = {ErrorKind::Aborted, u"closed"_s};
    if (!closed) {
        list = cachedList(0);
        *error = {};
        if (!list) {
            const Session::Lease doc = lease();
            if (!doc) {
                *error = {ErrorKind::Aborted, u"closed"_s};
            } else {
                const mupdf::ThreadContext ctx(doc->family());
                *error = doc->recordPage(ctx, 0, &firstPage.cookie, &list);
                // Kept before running is cleared below, so that a request woken from its wait
                // finds the list in the cache.
                if (error->ok())
                    keepList(0, list);
                else
                    list.reset();
            }
        }
    }
    {
        const std::lock_guard lock(firstPage.mutex);
        // Reached on every path, closed and failed ones included, as a waiting request has no
        // other way to wake.
        firstPage.running = false;
    }
    firstPage.finished.notify_all();
    return list;
}

void Session::awaitFirstPage(Watchdog &watchdog, const RenderRequest &request, mupdf::Cookie *own,
                             bool *timedOut) {
    if (request.page != 0)
        return;
    FirstPage &ahead = firstPage;
    std::unique_lock lock(ahead.mutex);
    // Drawn for a request of its own, or waited for once already: the
    // recording is no one else's to stop.
    if (!ahead.running || ahead.awaited || ahead.drawing.request != 0)
        return;
    ahead.awaited = true;
    // While it waits, the request carries the recording's cookie, so cancelling the request aborts
    // the recording.
    setCookie(request.request, &ahead.cookie);
    const std::uint64_t token = watchdog.arm(&ahead.cookie, request.timeoutMs);
    // The wait has no time limit itself: at the limit the watchdog aborts the cookie, the
    // recording ends early and recordFirstPage() wakes this thread.
    ahead.finished.wait(lock, [&ahead] { return !ahead.running; });
    *timedOut = watchdog.disarm(token);
    // Back to the request's own cookie for the drawing that follows; if the request was cancelled
    // during the wait, this aborts that cookie too.
    setCookie(request.request, own);
}

} // namespace viewer::engine
