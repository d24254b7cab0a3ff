// quintordvd-cli transcode: options before and after the input, flags, stream-adding options, a disc title,
// exit statuses and failure texts.
#include "TranscodeTestSupport.h"

#include <sys/wait.h>

namespace {

using namespace transcode_test;

struct TCommandCase {
    const char* Name;
    std::string Arguments; // after "transcode"; {media} and {out} stand for the folders
    int Status;
    const char* ErrorText; // part of standard error when the status is not 0
    const char* Output;    // file name in {out}, checked when the status is 0
    int VideoStreams;
    int AudioStreams;
};

void PrintTo(const TCommandCase& c, std::ostream* os) {
    *os << c.Name;
}

// Replaces every occurrence of each placeholder, {dvd} included, with the media folder, the test's
// output folder or the sample disc folder.
std::string expand(std::string text, const std::string& out) {
    const std::pair<std::string, std::string> names[] = {
        {"{media}", Media("")}, {"{out}", out}, {"{dvd}", QUINTOR_SAMPLE_DVD_DIR}};
    for (const auto& [key, value] : names)
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    return text;
}

// Status 2 is expected for wrong usage, an unreadable value or a missing output, and 1 for an
// input or title that fails when run. ErrorText only has to appear somewhere in standard error.
const std::vector<TCommandCase> commandCases = {
    {"Converts", "-i {media}av.mpg -vcodec mpeg4 -acodec aac -ab 96000 {out}out.mp4", 0, "", "out.mp4", 1, 1},
    {"FlagTakesNoValue", "-i {media}av.mpg -an -vcodec mpeg4 {out}out.avi", 0, "", "out.avi", 1, 0},
    {"InputOptionBeforeInput", "-ss 1 -i {media}av.mpg -t 1 -vcodec mpeg4 -an {out}out.avi", 0, "", "out.avi",
     1, 0},
    {"StreamAddedAfterTheOutput",
     "-i {media}av.mpg -vcodec mpeg4 -acodec aac {out}out.mp4 -acodec ac3 -newaudio", 0, "", "out.mp4", 1, 2},
    {"DiscTitleAndAudio",
     "-dvd_title 1 -dvd_audio 0x81 -i opendvd:{dvd} -vcodec mpeg4 -acodec mp2 -s 320x240 {out}out.avi", 0, "",
     "out.avi", 1, 1},
    {"InputThatIsNoMedia", "-i {media}noise.bin {out}out.mp4", 1, "noise.bin: Invalid data found", "", 0, 0},
    // A value that cannot be read is wrong usage.
    {"BadOptionValue", "-i {media}av.mpg -vframes many {out}out.mp4", 2, "vframes", "", 0, 0},
    {"DiscTitleThatIsNotThere", "-dvd_title 9 -i opendvd:{dvd} {out}out.mp4", 1, "9", "", 0, 0},
    {"NoOutput", "-i {media}av.mpg", 2, "no output file given", "", 0, 0},
};

class TranscodeCommandTest : public TranscodeTest, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(TranscodeCommandTest, ExitStatusTextAndOutput) {
    const TCommandCase& c = GetParam();
    const std::string errors = out_ + "stderr.txt";
    // Standard output is dropped and standard error goes to a file in the output folder, so its
    // text can be read once the command ends.
    const std::string command = std::string(QUINTOR_CLI_PATH) + " transcode " + expand(c.Arguments, out_) +
                                " > /dev/null 2> " + Quoted(errors);
    const int raw = std::system(command.c_str());
    // A command killed by a signal has no exit status to compare, so the test stops at once.
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string text = RunCommand("cat " + Quoted(errors));
    EXPECT_EQ(WEXITSTATUS(raw), c.Status) << text;
    if (c.Status != 0) {
        EXPECT_NE(text.find(c.ErrorText), std::string::npos) << text;
        // Every failing case names out.mp4 or no output at all, so this is the file that must not
        // be left behind.
        EXPECT_FALSE(std::filesystem::exists(out_ + "out.mp4"));
        return;
    }
    const TProbed out = Probe(out_ + c.Output);
    EXPECT_EQ(out.CountOf("video"), c.VideoStreams);
    EXPECT_EQ(out.CountOf("audio"), c.AudioStreams);
    // A successful conversion must hold more than half a second of media.
    EXPECT_GT(out.Duration, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscodeCommandTest, ::testing::ValuesIn(commandCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
