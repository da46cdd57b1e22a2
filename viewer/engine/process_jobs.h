// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/replies.h"

#include <QByteArray>

#include <map>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace viewer::engine {

enum class JobKind : quint8 { Open, Sizes, Render, Info, Outline, Search, Text, Extract };

// What names a request and its reply: render, page info, page text, search
// and extract requests by their id, the others by document (and first page).
struct JobKey {
    JobKind kind = JobKind::Open;
    DocumentId document = 0;
    quint64 id = 0;

    bool operator<(const JobKey &o) const {
        return std::tie(kind, document, id) < std::tie(o.kind, o.document, o.id);
    }
    bool operator==(const JobKey &o) const {
        return kind == o.kind && document == o.document && id == o.id;
    }
};

using JobRequest =
    std::variant<OpenRequest, PageSizesRequest, RenderRequest, PageInfoRequest, OutlineRequest,
                 SearchRequest, PageTextRequest, ExtractPagesRequest>;

struct Job {
    JobKey key;
    JobRequest request;
    int priority = 0;
    quint64 order = 0;     // of arrival, among equal priorities
    quint64 epoch = 0;     // of the document's open it belongs to
    bool reopen = false;   // our own open in a new helper, not the client's
    bool dropped = false;  // cancelled: its answer from the helper is awaited, not passed on
    bool answered = false; // a search that has sent progress already
    int limitMs = 0;
    qint64 deadline = 0; // while in flight, on the engine's clock
    // Sent while every worker of the helper was busy: it waits there for
    // one, and its time limit starts again each time one is freed.
    bool waitsThere = false;
};

// The frame a job goes to the helper as. documentFd is the document's file,
// for an open; the descriptor is a copy the channel closes once sent.
struct JobFrame {
    helper::FrameType type = helper::FrameType::Open;
    QByteArray payload;
    int fd = -1;
};
// False when the file the job needs cannot be handed over.
bool frameOf(const Job &job, int documentFd, JobFrame *frame);

// The jobs of the helper client: those waiting their turn here, best first,
// and those sent to the helper and not answered yet.
class JobQueue {
public:
    using Waiting = std::map<std::pair<int, quint64>, Job>;
    using InFlight = std::map<JobKey, Job>;

    // In line behind those of its priority that came before.
    void add(Job job);
    // Back in its old place, as when a killed helper's work goes to the next.
    void putBack(Job job);

    Waiting &waiting() { return waiting_; }
    InFlight &inFlight() { return inFlight_; }
    bool empty() const { return waiting_.empty(); }
    bool sent(const JobKey &key) const { return inFlight_.count(key) != 0; }
    void send(Job job) { inFlight_.emplace(job.key, std::move(job)); }

    // Removes what waits for predicate; marks the sent ones dropped. True
    // when any sent one was newly dropped.
    template <typename Predicate> bool drop(Predicate named) {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (named(it->second.key))
                it = waiting_.erase(it);
            else
                ++it;
        }
        bool any = false;
        for (auto &[key, job] : inFlight_) {
            if (named(key) && !job.dropped) {
                job.dropped = true;
                any = true;
            }
        }
        return any;
    }

    // Requests the helper's workers are on or wait there for (opening goes
    // beside them).
    int working() const;
    // Takes the sent job a reply answers; false for a reply to nothing sent.
    bool take(const JobKey &key, Job *job);
    // A worker of the helper is free: the requests waiting there may start
    // now, so their time limits start again; once no more are in flight
    // than it has workers, each is being worked on.
    void restartWaiting(qint64 now, int graceMs, int workers);
    qint64 firstDeadline() const;
    std::vector<JobKey> late(qint64 now) const;

    InFlight takeInFlight() { return std::exchange(inFlight_, {}); }
    Waiting takeWaiting() { return std::exchange(waiting_, {}); }

private:
    Waiting waiting_; // best first
    InFlight inFlight_;
    quint64 orders_ = 0;
};

} // namespace viewer::engine
