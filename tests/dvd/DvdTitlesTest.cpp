/*
 * Checks the plug-in's title records, and the command-line titles listing, against lsdvd on the
 * sample folder, its ISO image and the multi disc. Further tests cover format names, loading
 * twice, out-of-range indexes and a picture size that the tables give wrongly. EnumDvdTitles(disc)
 * is called before GetDvdTitle and GetDvdTitleRole, which take a zero-based index into the titles
 * it found.
 */
#include "DVDPlugIn.h"
#include "DvdStreamNames.h"
#include "DvdTestSupport.h"
#include "DvdTitleRoleNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

class DvdTitlesTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError(); }
    // "sample" is the sample folder, "sample.iso" the image inside it, and any other name a test
    // disc.
    std::string disc() const {
        const std::string name = GetParam();
        return name == "sample"       ? SampleDisc()
               : name == "sample.iso" ? SampleDisc() + "/sample.iso"
                                      : TestDisc(name);
    }
};

// Ids are compared as text so that a mismatch prints readably; e.g. 129 gives "0x81".
std::string hex(int id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(id));
    return text;
}

// The format names of the records for lsdvd's ("lpcm " comes with a blank).
std::string formatOfLsdvd(const std::string& format) {
    // rfind(…, 0) == 0 is a prefix test, so "lpcm " matches. Any format that is not ac3, lpcm or
    // dts, such as mpeg1, becomes "MPA".
    return format == "ac3" ? "AC3" : format.rfind("lpcm", 0) == 0 ? "LPCM" : format == "dts" ? "DTS" : "MPA";
}

TEST_P(DvdTitlesTest, RecordsAgreeWithLsdvd) {
    const std::vector<TLsdvdTitle> expected = RunLsdvd(disc());
    ASSERT_FALSE(expected.empty());
    // The counts must match before titles are indexed by lsdvd's order.
    ASSERT_EQ(EnumDvdTitles(disc()), int32_t(expected.size()));
    for (size_t t = 0; t < expected.size(); ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        const TLsdvdTitle& e = expected[t];
        TDvdTitleInfo title;
        ASSERT_TRUE(GetDvdTitle(int32_t(t), title)) << DvdPlugInErrorText();
        EXPECT_NEAR(title.Seconds, e.Seconds, 0.001);
        EXPECT_EQ(title.VideoFormat, dfMPEG2);
        EXPECT_EQ(title.Width, e.Width);
        EXPECT_EQ(title.Height, e.Height);
        EXPECT_EQ(title.TitleSet, e.TitleSet);
        ASSERT_EQ(title.AudioCount, int32_t(e.Audio.size()));
        for (size_t a = 0; a < e.Audio.size(); ++a) {
            EXPECT_EQ(hex(title.Audio[a].StreamId), hex(e.Audio[a].StreamId));
            EXPECT_EQ(std::string(title.Audio[a].Language), e.Audio[a].Language);
            EXPECT_EQ(DvdFormatName(title.Audio[a].Format), formatOfLsdvd(e.Audio[a].Format));
            EXPECT_EQ(title.Audio[a].Channels, e.Audio[a].Channels);
            EXPECT_EQ(title.Audio[a].SampleRate, e.Audio[a].Frequency);
        }
        ASSERT_EQ(title.SubtitleCount, int32_t(e.Subtitles.size()));
        for (size_t s = 0; s < e.Subtitles.size(); ++s) {
            EXPECT_EQ(hex(title.Subtitles[s].StreamId), hex(e.Subtitles[s].StreamId));
            EXPECT_EQ(std::string(title.Subtitles[s].Language), e.Subtitles[s].Language);
            // Forced is 1 exactly when lsdvd's content is "Forced".
            EXPECT_EQ(title.Subtitles[s].Forced, e.Subtitles[s].Content == "Forced" ? 1 : 0);
        }
        ASSERT_EQ(e.Palette.size(), size_t(DvdPaletteSize));
        for (int k = 0; k < DvdPaletteSize; ++k)
            EXPECT_EQ(hex(int(title.SubpicturePalette[k])), hex(int(e.Palette[size_t(k)]))) << "colour " << k;
        ASSERT_EQ(title.ChapterCount, int32_t(e.ChapterSeconds.size()));
        // lsdvd gives chapter lengths, while the record gives starts in milliseconds. Starts are
        // summed from the lengths, e.g. lengths 10.5 and 20 give starts 0 and 10500, each within 2
        // ms.
        double start = 0;
        for (size_t c = 0; c < e.ChapterSeconds.size(); ++c) {
            EXPECT_NEAR(title.ChapterStarts[c], start * 1000, 2) << "chapter " << c + 1;
            start += e.ChapterSeconds[c];
        }
    }
}

// The titles command prints what lsdvd reports, in its own layout, with the streams by name.
TEST_P(DvdTitlesTest, TitlesCommandAgreesWithLsdvd) {
    std::string expected;
    int number = 0;
    ASSERT_GT(EnumDvdTitles(disc()), 0);
    for (const TLsdvdTitle& e : RunLsdvd(disc())) {
        TDvdTitleInfo title;
        ASSERT_TRUE(GetDvdTitle(number, title));
        TDvdTitleRole role;
        ASSERT_TRUE(GetDvdTitleRole(number, role));
        // Rounded to the nearest second, e.g. 3725.4 becomes 3725, which prints as 1:02:05.
        const long seconds = long(std::nearbyint(e.Seconds));
        char line[256];
        const size_t chapters = e.ChapterSeconds.size();
        // The word is "chapter" only for exactly one, and " (not checked)" follows a role that is
        // not checked.
        std::snprintf(line, sizeof line, "Title %d: %ld:%02ld:%02ld, %d x %d, MPEG-2, %zu %s, %s%s\n",
                      ++number, seconds / 3600, seconds / 60 % 60, seconds % 60, e.Width, e.Height, chapters,
                      chapters == 1 ? "chapter" : "chapters", DvdRoleCaption(role).c_str(),
                      role.Checked ? "" : " (not checked)");
        expected += line;
        for (size_t a = 0; a < e.Audio.size(); ++a)
            expected += "  audio: " + DvdAudioText(title.Audio[a]) + "\n";
        for (size_t s = 0; s < e.Subtitles.size(); ++s)
            expected += "  subtitle: " + DvdSubtitleText(title.Subtitles[s]) + "\n";
    }
    // Standard output must match exactly, and standard error must be empty.
    const TProgramResult result = RunProgram(Quoted(QUINTOR_CLI) + " titles " + Quoted(disc()));
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, expected);
    EXPECT_EQ(result.Err, "");
}

// gtest names allow no '.', so "sample.iso" is named sample_iso.
INSTANTIATE_TEST_SUITE_P(Discs, DvdTitlesTest, ::testing::Values("sample", "sample.iso", "multi"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name == "sample.iso" ? std::string("sample_iso") : name;
                         });

// Only codes 1 to 7 are named; 0, -1 and 8 give "Unknown".
TEST(DvdFormatNameTest, NamesTheCodesAndNothingElse) {
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "Unknown"}, {0, "Unknown"}, {1, "MPEG-1"}, {2, "MPEG-2"}, {3, "MPA"},
        {4, "AC3"},      {5, "DTS"},     {6, "LPCM"},   {7, "SUB"},    {8, "Unknown"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(DvdFormatName(code), name) << code;
}

TEST(DvdPlugInTest, LoadingTwiceLeavesTheLibraryAsItIs) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    ASSERT_TRUE(IsDvdPlugInLoaded());
    // Bound already: neither the folder nor the text is looked at again.
    EXPECT_TRUE(LoadDvdPlugIn("/nonexistent", ""));
    EXPECT_TRUE(IsDvdPlugInLoaded());
}

TEST(DvdPlugInTest, TitleIndexOutOfRangeFails) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    ASSERT_EQ(EnumDvdTitles(SampleDisc()), 2);
    TDvdTitleInfo title;
    for (int32_t index : {-1, 2, 1000}) {
        // Filling with 0x5A shows that a refused index still clears the record, which the
        // AudioCount of 0 checks. Index 2 is one past the sample's 2 titles.
        std::memset(&title, 0x5A, sizeof title);
        EXPECT_FALSE(GetDvdTitle(index, title)) << index;
        EXPECT_EQ(title.AudioCount, 0) << "the record is zero-filled first";
    }
}

// The title set's table says 352x480 for a title of 352x240 MPEG-1 pictures: the record and the titles
// command give the stream's size, as a decoder sees it.
TEST(DvdPlugInTest, PictureSizeIsTheStreamsWhereTheTableDisagrees) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    const std::string disc = TestDisc("mpeg1");
    // Stops the test if lsdvd no longer reports 480, since the check would then prove nothing.
    ASSERT_EQ(RunLsdvd(disc).at(0).Height, 480) << "the table no longer disagrees";
    ASSERT_EQ(EnumDvdTitles(disc), 1);
    TDvdTitleInfo title;
    ASSERT_TRUE(GetDvdTitle(0, title)) << DvdPlugInErrorText();
    EXPECT_EQ(title.VideoFormat, dfMPEG1);
    EXPECT_EQ(title.Width, 352);
    EXPECT_EQ(title.Height, 240);
    const TProgramResult listed = RunProgram(Quoted(QUINTOR_CLI) + " titles " + Quoted(disc));
    // The listing must show the stream's 352 x 240 and MPEG-1 as well.
    EXPECT_NE(listed.Out.find("Title 1: 0:00:03, 352 x 240, MPEG-1"), std::string::npos) << listed.Out;
}

} // namespace
