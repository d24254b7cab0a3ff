/*
 * An unbounded queue shared between threads: Push appends under the lock and wakes one waiter, and
 * Wait blocks until an event is present and then takes the oldest.
 */
#include "PlayerEvents.h"

void TPlayerEventQueue::Push(TPlayerEvent event) {
    {
        std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    // Notifying after the lock is released means the woken waiter does not block at once on the
    // mutex.
    added_.notify_one();
}

TPlayerEvent TPlayerEventQueue::Wait() {
    std::unique_lock guard(lock_);
    added_.wait(guard, [this] { return !events_.empty(); });
    TPlayerEvent event = events_.front();
    events_.pop_front();
    return event;
}
