#include "SubpictureScan.h"

#include <algorithm>

namespace {

int bigEndian16(const uint8_t* p) {
    return p[0] << 8 | p[1];
}

// Bytes of a display control command with its arguments; 0 for the end of a sequence or an unknown one.
int commandLength(const uint8_t* at, const uint8_t* end) {
    switch (*at) {
    case 0x00: // forced start of display
    case 0x01: // start of display
    case 0x02: // end of display
        return 1;
    case 0x03: // colours
    case 0x04: // contrast
        return 3;
    case 0x05: // display area
        return 7;
    case 0x06: // pixel data addresses
        return 5;
    case 0x07: // colour and contrast changes, with their own length
        return end - at >= 3 ? 1 + bigEndian16(at + 1) : 0;
    default:
        return 0;
    }
}

} // namespace

bool SubpictureForced(const uint8_t* unit, int size) {
    if (size < 4) return false;
    const int length = std::min(size, bigEndian16(unit));
    int sequence = bigEndian16(unit + 2);
    // A unit holds a handful of sequences; a damaged one may point in a circle.
    for (int visited = 0; visited < 64 && sequence >= 4 && sequence + 4 <= length; ++visited) {
        const uint8_t* end = unit + length;
        for (const uint8_t* at = unit + sequence + 4; at < end;) {
            if (*at == 0x00) return true;
            const int step = commandLength(at, end);
            if (step <= 0) break;
            at += step;
        }
        const int next = bigEndian16(unit + sequence + 2);
        if (next <= sequence) break; // the last sequence points at itself
        sequence = next;
    }
    return false;
}

void TSubpictureCounter::Add(int64_t pts, const uint8_t* data, int size) {
    if (size <= 0) return;
    // A packet with a time starts a unit; one left incomplete before it is lost.
    if (pts >= 0 && !unit_.empty()) Break();
    if (unit_.empty()) {
        if (size < 2) return;
        expected_ = size_t(bigEndian16(data));
        pts_ = pts;
        if (expected_ < 4) return;
    }
    unit_.insert(unit_.end(), data, data + size);
    if (unit_.size() < expected_) return;
    ++events_.Events;
    if (SubpictureForced(unit_.data(), int(expected_))) events_.ForcedTimes.push_back(pts_);
    Break();
}

void TSubpictureCounter::Break() {
    unit_.clear();
    expected_ = 0;
    pts_ = -1;
}
