// Values at and past the limits of what the codecs take: a job either converts or fails with a text;
// nothing overflows on the way (the sanitizer build checks the arithmetic).
#include "TranscodeTestSupport.h"

namespace {

using namespace transcode_test;

// Each case pairs one extreme option value, placed on the input or output side, with the outcome
// the job must reach.
struct THostileCase {
    const char* Name;
    std::vector<TOptionPair> InputOptions;
    std::vector<TOptionPair> OutputOptions;
    // File name handed to Out(); after a failure the test checks that nothing exists at the
    // resulting path.
    const char* Output;
    const char* Failure; // part of the failure text; nullptr: the job converts
};

// GoogleTest prints a parameter through this overload, so failure messages show only the case name
// instead of dumping the option vectors.
void PrintTo(const THostileCase& c, std::ostream* os) {
    *os << c.Name;
}

// Empty-valued entries such as "vn" and "an" are flag options given with no value. The "mpeg4"
// cases set the video codec explicitly, and a nullptr Failure means the job has to finish with no
// error text.
const std::vector<THostileCase> hostileCases = {
    {"HugeFrameSize", {}, {{"s", "100000x100000"}}, "out.mp4", "Incorrect frame size"},
    {"FrameSizeOverTheLimit", {}, {{"s", "65536x65536"}}, "out.mp4", "Incorrect frame size"},
    {"HugeVolume", {}, {{"vn", ""}, {"vol", "2147483647"}}, "out.wav", nullptr},
    {"NegativeVolume", {}, {{"vn", ""}, {"vol", "-2147483647"}}, "out.wav", nullptr},
    {"HugeSampleRate", {}, {{"vn", ""}, {"ar", "2147483647"}}, "out.mp2", nullptr},
    {"HugeChannelCount", {}, {{"vn", ""}, {"ac", "100000"}}, "out.wav", "Error while opening encoder"},
    {"HugeFrameRate",
     {},
     {{"an", ""}, {"r", "2147483647"}, {"vcodec", "mpeg4"}},
     "out.avi",
     "Error while opening encoder"},
    {"HugeAspectRatio", {}, {{"an", ""}, {"aspect", "1e300"}, {"vcodec", "mpeg4"}}, "out.avi", nullptr},
    {"TinyAspectRatio", {}, {{"an", ""}, {"aspect", "1e-300"}, {"vcodec", "mpeg4"}}, "out.avi", nullptr},
    {"HugeTimeOffset", {{"itsoffset", "2562047788"}}, {{"vcodec", "mpeg4"}}, "out.avi", "Cannot write"},
    {"HugeRecordingTime", {}, {{"t", "2562047788"}, {"vcodec", "mpeg4"}}, "out.avi", nullptr},
    {"HugeTimeScale",
     {{"itsscale", "0:1e300"}},
     {{"vcodec", "mpeg4"}},
     "out.avi",
     "\"itsscale\": \"0:1e300\" is out of range"},
};

class HostileValuesTest : public TranscodeTest, public ::testing::WithParamInterface<THostileCase> {};

// Every case reads the same source, av.mpg, with the case's input options attached to that input,
// so only the options differ between cases.
TEST_P(HostileValuesTest, ConvertOrFailWithAText) {
    const THostileCase& c = GetParam();
    TJobSpec spec;
    spec.Inputs = {{Media("av.mpg"), c.InputOptions}};
    spec.OutputOptions = c.OutputOptions;
    spec.Output = Out(c.Output);
    const TJobResult result = RunJob(spec);
    // A failing case must report a text containing the expected part and leave no output file
    // behind. A converting case must report an empty error and Finished.
    if (c.Failure) {
        // The full error is printed in brackets, so an empty or unexpected text shows up plainly
        // in the failure message.
        EXPECT_NE(result.Error.find(c.Failure), std::string::npos) << "[" << result.Error << "]";
        EXPECT_FALSE(std::filesystem::exists(spec.Output)) << "a failed job left its output";
    } else {
        EXPECT_EQ(result.Error, "");
        EXPECT_TRUE(result.Finished);
    }
}

// The generator names each instance after its case, such as
// Options/HostileValuesTest.ConvertOrFailWithAText/HugeVolume. GoogleTest requires these names to
// be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Options, HostileValuesTest, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
