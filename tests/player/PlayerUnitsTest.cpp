// The player's arithmetic: placement by aspect ratio and the event ring.
#include "AudioDecoder.h"
#include "FFmpegApi.h"
#include "PlaybackControl.h"
#include "PlayerEventRing.h"
#include "VideoDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace {

// One placement case: the arguments handed to PicturePlacement and the rectangle it must return,
// read from the cases below as left, top, width and height.
struct TPlacementCase {
    const char* Name;
    float AspectRatio;
    AVRational SampleAspect;
    int PictureWidth, PictureHeight, AreaWidth, AreaHeight;
    TDisplayRect Expected;
};

// With AspectRatio 0 the shape comes from the picture and its sample aspect. PalWide gives 720·64
// / (576·45) = 16/9, so 640 wide fits 360 high at top (480 − 360) / 2 = 60. NtscFourThree gives
// 4/3, so 240 high is 320 wide at left (370 − 320) / 2 = 25. A {0, 1} sample aspect counts as
// square pixels. −1 fills the whole area, and a positive AspectRatio (2.0) is used as given: 640 ×
// 320 at top 80.
const TPlacementCase placementCases[] = {
    {"PalFourThree", 0, {16, 15}, 720, 576, 640, 480, {0, 0, 640, 480}},
    {"PalWide", 0, {64, 45}, 720, 576, 640, 480, {0, 60, 640, 360}},
    {"NtscFourThree", 0, {8, 9}, 720, 480, 370, 240, {25, 0, 320, 240}},
    {"NoSampleAspect", 0, {0, 1}, 320, 240, 640, 240, {160, 0, 320, 240}},
    {"Stretched", -1, {64, 45}, 720, 576, 640, 480, {0, 0, 640, 480}},
    {"Forced", 2.0f, {1, 1}, 320, 240, 640, 480, {0, 80, 640, 320}},
    {"TallPicture", 0, {1, 1}, 240, 480, 640, 480, {200, 0, 240, 480}},
};

// Googletest prints a failing parameter through this, so a failure names its case instead of
// dumping the struct's bytes.
void PrintTo(const TPlacementCase& c, std::ostream* out) {
    *out << c.Name;
}

class PlacementTest : public ::testing::TestWithParam<TPlacementCase> {};

} // namespace

TEST_P(PlacementTest, PictureGoesWhereItsAspectRatioSays) {
    const TPlacementCase& c = GetParam();
    EXPECT_EQ(PicturePlacement(c.AspectRatio, c.SampleAspect, c.PictureWidth, c.PictureHeight, c.AreaWidth,
                               c.AreaHeight),
              c.Expected);
}

// Each case's Name becomes its test name, so the names must stay unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Aspect, PlacementTest, ::testing::ValuesIn(placementCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An idle deliverer takes a report at once; what comes while it delivers merges by kind.
TEST(PlayerEventRing, ABurstBehindTheReportTakenKeepsItsNewestAndAFullRingDropsTheOldest) {
    TPlayerEventRing ring;
    // True only when no delivery is running, so the caller must start one. Every report queued
    // until Take returns rkNone gets false.
    EXPECT_TRUE(ring.Queue({rkState, psPlay, 0}));
    EXPECT_FALSE(ring.Queue({rkState, psPause, 0}));
    EXPECT_FALSE(ring.Queue({rkState, psResume, 0}));
    EXPECT_FALSE(ring.Queue({rkPosition, psPlay, 1}));
    EXPECT_FALSE(ring.Queue({rkPosition, psPlay, 2}));
    // The first report comes out as it was queued. Behind it, Pause was replaced by the newer
    // Resume of the same kind, and position 1 by position 2.
    TRingEvent e = ring.Take();
    EXPECT_EQ(e.Kind, rkState);
    EXPECT_EQ(e.State, psPlay);
    e = ring.Take();
    EXPECT_EQ(e.Kind, rkState);
    EXPECT_EQ(e.State, psResume);
    e = ring.Take();
    EXPECT_EQ(e.Kind, rkPosition);
    EXPECT_EQ(e.Position, 2);
    EXPECT_EQ(ring.Take().Kind, rkNone); // the delivery ends

    // rkNone ended the delivery, so this report again starts one.
    EXPECT_TRUE(ring.Queue({rkPosition, psPlay, 0}));
    // Odd i queue a state and even i a position, so neighbours never share a kind and nothing
    // merges.
    for (int i = 1; i < 13; ++i)
        EXPECT_FALSE(ring.Queue(i % 2 ? TRingEvent{rkState, psPlay, i} : TRingEvent{rkPosition, psPlay, i}));
    std::vector<int64_t> kept;
    for (e = ring.Take(); e.Kind != rkNone; e = ring.Take())
        kept.push_back(e.Position);
    // Report 0 was taken at once. Of the twelve behind it, 1 and 2 are dropped and 3 to 12 kept:
    // ten waiting reports.
    EXPECT_EQ(kept, (std::vector<int64_t>{0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// The sound clock runs on the samples decoded and follows the packets' times where they really jump.
TEST(SoundClock, APacketTimeOffForOnePacketIsNoiseAndAGapIsTaken) {
    struct TStep {
        double Clock, Pts;
        bool Taken;
    };
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"FirstTimeAfterASeek", {{0, 12.5, true}}},
        {"Agreeing", {{0, 0, true}, {1.032, 1.0325, true}}},
        {"NextFrameTimeOnce", {{0, 0, true}, {47.376, 47.408, false}, {47.408, 47.408, true}}},
        {"LostFrame", {{0, 0, true}, {2.0, 2.032, false}, {2.032, 2.064, true}, {2.096, 2.096, true}}},
        {"BigJump", {{0, 0, true}, {5.0, 9.0, true}}},
        {"BackwardsOnce", {{0, 0, true}, {3.0, 2.968, false}, {3.032, 3.032, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The counter is carried from step to step within a case and starts at −1, as after a
        // seek. There the first packet time is taken whatever the clock says (12.5 against 0).
        int disagreements = -1;
        // One frame off (32 ms) is refused once. A second disagreement in a row (LostFrame), a 4 s
        // jump or a matching time is taken.
        for (const TStep& step : c.Steps)
            EXPECT_EQ(TakePacketTime(step.Clock, step.Pts, disagreements), step.Taken) << step.Pts;
    }
}

// Paused, a second seek done before the first one's picture came: the first one's picture ends nothing, the
// decoder keeps running while paused until the second one's marker and picture.
TEST(PlaybackControl, APausedSeekRunsTheDecoderUntilThePictureOfTheLatestSeek) {
    TPlaybackControl control;
    control.SetPaused(true);
    const int64_t first = control.BeginSeek(true);
    const int64_t second = control.BeginSeek(true);
    // The first seek's marker and picture arrive while the second seek is still pending, so
    // neither AfterSeek nor PausedAtSeek clears.
    control.VideoFlushedAt(first);
    control.PictureAfterFlush();
    EXPECT_TRUE(control.AfterSeek());
    EXPECT_TRUE(control.PausedAtSeek());
    control.VideoFlushedAt(second);
    control.PictureAfterFlush();
    EXPECT_FALSE(control.AfterSeek());
    EXPECT_FALSE(control.PausedAtSeek());
    // A seek after that picture runs the decoder again.
    const int64_t third = control.BeginSeek(true);
    EXPECT_TRUE(control.PausedAtSeek());
    // A picture that comes before the third seek's flush marker belongs to the time before that
    // seek and ends nothing.
    control.PictureAfterFlush();
    EXPECT_TRUE(control.AfterSeek());
    control.VideoFlushedAt(third);
    control.PictureAfterFlush();
    EXPECT_FALSE(control.PausedAtSeek());
}
