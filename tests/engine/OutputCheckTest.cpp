// The check of a job's output, on files made with the ffmpeg tool: what it takes for whole, and what it
// says of a file short of what was asked for, missing a stream, or with sound and pictures apart.
#include "OutputCheck.h"
#include "TranscodeTestSupport.h"

#include <fstream>

namespace {

using namespace transcode_test;

// Pictures (and sound unless -an) of the given seconds, made into an MP4 file.
std::string makeFile(const std::string& path, const std::string& arguments) {
    // Both lavfi inputs last 4 s, so every case starts from the same 4 s of pictures and sound,
    // and arguments only choose maps and filters.
    const TProgramResult r = RunProgram(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi -i "
        "sine=frequency=500:sample_rate=48000:duration=4 " +
        arguments + " -c:v mpeg4 -c:a aac " + Quoted(path));
    // EXPECT rather than ASSERT, so the path is returned and the check still runs when the tool
    // fails.
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return path;
}

struct TCheckCase {
    const char* Name;
    const char* Making; // ffmpeg arguments between the inputs and the codecs
    TOutputRequest Request;
    const char* Shortfall; // empty: the file passes
    // Each phrase must appear as a later clause of the result text, after a "; ".
    std::vector<std::string> Said;
};

void PrintTo(const TCheckCase& c, std::ostream* os) {
    *os << c.Name;
}

// Durations are in microseconds, as ClockText(18000000) giving 0:00:18 shows, so 4000000 asks for
// the whole 4 s file.
TOutputRequest asked(int64_t duration, int video = 1, int audio = 1) {
    TOutputRequest request;
    request.Duration = duration;
    request.VideoStreams = video;
    request.AudioStreams = audio;
    return request;
}

// In ShortPartOfADisc the start is 2 s and the file holds 4 s, so the pictures are expected to
// stop at 2 + 4 = 0:00:06.0 of the disc, not at 0:00:04.0.
TOutputRequest fromDisc(TOutputRequest request, int64_t start) {
    request.FromDisc = true;
    request.Start = start;
    return request;
}

TOutputRequest apartOnPurpose(TOutputRequest request) {
    request.Together = false;
    return request;
}

// For example, Short asks for 6 s of the 4 s file and expects "converted 0:00:04 of 0:00:06",
// followed by both streams named as ending at 0:00:04.0.
const TCheckCase checkCases[] = {
    {"Whole", "-map 0 -map 1", asked(4000000), "", {}},
    {"UnknownLength", "-map 0 -map 1", asked(-1), "", {}},
    {"ShortByLessThanASecond", "-map 0 -map 1", asked(4900000), "", {}},
    {"Short",
     "-map 0 -map 1",
     asked(6000000),
     "converted 0:00:04 of 0:00:06",
     {"the input gave no pictures after 0:00:04.0", "the input gave no sound after 0:00:04.0"}},
    {"ShortPartOfADisc",
     "-map 0 -map 1",
     fromDisc(asked(9000000), 2000000),
     "converted 0:00:04 of 0:00:09",
     {"the disc gave no pictures after 0:00:06.0"}},
    {"ShortOfALongTitleByLessThanTwoPercent", "-map 0 -map 1", asked(4080000), "", {}},
    {"PicturesWithAHole",
     "-map 0 -map 1 -vf \"select='not(between(t,1,3))'\" -fps_mode passthrough",
     asked(4000000),
     "converted 0:00:02 of 0:00:04",
     {"the input gave pictures for 0:00:02 of it"}},
    {"SoundEndsEarly",
     "-map 0 -map 1:a -af atrim=end=2.5",
     asked(4000000),
     "converted 0:00:03 of 0:00:04",
     {"the input gave no sound after 0:00:02.5"}},
    {"NoSound", "-map 0", asked(4000000), "the output has no audio", {}},
    {"NoPictures", "-map 1", asked(4000000), "the output has no video", {}},
    {"SoundOnlyAsked", "-map 1", asked(4000000, 0, 1), "", {}},
    {"SoundStartsLate",
     "-map 0 -map 1 -af asetpts=PTS+0.5/TB",
     asked(4000000),
     "the sound starts 0.5 s after the pictures",
     {}},
    {"SoundStopsEarlyWithinTheLength",
     "-map 0 -map 1 -af atrim=end=3.6",
     asked(3600000),
     "the sound ends 0.4 s before the pictures",
     {}},
    {"ApartOnPurpose", "-map 0 -map 1 -af atrim=end=3.6", apartOnPurpose(asked(3600000)), "", {}},
};

class OutputCheckTest : public TranscodeTest, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(OutputCheckTest, ComparesTheFileWithTheRequest) {
    const TCheckCase& c = GetParam();
    const std::string file = makeFile(Out("file.mp4"), c.Making);
    const TOutputCheckResult result = CheckOutputFile(file, c.Request);
    // *c.Shortfall == 0 tests for an empty string, so Passed must be true exactly when no
    // shortfall is expected.
    EXPECT_EQ(result.Passed, *c.Shortfall == 0) << result.Text;
    EXPECT_EQ(result.Shortfall, c.Shortfall) << result.Text;
    // rfind with position 0 finds a match only at the start, so the text must begin with the
    // shortfall.
    EXPECT_EQ(result.Text.rfind(c.Shortfall, 0), 0u) << result.Text;
    for (const std::string& said : c.Said)
        EXPECT_NE(result.Text.find("; " + said), std::string::npos) << result.Text;
    // A measurement must be reported even for a file that passes.
    EXPECT_NE(result.Measured, "");
}

INSTANTIATE_TEST_SUITE_P(Files, OutputCheckTest, ::testing::ValuesIn(checkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TranscodeTest, AFileThatIsNoMediaFailsTheCheck) {
    std::ofstream(Out("noise.mp4")) << "no media at all";
    const TOutputCheckResult result = CheckOutputFile(Out("noise.mp4"), asked(1000000));
    EXPECT_FALSE(result.Passed);
    // A text file under an .mp4 name cannot be opened as media, so the check reports it as
    // unreadable.
    EXPECT_EQ(result.Shortfall, "the output cannot be read");
}

TEST(ClockTextTest, RoundsToTheSecondOrTheTenth) {
    EXPECT_EQ(ClockText(18000000), "0:00:18");
    // 630000 µs is 0.63 s, which rounds up to 0:00:01.
    EXPECT_EQ(ClockText(630000), "0:00:01");
    EXPECT_EQ(ClockText(3723400000), "1:02:03");
    EXPECT_EQ(ClockTenthsText(630000), "0:00:00.6");
    // 59.96 s rounds to 60.0 and carries into the minutes, giving 0:01:00.0; the negative value
    // below comes out as zero.
    EXPECT_EQ(ClockTenthsText(59960000), "0:01:00.0");
    EXPECT_EQ(ClockTenthsText(-5), "0:00:00.0");
}

} // namespace
