// Counting the subpictures of a subtitle stream, and which of them the disc forces on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// True when the subpicture unit (its size field first, then its pixels and display control sequences)
// shows itself with the forced start of display, which a player obeys even with subtitles off.
bool SubpictureForced(const uint8_t* unit, int size);

struct TSubpictureScan {
    int32_t Events = 0;
    std::vector<int64_t> ForcedTimes; // presentation times (90 kHz) of the forced ones
};

// Puts the packets of one subpicture stream together into whole units and counts them.
class TSubpictureCounter {
  public:
    // The data of one packet after its sub-stream byte; pts -1 when the packet has none.
    void Add(int64_t pts, const uint8_t* data, int size);
    // Forgets a unit begun: the packets that would complete it were not read.
    void Break();
    const TSubpictureScan& Events() const { return events_; }

  private:
    std::vector<uint8_t> unit_;
    size_t expected_ = 0;
    int64_t pts_ = -1;
    TSubpictureScan events_;
};
