// Title roles on discs authored with decoys, duplicates, play-all titles and jumps: through the plug-in,
// `titles` (plain and JSON, read back by Python's JSON reader) and `convert` without a title list.
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "DvdTitleRoleNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string roleDisc(const std::string& name) {
    return std::string(QUINTOR_ROLE_DVDS_DIR) + "/" + name;
}

std::string repeated(const std::string& text, int count) {
    // Joins count copies of text, and a count of 0 or less gives an empty string. For example,
    // repeated("; decoy", 24) gives the 24 decoy captions of the ManyDecoys case.
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// Titles in Reasons are numbered from 1, and each text only has to occur somewhere in that title's
// reason.
struct TDiscCase {
    const char* Name;
    std::string (*Disc)();
    std::string Roles;                                     // captions, separated by "; "
    std::string Checked;                                   // 1 or 0 per title
    std::vector<std::pair<int, std::string>> Reasons = {}; // a text the title's reason holds
};

void PrintTo(const TDiscCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdRoleDiscTest : public ::testing::TestWithParam<TDiscCase> {
  protected:
    // The plug-in is loaded before each disc. A failed load stops the case in SetUp, so
    // EnumDvdTitles is never called with nothing bound.
    void SetUp() override { ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError(); }
};

TEST_P(DvdRoleDiscTest, RolesChecksAndReasons) {
    const TDiscCase& c = GetParam();
    const int32_t count = EnumDvdTitles(c.Disc());
    ASSERT_GT(count, 0) << DvdPlugInErrorText();
    // Captions are joined with "; " (none before the first), and the checks are one character per
    // title. Both are then compared whole, in title order, against the case in one assertion each.
    std::string roles, checked;
    std::vector<std::string> reasons;
    for (int32_t i = 0; i < count; ++i) {
        TDvdTitleRole role;
        ASSERT_TRUE(GetDvdTitleRole(i, role)) << DvdPlugInErrorText();
        roles += (i ? "; " : "") + DvdRoleCaption(role);
        checked += role.Checked ? "1" : "0";
        reasons.push_back(DvdRoleReason(role));
    }
    EXPECT_EQ(roles, c.Roles);
    EXPECT_EQ(checked, c.Checked);
    // Reasons are stored by loop index from 0, so title n's reason is at n - 1. at() throws if a
    // case names a title past the count.
    for (const auto& [title, text] : c.Reasons)
        EXPECT_NE(reasons.at(size_t(title) - 1).find(text), std::string::npos)
            << "title " << title << ": " << reasons.at(size_t(title) - 1);
}

// In every case here, only main, episode and extra titles are checked; for example, "0100110" on
// the roles disc means titles 2, 5 and 6. ManyDecoys has 27 titles (short, main, 24 decoys and a
// duplicate), and NinetyNineTitles has 99 (main and 98 extras).
INSTANTIATE_TEST_SUITE_P(
    Discs, DvdRoleDiscTest,
    ::testing::Values(
        TDiscCase{"Roles",
                  [] { return roleDisc("roles"); },
                  "short; main; decoy; duplicate of 2; episode; episode; play all (5, 6)",
                  "0100110",
                  {{1, "a tenth of the main title's length or less; the disc starts with it"},
                   {2, "the longest title that plays its cells in order"},
                   {3, "plays its cells out of order (jumps back once); built from the cells of title 2"},
                   {4, "plays the same cells in the same order as title 2"},
                   {5, "played by the play-all title 7"},
                   {7, "plays titles 5 and 6 one after another"}}},
        TDiscCase{"DamagedTables",
                  [] { return roleDisc("damaged"); },
                  "short; main; extra; extra; episode; episode; play all (5, 6)",
                  "0111110",
                  {{3, "its cell 1 names VOB 2 cell 1, which title 2 plays from other sectors"},
                   {4, "the playing time of its cell 1 is not a valid time"}}},
        TDiscCase{
            "FirstPlayAndTheTitleAfterIt",
            [] { return roleDisc("jump"); },
            "short; extra; main",
            "011",
            {{1, "the disc starts with it (first-play program)"},
             {3, "chosen over title 2 of about the same length as the disc leads to it; the disc plays it "
                 "after title 1"}}},
        TDiscCase{"TitleMenu",
                  [] { return roleDisc("menu"); },
                  "short; main; extra",
                  "011",
                  {{2, "a menu of the disc starts it"}}},
        TDiscCase{"ManyDecoys",
                  [] { return roleDisc("decoys"); },
                  "short; main" + repeated("; decoy", 24) + "; duplicate of 2",
                  "01" + std::string(25, '0'),
                  {{2, "the disc starts with it"}, {26, "built from the cells of title 2"}}},
        TDiscCase{"NinetyNineTitles", [] { return roleDisc("many"); }, "main" + repeated("; extra", 98),
                  std::string(99, '1')},
        TDiscCase{"Sample", SampleDisc, "main; extra", "11"},
        TDiscCase{"Multi", [] { return TestDisc("multi"); }, "main; extra; extra; extra", "1111"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The titles command's JSON read back by Python: title, role, checked, same_as and parts of each title.
std::string jsonSummary(const std::string& json) {
    // Writes the output to a file and has Python's json module read it, printing one line per
    // title in Python's spellings: True/False for booleans, None for null and [5, 6] for lists.
    // Output that does not parse gives "not JSON: " followed by Python's error, so a mismatch
    // shows why.
    const std::string file = TestFolder("json") + "/titles.json";
    std::ofstream(file) << json;
    const TProgramResult read =
        RunProgram("python3 -c " +
                   Quoted("import json, sys\n"
                          "for t in json.load(open(sys.argv[1]))['titles']:\n"
                          "    print(t['title'], t['role'], t['checked'], t['same_as'], t['parts'])\n") +
                   " " + Quoted(file));
    return read.ExitCode == 0 ? read.Out : "not JSON: " + read.Err;
}

TEST(DvdRoleCommandTest, TitlesJson) {
    const TProgramResult result =
        RunProgram(Quoted(QUINTOR_CLI) + " titles --json " + Quoted(roleDisc("roles")));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // These are titles 1 to 7 of the roles disc. Only the duplicate has same_as (the title it
    // repeats), and only the play-all title has parts.
    EXPECT_EQ(jsonSummary(result.Out), "1 short False None []\n"
                                       "2 main True None []\n"
                                       "3 decoy False None []\n"
                                       "4 duplicate False 2 []\n"
                                       "5 episode True None []\n"
                                       "6 episode True None []\n"
                                       "7 play-all False None [5, 6]\n");
    // The first title's line as a whole (the reason, and the fields of the issue).
    const std::string first = result.Out.substr(0, result.Out.find("},\n") + 1);
    // first runs from the start of the output through the brace that closes the first title
    // object, found as the first "},\n". If that is not found, npos + 1 wraps to 0 and first is
    // empty, so the comparison fails visibly.
    EXPECT_EQ(first,
              "{\"titles\": [\n  {\"title\": 1, \"duration\": 3, \"chapters\": 1, \"width\": 352, "
              "\"height\": 240, \"aspect\": \"4:3\", \"audio\": [{\"id\": 192, \"language\": \"en\", "
              "\"format\": \"MPA\", \"channels\": 2}], \"subtitles\": [], \"role\": \"short\", "
              "\"checked\": false, \"same_as\": null, \"parts\": [], \"reason\": \"0:00:03, a tenth of "
              "the main title's length or less; the disc starts with it (first-play program)\"}");
}

TEST(DvdRoleCommandTest, TitlesShowsTheRoleOnEachLine) {
    const TProgramResult result = RunProgram(Quoted(QUINTOR_CLI) + " titles " + Quoted(roleDisc("roles")));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // Each line is searched for together with its newline, so the role and "(not checked)" must
    // come at the very end of the line.
    for (const char* line :
         {"Title 1: 0:00:03, 352 x 240, MPEG-2, 1 chapter, short (not checked)\n",
          "Title 2: 0:00:40, 352 x 240, MPEG-2, 2 chapters, main\n",
          "Title 4: 0:00:40, 352 x 240, MPEG-2, 2 chapters, duplicate of 2 (not checked)\n",
          "Title 7: 0:00:16, 352 x 240, MPEG-2, 2 chapters, play all (5, 6) (not checked)\n"})
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << "missing in:\n" << result.Out;
}

// The damaged copies of the sample: JSON of the readable titles, the others on standard error. A title
// whose video file is cut short is listed from its tables (it converts as far as the file goes).
TEST(DvdRoleCommandTest, TitlesJsonOfDamagedDiscs) {
    // Invalid means exit code 1 and "is invalid" on standard error. The summary must still parse,
    // so a disc with no readable title must print an empty titles list, not empty output.
    const struct {
        std::string Disc;
        std::string Summary;
        bool Invalid; // a title cannot be listed
    } cases[] = {
        {TestDisc("truncated_vob"), "1 main True None []\n2 extra True None []\n", false},
        {TestDisc("corrupt_vts"), "2 main True None []\n", true},
        {TestDisc("bad_title_table"), "", true},
    };
    for (const auto& c : cases) {
        const TProgramResult result = RunProgram(Quoted(QUINTOR_CLI) + " titles --json " + Quoted(c.Disc));
        EXPECT_EQ(result.ExitCode, c.Invalid ? 1 : 0) << c.Disc;
        EXPECT_EQ(result.Err.find("is invalid") != std::string::npos, c.Invalid) << result.Err;
        EXPECT_EQ(jsonSummary(result.Out), c.Summary) << c.Disc;
    }
    const TProgramResult unreadable =
        RunProgram(Quoted(QUINTOR_CLI) + " titles --json " + Quoted(TestDisc("corrupt_vmg")));
    // The corrupt_vmg disc gives exit code 1 and no JSON at all.
    EXPECT_EQ(unreadable.ExitCode, 1);
    EXPECT_EQ(unreadable.Out, "");
    // Usage errors exit with 2: no disc, two discs, and the option given twice.
    for (const char* usage : {" titles --json", " titles --json a b", " titles --json --json a"})
        EXPECT_EQ(RunProgram(Quoted(QUINTOR_CLI) + usage).ExitCode, 2) << usage;
}

// Well under a second on an idle machine; the bound leaves room for a loaded one.
TEST(DvdRoleCommandTest, NinetyNineTitlesListQuickly) {
    // The measured time includes starting the program and listing all 99 titles, and it is bounded
    // at 5 s.
    const auto start = std::chrono::steady_clock::now();
    const TProgramResult result =
        RunProgram(Quoted(QUINTOR_CLI) + " titles --json " + Quoted(roleDisc("many")));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    std::string expected = "1 main True None []\n";
    for (int n = 2; n <= 99; ++n)
        expected += std::to_string(n) + " extra True None []\n";
    EXPECT_EQ(jsonSummary(result.Out), expected);
    EXPECT_LT(took.count(), 5.0);
}

// The result of one convert run, plus the names of the files in its output folder, sorted.
struct TConvertRun {
    TProgramResult Result;
    std::vector<std::string> Files;
};

TConvertRun convert(const std::string& name, const std::string& titles) {
    const std::string folder = TestFolder("roles-convert-" + name);
    TConvertRun run;
    // HOME and XDG_CONFIG_HOME point into the test's own folder instead of the caller's. One
    // second of format 204 gives a .wav file per title. titles is either empty or starts with a
    // space.
    run.Result =
        RunProgram("HOME=" + Quoted(folder + "/home") + " XDG_CONFIG_HOME=" + Quoted(folder + "/config") +
                   " " + Quoted(QUINTOR_CLI) + " convert " + Quoted(roleDisc("roles")) + titles +
                   " --length 1 --format 204 --out " + Quoted(folder + "/out"));
    // directory_iterator gives no fixed order, hence the sort. It throws if the run made no output
    // folder.
    for (const auto& entry : fs::directory_iterator(folder + "/out"))
        run.Files.push_back(entry.path().filename().string());
    std::sort(run.Files.begin(), run.Files.end());
    return run;
}

TEST(DvdRoleCommandTest, ConvertTakesTheCheckedTitles) {
    // Without --titles, only the checked titles are converted: 2, 5 and 6, matching the roles
    // case's "0100110". The others are named on standard error together with their roles.
    const TConvertRun checked = convert("checked", "");
    ASSERT_EQ(checked.Result.ExitCode, 0) << checked.Result.Err;
    EXPECT_EQ(checked.Files, (std::vector<std::string>{"DVD Title 2_(new).wav", "DVD Title 5_(new).wav",
                                                       "DVD Title 6_(new).wav"}));
    EXPECT_NE(
        checked.Result.Err.find("Titles not checked, left out: 1 (short), 3 (decoy), 4 (duplicate of 2), "
                                "7 (play all (5, 6)); --titles all converts every title"),
        std::string::npos)
        << checked.Result.Err;

    // With --titles all, each of the 7 titles gives a file and no left-out line is written.
    const TConvertRun all = convert("all", " --titles all");
    ASSERT_EQ(all.Result.ExitCode, 0) << all.Result.Err;
    EXPECT_EQ(all.Files.size(), 7u);
    EXPECT_EQ(all.Result.Err.find("left out"), std::string::npos) << all.Result.Err;
}

} // namespace
