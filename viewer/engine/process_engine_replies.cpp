// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine in a helper process: the helper's replies, read and passed on
// to whoever still waits for them.
#include "viewer/engine/process_engine.h"

#include "viewer/engine/replies.h"
#include "viewer/engine/schedule.h"

#include <new>
#include <utility>

#include <unistd.h>

namespace viewer::engine {

namespace {

using helper::FrameType;

template <typename Reply> bool read(const helper::Frame &frame, Reply *reply) {
    QDataStream in(frame.payload);
    helper::prepare(in);
    in >> *reply;
    return in.status() == QDataStream::Ok;
}

} // namespace

// Takes the job a reply answers off the list; nothing for a reply to
// nothing we sent (ignored).
std::optional<Job> ProcessEngine::take(const Key &key) {
    Job job;
    if (!jobs_.take(key, &job))
        return std::nullopt;
    jobs_.restartWaiting(clock_.elapsed(), options_.helperGraceMs, slots_);
    return job;
}

// False when the frame cannot be from a working helper.
bool ProcessEngine::dispatch(helper::Frame &frame) {
    // The helper is not trusted with our memory: a count in a frame
    // that asks for more than there is ends the helper, not us.
    try {
        return dispatchFrame(frame);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ProcessEngine::dispatchFrame(helper::Frame &frame) {
    if (frame.type != FrameType::Rendered && frame.fd >= 0) {
        ::close(frame.fd);
        frame.fd = -1;
    }
    switch (frame.type) {
    case FrameType::Opened: {
        OpenReply reply;
        if (!read(frame, &reply))
            return false;
        onOpened(reply);
        break;
    }
    case FrameType::PageSizes: {
        PageSizesReply reply;
        if (!read(frame, &reply))
            return false;
        const auto job = take({Kind::Sizes, reply.document, quint64(quint32(reply.first))});
        if (job && wanted(*job))
            emit pageSizesReady(reply);
        break;
    }
    case FrameType::Rendered:
        if (!onRendered(frame))
            return false;
        break;
    case FrameType::PageInfo: {
        PageInfoReply reply;
        if (!read(frame, &reply))
            return false;
        const auto job = take({Kind::Info, reply.document, reply.request});
        if (job && wanted(*job))
            emit pageInfoReady(reply);
        break;
    }
    case FrameType::PageText: {
        PageTextReply reply;
        if (!read(frame, &reply))
            return false;
        const auto job = take({Kind::Text, reply.document, reply.request});
        if (job && wanted(*job))
            emit pageTextReady(reply);
        break;
    }
    case FrameType::Outline: {
        OutlineReply reply;
        if (!read(frame, &reply))
            return false;
        const auto job = take({Kind::Outline, reply.document, 0});
        if (job && wanted(*job))
            emit outlineReady(reply);
        break;
    }
    case FrameType::Search: {
        SearchReply reply;
        if (!read(frame, &reply))
            return false;
        if (!onProgress({Kind::Search, reply.document, reply.request}, reply))
            return true;
        break;
    }
    case FrameType::Extracted: {
        ExtractPagesReply reply;
        if (!read(frame, &reply))
            return false;
        if (!onProgress({Kind::Extract, reply.document, reply.request}, reply))
            return true;
        break;
    }
    default:
        return false;
    }
    pump();
    return true;
}

// A reply of a request answered as it goes (a search, a copy of pages):
// passed on when wanted. False while the request is still running, its
// time limit then starting again.
template <typename Reply> bool ProcessEngine::onProgress(const Key &key, const Reply &reply) {
    if (!reply.finished) {
        const auto it = jobs_.inFlight().find(key);
        if (it == jobs_.inFlight().end())
            return false;
        it->second.answered = true;
        it->second.deadline = clock_.elapsed() + it->second.limitMs + options_.helperGraceMs;
        const bool want = wanted(it->second);
        armDeadline();
        if (want)
            emitReply(this, reply);
        return false;
    }
    const auto job = take(key);
    if (job && wanted(*job))
        emitReply(this, reply);
    return true;
}

void ProcessEngine::onOpened(const OpenReply &reply) {
    const auto job = take({Kind::Open, reply.document, 0});
    if (!job || !wanted(*job))
        return;
    Doc &doc = docs_.at(reply.document);
    doc.reopening = false;
    if (!reply.error.ok()) {
        doc.state = Doc::State::Failed;
        doc.lost = job->reopen;
    } else {
        doc.state = Doc::State::Open;
        doc.helper = helper_.generation();
        if (!reply.path.isEmpty())
            doc.path = reply.path;
    }
    if (reply.error.ok() && reply.firstPage.request != 0)
        expectFirstPage(*job, reply.firstPage);
    if (!job->reopen)
        emit opened(reply);
}

// The helper draws the first page in the open job, unasked: its reply is
// awaited as that of a render request sent now, under the same limits,
// and is cancelled, lost or sent again with a new helper the same way.
void ProcessEngine::expectFirstPage(const Job &open, const RenderRequest &drawing) {
    Job job;
    job.key = {Kind::Render, drawing.document, drawing.request};
    job.request = drawing;
    job.priority = schedule::clientPriority(drawing.priority);
    job.epoch = open.epoch;
    job.limitMs = drawing.timeoutMs > 0 ? drawing.timeoutMs : unlimitedRenderMs;
    job.deadline = clock_.elapsed() + job.limitMs + options_.helperGraceMs;
    jobs_.send(std::move(job));
    armDeadline();
}

bool ProcessEngine::onRendered(helper::Frame &frame) {
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{std::exchange(frame.fd, -1)};
    RenderReply reply;
    bool hasImage = false;
    qint32 width = 0;
    qint32 height = 0;
    qint64 offset = -1;
    {
        QDataStream in(frame.payload);
        helper::prepare(in);
        in >> reply >> hasImage >> width >> height >> offset;
        const bool inArena = hasImage && offset >= 0;
        if (in.status() != QDataStream::Ok || (inArena && !helper_.arena()) ||
            (hasImage && !inArena) != (closer.fd >= 0))
            return false;
    }
    QString why;
    if (hasImage && offset >= 0) {
        // Taken even when nobody waits for it, so that the helper gets
        // the part back; refused, the helper is not to be trusted.
        reply.image =
            helper_.arena()->image(quint64(offset), width, height, options_.maxImageBytes, &why);
        if (reply.image.isNull())
            return false;
    }
    const auto job = take({Kind::Render, reply.document, reply.request});
    if (!job || !wanted(*job))
        return true;
    if (hasImage && offset < 0) {
        reply.image = helper::mapSharedImage(std::exchange(closer.fd, -1), width, height,
                                             options_.maxImageBytes, &why);
        if (reply.image.isNull() && reply.error.ok())
            reply.error = {ErrorKind::EngineFailed, why};
    }
    if (!reply.error.ok())
        reply.image = QImage();
    emit rendered(reply);
    return true;
}

} // namespace viewer::engine
