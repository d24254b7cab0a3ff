// Titles with lost parts (blank or unreadable sectors) through the command line: the reading goes on past
// the loss and names it in title time, and the check after each conversion tells an output that is short
// from a whole one.
#include "DvdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string gapsDisc(const std::string& name) {
    return std::string(QUINTOR_GAPS_DVDS_DIR) + "/" + name;
}

// The command line with a home of its own (fresh settings), run in folder.
TProgramResult cli(const std::string& folder, const std::string& arguments) {
    return RunProgram("HOME=" + Quoted(folder + "/home") + " XDG_CONFIG_HOME=" + Quoted(folder + "/config") +
                      " " + Quoted(QUINTOR_CLI) + " " + arguments);
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Presentation times (seconds) of a stream kind's packets ("v" or "a"), as ffprobe reads them.
std::vector<double> packetTimes(const std::string& file, const char* kind) {
    const TProgramResult r = RunProgram("ffprobe -v error -select_streams " + std::string(kind) +
                                        " -show_entries packet=pts_time -of csv=p=0 " + Quoted(file));
    std::vector<double> times;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
    std::sort(times.begin(), times.end());
    return times;
}

double firstFrom(const std::vector<double>& times, double from) {
    const auto at = std::lower_bound(times.begin(), times.end(), from);
    return at == times.end() ? -1 : *at;
}

struct TShortCase {
    const char* Name;
    const char* Disc;
    std::string Lost;    // the plug-in's line, as convert shows it
    std::string Missing; // what the check says is missing
};

void PrintTo(const TShortCase& c, std::ostream* os) {
    *os << c.Name;
}

class ShortTitleTest : public ::testing::TestWithParam<TShortCase> {};

// The disc gives out before the title's end: convert says how much of the title it converted and where
// the pictures stopped, keeps the file under its incomplete name and fails.
TEST_P(ShortTitleTest, ConvertKeepsTheFileAsIncompleteAndSaysWhatIsMissing) {
    const TShortCase& c = GetParam();
    const std::string folder = TestFolder(std::string("gaps-") + c.Name);
    const TProgramResult result =
        cli(folder, "convert " + Quoted(gapsDisc(c.Disc)) + " --format 0 --out " + Quoted(folder + "/out"));
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    const std::string kept = folder + "/out/DVD Title 1_(new)_(incomplete).flv";
    EXPECT_EQ(entries(folder + "/out"), std::vector<std::string>{fs::path(kept).filename().string()})
        << result.Err;
    EXPECT_TRUE(holds(result.Err, "/ 00:00:18.000")) << "the progress total is the title's length:\n"
                                                     << result.Err;
    EXPECT_TRUE(holds(result.Err, "ended early")) << result.Err;
    EXPECT_TRUE(holds(result.Err, c.Lost)) << result.Err;
    EXPECT_TRUE(holds(result.Err, "DVD Title 1: " + c.Missing + "; ")) << result.Err;
    EXPECT_TRUE(holds(result.Err, "; kept as " + kept + "\n")) << result.Err;
    EXPECT_FALSE(holds(result.Out, " -> ")) << "announced as converted:\n" << result.Out;

    // The same check of the file, made again later.
    const TProgramResult verified = cli(folder, "verify " + Quoted(gapsDisc(c.Disc)) + " " + Quoted(kept));
    EXPECT_EQ(verified.ExitCode, 1) << verified.Err;
    EXPECT_TRUE(holds(verified.Err, kept + ": " + c.Missing)) << verified.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, ShortTitleTest,
    ::testing::Values(
        TShortCase{
            "BlankAfterHalfASecond", "blank_tail",
            "Title 1: 0:00:00.5 to 0:00:18.0 lost, sectors 14 to 575 of title set 1's video files are blank",
            "converted 0:00:01 of 0:00:18; the disc gave no pictures after 0:00:00.5"},
        TShortCase{
            "VobShorterThanItsTables", "short_vob",
            "Title 1: 0:00:09.5 to 0:00:18.0 lost, sectors 303 to 575 are past the end of title set 1's "
            "video files (303 sectors)",
            "converted 0:00:10 of 0:00:18; the disc gave no pictures after 0:00:09.5"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A copy of the sample whose first title set's video file was cut to a third: both titles are listed, the
// second converts, and the first converts as far as the file goes, is kept as incomplete and fails the
// command once the other title is done.
TEST(ShortTitleTest, ACopyCutShortConvertsWhatItHolds) {
    const std::string folder = TestFolder("gaps-cut-copy");
    const std::string disc = TestDisc("truncated_vob");
    const TProgramResult titles = cli(folder, "titles " + Quoted(disc));
    EXPECT_EQ(titles.ExitCode, 0) << titles.Err;
    EXPECT_TRUE(holds(titles.Out, "Title 1: 0:00:06") && holds(titles.Out, "Title 2: 0:00:04")) << titles.Out;

    const TProgramResult result =
        cli(folder, "convert " + Quoted(disc) + " --format 0 --out " + Quoted(folder + "/out"));
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(entries(folder + "/out"),
              (std::vector<std::string>{"DVD Title 1_(new)_(incomplete).flv", "DVD Title 2_(new).flv"}))
        << result.Err;
    EXPECT_TRUE(holds(result.Out, "DVD Title 2 -> ")) << result.Out;
    EXPECT_TRUE(holds(result.Err, "Title 1: 0:00:01.8 to 0:00:06.0 lost, sectors")) << result.Err;
    EXPECT_TRUE(
        holds(result.Err, "DVD Title 1: converted 0:00:02 of 0:00:06; the disc gave no pictures after"))
        << result.Err;
}

// transcode keeps the name it was given, and fails all the same.
TEST(ShortTitleTest, TranscodeKeepsItsNameAndFails) {
    const std::string folder = TestFolder("gaps-transcode");
    const TProgramResult result =
        cli(folder, "transcode -dvd_title 1 -i " + Quoted("opendvd:" + gapsDisc("blank_tail")) +
                        " -vcodec mpeg4 -acodec mp2 " + Quoted(folder + "/title.avi"));
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_TRUE(holds(result.Err, "converted 0:00:01 of 0:00:18; the disc gave no pictures after"))
        << result.Err;
    EXPECT_EQ(entries(folder), std::vector<std::string>{"title.avi"}) << result.Err;
}

// A stretch of blank sectors inside the title is passed over: the pictures after it are converted, at
// their times, and sound and pictures stay together after it.
TEST(GapTest, TheTitleGoesOnAfterTheGapInStep) {
    const std::string folder = TestFolder("gaps-mid");
    for (const char* format : {"0", "102"}) {
        SCOPED_TRACE(format);
        const std::string out = folder + "/out" + format;
        const TProgramResult clean = cli(folder, "convert " + Quoted(gapsDisc("clean")) + " --format " +
                                                     format + " --out " + Quoted(out + "/clean"));
        ASSERT_EQ(clean.ExitCode, 0) << clean.Err;
        const TProgramResult gap = cli(folder, "convert " + Quoted(gapsDisc("mid_gap")) + " --format " +
                                                   format + " --out " + Quoted(out + "/gap"));
        EXPECT_EQ(gap.ExitCode, 0) << gap.Err;
        EXPECT_TRUE(holds(gap.Err, "Title 1: 0:00:08.0 to 0:00:08.5 lost, sectors")) << gap.Err;
        const std::vector<std::string> files = entries(out + "/gap");
        ASSERT_EQ(files.size(), 1u) << gap.Err;
        const std::string gapFile = out + "/gap/" + files.front();
        const std::string cleanFile = out + "/clean/" + entries(out + "/clean").front();

        for (const char* kind : {"v", "a"}) {
            SCOPED_TRACE(kind);
            const std::vector<double> withGap = packetTimes(gapFile, kind);
            const std::vector<double> whole = packetTimes(cleanFile, kind);
            ASSERT_FALSE(withGap.empty());
            // No picture of the gap's time in a container that takes any times (one of a constant rate
            // repeats the last picture), then the title's own times again.
            if (std::string(format) == "0" && std::string(kind) == "v") {
                EXPECT_GT(firstFrom(withGap, 8.15), 8.35);
            }
            EXPECT_NEAR(firstFrom(withGap, 9.0), firstFrom(whole, 9.0), 0.05);
            EXPECT_NEAR(withGap.back(), whole.back(), 0.05);
        }
    }
}

// A disc with nothing lost converts without a word besides its progress, and its output passes the check.
TEST(GapTest, AWholeTitlePassesSilently) {
    const std::string folder = TestFolder("gaps-clean");
    const TProgramResult result = cli(folder, "convert " + Quoted(gapsDisc("clean")) +
                                                  " --format 102 --out " + Quoted(folder + "/out"));
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::istringstream lines(result.Err);
    std::string last;
    for (std::string line; std::getline(lines, line); last = line)
        EXPECT_EQ(line.rfind("[1/1] ", 0), 0u) << line;
    // Whole, though its last picture starts a frame before the title's end.
    EXPECT_TRUE(holds(last, " 100%  ") && holds(last, "/ 00:00:18.000") && holds(last, "  done")) << last;
    const TProgramResult verified = cli(folder, "verify " + Quoted(gapsDisc("clean")) + " " +
                                                    Quoted(folder + "/out/DVD Title 1_(new).mp4"));
    EXPECT_EQ(verified.ExitCode, 0) << verified.Err;
    EXPECT_TRUE(holds(verified.Out, "holds title 1 (0:00:18)")) << verified.Out;

    // A part of the title: its length is what is expected, shown as the progress total, and checked.
    const TProgramResult part =
        cli(folder, "convert " + Quoted(gapsDisc("clean")) + " --start 10 --length 5 --format 0 --out " +
                        Quoted(folder + "/part"));
    EXPECT_EQ(part.ExitCode, 0) << part.Err;
    EXPECT_TRUE(holds(part.Err, "/ 00:00:05.000")) << part.Err;
    const std::string partFile = Quoted(folder + "/part/DVD Title 1_(new).flv");
    const TProgramResult partVerified =
        cli(folder, "verify " + Quoted(gapsDisc("clean")) + " " + partFile + " --start 10 --length 5");
    EXPECT_EQ(partVerified.ExitCode, 0) << partVerified.Err;
    const TProgramResult asWhole = cli(folder, "verify " + Quoted(gapsDisc("clean")) + " " + partFile);
    EXPECT_EQ(asWhole.ExitCode, 1) << asWhole.Err;
    EXPECT_TRUE(
        holds(asWhole.Err, ": converted 0:00:05 of 0:00:18; the disc gave no pictures after 0:00:05"))
        << asWhole.Err;
}

} // namespace
