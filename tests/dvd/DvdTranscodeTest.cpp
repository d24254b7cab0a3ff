// Titles converted end to end by the command-line transcoder through "opendvd:": the output lasts as
// long as the title and carries the chosen audio stream, told apart by its tone.
#include "DvdTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Audio is passed as text, so hexadecimal and decimal ("129") are both tried.
struct TTranscodeCase {
    const char* Name;
    std::string Disc;
    int Title; // as the titles command numbers it
    const char* Audio;
    double Tone; // Hz, the chosen stream's
};

void PrintTo(const TTranscodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdTranscodeTest : public ::testing::TestWithParam<TTranscodeCase> {};

TEST_P(DvdTranscodeTest, OutputLastsAsLongAsTheTitleWithTheChosenAudio) {
    const TTranscodeCase& c = GetParam();
    const std::vector<TLsdvdTitle> titles = RunLsdvd(c.Disc);
    ASSERT_LE(size_t(c.Title), titles.size());
    // The title is 1-based, so lsdvd's entry is Title - 1.
    const double seconds = titles[size_t(c.Title) - 1].Seconds;

    // Each case writes into its own emptied folder.
    const std::string output = TestFolder(std::string("transcode-") + c.Name) + "/title.avi";
    const TProgramResult result = RunProgram(
        Quoted(QUINTOR_CLI) + " transcode -dvd_title " + std::to_string(c.Title) + " -dvd_audio " + c.Audio +
        " -i " + Quoted("opendvd:" + c.Disc) + " -s 176x144 -vcodec mpeg4 -acodec mp2 -y " + Quoted(output));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;

    // The file, and each of its two streams, must last within 0.2 s of lsdvd's length.
    EXPECT_NEAR(ProbeDuration(output), seconds, 0.2);
    const std::vector<TProbedStream> streams = ProbeStreamDurations(output);
    ASSERT_EQ(streams.size(), 2u);
    for (const TProbedStream& stream : streams)
        EXPECT_NEAR(stream.Seconds, seconds, 0.2) << stream.Type;
    // The tone must be within 3%, e.g. 1164–1236 Hz for 1200.
    EXPECT_NEAR(ToneFrequency(output), c.Tone, c.Tone * 0.03);
}

// FromTheImage asks for 129, which is 0x81, so it expects the same 1200 Hz as NtscSecondAc3.
INSTANTIATE_TEST_SUITE_P(
    Titles, DvdTranscodeTest,
    ::testing::Values(TTranscodeCase{"NtscFirstAc3", SampleDisc(), 1, "0x80", 500},
                      TTranscodeCase{"NtscSecondAc3", SampleDisc(), 1, "0x81", 1200},
                      TTranscodeCase{"PalMpegAudio", SampleDisc(), 2, "0xC0", 800},
                      TTranscodeCase{"FromTheImage", SampleDisc() + "/sample.iso", 1, "129", 1200},
                      TTranscodeCase{"CellPlayedTwice", TestDisc("multi"), 2, "0xA1", 900},
                      TTranscodeCase{"Lpcm", TestDisc("multi"), 3, "0xA0", 600},
                      TTranscodeCase{"EighthAc3", TestDisc("multi"), 1, "0x87", 1450},
                      TTranscodeCase{"WideScreenSecondMpegAudio", TestDisc("multi"), 4, "0xC1", 1100}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
