// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/watchdog.h"

#include "viewer/engine/mupdf_document.h"

namespace viewer::engine {

// Keeps a table of deadlines that arm fills, disarm empties and a single thread scans, all under
// mutex_. Cookies are aborted with that mutex held, so once disarm has returned the watchdog no
// longer touches the cookie, and callers must disarm before destroying it.
Watchdog::Watchdog()
    : thread_([this] { run(); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t Watchdog::arm(mupdf::Cookie *cookie, int timeoutMs) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t token = nextToken_++;
    // A limit of zero or less makes no entry, and disarm then returns false for the token.
    if (timeoutMs > 0) {
        entries_[token] = {Clock::now() + std::chrono::milliseconds(timeoutMs), cookie, false};
        wake_.notify_all();
    }
    return token;
}

bool Watchdog::disarm(std::uint64_t token) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(token);
    if (it == entries_.end())
        return false;
    const bool fired = it->second.fired;
    entries_.erase(it);
    return fired;
}

void Watchdog::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto next = Clock::time_point::max();
        const auto now = Clock::now();
        for (auto &[token, entry] : entries_) {
            if (entry.fired)
                continue;
            if (entry.deadline <= now) {
                entry.cookie->abort();
                entry.fired = true;
            } else if (entry.deadline < next) {
                next = entry.deadline;
            }
        }
        // With no deadline pending, the thread sleeps until arm or the destructor wakes it.
        if (next == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, next);
    }
}

} // namespace viewer::engine
