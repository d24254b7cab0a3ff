// The command line's batch on the sample disc: each format of the catalogue with its default profile,
// the chapter range and trim, and the command's answers to bad input (stop signals: tests/cli).
#include "DVDPlugIn.h"
#include "FormatCatalogue.h"
#include "MediaFacts.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own per test, with a fresh home and settings folder for the command.
class TTestHome {
  public:
    explicit TTestHome(const std::string& name) : root_(fs::path(QUINTOR_TEST_WORK_DIR) / name) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "out");
    }
    ~TTestHome() {
        std::error_code ec;
        if (!::testing::Test::HasFailure()) fs::remove_all(root_, ec);
    }
    fs::path Out() const { return root_ / "out"; }
    // Where the command keeps its settings and its copy of the format profile.
    fs::path SettingsFolder() const { return root_ / "home" / ".config" / "quintor"; }
    TProgramResult Run(const std::string& arguments) const {
        return RunProgram("env HOME=" + Quoted((root_ / "home").string()) +
                          " XDG_CONFIG_HOME=" + Quoted((root_ / "home" / ".config").string()) + " " +
                          Quoted(QUINTOR_CLI) + " " + arguments);
    }
    std::vector<fs::path> Outputs() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Out()))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

  private:
    fs::path root_;
};

const TDvdTitleInfo& titleRecord(int titleNumber) {
    static std::map<int, TDvdTitleInfo> titles;
    if (titles.empty()) {
        EXPECT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
        const int count = EnumDvdTitles(QUINTOR_SAMPLE_DVD_DIR);
        for (int i = 0; i < count; ++i)
            if (!GetDvdTitle(i, titles[i + 1])) titles.erase(i + 1);
    }
    return titles.at(titleNumber);
}

std::string disc() {
    return Quoted(QUINTOR_SAMPLE_DVD_DIR);
}

constexpr double durationTolerance = 0.2;

struct TFormatCase {
    int Code;
    int Title;              // the sample disc's title converted
    const char* Format;     // ffprobe's format name
    const char* VideoCodec; // empty: no video
    const char* AudioCodec;
    int Width, Height;
    const char* Extension;
};

void PrintTo(const TFormatCase& c, std::ostream* out) {
    *out << c.Code;
}

constexpr char mp4Family[] = "mov,mp4,m4a,3gp,3g2,mj2";

// Every format with its default profile (a fresh user).
const TFormatCase formatCases[] = {
    {0, 2, "flv", "flv1", "mp3", 320, 240, ".flv"},
    {1, 2, "swf", "flv1", "mp3", 320, 240, ".swf"},
    {100, 2, "mpeg", "mpeg1video", "mp2", 352, 288, ".mpg"},
    {101, 2, "mpeg", "mpeg2video", "mp2", 720, 480, ".mpg"},
    {102, 2, mp4Family, "mpeg4", "aac", 640, 480, ".mp4"},
    {103, 2, mp4Family, "h264", "aac", 640, 480, ".mp4"},
    {104, 2, "avi", "mpeg4", "mp3", 640, 480, ".avi"},
    {105, 2, "asf", "wmv2", "wmav2", 640, 480, ".wmv"},
    {106, 2, "avi", "mpeg4", "mp3", 640, 480, ".avi"},
    {107, 2, "avi", "mpeg4", "mp3", 640, 480, ".avi"},
    {108, 2, "dv", "dvvideo", "pcm_s16le", 720, 480, ".dv"},
    {109, 2, "dv", "dvvideo", "pcm_s16le", 720, 576, ".dv"},
    {200, 2, "mp3", "", "mp3", 0, 0, ".mp3"},
    {201, 2, "aac", "", "aac", 0, 0, ".aac"},
    {202, 2, mp4Family, "", "aac", 0, 0, ".m4a"},
    {203, 2, "asf", "", "wmav2", 0, 0, ".wma"},
    {204, 2, "wav", "", "pcm_s16le", 0, 0, ".wav"},
    {205, 2, "ogg", "", "vorbis", 0, 0, ".ogg"},
    {206, 2, "ac3", "", "ac3", 0, 0, ".ac3"},
};

class ConvertEachFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(ConvertEachFormat, ConvertsATitleWithTheDefaultProfile) {
    const TFormatCase& c = GetParam();
    const TTestHome home("format" + std::to_string(c.Code));
    const TProgramResult run =
        home.Run("convert " + disc() + " --titles " + std::to_string(c.Title) + " --format " +
                 std::to_string(c.Code) + " --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].filename().string(),
              "DVD Title " + std::to_string(c.Title) + "_(new)" + c.Extension);
    EXPECT_NE(run.Out.find(outputs[0].string()), std::string::npos) << run.Out;

    const TMediaFacts p = ProbeMedia(outputs[0]);
    EXPECT_EQ(p.Format, c.Format);
    EXPECT_EQ(p.VideoCodec, c.VideoCodec);
    EXPECT_EQ(p.AudioCodec, c.AudioCodec);
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    EXPECT_NEAR(p.Duration, titleRecord(c.Title).Seconds, durationTolerance);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ConvertEachFormat, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return "Format" + std::to_string(info.param.Code); });

// DV has fixed picture sizes: the letterboxed NTSC title becomes PAL DV.
TEST(ConvertCommandTest, DvFromATitleOfTheOtherNorm) {
    const TTestHome home("dvnorm");
    const TProgramResult run =
        home.Run("convert " + disc() + " --titles 1 --format 109 --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    const TMediaFacts p = ProbeMedia(outputs[0]);
    EXPECT_EQ(p.VideoCodec, "dvvideo");
    EXPECT_EQ(p.Width, 720);
    EXPECT_EQ(p.Height, 576);
    EXPECT_NEAR(p.Duration, titleRecord(1).Seconds, durationTolerance);
}

TEST(ConvertCommandTest, TheCatalogueCoversEveryFormat) {
    ASSERT_EQ(FormatCodes().size(), std::size(formatCases));
    for (size_t i = 0; i < std::size(formatCases); ++i)
        EXPECT_EQ(FormatCodes()[i], formatCases[i].Code);
    const TTestHome home("formats");
    const TProgramResult run = home.Run("formats");
    EXPECT_EQ(run.ExitCode, 0);
    for (const int code : FormatCodes())
        EXPECT_NE(run.Out.find(std::to_string(code) + "  " + FormatCodeCaption(code)), std::string::npos)
            << code;
}

struct TRangeCase {
    int ChapterFrom, ChapterTo; // 0: no range given
    double Start, Length;       // seconds; 0: not given
};

// Title 1 has three chapters; the part converted runs from the start of the first chapter of the range to
// the end of the last, within the trim.
TEST(ConvertCommandTest, ChapterRangeAndTrimChooseThePartConverted) {
    const TDvdTitleInfo& title = titleRecord(1);
    ASSERT_EQ(title.ChapterCount, 3);
    const auto chapterStart = [&](int n) {
        return n > title.ChapterCount ? title.Seconds : title.ChapterStarts[n - 1] / 1000.0;
    };
    const TRangeCase cases[] = {
        {1, 3, 0, 0}, {2, 3, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 2}, {2, 2, 3, 0}, {2, 3, 1, 2},
    };
    for (const TRangeCase& c : cases) {
        std::string arguments;
        double first = 0, last = title.Seconds;
        if (c.ChapterFrom > 0) {
            arguments += " --chapters " + std::to_string(c.ChapterFrom) + "-" + std::to_string(c.ChapterTo);
            first = chapterStart(c.ChapterFrom);
            last = chapterStart(c.ChapterTo + 1);
        }
        if (c.Start > 0) {
            arguments += " --start " + std::to_string(c.Start);
            first = std::max(first, c.Start);
        }
        if (c.Length > 0) {
            arguments += " --length " + std::to_string(c.Length);
            last = std::min(last, c.Start + c.Length);
        }
        SCOPED_TRACE(arguments);
        const TTestHome home("range");
        const TProgramResult run = home.Run("convert " + disc() + " --titles 1 --format 204 --out " +
                                            Quoted(home.Out().string()) + arguments);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::vector<fs::path> outputs = home.Outputs();
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_NEAR(ProbeMedia(outputs[0]).Duration, last - first, durationTolerance);
    }
}

TEST(ConvertCommandTest, TwoTitlesInOneBatchAndTheNextFreeNames) {
    const TTestHome home("twotitles");
    std::ofstream(home.Out() / "DVD Title 1_(new).wav") << "taken";
    const TProgramResult run =
        home.Run("convert " + disc() + " --format 204 --zoom full --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].filename(), "DVD Title 1_(new).wav");
    EXPECT_EQ(readFile(outputs[0]), "taken");
    EXPECT_EQ(outputs[1].filename(), "DVD Title 1_(new_1).wav");
    EXPECT_EQ(outputs[2].filename(), "DVD Title 2_(new).wav");
    EXPECT_NEAR(ProbeMedia(outputs[1]).Duration, titleRecord(1).Seconds, durationTolerance);
}

// Both titles at once: the shorter second one may end first, yet the titles are announced in order.
TEST(ConvertCommandTest, TitlesConvertedSideBySideAreAnnouncedInOrder) {
    const TTestHome home("sidebyside");
    const TProgramResult run =
        home.Run("convert " + disc() + " --format 204 --jobs 2 --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::string expected;
    for (int title = 1; title <= 2; ++title)
        expected += "DVD Title " + std::to_string(title) + " -> " +
                    (home.Out() / ("DVD Title " + std::to_string(title) + "_(new).wav")).string() + "\n";
    EXPECT_EQ(run.Out, expected);
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    for (int title = 1; title <= 2; ++title)
        EXPECT_NEAR(ProbeMedia(outputs[title - 1]).Duration, titleRecord(title).Seconds, durationTolerance)
            << title;
}

struct TBadCase {
    const char* Arguments; // after "convert DISC"
    int ExitCode;
    const char* Text;
};

TEST(ConvertCommandTest, BadInputGetsAClearTextAndWritesNothing) {
    const TBadCase cases[] = {
        {"--format 7", 2, "unknown format code: 7"},
        {"--titles 5", 2, "there is no title 5"},
        {"--titles x", 2, "bad value for --titles"},
        {"--chapters 3-1", 2, "bad value for --chapters"},
        {"--titles 2 --chapters 1-3", 2, "chapter"},
        {"--crop 1,0,0,0", 2, "even"},
        {"--zoom wide", 2, "bad value for --zoom"},
        {"--audio 0x85 --titles 1", 2, "no audio stream 0x85"},
        {"--audio 133 --titles 1", 2, "no audio stream 0x85"},
        {"--subtitle 0x25 --titles 1", 2, "no subtitle stream 0x25"},
        {"--bogus 1", 2, "unknown option: --bogus"},
        {"--jobs 5", 2, "bad value for --jobs: 5"},
        {"--jobs 0", 2, "bad value for --jobs: 0"},
        {"--titles 1 --chapters 2-2 --start 5", 1,
         "Title #1: the chapter range lies outside the trimmed part"},
        {"--titles 2 --start 100", 1, "Start 100 s is past the end of Title 2 ("},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const TTestHome home("bad");
        const TProgramResult run =
            home.Run("convert " + disc() + " --out " + Quoted(home.Out().string()) + " " + c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_NE(run.Err.find(c.Text), std::string::npos) << run.Err;
        EXPECT_TRUE(home.Outputs().empty());
    }
    const TTestHome home("nodisc");
    const TProgramResult run = home.Run("convert " + Quoted((home.Out() / "missing").string()));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Can't find a DVD Disk!"), std::string::npos) << run.Err;
}

// A damaged profile in the settings folder is replaced by the installed one (the damaged one kept as
// .bak), and the format converts with its own section instead of the defaults of a missing one.
TEST(ConvertCommandTest, ADamagedProfileIsReplacedAndKept) {
    const struct {
        const char* Name;
        const char* Contents;
    } cases[] = {
        {"Empty", ""},
        {"Garbled", "\x01\x02[formatInfo10\nFormat==\n\xff\xfe"},
        {"SectionMissing", "[formatInfo0]\nFormat=flv\nFileExt=flv\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestHome home(std::string("profile") + c.Name);
        fs::create_directories(home.SettingsFolder());
        const fs::path profile = home.SettingsFolder() / "quintorflvformat.ini";
        std::ofstream(profile, std::ios::binary) << c.Contents;
        const TProgramResult run = home.Run(
            "convert " + disc() + " --titles 1 --length 1 --format 102 --out " + Quoted(home.Out().string()));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_NE(run.Err.find("The format profile " + profile.string() + " is damaged"), std::string::npos)
            << run.Err;
        EXPECT_NE(run.Err.find("kept as " + profile.string() + ".bak"), std::string::npos) << run.Err;
        EXPECT_EQ(readFile(profile.string() + ".bak"), c.Contents);
        EXPECT_NE(readFile(profile).find("[formatInfo102]"), std::string::npos);
        const std::vector<fs::path> outputs = home.Outputs();
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].extension(), ".mp4");
        EXPECT_EQ(ProbeMedia(outputs[0]).VideoCodec, "mpeg4");
    }
}

// A stored format code that no section of the profile has is refused, naming the file and the section.
TEST(ConvertCommandTest, AStoredFormatWithoutItsSectionIsRefused) {
    const TTestHome home("unknownformat");
    fs::create_directories(home.SettingsFolder());
    std::ofstream(home.SettingsFolder() / "quintordvdtoflvconverter.ini") << "[settings]\nFormatCode=555\n";
    const TProgramResult run =
        home.Run("convert " + disc() + " --titles 1 --length 1 --out " + Quoted(home.Out().string()));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find((home.SettingsFolder() / "quintorflvformat.ini").string() +
                           " has no section [formatInfo555]"),
              std::string::npos)
        << run.Err;
    EXPECT_TRUE(home.Outputs().empty());
}

} // namespace
