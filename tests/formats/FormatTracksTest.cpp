// Which of a title's streams a job writes as tracks, for each kind of format and the row's choices.
#include "FormatTracks.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using TIds = std::vector<int32_t>;

// Audio 0x80, 0x81, 0x82 and subtitles 0x20, 0x21.
TDvdTitleInfo title() {
    // Value-initialised, so every field the loops leave alone starts at zero; the title has audio
    // streams 0x80 to 0x82 and subtitle streams 0x20 and 0x21.
    TDvdTitleInfo t{};
    t.AudioCount = 3;
    for (int i = 0; i < 3; ++i)
        t.Audio[i].StreamId = 0x80 + i;
    t.SubtitleCount = 2;
    for (int i = 0; i < 2; ++i)
        t.Subtitles[i].StreamId = 0x20 + i;
    return t;
}

// One row of the table: the format code and the row's choices come first, then the plan PlanTracks
// is expected to return; a zero in a chosen or expected subtitle id stands for none, as the
// MkvNoChosenSubtitle row shows.
struct TPlanCase {
    const char* Name;
    int Code;
    // An empty optional, written {} in the rows, gives no list at all; TIds{} gives an empty list,
    // and MkvChosenLists expects no subtitle tracks from it.
    std::optional<TIds> Audio;
    std::optional<TIds> Subtitles;
    int32_t ChosenAudio;
    int32_t ChosenSubtitle;
    bool Burn;
    // The plan
    TIds PlannedAudio;
    TIds PlannedSubtitles;
    int32_t DefaultAudio;
    int32_t DefaultSubtitle;
    int32_t Burned;
    bool Tracks;
    // Only how many notes the plan carries is checked, not their texts.
    size_t Notes;
};

// Lets gtest print a failing parameter by its Name rather than by its bytes.
void PrintTo(const TPlanCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlanTracksTest : public ::testing::TestWithParam<TPlanCase> {};

TEST_P(PlanTracksTest, ChoosesTheTracks) {
    const TPlanCase& c = GetParam();
    TTrackChoice choice;
    choice.Audio = c.Audio;
    choice.Subtitles = c.Subtitles;
    choice.AudioStreamId = c.ChosenAudio;
    choice.SubtitleStreamId = c.ChosenSubtitle;
    choice.BurnSubtitle = c.Burn;
    // Each case plans against a fresh copy of the same three-audio, two-subtitle title.
    const TTrackPlan plan = PlanTracks(c.Code, title(), choice);
    EXPECT_EQ(plan.Audio, c.PlannedAudio);
    EXPECT_EQ(plan.Subtitles, c.PlannedSubtitles);
    EXPECT_EQ(plan.DefaultAudio, c.DefaultAudio);
    EXPECT_EQ(plan.DefaultSubtitle, c.DefaultSubtitle);
    EXPECT_EQ(plan.BurnedSubtitle, c.Burned);
    EXPECT_EQ(plan.Tracks, c.Tracks);
    EXPECT_EQ(plan.Notes.size(), c.Notes);
}

// Worked rows: Mp4Several passes 0x82, 0x80 and expects 0x80, 0x82 in the title's order with 0x82
// still the default; MkvBurnsWhenAsked burns 0x20 and so keeps only 0x21 as a subtitle track;
// CopyCannotBurn asks to burn under format 304 and expects nothing burned and one note. The last
// argument names each test after its row, so the names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlanTracksTest,
    ::testing::Values(
        // The catalogue's formats as before: the chosen audio, the chosen subtitle drawn in.
        TPlanCase{"FlashAsBefore", 0, {}, {}, 0x81, 0x20, false, {0x81}, {}, 0x81, 0, 0x20, false, 0},
        TPlanCase{
            "FlashGivenSeveral", 0, TIds{0x82, 0x80}, {}, 0x82, 0, false, {0x82}, {}, 0x82, 0, 0, false, 1},
        TPlanCase{"Mp4AsBefore", 103, {}, {}, 0x80, 0, false, {0x80}, {}, 0x80, 0, 0, false, 0},
        TPlanCase{
            "Mp4Several", 103, TIds{0x82, 0x80}, {}, 0x82, 0, false, {0x80, 0x82}, {}, 0x82, 0, 0, true, 0},
        TPlanCase{"Mp4SubtitleTracksLeftOut",
                  103,
                  {},
                  TIds{0x21, 0x20},
                  0x80,
                  0x21,
                  false,
                  {0x80},
                  {},
                  0x80,
                  0,
                  0x21,
                  false,
                  1},
        // The MKV formats: everything, the chosen subtitle a default track instead of drawn in.
        TPlanCase{"MkvEverything",
                  300,
                  {},
                  {},
                  0x81,
                  0x21,
                  false,
                  {0x80, 0x81, 0x82},
                  {0x20, 0x21},
                  0x81,
                  0x21,
                  0,
                  true,
                  0},
        TPlanCase{"MkvNoChosenSubtitle",
                  300,
                  {},
                  {},
                  0x80,
                  0,
                  false,
                  {0x80, 0x81, 0x82},
                  {0x20, 0x21},
                  0x80,
                  0,
                  0,
                  true,
                  0},
        TPlanCase{
            "MkvChosenLists", 301, TIds{0x82}, TIds{}, 0x82, 0x20, false, {0x82}, {}, 0x82, 0, 0x20, true, 0},
        TPlanCase{"MkvBurnsWhenAsked",
                  302,
                  {},
                  {},
                  0x80,
                  0x20,
                  true,
                  {0x80, 0x81, 0x82},
                  {0x21},
                  0x80,
                  0,
                  0x20,
                  true,
                  0},
        // The chosen audio is not among the tracks: the first track is the default.
        TPlanCase{"MkvChosenAudioLeftOut",
                  300,
                  TIds{0x81, 0x82},
                  {},
                  0x80,
                  0,
                  false,
                  {0x81, 0x82},
                  {0x20, 0x21},
                  0x81,
                  0,
                  0,
                  true,
                  0},
        // WebM: every audio track, no subtitle tracks, the chosen one drawn in.
        TPlanCase{"WebM", 303, {}, {}, 0x80, 0x21, false, {0x80, 0x81, 0x82}, {}, 0x80, 0, 0x21, true, 1},
        // The copy cannot draw into its pictures.
        TPlanCase{"CopyCannotBurn",
                  304,
                  {},
                  TIds{0x21},
                  0x80,
                  0x20,
                  true,
                  {0x80, 0x81, 0x82},
                  {0x21},
                  0x80,
                  0,
                  0,
                  true,
                  1}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first loop's codes are expected to hold one audio track and the second's several; streaming
// the code into each expectation names the one that fails.
TEST(FormatTrackRuleTest, OnlyTheFormatsThatHoldSeveralTracks) {
    for (const int code : {0, 1, 100, 101, 104, 105, 108, 200, 206})
        EXPECT_FALSE(FormatTrackRule(code).SeveralAudio) << code;
    for (const int code : {102, 103, 300, 301, 302, 303, 304})
        EXPECT_TRUE(FormatTrackRule(code).SeveralAudio) << code;
    // 304 copies the video, which is why the CopyCannotBurn row burns nothing; 303 takes no soft
    // subtitles, matching the WebM row's empty subtitle list.
    EXPECT_TRUE(FormatTrackRule(304).CopiesVideo);
    EXPECT_FALSE(FormatTrackRule(303).SoftSubtitles);
}

} // namespace
