// The video side of an encoded output on real conversions: the pixel shape the output states for its
// final size, DV's rate, pictures left out evenly before the filters when the rate goes down, and
// interlaced sources deinterlaced before they are scaled down.
#include "TranscodeTestSupport.h"

namespace {

using namespace transcode_test;

// One field of the first video stream as ffprobe gives it.
std::string videoField(const std::string& file, const std::string& field) {
    std::string text = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + field +
                                  " -of default=noprint_wrappers=1:nokey=1 " + Quoted(file) + " 2>/dev/null");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A job that counts the pictures handed to its hooks.
class TCountingJob : public TCustomFFmpeg {
  public:
    void PreProcessFrame(AVFrame*, int64_t, bool) override { ++Pictures; }
    int Pictures = 0;
};

struct TAspectCase {
    const char* Name;
    std::vector<TOptionPair> Options;
    const char* SampleAspect;
    const char* DisplayAspect;
};

class VideoOutputAspect : public TranscodeTest, public ::testing::WithParamInterface<TAspectCase> {};

// The display aspect asked for holds for the frame the filters make; without one, the filters' own
// pixel shape is kept.
TEST_P(VideoOutputAspect, StatesThePixelShapeOfTheFinalFrame) {
    const TAspectCase& c = GetParam();
    std::vector<TOptionPair> options = {{"vcodec", "mpeg4"}};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    const std::string out = Out("aspect.mp4");
    const TJobResult r = RunJob({{{Media("av.mpg"), {}}}, options, out});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(videoField(out, "sample_aspect_ratio"), c.SampleAspect);
    EXPECT_EQ(videoField(out, "display_aspect_ratio"), c.DisplayAspect);
}

const TAspectCase aspectCases[] = {
    {"PaddedSquare", {{"aspect", "400:240"}, {"vf", "pad=400:240:40:0"}}, "1:1", "5:3"},
    {"ScaledToWide", {{"aspect", "16:9"}, {"vf", "scale=352:240"}}, "40:33", "16:9"},
    {"SizeAndAspect", {{"aspect", "4:3"}, {"s", "352x240"}}, "10:11", "4:3"},
    {"InheritedThroughFilters", {{"vf", "scale=160:240"}}, "2:1", "4:3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoOutputAspect, ::testing::ValuesIn(aspectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// DV frames have their profile's rate; another rate asked for is met by repeating pictures.
TEST_F(TranscodeTest, DvTakesTheRateOfItsProfile) {
    const std::string out = Out("ntsc.dv");
    const TJobResult r = RunJob({{{Media("av.mpg"), {}}},
                                 {{"vcodec", "dvvideo"}, {"s", "720x480"}, {"r", "29.97"}, {"ar", "48000"}},
                                 out});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(videoField(out, "r_frame_rate"), "30000/1001");
    EXPECT_NEAR(Probe(out).Duration, 3.0, 0.1);
}

// 25 pictures a second become 15: two in five are left out, evenly and before the hooks and filters
// see them, and the status line counts them.
TEST_F(TranscodeTest, LowerRatePicksPicturesEvenlyBeforeTheFilters) {
    const std::string out = Out("fifteen.mp4");
    TCountingJob job;
    const TJobResult r = RunJobOn(
        job, {{{Media("long.mpg"), {}}}, {{"vcodec", "mpeg4"}, {"r", "15"}, {"vf", "scale=88:72"}}, out});
    ASSERT_EQ(r.Error, "");
    const int frames = std::atoi(
        RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                   "-of csv=p=0 " +
                   Quoted(out) + " 2>/dev/null")
            .c_str());
    EXPECT_NEAR(frames, 12 * 15, 1);
    EXPECT_NEAR(job.Pictures, 12 * 15, 1);
    ASSERT_FALSE(r.Reports.empty());
    const std::string& status = r.Reports.back().StatusLine;
    const size_t drop = status.find("drop=");
    ASSERT_NE(drop, std::string::npos) << status;
    EXPECT_NEAR(std::atoi(status.c_str() + drop + 5), 12 * 10, 1) << status;
}

struct TInterlacedCase {
    const char* Name;
    const char* Input;
    std::vector<TOptionPair> Options;
    bool Deinterlaced;
};

class VideoOutputInterlaced : public TranscodeTest, public ::testing::WithParamInterface<TInterlacedCase> {};

// Interlaced pictures are deinterlaced, with the library's deinterlacer, only when the output codes
// progressive pictures and scales them down.
TEST_P(VideoOutputInterlaced, DeinterlacesOnlyBeforeScalingDown) {
    const TInterlacedCase& c = GetParam();
    TLogCapture log;
    std::vector<TOptionPair> options = {{"vcodec", "mpeg4"}};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    const TJobResult r = RunJob({{{Media(c.Input), {}}}, options, Out("out.mp4")});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(log.Contains("is interlaced: deinterlacing before scaling (bwdif)"), c.Deinterlaced)
        << log.All();
}

const TInterlacedCase interlacedCases[] = {
    {"ScaledDown", "interlaced.mpg", {{"s", "176x120"}}, true},
    {"LetterboxedByFilters", "interlaced.mpg", {{"vf", "scale=352:180,pad=352:240:0:30"}}, true},
    {"SameSize", "interlaced.mpg", {}, false},
    {"OnlyNarrower", "interlaced.mpg", {{"s", "320x240"}}, false},
    {"InterlacedCoding", "interlaced.mpg", {{"s", "176x120"}, {"flags", "+ildct"}}, false},
    {"Progressive", "av.mpg", {{"s", "176x120"}}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoOutputInterlaced, ::testing::ValuesIn(interlacedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
