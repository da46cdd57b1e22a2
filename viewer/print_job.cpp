/*
 * Prints pages by having the engine draw them as bands of pixels and painting each band on the
 * printer. A page's size is asked for first, then its bands one after another, and pageDone()
 * starts the next page or ends the run. Replies come as signals of the engine object itself, so
 * each handler first checks that the reply belongs to this job and to the step it is at. waiting_
 * holds the id of the band under way and is 0 while a size is awaited.
 */
#include "viewer/print_job.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/schedule.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Finer gains nothing on paper and costs memory and time.
constexpr double maxDpi = 600;
constexpr qint64 bandPixels = qint64(16) << 20;
// A page that takes longer is left blank rather than hold the print run.
constexpr int pageTimeoutMs = 60000;

} // namespace

PrintJob::PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
                   QList<int> pages, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , document_(document)
    , printer_(printer)
    , pages_(std::move(pages)) {
    // Connected once for the life of the job, so replies can arrive before start() and after the
    // end; running_ screens those out.
    connect(engine_, &engine::DocumentEngine::pageSizesReady, this, &PrintJob::onPageSizes);
    connect(engine_, &engine::DocumentEngine::rendered, this, &PrintJob::onRendered);
}

PrintJob::~PrintJob() {
    if (running_) {
        if (waiting_)
            engine_->cancel(document_, waiting_);
        painter_.end();
    }
}

bool PrintJob::start() {
    if (running_ || pages_.isEmpty() || !painter_.begin(printer_))
        return false;
    running_ = true;
    askSize();
    return true;
}

void PrintJob::abort() {
    if (!running_)
        return;
    // Only a band has an id to cancel. A size still on its way is dropped later by onPageSizes(),
    // as running_ is false by then.
    if (waiting_)
        engine_->cancel(document_, waiting_);
    waiting_ = 0;
    printer_->abort();
    finish(false);
}

void PrintJob::askSize() {
    // An empty size marks that one is awaited; onPageSizes() ignores replies once it is set.
    pageSize_ = QSizeF();
    engine_->requestPageSizes({document_, pages_[index_], 1});
}

void PrintJob::onPageSizes(const engine::PageSizesReply &reply) {
    // The reply may answer a request made by someone else, so the document, the page and the state
    // of the job must all fit.
    if (!running_ || reply.document != document_ || !pageSize_.isEmpty() || waiting_ ||
        reply.first != pages_[index_] || reply.sizes.isEmpty())
        return;
    if (reply.sizes.first().isEmpty()) {
        ok_ = false;
        pageDone();
        return;
    }
    pageSize_ = reply.sizes.first();
    const QRect area = printer_->pageLayout().paintRectPixels(printer_->resolution());
    fit_ = std::min(area.width() / pageSize_.width(), area.height() / pageSize_.height());
    // At 1200 dpi the factor is 600 / 1200 = 0.5, and onRendered() paints each band at twice its
    // size to make up for it.
    renderScale_ = fit_ * std::min(1.0, maxDpi / std::max(1, printer_->resolution()));
    origin_ = QPointF((area.width() - pageSize_.width() * fit_) / 2,
                      (area.height() - pageSize_.height() * fit_) / 2);
    imageSize_ = QSize(int(std::ceil(pageSize_.width() * renderScale_)),
                       int(std::ceil(pageSize_.height() * renderScale_)));
    bandTop_ = 0;
    askBand();
}

void PrintJob::askBand() {
    // An image of 4960 x 7016 pixels gets bands of 16777216 / 4960 = 3382 rows: two of those and a
    // last one of 252.
    const int bandHeight = int(
        std::clamp<qint64>(bandPixels / std::max(1, imageSize_.width()), 1, imageSize_.height()));
    engine::RenderRequest request;
    request.document = document_;
    request.request = engine_->newRequestId();
    request.page = pages_[index_];
    request.scale = renderScale_;
    request.tile = QRect(0, bandTop_, imageSize_.width(),
                         std::min(bandHeight, imageSize_.height() - bandTop_));
    request.priority = engine::schedule::kPrintPage;
    request.timeoutMs = pageTimeoutMs;
    // Set before render() is called, so that the reply finds its id in place however soon it
    // comes.
    waiting_ = request.request;
    engine_->render(request);
}

void PrintJob::onRendered(const engine::RenderReply &reply) {
    if (!running_ || reply.document != document_ || reply.request != waiting_)
        return;
    waiting_ = 0;
    if (!reply.error.ok()) {
        // The rest of the page is given up and the run goes on, to end as failed.
        ok_ = false;
        pageDone();
        return;
    }
    const double k = fit_ / renderScale_;
    const QRectF target(origin_.x() + reply.tile.left() * k, origin_.y() + reply.tile.top() * k,
                        reply.tile.width() * k, reply.tile.height() * k);
    painter_.drawImage(target, reply.image);
    bandTop_ = reply.tile.bottom() + 1;
    if (bandTop_ < imageSize_.height())
        askBand();
    else
        pageDone();
}

void PrintJob::pageDone() {
    ++done_;
    emit progress(done_, int(pages_.size()));
    ++index_;
    if (index_ >= pages_.size()) {
        finish(ok_);
        return;
    }
    // The first page was opened by painter_.begin(), so this comes only between pages.
    if (!printer_->newPage()) {
        finish(false);
        return;
    }
    askSize();
}

void PrintJob::finish(bool ok) {
    if (!running_)
        return;
    // Cleared before finished() goes out, so that its slots see a job that is over.
    running_ = false;
    const bool ended = painter_.isActive() ? painter_.end() : true;
    emit finished(ok && ended);
}

} // namespace viewer
