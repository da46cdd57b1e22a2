// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine in a helper process: the helper's life (started, timed, lost)
// and the error replies given without it.
#include "viewer/engine/process_engine.h"

#include "viewer/engine/replies.h"

#include <algorithm>
#include <utility>
#include <variant>

using namespace Qt::StringLiterals;

namespace viewer::engine {

// Whether a reply for job still has someone waiting for it.
bool ProcessEngine::wanted(const Job &job) const {
    if (job.dropped)
        return false;
    const auto doc = docs_.find(job.key.document);
    return doc != docs_.end() && doc->second.epoch == job.epoch;
}

// The error reply to job, as the threaded engine would send it.
void ProcessEngine::answer(const Job &job, const Error &error) {
    if (!wanted(job))
        return;
    if (job.key.kind == Kind::Open) {
        Doc &doc = docs_.at(job.key.document);
        doc.state = Doc::State::Failed;
        doc.reopening = false;
        if (job.reopen) {
            doc.lost = true;
            return;
        }
    }
    std::visit([&](const auto &request) { emitReply(this, replyTo(request, error)); }, job.request);
}

// Replies are never emitted from inside a request call.
void ProcessEngine::answerLater(Job job, const Error &error) {
    QMetaObject::invokeMethod(
        this, [this, job = std::move(job), error] { answer(job, error); }, Qt::QueuedConnection);
}

void ProcessEngine::failQueuedLater(const QString &why) {
    helperLost_ = true;
    auto queue = jobs_.takeWaiting();
    for (auto &[order, job] : queue) {
        if (job.reopen) {
            if (const auto doc = docs_.find(job.key.document); doc != docs_.end()) {
                doc->second.state = Doc::State::Failed;
                doc->second.lost = true;
            }
        }
        answerLater(std::move(job), {ErrorKind::EngineUnavailable, why});
    }
}

bool ProcessEngine::startHelper() {
    if (!helper_.start())
        return false;
    armDeadline();
    return true;
}

// Told once the helper after one that went or never started is up.
void ProcessEngine::onGreeted() {
    armDeadline();
    if (std::exchange(helperLost_, false)) {
        QMetaObject::invokeMethod(
            this, [this] { emit restarted(); }, Qt::QueuedConnection);
    }
}

void ProcessEngine::onDeadline() {
    if (!helper_.running())
        return;
    // Replies that have arrived are read before anyone is taken as late.
    helper_.readAll();
    if (!helper_.running())
        return;
    const qint64 now = clock_.elapsed();
    if (helper_.helloDeadline() <= now) {
        helperGone({}, u"the engine helper did not start in time"_s);
        return;
    }
    const std::vector<Key> late = jobs_.late(now);
    if (late.empty()) {
        armDeadline();
        return;
    }
    helperGone(late, u"the engine helper did not answer in time"_s);
}

void ProcessEngine::armDeadline() {
    if (!helper_.running() || (jobs_.inFlight().empty() && helper_.greeted())) {
        deadlineTimer_.stop();
        return;
    }
    const qint64 first = std::min(helper_.helloDeadline(), jobs_.firstDeadline());
    deadlineTimer_.start(int(std::clamp<qint64>(first - clock_.elapsed(), 0, 1 << 30)));
}

// The helper has died, hung before its hello or talked nonsense, or is
// killed because the requests in late ran past their limits. Late pages
// and the like get Timeout, a late open EngineFailed (no one can tell a
// document that hangs the engine from an engine that hangs); when it was
// killed, the others it was working on go to the next helper; when it
// went by itself, no one can tell which request did it, so all of them
// get EngineFailed, or EngineUnavailable once it has failed to start
// too often or its file has gone.
void ProcessEngine::helperGone(const std::vector<Key> &late, const QString &why) {
    const bool killed = !late.empty();
    // Requests past their limits in a helper stopped meanwhile (by a
    // signal, a debugger) did not run long: the helper stalled.
    const bool stopped = killed && helper_.stopped();
    helperLost_ = true;
    helper_.drop(why);
    deadlineTimer_.stop();
    // When its file has gone, no document shows until it is back: the
    // reader is told that rather than of a failure.
    helper_.checkPresence();

    const ErrorKind fault =
        helper_.unusable() ? ErrorKind::EngineUnavailable : ErrorKind::EngineFailed;
    auto flying = jobs_.takeInFlight();
    for (auto &[key, job] : flying) {
        if (!wanted(job))
            continue;
        const bool overran = std::find(late.begin(), late.end(), key) != late.end();
        if (overran) {
            const QString late =
                stopped ? u"no answer in %1 ms, the helper stopped"_s : u"no answer in %1 ms"_s;
            answer(job, {key.kind == Kind::Open || stopped ? ErrorKind::EngineFailed
                                                           : ErrorKind::Timeout,
                         late.arg(job.limitMs)});
        } else if (killed && !job.answered) {
            if (job.reopen)
                docs_.at(key.document).reopening = false;
            else
                jobs_.putBack(std::move(job));
        } else {
            answer(job, {fault, why});
        }
    }
    pump();
    // What failed with a stopped helper is asked again once the next
    // one greets (restarted()): it is started now, not when next needed.
    if (stopped && !helper_.running() && !helper_.unusable())
        startHelper();
}

} // namespace viewer::engine
