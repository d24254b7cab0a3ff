/*
 * Runs the command line's titles, convert and transcode on damaged discs and checks the exit
 * status, the titles still listed, the error texts and what output is left. Each TDamageCase holds
 * a function that builds its disc when the test runs, so damaged copies are made in test folders
 * at that point, and one case feeds all three parameterized tests. Cases marked Crashes are
 * skipped unless DoubleFreeIsFatal. A separate test opens titles directly through SetDvdParam and
 * OpenSource to show that only the damaged title refuses to open.
 */
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "Sanitizers.h"
#include "SourceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// One damaged disc and what each command must say about it. Errors must each appear in the stderr
// of both titles and convert, and TranscodeErrors in the stderr of transcode.
struct TDamageCase {
    const char* Name;
    std::string (*Disc)(); // made when the test runs
    std::string Listed;    // the titles printed, as their lead texts
    std::vector<std::string> Errors;
    std::vector<std::string> TranscodeErrors; // converting title 1
    // When set, SetUp skips the case unless DoubleFreeIsFatal.
    bool Crashes = false;                     // the damage makes libdvdread double-free
    // Title 1 converts as far as the disc can be read: its output is kept, and found short.
    bool KeepsOutput = false;
};

// Lets gtest print a case by its Name instead of by its bytes.
void PrintTo(const TDamageCase& c, std::ostream* os) {
    *os << c.Name;
}

// Collects the text from each "Title " up to the next colon, each followed by ";". For example,
// "Title 1: 0:00:06\nTitle 2: 0:00:04" gives "Title 1;Title 2;". The first match may sit anywhere,
// but later ones must follow a newline. Output with no titles gives "".
std::string listedTitles(const std::string& out) {
    std::string listed;
    for (size_t at = out.find("Title "); at != std::string::npos; at = out.find("\nTitle ", at + 1)) {
        // Later matches point at the newline, which is skipped.
        const size_t begin = out[at] == '\n' ? at + 1 : at;
        listed += out.substr(begin, out.find(':', begin) - begin) + ";";
    }
    return listed;
}

// A plain text file under an .iso name, to serve as a source that is no disc.
std::string notADisc() {
    const std::string file = TestFolder("not-a-disc") + "/disc.iso";
    std::ofstream(file) << "not a disc image";
    return file;
}

// The sample's image cut short after the last navigation pack of title 1: the file system and the
// information files of title set 1 are whole, but reading the title fails near its end.
std::string truncatedImage() {
    const std::vector<uint8_t> image = ReadFile(SampleDisc() + "/sample.iso");
    const std::vector<uint8_t> vob = ReadFile(SampleDisc() + "/VIDEO_TS/VTS_01_1.VOB");
    constexpr size_t sector = 2048;
    size_t lastNav = 0;
    // Walks the video file pack by pack. The low three bits of byte 13 give the pack header's
    // stuffing length, so the next start code begins at 14 plus that length. A 00 00 01 BB code
    // there marks a navigation pack, and lastNav keeps the offset of the last one.
    for (size_t pack = 0; pack + sector <= vob.size(); pack += sector) {
        const uint8_t* p = vob.data() + pack + 14 + (vob[pack + 13] & 7);
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBB) lastNav = pack;
    }
    // The video file's first four sectors serve as a fingerprint. The file is found by comparing
    // them against the image at each sector boundary.
    const size_t head = 4 * sector;
    for (size_t at = 0; at + head <= image.size(); at += sector) {
        if (!std::equal(vob.begin(), vob.begin() + head, image.begin() + at)) continue;
        const std::string file = TestFolder("truncated-image") + "/sample.iso";
        // The image is kept up to and including the sector of title 1's last navigation pack: the
        // file's offset plus lastNav plus one sector.
        WriteFile(file, {image.begin(), image.begin() + at + lastNav + sector});
        return file;
    }
    // Thrown when no sector-aligned match exists, so the case fails loudly and does not use an
    // unchanged image.
    throw std::runtime_error("title set 1's video file is not in the sample image");
}

// The sample with the video manager's information file and its backup cut to 2500 bytes: libdvdread
// reads past the end of what it loaded and crashes.
std::string crashingVideoManager() {
    const std::string folder = TestFolder("crashing-vmg");
    std::filesystem::copy(SampleDisc() + "/VIDEO_TS", folder + "/VIDEO_TS");
    // Both copies are cut so that the backup cannot stand in for the damaged file.
    for (const char* name : {"/VIDEO_TS/VIDEO_TS.IFO", "/VIDEO_TS/VIDEO_TS.BUP"})
        std::filesystem::resize_file(folder + name, 2500);
    return folder;
}

class DvdDamageTest : public ::testing::TestWithParam<TDamageCase> {
  protected:
    void SetUp() override {
        if (GetParam().Crashes && !DoubleFreeIsFatal)
            GTEST_SKIP() << "libdvdread's double free does not end the reading process in this build";
    }
};

// titles must fail with status 1. It must list exactly the titles it could read and name every
// expected fault.
TEST_P(DvdDamageTest, TitlesReportsTheFaultAndFails) {
    const TDamageCase& c = GetParam();
    const TProgramResult result = RunProgram(Quoted(QUINTOR_CLI) + " titles " + Quoted(c.Disc()));
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(listedTitles(result.Out), c.Listed);
    for (const std::string& error : c.Errors)
        EXPECT_NE(result.Err.find(error), std::string::npos) << "missing \"" << error << "\" in:\n"
                                                             << result.Err;
}

// convert gives the same reasons as titles for a disc it cannot read and for each title it leaves out.
TEST_P(DvdDamageTest, ConvertReportsTheFaultAsTitlesDoes) {
    const TDamageCase& c = GetParam();
    const std::string folder = TestFolder(std::string("convert-") + c.Name);
    // HOME and XDG_CONFIG_HOME point into the test folder, so convert starts from fresh settings
    // in each case.
    const TProgramResult result =
        RunProgram("HOME=" + Quoted(folder + "/home") + " XDG_CONFIG_HOME=" + Quoted(folder + "/config") +
                   " " + Quoted(QUINTOR_CLI) + " convert " + Quoted(c.Disc()) +
                   " --length 1 --format 204 --out " + Quoted(folder + "/out"));
    EXPECT_EQ(result.ExitCode, 1);
    for (const std::string& error : c.Errors)
        EXPECT_NE(result.Err.find(error), std::string::npos) << "missing \"" << error << "\" in:\n"
                                                             << result.Err;
}

// With the title chosen on the command line and without (the plug-in's own choice), the conversion
// fails with the fault's text and leaves no output behind, or none but what the disc gave.
TEST_P(DvdDamageTest, TranscodeReportsTheFaultAndLeavesNoBrokenOutput) {
    const TDamageCase& c = GetParam();
    const std::string disc = c.Disc();
    // The first pass asks for title 1. The empty choice leaves the title to the plug-in.
    for (const char* choice : {"-dvd_title 1 ", ""}) {
        SCOPED_TRACE(choice);
        const std::string folder = TestFolder(std::string("transcode-") + c.Name);
        const TProgramResult result =
            RunProgram(Quoted(QUINTOR_CLI) + " transcode " + choice + "-i " + Quoted("opendvd:" + disc) +
                       " -s 176x144 -vcodec mpeg4 -acodec mp2 -y " + Quoted(folder + "/title.avi"));
        EXPECT_EQ(result.ExitCode, 1);
        for (const std::string& error : c.TranscodeErrors)
            EXPECT_NE(result.Err.find(error), std::string::npos) << "missing \"" << error << "\" in:\n"
                                                                 << result.Err;
        // A case that keeps output must leave a playable file with some duration. Every other case
        // must leave the folder empty.
        if (c.KeepsOutput) {
            EXPECT_GT(ProbeDuration(folder + "/title.avi"), 0.0) << result.Err;
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "an output was left behind";
        }
    }
}

// The last two positional fields are Crashes and KeepsOutput. TruncatedImage keeps its output, and
// CrashingVideoManager crashes. Test names end with the case's Name.
INSTANTIATE_TEST_SUITE_P(
    Discs, DvdDamageTest,
    ::testing::Values(
        TDamageCase{"TruncatedImage",
                    truncatedImage,
                    "Title 1;",
                    {"Title #2 is invalid: can't read the information of title set 2 (VTS_02_0.IFO)"},
                    {"Title 1: 0:00:05.4 to 0:00:06.0 lost, sectors", "cannot be read",
                     "converted 0:00:05 of 0:00:06; the disc gave no sound after"},
                    false,
                    true},
        TDamageCase{"CorruptVideoManager",
                    [] { return TestDisc("corrupt_vmg"); },
                    "",
                    {"No DVD title(s) found. Maybe not a valid DVD.", "VIDEO_TS.IFO"},
                    {"Can't read the video manager information (VIDEO_TS.IFO)"}},
        TDamageCase{"CorruptTitleSet",
                    [] { return TestDisc("corrupt_vts"); },
                    "Title 2;",
                    {"Title #1 is invalid: can't read the information of title set 1 (VTS_01_0.IFO)"},
                    {"Title 1: can't read the information of title set 1 (VTS_01_0.IFO)"}},
        TDamageCase{"CrashingVideoManager",
                    crashingVideoManager,
                    "",
                    {"No DVD title(s) found. Maybe not a valid DVD.",
                     "The disc's navigation files are damaged (reading them crashed libdvdread: "},
                    {"The disc's navigation files are damaged (reading them crashed libdvdread: "},
                    true},
        TDamageCase{"BadTitleTable",
                    [] { return TestDisc("bad_title_table"); },
                    "",
                    {"Title #1 is invalid: title set 1 has no title 5",
                     "Title #2 is invalid: its title set 9 is not on the disc"},
                    {"Title 1: title set 1 has no title 5"}},
        TDamageCase{"MissingPath",
                    [] { return std::string("/nonexistent/disc"); },
                    "",
                    {"Can't find a DVD Disk!", "/nonexistent/disc"},
                    {"No readable disc at \"/nonexistent/disc\""}},
        TDamageCase{"NotADisc",
                    notADisc,
                    "",
                    {"No DVD title(s) found. Maybe not a valid DVD."},
                    {"Can't read the video manager information (VIDEO_TS.IFO)"}},
        TDamageCase{"EmptyFolder",
                    [] { return TestFolder("empty"); },
                    "",
                    {"No DVD title(s) found. Maybe not a valid DVD."},
                    {"Can't read the video manager information (VIDEO_TS.IFO)"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DvdDamageSourceTest, OnlyTheDamagedTitleFailsToOpen) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    struct TOpenCase {
        std::string Disc;
        int32_t Title;
        const char* Error; // empty when the title opens
    };
    const TOpenCase cases[] = {
        {TestDisc("truncated_vob"), 0, ""}, // read as far as it goes
        {TestDisc("truncated_vob"), 1, ""},           {TestDisc("corrupt_vts"), 0, "VTS_01_0.IFO"},
        {TestDisc("corrupt_vmg"), 1, "VIDEO_TS.IFO"}, {TestDisc("bad_title_table"), 1, "title set 9"},
        {SampleDisc(), 2, "no such title"},           {"/nonexistent/disc", 0, "No readable disc"},
    };
    for (const TOpenCase& c : cases) {
        // The title goes in the first field, counted from 0, as in DvdCropTest's detect, which
        // passes title - 1.
        SetDvdParam(TDvdParam{c.Title, 0, 1, 0x80, 0, 2, 0});
        std::string error;
        std::unique_ptr<TSource> source = OpenSource(std::string(DvdSourcePrefix) + c.Disc, false, error);
        // An empty Error means the title must open. Otherwise the source must be null and the
        // error must hold the given text.
        if (*c.Error) {
            EXPECT_EQ(source, nullptr) << c.Disc << " " << c.Title;
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        } else {
            EXPECT_NE(source, nullptr) << error;
        }
    }
}

// Status 2 is the usage error, distinct from the status 1 of a disc that cannot be read.
TEST(DvdDamageSourceTest, TitlesWithoutADiscIsAUsageError) {
    EXPECT_EQ(RunProgram(Quoted(QUINTOR_CLI) + " titles").ExitCode, 2);
}

} // namespace
