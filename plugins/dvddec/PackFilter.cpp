#include "PackFilter.h"

#include <cstring>

namespace {

constexpr uint8_t packStart = 0xBA;
constexpr uint8_t endCode = 0xB9;
constexpr uint8_t privateStream1 = 0xBD;
constexpr uint8_t paddingStream = 0xBE;
constexpr uint8_t privateStream2 = 0xBF;
constexpr int64_t clockWrap = int64_t(1) << 33;

bool isStartCode(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

bool isMpeg2Pack(const uint8_t* pack) {
    return isStartCode(pack) && pack[3] == packStart && (pack[4] & 0xC0) == 0x40;
}

// Calls visit(streamId, start, end) for each packet of the pack, start at its start code, end past it.
template <class TVisit> void forEachPacket(const uint8_t* pack, TVisit visit) {
    int pos = 14 + (pack[13] & 7);
    while (pos + 6 <= DvdPackSize && isStartCode(pack + pos)) {
        const uint8_t id = pack[pos + 3];
        if (id <= endCode) break; // end code, or no packet at all
        const int end = pos + 6 + ((pack[pos + 4] << 8) | pack[pos + 5]);
        if (end > DvdPackSize) break;
        visit(id, pos, end);
        pos = end;
    }
}

int64_t shifted(int64_t value, int64_t shift) {
    return ((value + shift) % clockWrap + clockWrap) % clockWrap;
}

// PTS or DTS field: 4 prefix bits, then 33 bits in groups of 3, 15 and 15, each followed by a marker bit.
int64_t readTimestamp(const uint8_t* p) {
    return (int64_t(p[0] >> 1 & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

void shiftTimestamp(uint8_t* p, int64_t shift) {
    const int64_t v = shifted(readTimestamp(p), shift);
    p[0] = uint8_t((p[0] & 0xF1) | ((v >> 29) & 0x0E) | 1);
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t(((v >> 14) & 0xFE) | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t(((v << 1) & 0xFE) | 1);
}

// MPEG-2 pack header system clock reference base (bytes 4 to 8); the extension bits are kept.
void shiftClockReference(uint8_t* pack, int64_t shift) {
    uint8_t* p = pack + 4;
    int64_t v = (int64_t(p[0] >> 3 & 7) << 30) | (int64_t(p[0] & 3) << 28) | (int64_t(p[1]) << 20) |
                (int64_t(p[2] >> 3) << 15) | (int64_t(p[2] & 3) << 13) | (int64_t(p[3]) << 5) | (p[4] >> 3);
    v = shifted(v, shift);
    p[0] = uint8_t(0x44 | ((v >> 27) & 0x38) | ((v >> 28) & 3));
    p[1] = uint8_t(v >> 20);
    p[2] = uint8_t(((v >> 12) & 0xF8) | 4 | ((v >> 13) & 3));
    p[3] = uint8_t(v >> 5);
    p[4] = uint8_t(((v & 0x1F) << 3) | 4 | (p[4] & 3));
}

// Start of the packet's data past an MPEG-2 header, or -1 when the header is not one.
int dataStart(const uint8_t* pack, int start, int end) {
    if (start + 9 > end || (pack[start + 6] & 0xC0) != 0x80) return -1;
    const int data = start + 9 + pack[start + 8];
    return data <= end ? data : -1;
}

void shiftPacketTimestamps(uint8_t* pack, int start, int end, int64_t shift) {
    if (dataStart(pack, start, end) < 0) return;
    const uint8_t flags = pack[start + 7] & 0xC0;
    const int headerLength = pack[start + 8];
    if ((flags & 0x80) && headerLength >= 5) shiftTimestamp(pack + start + 9, shift);
    if (flags == 0xC0 && headerLength >= 10) shiftTimestamp(pack + start + 14, shift);
}

bool keepPacket(const uint8_t* pack, uint8_t id, int start, int end, const TPackRule& rule) {
    if (id >= 0xC0 && id <= 0xDF) return id == rule.AudioId || rule.Also[id];
    if (id == privateStream2) return false;
    if (id != privateStream1) return true;
    const int data = dataStart(pack, start, end);
    if (data < 0 || data >= end) return false;
    const uint8_t subStream = pack[data];
    if (subStream >= 0x20 && subStream <= 0x3F)
        return (rule.SubtitleId != 0 && subStream == rule.SubtitleId) || rule.Also[subStream];
    if (subStream >= 0x80 && subStream <= 0xAF) return subStream == rule.AudioId || rule.Also[subStream];
    return true;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

} // namespace

void FilterPack(uint8_t* pack, const TPackRule& rule) {
    if (!isMpeg2Pack(pack)) return;
    if (rule.ClockShift != 0) shiftClockReference(pack, rule.ClockShift);
    forEachPacket(pack, [&](uint8_t id, int start, int end) {
        if (id == paddingStream) return;
        if (!keepPacket(pack, id, start, end, rule)) {
            pack[start + 3] = paddingStream;
            std::memset(pack + start + 6, 0xFF, end - start - 6);
        } else if (rule.ClockShift != 0 && (id == privateStream1 || (id >= 0xC0 && id <= 0xEF))) {
            shiftPacketTimestamps(pack, start, end, rule.ClockShift);
        }
    });
}

bool ReadSequenceSize(const uint8_t* pack, int& width, int& height) {
    if (!isMpeg2Pack(pack)) return false;
    bool found = false;
    forEachPacket(pack, [&](uint8_t id, int start, int end) {
        if (found || id < 0xE0 || id > 0xEF) return;
        const int data = dataStart(pack, start, end);
        if (data < 0) return;
        // Sequence header: start code 0xB3, then 12 bits of width and 12 bits of height.
        for (int at = data; at + 7 <= end; ++at) {
            if (!isStartCode(pack + at) || pack[at + 3] != 0xB3) continue;
            width = (pack[at + 4] << 4) | (pack[at + 5] >> 4);
            height = ((pack[at + 5] & 0x0F) << 8) | pack[at + 6];
            found = width > 0 && height > 0;
            return;
        }
    });
    return found;
}

bool ReadNavTimes(const uint8_t* pack, uint32_t& start, uint32_t& end) {
    if (!isMpeg2Pack(pack)) return false;
    bool found = false;
    forEachPacket(pack, [&](uint8_t id, int begin, int finish) {
        // Presentation control packet: sub-stream 0, then the start and end times at data bytes 12 and 16.
        if (found || id != privateStream2 || finish - begin < 6 + 1 + 20 || pack[begin + 6] != 0) return;
        start = bigEndian32(pack + begin + 7 + 12);
        end = bigEndian32(pack + begin + 7 + 16);
        found = true;
    });
    return found;
}

void ForEachSubpicturePacket(const uint8_t* pack,
                             const std::function<void(int, int64_t, const uint8_t*, int)>& visit) {
    if (!isMpeg2Pack(pack)) return;
    forEachPacket(pack, [&](uint8_t id, int start, int end) {
        if (id != privateStream1) return;
        const int data = dataStart(pack, start, end);
        if (data < 0 || data >= end || pack[data] < 0x20 || pack[data] > 0x3F) return;
        const bool hasPts = (pack[start + 7] & 0x80) && pack[start + 8] >= 5;
        visit(pack[data], hasPts ? readTimestamp(pack + start + 9) : -1, pack + data + 1, end - data - 1);
    });
}
