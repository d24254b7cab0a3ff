/*
 * Tests the DVD title choice: how the number texts are parsed, how a title, audio and subtitle
 * choice is checked against a disc, and what an "opendvd:" source delivers after it.
 * ApplyDvdTitleChoice is called first with a disc path and a TDvdTitleChoice. On success,
 * OpenSource opens DvdSourcePrefix plus the same path, and its bytes are reduced to kept stream
 * ids or its Facts are inspected for the shown subtitle. Each test that applies a choice loads the
 * DVD plug-in first. Refusals are compared by their exact error text.
 */
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "DvdTitleChoice.h"
#include "SourceRegistry.h"

#include <gtest/gtest.h>

namespace {

// Only plain decimal digits, or 0x/0X followed by hexadecimal digits, within int32 range are
// accepted. "2147483648" is one above the largest int32 and is refused, as are signs, blanks,
// fractions and a bare prefix.
TEST(DvdNumberTest, TakesDecimalAndHexadecimal) {
    const std::pair<const char*, int32_t> good[] = {
        {"1", 1}, {"128", 128}, {"0x80", 0x80}, {"0X2a", 42}, {"0", 0}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : good) {
        // -1 is not among the expected values, so a call that returns true without writing the
        // result is caught.
        int32_t parsed = -1;
        EXPECT_TRUE(ParseDvdNumber(text, parsed)) << text;
        EXPECT_EQ(parsed, value) << text;
    }
    for (const char* text : {"", "0x", "-1", "+1", "12a", "0x1g", " 1", "2147483648", "1.5"}) {
        // The sentinel 7 checks that a refused text leaves the output as it was.
        int32_t parsed = 7;
        EXPECT_FALSE(ParseDvdNumber(text, parsed)) << text;
        EXPECT_EQ(parsed, 7) << text;
    }
}

// Error is compared exactly when it is non-empty. When it is empty the choice must succeed, and
// Kept is compared with the ids read from the first 512 KiB.
struct TChoiceCase {
    const char* Name;
    TDvdTitleChoice Choice;
    std::vector<int> Kept; // stream ids read through "opendvd:" afterwards
    const char* Error;     // empty on success
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TChoiceCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdTitleChoiceTest : public ::testing::TestWithParam<TChoiceCase> {
  protected:
    // A load failure stops the test and prints DvdLastError.
    void SetUp() override { ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError(); }
};

TEST_P(DvdTitleChoiceTest, ChecksTheChoiceAndSetsIt) {
    const TChoiceCase& c = GetParam();
    std::string error;
    // The choice is applied before the source is opened, so the source reflects it.
    const bool applied = ApplyDvdTitleChoice(SampleDisc(), c.Choice, error);
    // A non-empty expected error means the choice must be refused with that text, and nothing is
    // opened.
    if (*c.Error) {
        EXPECT_FALSE(applied);
        EXPECT_EQ(error, c.Error);
        return;
    }
    ASSERT_TRUE(applied) << error;
    std::unique_ptr<TSource> source = OpenSource(std::string(DvdSourcePrefix) + SampleDisc(), false, error);
    ASSERT_NE(source, nullptr) << error;
    // 2048 × 256 = 524288 bytes, that is, 256 sectors of 2048 bytes. Partial reads are added up
    // until the buffer is full or Read returns 0 or less.
    std::vector<uint8_t> bytes(2048 * 256);
    int total = 0;
    for (int n; total < int(bytes.size()) &&
                (n = source->Read(bytes.data() + total, int(bytes.size()) - total)) > 0;)
        total += n;
    // Trims the unread tail so that its zero bytes are not parsed as packets.
    bytes.resize(size_t(total));
    EXPECT_EQ(KeptStreamIds(bytes), c.Kept);
}

// Title 4 of the multi disc marks its German subtitle as forced: it is chosen with the German audio
// unless another subtitle, or none, is named.
TEST_F(DvdTitleChoiceTest, WithoutASubtitleNamedTheForcedOneOfTheAudioLanguageIsShown) {
    // Shown is the expected ShownSubtitleId, where 0 means none. Default title 4 shows the forced
    // 0x20. Naming audio 0xC1, or subtitle "0", shows none. Naming 0x20 explicitly shows it, and
    // title 1 shows none.
    const struct {
        TDvdTitleChoice Choice;
        int Shown;
    } cases[] = {{{"4", "", ""}, 0x20},
                 {{"4", "0xC1", ""}, 0},
                 {{"4", "", "0"}, 0},
                 {{"4", "0xC1", "0x20"}, 0x20},
                 {{"1", "", ""}, 0}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(ApplyDvdTitleChoice(TestDisc("multi"), c.Choice, error)) << error;
        std::unique_ptr<TSource> source =
            OpenSource(std::string(DvdSourcePrefix) + TestDisc("multi"), false, error);
        ASSERT_NE(source, nullptr) << error;
        EXPECT_EQ(source->Facts().ShownSubtitleId, c.Shown) << c.Choice.Title << " " << c.Choice.Audio;
    }
}

// Choices are given as title, audio, subtitle, and an empty field keeps the default. Subtitle "0"
// means none. Titles 0 and 3 are refused because the sample disc has 2.
INSTANTIATE_TEST_SUITE_P(
    Choices, DvdTitleChoiceTest,
    ::testing::Values(
        TChoiceCase{"Defaults", {}, {0x80, 0xE0}, ""},
        TChoiceCase{"HexadecimalIds", {"1", "0x81", "0x20"}, {0x20, 0x81, 0xE0}, ""},
        TChoiceCase{"DecimalIds", {"2", "192", ""}, {0xC0, 0xE0}, ""},
        TChoiceCase{"SubtitleZeroIsNone", {"0x1", "129", "0"}, {0x81, 0xE0}, ""},
        TChoiceCase{"TitleBeyondTheDisc", {"3", "", ""}, {}, "Title 3 does not exist: the disc has 2 titles"},
        TChoiceCase{"TitleZero", {"0", "", ""}, {}, "Title 0 does not exist: the disc has 2 titles"},
        TChoiceCase{"AudioTheTitleLacks", {"1", "0x82", ""}, {}, "Title 1 has no audio stream 0x82"},
        TChoiceCase{"SubtitleTheTitleLacks", {"2", "", "0x20"}, {}, "Title 2 has no subtitle stream 0x20"},
        TChoiceCase{
            "TitleNotANumber",
            {"x", "", ""},
            {},
            "Invalid value \"x\" for -dvd_title: a decimal or 0x-prefixed hexadecimal number is expected"},
        TChoiceCase{
            "NegativeAudio",
            {"1", "-1", ""},
            {},
            "Invalid value \"-1\" for -dvd_audio: a decimal or 0x-prefixed hexadecimal number is expected"}),
    [](const auto& info) { return std::string(info.param.Name); });

// For a path holding no disc, the library's message is followed by the quoted path.
TEST(DvdTitleChoiceDiscTest, AMissingDiscIsNamed) {
    ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    std::string error;
    EXPECT_FALSE(ApplyDvdTitleChoice("/nonexistent/disc", {}, error));
    EXPECT_EQ(error,
              "No DVD title(s) found. Maybe not a valid DVD. No readable disc at \"/nonexistent/disc\"");
}

} // namespace
