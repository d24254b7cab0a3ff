#include "PlayerEventRing.h"

void TPlayerEventRing::Queue(const TRingEvent& event) {
    std::lock_guard guard(lock_);
    const int last = (first_ + count_ - 1) % SlotCount;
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
    notEmpty_.Set();
}

TRingEvent TPlayerEventRing::Take() {
    std::lock_guard guard(lock_);
    if (count_ == 0) return {};
    TRingEvent event = slots_[first_];
    first_ = (first_ + 1) % SlotCount;
    if (--count_ == 0) notEmpty_.Reset();
    return event;
}
