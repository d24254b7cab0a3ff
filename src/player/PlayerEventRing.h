// The player's ring of reports for its host: positions and states, in order. Whoever queues a report while
// no delivery is under way arranges one, and that report is taken for it at once; the reports queued
// while it is delivered merge by kind (a burst keeps its newest) until the deliverer takes them.
#pragma once

#include "VUZivozo.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

enum TRingEventKind { rkNone = 0, rkPosition = 1, rkState = 2 };

struct TRingEvent {
    TRingEventKind Kind = rkNone;
    TPlayState State = psPlay;
    int64_t Position = 0;
};

class TPlayerEventRing {
  public:
    static constexpr int SlotCount = 10;

    // A burst of the same kind keeps only its newest event; a full ring drops its oldest. True when no
    // delivery is under way: the caller arranges one, and the event is taken for it.
    bool Queue(const TRingEvent& event);
    // The event taken for the delivery, then the oldest queued; kind rkNone when there is none (the
    // delivery then ends) or the ring is closed.
    TRingEvent Take();
    // Nothing is queued or taken any more.
    void Close();

  private:
    std::mutex lock_;
    std::array<TRingEvent, SlotCount> slots_;
    int first_ = 0;
    int count_ = 0;
    bool delivering_ = false;
    TRingEvent taken_; // kind rkNone when the deliverer has it
    bool closed_ = false;
};
