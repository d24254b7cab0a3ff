/*
 * Holds up to ten host reports under one lock. The first report of a delivery goes straight to
 * taken_, and later ones wait in the slots.
 */
#include "PlayerEventRing.h"

bool TPlayerEventRing::Queue(const TRingEvent& event) {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    // The caller that gets true starts the delivery; this event is handed to it first by Take.
    if (!delivering_) {
        delivering_ = true;
        taken_ = event;
        return true;
    }
    const int last = (first_ + count_ - 1) % SlotCount;
    // Positions 1, 2, 3 in a row keep only 3; position, state, position keeps all three.
    if (count_ > 0 && slots_[last].Kind == event.Kind) {
        slots_[last] = event;
    } else {
        if (count_ == SlotCount) {
            first_ = (first_ + 1) % SlotCount;
            --count_;
        }
        slots_[(first_ + count_) % SlotCount] = event;
        ++count_;
    }
    return false;
}

TRingEvent TPlayerEventRing::Take() {
    std::lock_guard guard(lock_);
    if (taken_.Kind != rkNone && !closed_) return std::exchange(taken_, TRingEvent{});
    if (count_ == 0 || closed_) {
        // The delivery ends here, so the next Queue returns true again.
        delivering_ = false;
        return {};
    }
    TRingEvent event = slots_[first_];
    first_ = (first_ + 1) % SlotCount;
    --count_;
    return event;
}

void TPlayerEventRing::Close() {
    std::lock_guard guard(lock_);
    closed_ = true;
    count_ = 0;
    taken_ = {};
}
