#pragma once
// How long a store operation waits for another process's lock on the store file (an SQLite tool
// holding a write transaction, a program holding flock on a Jet file) before it gives up and
// reports the message as not stored. Both back ends poll in short steps, so a waiting operation
// also gives up at once when `giveUp` is set from another thread (the station stopping), and it
// raises `waiting` while it waits, so that its caller can tell a locked store from a slow one.
//
// Plain C++: shared by the back ends and the Jet engine.

#include <atomic>
#include <chrono>

namespace store {

struct LockWait {
    static constexpr std::chrono::milliseconds kDefaultLimit{3000};
    // One poll step: short against the limit, long enough not to spin.
    static constexpr std::chrono::milliseconds kStep{10};

    std::chrono::milliseconds limit = kDefaultLimit;
    const std::atomic<bool>* giveUp = nullptr;
    std::atomic<bool>* waiting = nullptr;

    // Whether another poll step may follow after `waited`; raises `waiting` while it says yes.
    [[nodiscard]] bool mayWaitMore(std::chrono::steady_clock::duration waited) const {
        const bool more = waited < limit && (giveUp == nullptr || !giveUp->load(std::memory_order_relaxed));
        if (waiting != nullptr) {
            waiting->store(more, std::memory_order_relaxed);
        }
        return more;
    }
    void doneWaiting() const {
        if (waiting != nullptr) {
            waiting->store(false, std::memory_order_relaxed);
        }
    }
};

// The reason a store operation names when the lock was not released in time.
inline constexpr const char* kLockedReason = "locked by another process";

} // namespace store
