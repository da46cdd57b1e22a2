// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace viewer::engine {

namespace mupdf {
class Cookie;
}

// Aborts engine work that runs past its time limit, from a thread of its own:
// the engine only polls its cookie, it cannot time itself.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Aborts cookie after timeoutMs unless disarmed first. Returns a token.
    std::uint64_t arm(mupdf::Cookie *cookie, int timeoutMs);
    // Returns true when the time limit had already passed.
    bool disarm(std::uint64_t token);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point deadline;
        mupdf::Cookie *cookie = nullptr;
        bool fired = false;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextToken_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace viewer::engine
