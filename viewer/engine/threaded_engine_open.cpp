// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/threaded_engine.h"

#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/path_resolver.h"

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

// The first page recorded ahead without a request to draw it for: no longer
// than a render request's default.
constexpr int recordAheadMs = 5000;

} // namespace

void ThreadedEngine::openInto(Session &session, const EngineOptions &options,
                              const FileHandle &file, const QString &password, OpenReply *reply) {
    const std::lock_guard lock(session.documentMutex);
    auto family =
        mupdf::ContextFamily::create(options.memoryBudget, options.storeSize, &reply->error);
    std::unique_ptr<mupdf::Document> document;
    if (family) {
        const mupdf::ThreadContext ctx(family);
        reply->error = mupdf::Document::open(ctx, file, options.maxPageCount, password, &document);
        if (reply->error.ok())
            describe(ctx, *document, reply);
    }
    if (reply->error.ok())
        adopt(session, options, std::move(family), std::move(document));
}

void ThreadedEngine::describe(const mupdf::ThreadContext &ctx, const mupdf::Document &document,
                              OpenReply *reply) {
    reply->pageCount = document.pageCount();
    reply->title = document.title();
    reply->pageLabels = document.pageLabels();
    QSizeF size;
    // A first page without a size is drawn as a failed page later; it
    // does not make the whole document unreadable.
    if (!document.pageSize(ctx, 0, &size).ok())
        size = QSizeF(595, 842);
    reply->firstPageSize = size;
}

void ThreadedEngine::adopt(Session &session, const EngineOptions &options,
                           std::shared_ptr<mupdf::ContextFamily> family,
                           std::unique_ptr<mupdf::Document> document) {
    session.family = std::move(family);
    session.document = std::move(document);
    const std::lock_guard copiesLock(session.copiesMutex);
    // One document for each worker, within a quarter of the budget.
    session.maxCopies = schedule::workerThreads(options.threads) - 1;
    session.copyBudget = options.memoryBudget / 4;
    session.copyStoreSize = options.storeSize / 4;
}

bool ThreadedEngine::takeOver(Ahead &ahead, Session &session, const EngineOptions &options,
                              const FileHandle &file, const QString &password, OpenReply *reply) {
    ahead.done.wait();
    Session &from = *ahead.session;
    if (!password.isEmpty() || !ahead.file.isValid() || ahead.state.size < 0 ||
        !(fileState(file.fd()) == ahead.state))
        return false;
    const std::scoped_lock locks(session.documentMutex, from.documentMutex);
    if (!from.document)
        return false;
    const mupdf::ThreadContext ctx(from.family);
    describe(ctx, *from.document, reply);
    adopt(session, options, std::move(from.family), std::move(from.document));
    if (auto list = from.cachedList(0))
        session.keepList(0, std::move(list));
    return true;
}

void ThreadedEngine::runAhead(Ahead &ahead, const EngineOptions &options,
                              const FileHandle &handed) {
    Session &session = *ahead.session;
    const ResolvedPath resolved =
        handed.isValid() ? ResolvedPath{ahead.path, {}, handed} : resolveDocumentPath(ahead.path);
    OpenReply reply;
    reply.error = resolved.error;
    if (reply.error.ok())
        reply.error = checkFileShape(resolved.file.fd());
    // Taken before reading: a change while it is read shows as one.
    const FileState state = fileState(resolved.file.fd());
    if (reply.error.ok() && !session.closed)
        openInto(session, options, resolved.file, {}, &reply);
    if (reply.error.ok() && !session.closed) {
        mupdf::Cookie &cookie = session.firstPage.cookie;
        const std::uint64_t token = watchdog_.arm(&cookie, recordAheadMs);
        Error error;
        const std::shared_ptr<mupdf::DisplayList> list = session.recordFirstPage(&error);
        // Drawn now as the open to come is to draw it, so that the page is
        // ready before the client has asked.
        const double scale = scaleAcross(ahead.width, reply.firstPageSize);
        if (list && scale > 0 && !session.closed) {
            const auto &allocate =
                options.allocateFirstPage ? options.allocateFirstPage : options.allocateImage;
            DrawnAhead drawn;
            const mupdf::ThreadContext ctx(list->family());
            if (list->render(ctx, scale, QRect(), &cookie, &drawn.image, &drawn.tile, allocate)
                    .ok() &&
                !drawn.image.isNull()) {
                if (ahead.dark)
                    invertLightness(&drawn.image);
                drawn.scale = scale;
                drawn.dark = ahead.dark;
                ahead.drawn = std::move(drawn);
            }
        }
        watchdog_.disarm(token);
        ahead.file = resolved.file;
        ahead.state = state;
    }
    ahead.finished.set_value();
}

void ThreadedEngine::dropAhead(const std::shared_ptr<Ahead> &ahead) {
    closeSession(ahead->session);
    ahead->session->firstPage.cookie.abort();
    release({ahead->session});
}

void ThreadedEngine::runOpen(const std::shared_ptr<Session> &held, const EngineOptions &options,
                             const OpenRequest &request, Ahead *ahead) {
    Session &session = *held;
    const QString &path = request.path;
    if (session.closed) {
        answerDropped(request);
        return;
    }
    OpenReply reply;
    reply.document = session.id;
    // A file handed over was found and opened by the viewer already.
    ResolvedPath resolved;
    if (request.file.isValid())
        resolved = {path, {}, request.file};
    else
        resolved = resolveDocumentPath(path);
    reply.error = resolved.error;
    reply.path = resolved.path;
    // Said at once, rather than after minutes of looking for objects in
    // gigabytes that hold none.
    if (reply.error.ok())
        reply.error = checkFileShape(resolved.file.fd());
    DrawnAhead drawnAhead;
    if (reply.error.ok()) {
        if (ahead && takeOver(*ahead, session, options, resolved.file, request.password, &reply))
            drawnAhead = std::move(ahead->drawn);
        else
            openInto(session, options, resolved.file, request.password, &reply);
    }
    if (!reply.error.ok())
        qCDebug(lcEngine) << "cannot open" << path << reply.error.message;
    const bool firstPage = reply.error.ok() && request.showFirstPage;
    // Before the reply, so that a request for the page finds it under way.
    if (firstPage)
        reply.firstPage = session.expectFirstPage(request, reply.firstPageSize);
    deliver(reply);
    // While the reply travels, the page is interpreted and drawn.
    if (firstPage)
        runFirstPage(held, reply.firstPage, reply.firstPageSize, std::move(drawnAhead));
}

std::future<QImage> ThreadedEngine::prepareImage(QSizeF size, double scale) {
    auto promise = std::make_shared<std::promise<QImage>>();
    std::future<QImage> image = promise->get_future();
    // As the engine rounds the page's corners to pixels, for a page
    // whose corner is at the origin.
    const int width = int(std::ceil(size.width() * scale - 0.001));
    const int height = int(std::ceil(size.height() * scale - 0.001));
    const auto &allocate =
        options_.allocateFirstPage ? options_.allocateFirstPage : options_.allocateImage;
    pool_.start(
        [promise, width, height, allocate] {
            QImage made = allocate ? allocate(width, height)
                                   : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            if (!made.isNull())
                made.fill(Qt::white);
            promise->set_value(std::move(made));
        },
        schedule::kOpen);
    return image;
}

void ThreadedEngine::runFirstPage(const std::shared_ptr<Session> &session,
                                  const RenderRequest &drawing, QSizeF size, DrawnAhead ahead) {
    mupdf::Cookie &cookie = session->firstPage.cookie;
    const std::uint64_t token =
        watchdog_.arm(&cookie, drawing.request ? drawing.timeoutMs : recordAheadMs);
    // Only exactly the image asked for: the same scale in thousandths, the
    // same lightness, the whole page.
    const bool takeAhead =
        drawing.request && !ahead.image.isNull() && drawing.tile.isNull() &&
        std::lround(ahead.scale * 1000.0) == std::lround(drawing.scale * 1000.0) &&
        ahead.dark == drawing.dark;
    if (!takeAhead)
        ahead = {};
    std::future<QImage> prepared;
    if (drawing.request && !takeAhead)
        prepared = prepareImage(size, drawing.scale);
    Error error;
    const std::shared_ptr<mupdf::DisplayList> list = session->recordFirstPage(&error);
    if (!drawing.request) {
        watchdog_.disarm(token);
        return;
    }
    RenderReply reply = replyTo(drawing, error);
    if (list && takeAhead) {
        reply.pageSize = list->pageSize();
        reply.image = std::move(ahead.image);
        reply.tile = ahead.tile;
    } else if (list) {
        reply.pageSize = list->pageSize();
        // The image prepared, if it is there by now and fits.
        const auto &fallback =
            options_.allocateFirstPage ? options_.allocateFirstPage : options_.allocateImage;
        const auto allocate = [&prepared, &fallback](int width, int height) {
            if (prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                QImage image = prepared.get();
                if (image.size() == QSize(width, height))
                    return image;
            }
            return fallback ? fallback(width, height)
                            : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        };
        const mupdf::ThreadContext ctx(list->family());
        reply.error = list->render(ctx, drawing.scale, QRect(), &session->firstPage.cookie,
                                   &reply.image, &reply.tile, allocate);
        if (reply.error.ok() && drawing.dark)
            invertLightness(&reply.image);
    }
    finishRender(*session, drawing, std::move(reply), watchdog_.disarm(token));
}

} // namespace viewer::engine
