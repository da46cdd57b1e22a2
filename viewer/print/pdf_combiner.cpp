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
        parts_.append({std::move(part), 0, -1});
    connect(engine_, &engine::DocumentEngine::opened, this, &PdfCombiner::onOpened);
    connect(engine_, &engine::DocumentEngine::pagesExtracted, this, &PdfCombiner::onExtracted);
}

PdfCombiner::~PdfCombiner() {
    if (running_) {
        if (waiting_)
            engine_->cancel(parts_[copying_].document, waiting_);
        closeDocuments();
    }
}

bool PdfCombiner::start(QFileDevice *output) {
    if (running_ || parts_.isEmpty() || !output || !output->isOpen())
        return false;
    output_ = engine::FileHandle(::fcntl(output->handle(), F_DUPFD_CLOEXEC, 0));
    if (!output_.isValid())
        return false;
    running_ = true;
    // All are opened at once, to know the pages of the whole before the
    // first is copied.
    for (Part &part : parts_) {
        part.document = engine_->newDocumentId();
        engine_->open({part.document, part.part.path});
    }
    return true;
}

void PdfCombiner::abort() {
    if (!running_)
        return;
    aborted_ = true;
    if (waiting_)
        engine_->cancel(parts_[copying_].document, waiting_);
    waiting_ = 0;
    finish(false, -1);
}

void PdfCombiner::onOpened(const engine::OpenReply &reply) {
    if (!running_ || copying_ >= 0)
        return;
    for (int i = 0; i < parts_.size(); ++i) {
        Part &part = parts_[i];
        if (part.document != reply.document || part.pageCount >= 0)
            continue;
        if (!reply.error.ok() || reply.pageCount <= 0) {
            finish(false, i);
            return;
        }
        part.pageCount = reply.pageCount;
        total_ += reply.pageCount;
        if (++opened_ == parts_.size()) {
            emit progress(0, total_);
            copyNext();
        }
        return;
    }
}

void PdfCombiner::copyNext() {
    ++copying_;
    if (copying_ == parts_.size()) {
        finish(true, -1);
        return;
    }
    const Part &part = parts_[copying_];
    engine::ExtractPagesRequest request;
    request.document = part.document;
    request.request = engine_->newRequestId();
    for (int page = 0; page < part.pageCount; ++page)
        request.pages.append(page);
    request.output = output_;
    request.append = copying_ > 0;
    request.bookmark = part.part.title;
    waiting_ = request.request;
    partDone_ = 0;
    engine_->extractPages(request);
}

void PdfCombiner::onExtracted(const engine::ExtractPagesReply &reply) {
    if (!running_ || copying_ < 0 || reply.document != parts_[copying_].document ||
        reply.request != waiting_)
        return;
    if (reply.pagesDone > partDone_) {
        partDone_ = std::min(reply.pagesDone, parts_[copying_].pageCount);
        emit progress(done_ + partDone_, total_);
    }
    if (!reply.finished)
        return;
    waiting_ = 0;
    if (!reply.error.ok()) {
        finish(false, copying_);
        return;
    }
    done_ += parts_[copying_].pageCount;
    engine_->close(parts_[copying_].document);
    parts_[copying_].document = 0;
    copyNext();
}

void PdfCombiner::closeDocuments() {
    for (Part &part : parts_) {
        if (part.document)
            engine_->close(part.document);
        part.document = 0;
    }
}

void PdfCombiner::finish(bool ok, int failedPart) {
    if (!running_)
        return;
    running_ = false;
    closeDocuments();
    output_ = {};
    emit finished(ok, failedPart);
}

} // namespace viewer
