// The player's ring of events for the host: positions and states, delivered by the event thread.
#pragma once

#include "ConvertThread.h"
#include "VUZivozo.h"

#include <array>
#include <cstdint>
#include <mutex>

enum TRingEventKind { rkNone = 0, rkPosition = 1, rkState = 2, rkQuit = 3 };

struct TRingEvent {
    TRingEventKind Kind = rkNone;
    TPlayState State = psPlay;
    int64_t Position = 0;
};

class TPlayerEventRing {
  public:
    static constexpr int SlotCount = 10;

    // A burst of the same kind keeps only its newest event; a full ring drops its oldest.
    void Queue(const TRingEvent& event);
    // The oldest event; kind rkNone when the ring is empty.
    TRingEvent Take();
    void WaitNotEmpty() const { notEmpty_.Wait(); }

  private:
    std::mutex lock_;
    std::array<TRingEvent, SlotCount> slots_;
    int first_ = 0;
    int count_ = 0;
    TManualResetEvent notEmpty_{false};
};
