// The command line's batch on the sample disc: each format of the catalogue with its default profile,
// the chapter range and trim, and the command's answers to bad input (stop signals: tests/cli).
#include "DVDPlugIn.h"
#include "FormatCatalogue.h"
#include "MediaFacts.h"
#include "Programs.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The pictures of a file's video stream; 0 without one.
int pictureCount(const fs::path& file) {
    const TProgramResult run = RunProgram("ffprobe -v error -count_packets -select_streams v -show_entries "
                                          "stream=nb_read_packets -of csv=p=0 " +
                                          Quoted(file.string()));
    return std::atoi(run.Out.c_str());
}

// The profile installed beside the program, with one line of a section replaced (or the section given
// twice, the second time with the line replaced, when twice is set).
std::string installedProfileWith(const std::string& section, const std::string& key, const std::string& value,
                                 bool twice = false) {
    const std::string text = readFile(fs::path(QUINTOR_CLI).parent_path() / "quintorflvformat.ini");
    const size_t begin = text.find("[" + section + "]");
    const size_t end = std::min(text.find("\n[", begin + 1), text.size());
    std::string body = text.substr(begin, end - begin);
    const size_t line = body.find("\n" + key + "=") + 1;
    body.replace(line, body.find('\n', line) - line, key + "=" + value);
    return twice ? text + "\n" + body + "\n" : text.substr(0, begin) + body + text.substr(end);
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

// The archive formats have tests of their own (ArchiveFormatsTest.cpp).
TEST(ConvertCommandTest, TheCatalogueCoversEveryFormat) {
    std::vector<int> codes;
    for (const TFormatCase& c : formatCases)
        codes.push_back(c.Code);
    codes.insert(codes.end(), {300, 301, 302, 303, 304});
    EXPECT_EQ(FormatCodes(), codes);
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
        {"--titles 2-1", 2, "bad value for --titles: 2-1 (the range 2-1 runs backwards; write 1-2)"},
        {"--titles -1", 2,
         "bad value for --titles: -1 (\"-1\" is neither a title number nor a range FROM-TO)"},
        {"--titles 0", 2, "bad value for --titles: 0 (titles are numbered from 1)"},
        {"--chapters 5-2", 2, "bad value for --chapters: 5-2 (the range 5-2 runs backwards; write 2-5)"},
        {"--titles 1 --crop 240,0,240,0", 2,
         "bad value for --crop: 240,0,240,0 (it leaves nothing of title 1's 720 x 480 picture)"},
        {"--length 0", 2, "bad value for --length: 0 (the length must be above 0; leave --length out"},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const TTestHome home("bad");
        const TProgramResult run =
            home.Run("convert " + disc() + " --out " + Quoted(home.Out().string()) + " " + c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_NE(run.Err.find(c.Text), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find("[Warning]"), std::string::npos) << run.Err;
        EXPECT_TRUE(home.Outputs().empty());
    }
    {
        // An output folder that cannot be made is named with the system's reason.
        const TTestHome home("notafolder");
        const fs::path file = home.Out() / "afile";
        std::ofstream(file) << "a file";
        const TProgramResult run = home.Run("convert " + disc() + " --out " + Quoted(file.string()));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find("Cannot create output directory " + file.string() + ": Not a directory"),
                  std::string::npos)
            << run.Err;
    }
    {
        // The title is as long in every message that says why a start is refused.
        const TTestHome home("titlelength");
        std::string lengths[2];
        int n = 0;
        for (const char* start : {"5.99", "7"}) {
            const TProgramResult run = home.Run("convert " + disc() + " --titles 1 --format 204 --start " +
                                                start + " --out " + Quoted(home.Out().string()));
            EXPECT_EQ(run.ExitCode, 1);
            const std::string lead = "Start " + std::string(start) + " s is past the end of Title 1 (";
            const size_t at = run.Err.find(lead);
            ASSERT_NE(at, std::string::npos) << run.Err;
            lengths[n++] = run.Err.substr(at + lead.size(), run.Err.find(')', at) - at - lead.size());
        }
        EXPECT_EQ(lengths[0], lengths[1]);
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
        std::string Contents;
    } cases[] = {
        {"Empty", ""},
        {"Garbled", "\x01\x02[formatInfo10\nFormat==\n\xff\xfe"},
        {"SectionMissing", "[formatInfo0]\nFormat=flv\nFileExt=flv\n"},
        // Values that would make the video format one of sound only.
        {"NoVideoEncoder", installedProfileWith("formatInfo102", "VideoEncoder", "null")},
        {"UnknownVideoEncoder", installedProfileWith("formatInfo102", "VideoEncoder", "bogus")},
        {"VideoEncoderItemBeyondTheList", installedProfileWith("formatInfo102", "iVideoEncoder", "99")},
        {"NegativeVideoEncoderItem", installedProfileWith("formatInfo102", "iVideoEncoder", "-1")},
        {"SectionGivenTwice", installedProfileWith("formatInfo102", "VideoEncoder", "null", true)},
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
        EXPECT_NE(run.Err.find("The format profile " + profile.string()), std::string::npos) << run.Err;
        if (std::string(c.Name).find("Video") != std::string::npos) {
            const char* key =
                std::string(c.Name).find("Item") != std::string::npos ? "iVideoEncoder" : "VideoEncoder";
            EXPECT_NE(run.Err.find("section [formatInfo102]: the key " + std::string(key)), std::string::npos)
                << run.Err;
        }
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

// A start in the last half second of a title still gives its pictures from there: the sought place is
// moved back to the key picture before it.
TEST(ConvertCommandTest, AStartNearTheEndKeepsThePicturesFromThere) {
    for (const int code : {102, 0}) {
        SCOPED_TRACE(code);
        const TTestHome home("laststart");
        const TProgramResult run = home.Run("convert " + disc() + " --titles 1 --start 5.5 --format " +
                                            std::to_string(code) + " --out " + Quoted(home.Out().string()));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::vector<fs::path> outputs = home.Outputs();
        ASSERT_EQ(outputs.size(), 1u);
        // 0.48 s of pictures at 29.97 a second, the last one included.
        EXPECT_GE(pictureCount(outputs[0]), 13) << outputs[0];
    }
}

// DV takes a fixed number of samples with every picture: a 40 s title whose AC-3 sound has time stamps that
// stray from its samples converts whole to both DV formats.
TEST(ConvertCommandTest, DvTakesTheWholeOfALongTitleWithAc3Sound) {
    for (const int code : {108, 109}) {
        SCOPED_TRACE(code);
        const TTestHome home("dvac3");
        const TProgramResult run = home.Run("convert " + Quoted(QUINTOR_AC3_DVD_DIR) + " --format " +
                                            std::to_string(code) + " --out " + Quoted(home.Out().string()));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::vector<fs::path> outputs = home.Outputs();
        ASSERT_EQ(outputs.size(), 1u);
        const TMediaFacts p = ProbeMedia(outputs[0]);
        EXPECT_EQ(p.VideoCodec, "dvvideo");
        EXPECT_EQ(p.AudioCodec, "pcm_s16le");
        EXPECT_NEAR(p.Duration, 40.0, durationTolerance);
    }
}

// A disc image cut short in the middle of title 3: the titles that can be converted are, title 3 is named
// with the reason, and the command fails.
TEST(ConvertCommandTest, ATitleThatCannotBeOpenedLeavesTheOthersToConvert) {
    const TTestHome home("truncatedimage");
    const std::string multi = std::string(QUINTOR_TEST_DVDS_DIR) + "/multi";
    const fs::path image = home.Out().parent_path() / "multi.iso";
    const TProgramResult made =
        RunProgram("genisoimage -quiet -dvd-video -udf -o " + Quoted(image.string()) + " " + Quoted(multi));
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // Title 3's only cell starts at sector 334 of title set 2's video file: the image ends there.
    const std::string vob = readFile(multi + "/VIDEO_TS/VTS_02_1.VOB");
    const std::string bytes = readFile(image);
    const size_t vobAt = bytes.find(vob.substr(0, 65536));
    ASSERT_NE(vobAt, std::string::npos);
    fs::resize_file(image, vobAt + 334 * 2048);

    const TProgramResult run = home.Run("convert " + Quoted(image.string()) +
                                        " --titles 1-3 --format 204 --out " + Quoted(home.Out().string()));
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 2u) << run.Err;
    EXPECT_EQ(outputs[0].filename(), "DVD Title 1_(new).wav");
    EXPECT_EQ(outputs[1].filename(), "DVD Title 2_(new).wav");
    // The sectors it lacks are named, then the title.
    EXPECT_NE(run.Err.find("sectors 334 to 647 of title set 2's video files cannot be read"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("Title 3 cannot be converted: "), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("No such file or directory"), std::string::npos) << run.Err;
}

// What the command would otherwise pass over in silence: a settings file too large to read (said, and kept
// as it is), a stored format code that names no format beside a caption that does (the caption's format is
// converted, and said), a settings folder that cannot be written (the installed profile is read, and
// that settings cannot be saved is said).
TEST(ConvertCommandTest, SettingsItCannotUseAreSaidOnce) {
    const struct {
        const char* Name;
        std::function<void(const TTestHome&)> Prepare;
        const char* ConfigFolder; // XDG_CONFIG_HOME below the test's folder; empty: its own
        std::string Said;
        const char* Extension;
    } cases[] = {
        {"TooLarge",
         [](const TTestHome& home) {
             fs::create_directories(home.SettingsFolder());
             std::ofstream(home.SettingsFolder() / "quintordvdtoflvconverter.ini")
                 << "[settings]\nFormatCode=204\n;" << std::string(5 << 20, 'x') << "\n";
         },
         "", "it is larger than 4096 KB", ".swf"},
        {"FormatCodeOfNoFormat",
         [](const TTestHome& home) {
             fs::create_directories(home.SettingsFolder());
             std::ofstream(home.SettingsFolder() / "quintordvdtoflvconverter.ini")
                 << "[settings]\nFormatCode=abc\nFormatName=WAV - Waveform Audio (*.wav)\n";
         },
         "",
         "names no format; the format FormatName names, \"WAV - Waveform Audio (*.wav)\" (code 204), is "
         "used.",
         ".wav"},
        {"FolderNotWritable",
         [](const TTestHome& home) { std::ofstream(home.Out().parent_path() / "afile") << "a file"; },
         "afile", "Settings cannot be saved: the folder ", ".swf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestHome home(std::string("settings") + c.Name);
        c.Prepare(home);
        const fs::path settings = home.SettingsFolder() / "quintordvdtoflvconverter.ini";
        const std::string before = readFile(settings);
        const fs::path config = *c.ConfigFolder ? home.Out().parent_path() / c.ConfigFolder : fs::path();
        const TProgramResult run = home.Run(
            "convert " + disc() + " --titles 2 --length 1 --out " + Quoted(home.Out().string()), config);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const size_t at = run.Err.find(c.Said);
        EXPECT_NE(at, std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find(c.Said, at + 1), std::string::npos) << "said twice:\n" << run.Err;
        EXPECT_EQ(readFile(settings), before);
        const std::vector<fs::path> outputs = home.Outputs();
        ASSERT_EQ(outputs.size(), 1u) << run.Err;
        EXPECT_EQ(outputs[0].extension(), c.Extension);
    }
}

} // namespace
