// The rewriting of one 2048-byte pack of a title's video files on its way to the reader.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>

constexpr int DvdPackSize = 2048;

// What a title's reader keeps of each pack and how far it moves the pack's clock.
struct TPackRule {
    int AudioId = 0;            // kept audio stream (0x80.., 0x88.., 0xA0.., 0xC0..); 0 keeps none
    int SubtitleId = 0;         // kept subpicture stream (0x20..); 0 keeps none
    int64_t ClockShift = 0;     // 90 kHz ticks added to every SCR, PTS and DTS
    std::bitset<256> Also = {}; // further audio and subpicture streams kept, by id
};

// Turns every packet of an audio or subpicture stream other than the kept ones, and the navigation
// packets, into padding packets of the same length, and moves the clock. A pack that is not an
// MPEG-2 program stream pack is left as it is; nothing is read or written outside the pack.
void FilterPack(uint8_t* pack, const TPackRule& rule);

// The picture size of the first MPEG video sequence header in the pack's video packets. False when the
// pack holds none.
bool ReadSequenceSize(const uint8_t* pack, int& width, int& height);

// The start and end presentation times (90 kHz) of the video object unit a navigation pack opens.
// False when the pack holds no presentation control packet.
bool ReadNavTimes(const uint8_t* pack, uint32_t& start, uint32_t& end);

// Calls visit(subStream, pts, data, size) for each packet of a subpicture stream (0x20 to 0x3F) in the
// pack, data past the sub-stream byte; pts is the packet's presentation time (90 kHz), or -1 when the
// packet has none.
void ForEachSubpicturePacket(const uint8_t* pack,
                             const std::function<void(int, int64_t, const uint8_t*, int)>& visit);
