/*
 * Runs a print job as a chain of engine requests, in one of two ways. For a PDF file a single
 * request copies the pages through a descriptor, and its replies drive the progress. For images
 * each page goes through askSize(), onPageSizes(), then askBand() and onRendered() in turn until
 * the bands reach the foot of the page, and pageDone() moves on to the next one. The handle in
 * waiting_ stands for the request under way. Once the job runs, success, failure and abort() all
 * end in finish(), which emits finished() a single time.
 */
#include "viewer/print/print_job.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/schedule.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

constexpr int maxDpi = 300;
constexpr qint64 bandPixels = qint64(16) << 20;
// A page that takes longer is left blank rather than hold the print run.
constexpr int pageTimeoutMs = 60000;

} // namespace

PrintJob::Output PrintJob::outputFor(const QPrinter &printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()
               ? Output::PdfFile
               : Output::Images;
}

// A printer at 1200 dpi offering 600 and 1200 has a coarsest of 600, so the cap rises from 300 to
// 600 and the result is 600. The lower bound of 1 keeps a zero or negative resolution out of the
// scale.
int PrintJob::imageDpi(int resolution, const QList<int> &supported) {
    int cap = maxDpi;
    if (!supported.isEmpty()) {
        const int coarsest = *std::min_element(supported.begin(), supported.end());
        cap = std::max(cap, coarsest);
    }
    return std::clamp(resolution, 1, cap);
}

PrintJob::PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
                   QList<int> pages, QObject *parent)
    : PrintJob(engine, document, printer, std::move(pages), outputFor(*printer), parent) {}

PrintJob::PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
                   QList<int> pages, Output output, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , document_(document)
    , printer_(printer)
    , pages_(std::move(pages))
    , output_(output)
    , dpi_(imageDpi(printer->resolution(), printer->supportedResolutions())) {}

// A request still under way is cancelled with its handle.
PrintJob::~PrintJob() {
    // Tears the run down without finish(), so no finished() is emitted while the job is being
    // destroyed.
    if (running_) {
        if (file_)
            file_->cancelWriting();
        if (painter_.isActive())
            painter_.end();
    }
}

bool PrintJob::start() {
    if (running_ || pages_.isEmpty())
        return false;
    if (output_ == Output::PdfFile)
        return startFile();
    if (!painter_.begin(printer_))
        return false;
    running_ = true;
    askSize();
    return true;
}

// The file is made here and written by the engine through its descriptor;
// it takes its name only once it is whole.
bool PrintJob::startFile() {
    file_ = std::make_unique<QSaveFile>(printer_->outputFileName());
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        return false;
    }
    // The engine gets a duplicate, so its descriptor and the one file_ holds can be closed
    // separately. Both refer to the same open file, so the bytes written through one are those
    // commit() puts under the final name.
    const engine::FileHandle output(::fcntl(file_->handle(), F_DUPFD_CLOEXEC, 0));
    if (!output.isValid()) {
        file_->cancelWriting();
        file_.reset();
        return false;
    }
    engine::ExtractPagesRequest request;
    request.document = document_;
    request.pages = pages_;
    request.output = output;
    // Must be set by the time a reply comes, since finish() does nothing for a job that is not
    // running.
    running_ = true;
    wait(engine_->ask(request));
    return true;
}

void PrintJob::abort() {
    if (!running_)
        return;
    aborted_ = true;
    waiting_.reset();
    // The painter is active only for image output; a file run never begins it, so the printer has
    // nothing to abort.
    if (painter_.isActive())
        printer_->abort();
    finish(false);
}

void PrintJob::wait(std::unique_ptr<engine::ReplyHandle> handle) {
    // Replacing the handle drops the previous request. The signals are connected after ask() has
    // returned, so the reply has to come later, through the event loop.
    waiting_ = std::move(handle);
    connect(waiting_.get(), &engine::ReplyHandle::pagesExtracted, this, &PrintJob::onExtracted);
    connect(waiting_.get(), &engine::ReplyHandle::pageSizesReady, this, &PrintJob::onPageSizes);
    connect(waiting_.get(), &engine::ReplyHandle::rendered, this, &PrintJob::onRendered);
}

void PrintJob::onExtracted(const engine::ExtractPagesReply &reply) {
    if (reply.pagesDone > done_) {
        done_ = std::min(reply.pagesDone, int(pages_.size()));
        emit progress(done_, int(pages_.size()));
    }
    if (!reply.finished)
        return;
    waiting_.reset();
    // A copy that reports no error but fewer pages than asked for still counts as failed.
    finish(reply.error.ok() && done_ == pages_.size());
}

void PrintJob::askSize() {
    pageSize_ = QSizeF();
    wait(engine_->ask(engine::PageSizesRequest{document_, pages_[index_], 1}));
}

void PrintJob::onPageSizes(const engine::PageSizesReply &reply) {
    waiting_.reset();
    // A page without a usable size is left blank and the run goes on, but ok_ stays false and
    // makes the whole run end as failed.
    if (reply.sizes.isEmpty()) {
        ok_ = false;
        pageDone();
        return;
    }
    if (reply.sizes.first().isEmpty()) {
        ok_ = false;
        pageDone();
        return;
    }
    pageSize_ = reply.sizes.first();
    const QRect area = printer_->pageLayout().paintRectPixels(printer_->resolution());
    // The smaller ratio lets the whole page fit: 595 x 842 pt on 2480 x 3508 pixels gives
    // min(4.168, 4.166), so the height decides.
    fit_ = std::min(area.width() / pageSize_.width(), area.height() / pageSize_.height());
    // For a 1200 dpi printer drawn at 300 the factor is 0.25; onRendered() then stretches each
    // band by 4 to fill the same area.
    renderScale_ = fit_ * std::min(1.0, double(dpi_) / std::max(1, printer_->resolution()));
    origin_ = QPointF((area.width() - pageSize_.width() * fit_) / 2,
                      (area.height() - pageSize_.height() * fit_) / 2);
    imageSize_ = QSize(int(std::ceil(pageSize_.width() * renderScale_)),
                       int(std::ceil(pageSize_.height() * renderScale_)));
    bandTop_ = 0;
    askBand();
}

void PrintJob::askBand() {
    // An image 5000 pixels wide gets bands of 16777216 / 5000 = 3355 rows, so 7000 rows take three
    // bands of 3355, 3355 and 290.
    const int bandHeight = int(
        std::clamp<qint64>(bandPixels / std::max(1, imageSize_.width()), 1, imageSize_.height()));
    engine::RenderRequest request;
    request.document = document_;
    request.page = pages_[index_];
    request.scale = renderScale_;
    request.tile = QRect(0, bandTop_, imageSize_.width(),
                         std::min(bandHeight, imageSize_.height() - bandTop_));
    request.priority = engine::schedule::kPrintPage;
    request.timeoutMs = pageTimeoutMs;
    wait(engine_->ask(request));
}

void PrintJob::onRendered(const engine::RenderReply &reply) {
    waiting_.reset();
    if (!reply.error.ok()) {
        ok_ = false;
        pageDone();
        return;
    }
    const double k = fit_ / renderScale_;
    const QRectF target(origin_.x() + reply.tile.left() * k, origin_.y() + reply.tile.top() * k,
                        reply.tile.width() * k, reply.tile.height() * k);
    painter_.drawImage(target, reply.image);
    // QRect::bottom() is the last row inside the tile, so the next band starts one below it.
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
    // painter_.begin() has already opened the first page, so newPage() comes only between pages;
    // before the index check it would add an empty sheet at the end.
    if (!printer_->newPage()) {
        finish(false);
        return;
    }
    askSize();
}

void PrintJob::finish(bool ok) {
    if (!running_)
        return;
    // Cleared first, so that abort() called from a slot of finished() finds nothing left to do.
    running_ = false;
    bool ended = painter_.isActive() ? painter_.end() : true;
    if (file_) {
        if (ok)
            ended = file_->commit();
        else
            file_->cancelWriting();
        file_.reset();
    }
    emit finished(ok && ended);
}

} // namespace viewer
