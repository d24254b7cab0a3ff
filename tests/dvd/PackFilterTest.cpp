/*
 * Builds DVD packs byte by byte and checks FilterPack and ReadNavTimes against them. makePack lays
 * out a pack header with a known clock reference, then the requested packets, then a padding
 * packet that fills the rest. The clock and timestamp helpers write and read the 33-bit fields so
 * that tests can inspect them after filtering. The blanking cases check which streams survive a
 * TPackRule and that every packet keeps its offset and length. The clock tests check that a shift
 * moves the clock reference and every timestamp modulo 2^33, and the damaged cases check that
 * broken packs keep their size.
 */
#include "DvdTestSupport.h"
#include "PackFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TPack = std::vector<uint8_t>;

// Clock fields as the MPEG-2 program stream writes them.
void writeClockReference(uint8_t* p, int64_t v) {
    // Each byte keeps the standard's marker bits set between the groups of value bits; the clock
    // extension is written as zero.
    p[0] = uint8_t(0x44 | ((v >> 30) & 7) << 3 | ((v >> 28) & 3));
    p[1] = uint8_t(v >> 20);
    p[2] = uint8_t(((v >> 15) & 0x1F) << 3 | 4 | ((v >> 13) & 3));
    p[3] = uint8_t(v >> 5);
    p[4] = uint8_t((v & 0x1F) << 3 | 4 | 0);
    p[5] = 0x01;
}
// Reassembles only the 33-bit base, skipping marker bits and extension, so it returns exactly the
// v given to writeClockReference for v below 2^33.
int64_t readClockReference(const uint8_t* p) {
    return int64_t(p[0] >> 3 & 7) << 30 | int64_t(p[0] & 3) << 28 | int64_t(p[1]) << 20 |
           int64_t(p[2] >> 3) << 15 | int64_t(p[2] & 3) << 13 | int64_t(p[3]) << 5 | p[4] >> 3;
}
// prefix is the 4-bit code ahead of the value: makePack passes 2 for a lone PTS, 3 for a PTS
// followed by a DTS, and 1 for the DTS; bit 0 of bytes 0, 2 and 4 is a marker.
void writeTimestamp(uint8_t* p, int prefix, int64_t v) {
    p[0] = uint8_t(prefix << 4 | ((v >> 30) & 7) << 1 | 1);
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t(((v >> 15) & 0x7F) << 1 | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t((v & 0x7F) << 1 | 1);
}
// Inverse of writeTimestamp, dropping the prefix and marker bits.
int64_t readTimestamp(const uint8_t* p) {
    return int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 |
           int64_t(p[3]) << 7 | p[4] >> 1;
}

// One packet for makePack; a negative SubStream, Pts or Dts leaves that field out of the packet.
struct TPacket {
    uint8_t Id;
    int SubStream = -1; // for 0xBD
    int64_t Pts = -1;
    int64_t Dts = -1;
    // Bytes of filler data after the headers.
    int Payload = 64;
};

// Every test pack starts with this clock reference, so a shift can be checked against it.
constexpr int64_t packClock = 900000;

// A pack of the given packets, filled up with a padding packet.
TPack makePack(const std::vector<TPacket>& packets) {
    TPack pack(DvdPackSize, 0);
    pack[2] = 1;
    pack[3] = 0xBA;
    writeClockReference(&pack[4], packClock);
    // Rest of the 14-byte pack header; packets follow from byte 14.
    pack[10] = 0x01, pack[11] = 0x89, pack[12] = 0xC3, pack[13] = 0xF8;
    size_t pos = 14;
    // Bytes 0 and 1 of the start code are already zero; the 16-bit length counts only the bytes
    // after these six.
    auto startPacket = [&](uint8_t id, int length) {
        pack[pos + 2] = 1;
        pack[pos + 3] = id;
        pack[pos + 4] = uint8_t(length >> 8);
        pack[pos + 5] = uint8_t(length);
        pos += 6;
    };
    for (const TPacket& packet : packets) {
        if (packet.Id == 0xBF) { // navigation packet: raw data
            startPacket(packet.Id, packet.Payload);
            std::fill_n(&pack[pos], packet.Payload, 0x11);
            pos += packet.Payload;
            continue;
        }
        // Header data is 5 bytes per timestamp: a PTS-only packet has length 3 + 5 + 64 = 72 and
        // spans 78 bytes.
        const int header = (packet.Pts >= 0 ? 5 : 0) + (packet.Dts >= 0 ? 5 : 0);
        const int sub = packet.SubStream >= 0 ? 1 : 0;
        startPacket(packet.Id, 3 + header + sub + packet.Payload);
        // The flags byte announces PTS and DTS (0xC0), PTS only (0x80) or neither, and the third
        // byte gives the header data length.
        pack[pos] = 0x81;
        pack[pos + 1] = uint8_t(packet.Dts >= 0 ? 0xC0 : packet.Pts >= 0 ? 0x80 : 0);
        pack[pos + 2] = uint8_t(header);
        pos += 3;
        if (packet.Pts >= 0) writeTimestamp(&pack[pos], packet.Dts >= 0 ? 3 : 2, packet.Pts), pos += 5;
        if (packet.Dts >= 0) writeTimestamp(&pack[pos], 1, packet.Dts), pos += 5;
        // The substream id is the first byte after the header data.
        if (sub) pack[pos++] = uint8_t(packet.SubStream);
        std::fill_n(&pack[pos], packet.Payload, 0x55);
        pos += packet.Payload;
    }
    // The padding packet takes what is left, so the pack ends exactly at DvdPackSize.
    startPacket(0xBE, int(DvdPackSize - pos - 6));
    std::fill(pack.begin() + long(pos), pack.end(), 0xFF);
    return pack;
}

// One blanking case: the chosen audio and subtitle ids, the packets, and the ids KeptStreamIds
// must return afterwards, listed in ascending order.
struct TBlankCase {
    const char* Name;
    int AudioId;
    int SubtitleId;
    std::vector<TPacket> Packets;
    std::vector<int> Kept;
    std::vector<int> Also = {}; // further streams kept
};

// Lets gtest name a case by its Name.
void PrintTo(const TBlankCase& c, std::ostream* os) {
    *os << c.Name;
}

class PackBlankingTest : public ::testing::TestWithParam<TBlankCase> {};

TEST_P(PackBlankingTest, KeepsVideoAndTheChosenStreamsOnly) {
    const TBlankCase& c = GetParam();
    TPack pack = makePack(c.Packets);
    const TPack original = pack;
    // The third field is the clock shift; zero leaves timestamps alone, so every packet that is
    // not blanked must match byte for byte.
    TPackRule rule{c.AudioId, c.SubtitleId, 0};
    // Also is indexed by stream or substream id.
    for (const int id : c.Also)
        rule.Also[size_t(id)] = true;
    FilterPack(pack.data(), rule);
    EXPECT_EQ(KeptStreamIds(pack), c.Kept);
    // Blanked packets keep their place and length: the pack still walks to its end.
    size_t pos = 14;
    while (pos < DvdPackSize) {
        ASSERT_EQ(pack[pos + 2], 1) << "at " << pos;
        // A packet ends six bytes past its start plus its length field; a packet that became
        // padding must have only 0xFF after its header, and any other packet must be unchanged.
        const size_t end = pos + 6 + (pack[pos + 4] << 8 | pack[pos + 5]);
        if (pack[pos + 3] == 0xBE && original[pos + 3] != 0xBE)
            for (size_t i = pos + 6; i < end; ++i)
                ASSERT_EQ(pack[i], 0xFF);
        else
            EXPECT_TRUE(
                std::equal(pack.begin() + long(pos), pack.begin() + long(end), original.begin() + long(pos)));
        pos = end;
    }
    // The walk lands exactly on the end only if no packet length changed.
    EXPECT_EQ(pos, size_t(DvdPackSize));
}

// From the cases: a subtitle id of 0 selects none, an audio id of 0 keeps only video, choosing
// MPEG audio 0xC1 drops LPCM 0xA0, and ids in Also are kept beside the chosen ones while unchosen
// 0x81 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Streams, PackBlankingTest,
    ::testing::Values(
        TBlankCase{"SecondAc3NoSubtitle",
                   0x81,
                   0,
                   {{0xE0, -1, 1000}, {0xBD, 0x80}, {0xBD, 0x81}, {0xBD, 0x20}, {0xBF}},
                   {0x81, 0xE0}},
        TBlankCase{"MpegAudioAndSecondSubtitle",
                   0xC1,
                   0x21,
                   {{0xC0}, {0xC1}, {0xBD, 0x20}, {0xBD, 0x21}, {0xBD, 0xA0}},
                   {0x21, 0xC1}},
        TBlankCase{"LpcmAmongDtsAndSubtitle",
                   0xA0,
                   0x20,
                   {{0xBD, 0xA0}, {0xBD, 0xA1}, {0xBD, 0x88}, {0xBD, 0x20}, {0xE0}},
                   {0x20, 0xA0, 0xE0}},
        TBlankCase{"NoAudioChosen", 0, 0, {{0xBD, 0x80}, {0xC0}, {0xE0}, {0xBD, 0x3F}}, {0xE0}},
        TBlankCase{"SubtitleIdZeroIsNone", 0x80, 0, {{0xBD, 0x20}, {0xBD, 0x80}}, {0x80}},
        TBlankCase{"SeveralOfEachKind",
                   0x80,
                   0,
                   {{0xBD, 0x80}, {0xBD, 0x81}, {0xBD, 0x82}, {0xC1}, {0xBD, 0x20}, {0xBD, 0x21}, {0xBF}},
                   {0x20, 0x21, 0x80, 0x82, 0xC1},
                   {0x82, 0xC1, 0x20, 0x21}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The video packet with PTS 1000 and DTS 700 spans 6 + 3 + 10 + 64 = 83 bytes, so the AC3 packet
// starts at 14 + 83 = 97; the MPEG audio packet goes because audio 0x80 is chosen.
TEST(PackClockTest, MovesTheClockReferenceAndEveryTimestampAndBack) {
    TPack pack = makePack({{0xE0, -1, 1000, 700}, {0xBD, 0x80, 2000}, {0xC0, -1, 3000}});
    const TPack original = pack;
    FilterPack(pack.data(), TPackRule{0x80, 0, 0});
    EXPECT_EQ(pack[TPack::size_type(14 + 6 + 3 + 10 + 64) + 3], 0xBD); // kept, untouched position
    FilterPack(pack.data(), TPackRule{0x80, 0, 450000});
    EXPECT_EQ(readClockReference(&pack[4]), packClock + 450000);
    // Offsets 9 and 14 into a packet hold its PTS and DTS, after six bytes of packet header and
    // three of extension header.
    size_t video = 14, ac3 = video + 6 + 3 + 10 + 64;
    EXPECT_EQ(readTimestamp(&pack[video + 9]), 1000 + 450000);
    EXPECT_EQ(readTimestamp(&pack[video + 14]), 700 + 450000);
    EXPECT_EQ(readTimestamp(&pack[ac3 + 9]), 2000 + 450000);
    // The MPEG audio packet was blanked by the first pass and is padding now.
    FilterPack(pack.data(), TPackRule{0x80, 0, -450000});
    EXPECT_EQ(readClockReference(&pack[4]), packClock);
    EXPECT_EQ(readTimestamp(&pack[video + 9]), 1000);
    // After shifting by +450000 and then -450000, the pack header and the video packet hold their
    // original bytes again.
    EXPECT_TRUE(std::equal(pack.begin(), pack.begin() + long(ac3), original.begin()));
}

TEST(PackClockTest, WrapsAroundThe33BitClock) {
    const int64_t wrap = int64_t(1) << 33;
    // Timestamps wrap modulo 2^33: (2^33 - 10) + 100 gives 90, and 90 - 100 gives back 2^33 - 10.
    TPack pack = makePack({{0xE0, -1, wrap - 10}});
    FilterPack(pack.data(), TPackRule{0, 0, 100});
    EXPECT_EQ(readTimestamp(&pack[14 + 9]), 90);
    FilterPack(pack.data(), TPackRule{0, 0, -100});
    EXPECT_EQ(readTimestamp(&pack[14 + 9]), wrap - 10);
}

// A name and a function that breaks a freshly made pack.
struct TDamagedCase {
    const char* Name;
    void (*Damage)(TPack&);
};

void PrintTo(const TDamagedCase& c, std::ostream* os) {
    *os << c.Name;
}

class DamagedPackTest : public ::testing::TestWithParam<TDamagedCase> {};

// Filtering with shift 1234 must keep the pack's size, and ReadNavTimes must find nothing; when
// byte 3 is no longer 0xBA, every byte must stay as it was.
TEST_P(DamagedPackTest, IsHandledWithinThePack) {
    TPack pack = makePack({{0xE0, -1, 1000}, {0xBD, 0x80}, {0xBD, 0x81}});
    GetParam().Damage(pack);
    const TPack damaged = pack;
    FilterPack(pack.data(), TPackRule{0x81, 0, 1234});
    uint32_t start = 0, end = 0;
    EXPECT_FALSE(ReadNavTimes(pack.data(), start, end));
    EXPECT_EQ(pack.size(), size_t(DvdPackSize));
    if (damaged[3] != 0xBA) {
        EXPECT_EQ(pack, damaged);
    }
}

// The first 0xBD packet starts at 14 + 78 = 92, after the video packet with a PTS.
// HeaderLengthPastThePacket sets its header data length at 92 + 8 to 240, beyond its length of 68.
// LengthPastTheEnd sets the high byte of the video length at 18, making that length at least
// 0xFF00.
INSTANTIATE_TEST_SUITE_P(
    Packs, DamagedPackTest,
    ::testing::Values(
        TDamagedCase{"NotAPack", [](TPack& p) { p[3] = 0xB3; }},
        TDamagedCase{"LengthPastTheEnd", [](TPack& p) { p[14 + 4] = 0xFF; }},
        TDamagedCase{"HeaderLengthPastThePacket", [](TPack& p) { p[14 + 6 + 3 + 5 + 64 + 8] = 0xF0; }},
        TDamagedCase{"StuffingToTheEnd", [](TPack& p) { std::fill(p.begin() + 14, p.end(), 0xFF); }},
        TDamagedCase{"ZeroLengthPrivatePacket",
                     [](TPack& p) {
                         // Bytes 96 and 97 are the length field of the first 0xBD packet.
                         p[14 + 6 + 3 + 5 + 64 + 4] = 0;
                         p[14 + 6 + 3 + 5 + 64 + 5] = 0;
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A navigation packet whose 980-byte payload begins with the substream id; the eight bytes twelve
// past that id hold the unit's start and end.
TEST(NavTimesTest, ReadsStartAndEndOfTheUnit) {
    TPack pack = makePack({{0xBF, -1, -1, -1, 980}});
    uint8_t* pci = &pack[14 + 6];
    pci[0] = 0; // presentation control sub-stream
    const uint8_t times[8] = {0x00, 0x01, 0x2F, 0xD4, 0x00, 0x03, 0x2D, 0x44}; // 77780, 208196
    std::copy(times, times + 8, pci + 1 + 12);
    uint32_t start = 0, end = 0;
    ASSERT_TRUE(ReadNavTimes(pack.data(), start, end));
    EXPECT_EQ(start, 77780u);
    EXPECT_EQ(end, 208196u);
    pci[0] = 1; // data search information: not the one
    // ReadNavTimes reads the times only from substream 0.
    EXPECT_FALSE(ReadNavTimes(pack.data(), start, end));
}

} // namespace
