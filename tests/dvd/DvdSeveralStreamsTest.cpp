// Several audio and subtitle streams of a title at once: what the source tells the engine of them
// (languages, kinds, chapters), and the counting of a subtitle stream's subpictures and of those the disc
// forces on, from made-up units and from the archive disc, whose forced events spumux wrote.
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "SourceFacts.h"
#include "SourceRegistry.h"
#include "SubpictureScan.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A subpicture unit: 8 bytes of pixels, then one display control sequence with the commands, then a
// second that ends the display (pointing at itself).
std::vector<uint8_t> makeUnit(const std::vector<uint8_t>& commands) {
    std::vector<uint8_t> unit(4 + 8, 0x11);
    const int first = int(unit.size());
    const int second = first + 4 + int(commands.size()) + 1;
    unit.insert(unit.end(), {0, 0, uint8_t(second >> 8), uint8_t(second)});
    unit.insert(unit.end(), commands.begin(), commands.end());
    unit.push_back(0xFF);
    unit.insert(unit.end(), {0, 0x50, uint8_t(second >> 8), uint8_t(second), 0x02, 0xFF});
    unit[0] = uint8_t(unit.size() >> 8);
    unit[1] = uint8_t(unit.size());
    unit[2] = uint8_t(first >> 8);
    unit[3] = uint8_t(first);
    return unit;
}

// Colours, contrast, area and pixel addresses, as a subpicture starts.
const std::vector<uint8_t> setUp = {0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0, 0x05, 0, 0,
                                    0,    0,    0,    0,    0x06, 0,    4,    0, 8};

struct TUnitCase {
    const char* Name;
    std::vector<uint8_t> Commands;
    bool Forced;
};

void PrintTo(const TUnitCase& c, std::ostream* os) {
    *os << c.Name;
}

class SubpictureForcedTest : public ::testing::TestWithParam<TUnitCase> {};

TEST_P(SubpictureForcedTest, TellsTheForcedStartOfDisplay) {
    const std::vector<uint8_t> unit = makeUnit(GetParam().Commands);
    EXPECT_EQ(SubpictureForced(unit.data(), int(unit.size())), GetParam().Forced);
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Units, SubpictureForcedTest,
    ::testing::Values(TUnitCase{"Shown", joined({0x01}, setUp), false},
                      TUnitCase{"Forced", joined({0x00}, setUp), true},
                      TUnitCase{"ForcedAfterTheSetUp", joined(setUp, {0x00}), true},
                      // Colour changes carry their own length; a forced command after them still counts.
                      TUnitCase{"ForcedAfterColourChanges",
                                joined({0x07, 0x00, 0x04, 0x00, 0x00, 0x01}, {0x00}), true},
                      // An unknown command ends the reading of its sequence.
                      TUnitCase{"UnknownCommandFirst", {0x42, 0x00}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SubpictureForcedTest, DamagedUnitsAreNotForced) {
    std::vector<uint8_t> unit = makeUnit({0x00});
    for (int size : {0, 1, 3}) // too short for the header
        EXPECT_FALSE(SubpictureForced(unit.data(), size));
    std::vector<uint8_t> outside = unit;
    outside[2] = 0x7F; // the sequence lies past the unit
    EXPECT_FALSE(SubpictureForced(outside.data(), int(outside.size())));
    std::vector<uint8_t> circle = makeUnit({0x01});
    const int first = circle[3];
    circle[first + 2] = 0; // the sequence points back: its reading ends there
    circle[first + 3] = 4;
    EXPECT_FALSE(SubpictureForced(circle.data(), int(circle.size())));
}

TEST(SubpictureCounterTest, PutsUnitsTogetherFromTheirPackets) {
    const std::vector<uint8_t> forced = makeUnit(joined({0x00}, setUp));
    const std::vector<uint8_t> shown = makeUnit(joined({0x01}, setUp));
    TSubpictureCounter counter;
    counter.Add(9000, forced.data(), 10); // split over three packets
    counter.Add(-1, forced.data() + 10, 5);
    counter.Add(-1, forced.data() + 15, int(forced.size()) - 15);
    counter.Add(18000, shown.data(), int(shown.size()));
    counter.Add(27000, forced.data(), 10); // its rest never comes: the next unit starts
    counter.Add(36000, forced.data(), int(forced.size()));
    counter.Add(45000, forced.data(), 10);
    counter.Break(); // a gap in the reading
    counter.Add(-1, forced.data() + 10, int(forced.size()) - 10);
    EXPECT_EQ(counter.Events().Events, 3);
    EXPECT_EQ(counter.Events().ForcedTimes, (std::vector<int64_t>{9000, 36000}));
}

// spumux wrote the events of the archive disc: 0x20 with one forced of three, 0x21 with both forced.
TEST(SubpictureScanTest, CountsTheForcedEventsOfTheDisc) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    SetDvdParam(TDvdParam{0, 0, 1, 0x80, 0, 2, 0});
    ASSERT_TRUE(SetDvdStreams({0x81, 0x82, 0x20, 0x21}));
    std::string error;
    std::unique_ptr<TSource> source = OpenSource(std::string(DvdSourcePrefix) + ArchiveDisc(), false, error);
    ASSERT_TRUE(source) << error;
    std::vector<uint8_t> first(4096);
    ASSERT_EQ(source->Read(first.data(), int(first.size())), int(first.size()));

    TSubpictureEvents english, french, none;
    ASSERT_TRUE(source->SubpictureEvents(0x20, english));
    ASSERT_TRUE(source->SubpictureEvents(0x21, french));
    EXPECT_FALSE(source->SubpictureEvents(0x22, none)); // not served
    EXPECT_EQ(english.Events, 3);
    ASSERT_EQ(english.ForcedTimes.size(), 1u);
    EXPECT_EQ(french.Events, 2);
    EXPECT_EQ(french.ForcedTimes.size(), 2u);
    // The French events are at 2 and 6 s, the forced English one at 5 s.
    EXPECT_NEAR(double(french.ForcedTimes[1] - french.ForcedTimes[0]) / 90000, 4.0, 0.05);
    EXPECT_NEAR(double(english.ForcedTimes[0] - french.ForcedTimes[0]) / 90000, 3.0, 0.05);

    // The counting read the title apart: the source goes on where it was.
    std::vector<uint8_t> again(4096);
    ASSERT_EQ(source->Read(again.data(), int(again.size())), int(again.size()));
    std::unique_ptr<TSource> fresh = OpenSource(std::string(DvdSourcePrefix) + ArchiveDisc(), false, error);
    std::vector<uint8_t> expected(8192);
    ASSERT_EQ(fresh->Read(expected.data(), int(expected.size())), int(expected.size()));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), expected.begin() + 4096));
}

struct TStreamFacts {
    std::string Codec;
    std::string Language;
    std::string Title;
    int Disposition = 0;
    bool operator==(const TStreamFacts&) const = default;
};

void PrintTo(const TStreamFacts& f, std::ostream* os) {
    *os << f.Codec << " " << f.Language << " \"" << f.Title << "\" " << f.Disposition;
}

std::string tag(const AVStream* st, const char* key) {
    const AVDictionaryEntry* entry = ff::av_dict_get(st->metadata, key, nullptr, 0);
    return entry ? entry->value : "";
}

// The engine's input of the title with every stream: each stream with its language and kind, the
// disc's chapters on the input's clock (from its start); without the list, the one audio stream as before.
TEST(DvdSeveralStreamsTest, TheEngineInputHasEveryStreamWithItsLanguageAndTheChapters) {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    for (const bool several : {true, false}) {
        SCOPED_TRACE(several);
        SetDvdParam(TDvdParam{0, 0, 1, 0x81, 0, 2, 0});
        if (several) {
            ASSERT_TRUE(SetDvdStreams({0x80, 0x82, 0x20, 0x21}));
        }
        AVFormatContext* input = nullptr;
        ASSERT_EQ(OpenInputFile(&input, DvdSourcePrefix + ArchiveDisc(), nullptr, nullptr), 0);
        ASSERT_GE(ff::avformat_find_stream_info(input, nullptr), 0);
        EXPECT_EQ(ApplySourceFacts(input), -1);
        std::map<int, TStreamFacts> streams;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* st = input->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) continue;
            streams[st->id] = {ff::avcodec_get_name(st->codecpar->codec_id), tag(st, "language"),
                               tag(st, "title"), st->disposition};
        }
        std::map<int, TStreamFacts> expected{{0x81, {"ac3", "fre", "", 0}}};
        if (several) {
            expected[0x80] = {"ac3", "eng", "", 0};
            expected[0x82] = {"ac3", "eng", "Commentary", AV_DISPOSITION_COMMENT};
            expected[0x20] = {"dvd_subtitle", "eng", "", 0};
            expected[0x21] = {"dvd_subtitle", "fre", "", 0};
        }
        EXPECT_EQ(streams, expected);

        TDvdTitleInfo title;
        ASSERT_EQ(EnumDvdTitles(ArchiveDisc()), 1);
        ASSERT_TRUE(GetDvdTitle(0, title));
        ASSERT_EQ(title.ChapterCount, 3);
        ASSERT_EQ(input->nb_chapters, 3u);
        for (unsigned c = 0; c < 3; ++c) {
            const AVChapter* chapter = input->chapters[c];
            const double toSeconds = av_q2d(chapter->time_base);
            const double end = c < 2 ? title.ChapterStarts[c + 1] / 1000.0 : title.Seconds;
            EXPECT_NEAR(chapter->start * toSeconds - input->start_time / 1e6, title.ChapterStarts[c] / 1000.0,
                        1e-3);
            EXPECT_NEAR(chapter->end * toSeconds - input->start_time / 1e6, end, 1e-3);
        }
        CloseInputFile(&input);
    }
}

} // namespace
