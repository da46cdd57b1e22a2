// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/process_jobs.h"

#include <algorithm>
#include <limits>

#include <fcntl.h>

namespace viewer::engine {

using helper::FrameType;

// The kind in the key must match the alternative held in the request, since std::get throws
// std::bad_variant_access on a mismatch. On false the payload has not been encoded.
bool frameOf(const Job &job, int documentFd, JobFrame *frame) {
    const auto encode = [&](FrameType type, const auto &value) {
        frame->type = type;
        frame->payload = helper::encode([&](QDataStream &s) { s << value; });
    };
    switch (job.key.kind) {
    case JobKind::Open:
        // A copy of the descriptor for each helper: the channel closes what
        // it sends.
        frame->fd = ::fcntl(documentFd, F_DUPFD_CLOEXEC, 0);
        if (frame->fd < 0)
            return false;
        encode(FrameType::Open, std::get<OpenRequest>(job.request));
        break;
    case JobKind::Sizes:
        encode(FrameType::RequestPageSizes, std::get<PageSizesRequest>(job.request));
        break;
    case JobKind::Render:
        encode(FrameType::Render, std::get<RenderRequest>(job.request));
        break;
    case JobKind::Info:
        encode(FrameType::RequestPageInfo, std::get<PageInfoRequest>(job.request));
        break;
    case JobKind::Outline:
        encode(FrameType::RequestOutline, std::get<OutlineRequest>(job.request).document);
        break;
    case JobKind::Search:
        encode(FrameType::RequestSearch, std::get<SearchRequest>(job.request));
        break;
    case JobKind::Text:
        encode(FrameType::RequestPageText, std::get<PageTextRequest>(job.request));
        break;
    case JobKind::Extract: {
        // The helper writes the file through a copy of its descriptor.
        const auto &request = std::get<ExtractPagesRequest>(job.request);
        frame->fd = ::fcntl(request.output.fd(), F_DUPFD_CLOEXEC, 0);
        if (frame->fd < 0)
            return false;
        encode(FrameType::RequestExtractPages, request);
        break;
    }
    }
    return true;
}

void JobQueue::add(Job job) {
    // Numbers start at 1 and are not reused, so no two added jobs share a place in the map.
    job.order = ++orders_;
    putBack(std::move(job));
}

void JobQueue::putBack(Job job) {
    // The map sorts ascending, so the priority is negated to put the highest first: priority 5,
    // order 9 gives (-5, 9), ahead of priority 2, order 3 at (-2, 3). A job put back keeps its
    // order and so its old place.
    const auto place = std::make_pair(-job.priority, job.order);
    waiting_.emplace(place, std::move(job));
}

int JobQueue::working() const {
    int working = 0;
    for (const auto &[key, job] : inFlight_)
        working += key.kind != JobKind::Open;
    return working;
}

bool JobQueue::take(const JobKey &key, Job *job) {
    const auto it = inFlight_.find(key);
    if (it == inFlight_.end())
        return false;
    *job = std::move(it->second);
    inFlight_.erase(it);
    return true;
}

void JobQueue::restartWaiting(qint64 now, int graceMs, int workers) {
    // The answered job has already been taken out. With 2 workers and 3 requests left, busy is 3
    // and the flag stays; after the next answer busy is 2, so deadlines restart one last time and
    // the flag clears.
    const int busy = working();
    for (auto &[key, job] : inFlight_) {
        if (!job.waitsThere)
            continue;
        job.deadline = now + job.limitMs + graceMs;
        job.waitsThere = busy > workers;
    }
}

qint64 JobQueue::firstDeadline() const {
    // With nothing in flight this stays the maximum, so the hello deadline wins the minimum in
    // armDeadline().
    qint64 first = std::numeric_limits<qint64>::max();
    for (const auto &[key, job] : inFlight_)
        first = std::min(first, job.deadline);
    return first;
}

std::vector<JobKey> JobQueue::late(qint64 now) const {
    std::vector<JobKey> late;
    for (const auto &[key, job] : inFlight_) {
        // A deadline equal to now counts as late, so a timer firing exactly on time finds its job.
        if (job.deadline <= now)
            late.push_back(key);
    }
    return late;
}

} // namespace viewer::engine
