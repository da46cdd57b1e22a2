// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/print/pdf_combiner.h"

#include "viewer/engine/document_engine.h"

#include <QFileDevice>

#include <fcntl.h>

namespace viewer {

PdfCombiner::PdfCombiner(engine::DocumentEngine *engine, QList<CombinedPart> parts, QObject *parent)
    : QObject(parent)
    , engine_(engine) {
    for (CombinedPart &part : parts)
        parts_.push_back({std::move(part), nullptr, -1});
}

// The handles cancel what is under way and close the documents.
PdfCombiner::~PdfCombiner() = default;

bool PdfCombiner::start(QFileDevice *output) {
    if (running_ || parts_.empty() || !output || !output->isOpen())
        return false;
    // The combiner holds its own duplicate of the descriptor, which it can close without closing
    // the caller's file. When fcntl() fails it gives -1 and the handle is not valid.
    output_ = engine::FileHandle(::fcntl(output->handle(), F_DUPFD_CLOEXEC, 0));
    if (!output_.isValid())
        return false;
    running_ = true;
    // All are opened at once, to know the pages of the whole before the
    // first is copied.
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        engine::OpenRequest request;
        request.path = parts_[i].part.path;
        parts_[i].document = engine_->ask(request);
        // The index i stays right, as parts_ does not grow after the constructor.
        connect(parts_[i].document.get(), &engine::ReplyHandle::opened, this,
                [this, i](const engine::OpenReply &reply) { onOpened(i, reply); });
    }
    return true;
}

void PdfCombiner::abort() {
    if (!running_)
        return;
    // Set before finish(), whose signal is sent at once, so a slot can already read isAborted().
    aborted_ = true;
    finish(false, -1);
}

void PdfCombiner::onOpened(std::size_t i, const engine::OpenReply &reply) {
    Part &part = parts_[i];
    // Drops a reply that comes after the run ended, and a second one for the same part, which
    // would be counted twice.
    if (!running_ || part.pageCount >= 0)
        return;
    // A document without pages fails the run as well, since a part must add at least one page.
    if (!reply.error.ok() || reply.pageCount <= 0) {
        finish(false, int(i));
        return;
    }
    part.pageCount = reply.pageCount;
    total_ += reply.pageCount;
    // Replies may come in any order, so it is their number that starts the copying, which then
    // goes by the order of the parts.
    if (++opened_ == parts_.size()) {
        emit progress(0, total_);
        copyNext();
    }
}

void PdfCombiner::copyNext() {
    // Goes from -1 to 0 on the first call. With 2 parts the third call reaches 2 and ends the run.
    ++copying_;
    if (copying_ == int(parts_.size())) {
        finish(true, -1);
        return;
    }
    const Part &part = parts_[std::size_t(copying_)];
    engine::ExtractPagesRequest request;
    request.document = part.document->document();
    for (int page = 0; page < part.pageCount; ++page)
        request.pages.append(page);
    request.output = output_;
    // The first part starts the file and the later ones are added to it.
    request.append = copying_ > 0;
    request.bookmark = part.part.title;
    partDone_ = 0;
    copy_ = engine_->ask(request);
    connect(copy_.get(), &engine::ReplyHandle::pagesExtracted, this, &PdfCombiner::onExtracted);
}

void PdfCombiner::onExtracted(const engine::ExtractPagesReply &reply) {
    Part &part = parts_[std::size_t(copying_)];
    if (reply.pagesDone > partDone_) {
        // Held to the part's page count so that the sum cannot pass the total. With 3 pages done
        // before and 2 of this part's 5, it reports 5 of 8.
        partDone_ = std::min(reply.pagesDone, part.pageCount);
        emit progress(done_ + partDone_, total_);
    }
    if (!reply.finished)
        return;
    copy_.reset();
    if (!reply.error.ok()) {
        finish(false, copying_);
        return;
    }
    done_ += part.pageCount;
    part.document.reset(); // copied: closed
    copyNext();
}

void PdfCombiner::finish(bool ok, int failedPart) {
    // Keeps finished to one signal a run, whichever of an error, an abort or the last part comes
    // first.
    if (!running_)
        return;
    running_ = false;
    copy_.reset();
    for (Part &part : parts_)
        part.document.reset();
    // Closes the duplicate descriptor only; the caller's file stays open for reading.
    output_ = {};
    emit finished(ok, failedPart);
}

} // namespace viewer
