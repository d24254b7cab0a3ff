/*
 * Tests the helpers that turn library values and system state into text and values: durations,
 * error codes, sizes, dates, media types, codec names, metadata, file contents, environment
 * variables and paths. Only the cases that call into the media libraries use the UtilsTest
 * fixture, which loads those libraries once for the suite. The size case sets the user's numeric
 * locale in the environment through TUserNumericLocale. The date case changes TZ and restores it
 * afterwards.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "UserLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <vector>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class UtilsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
};

// Hours are not wrapped at 24, and sub-millisecond parts are cut off. For example,
// ((25*60+1)*60+1) seconds plus 1000 microseconds prints as "25:01:01.001", and 999 microseconds
// still prints as ".000". AV_NOPTS_VALUE prints as "N/A".
TEST(DurationTextTest, FormatsHoursMinutesSecondsMilliseconds) {
    const struct {
        int64_t Microseconds;
        const char* Text;
    } cases[] = {
        {((25 * 60 + 1) * 60 + 1) * 1000000LL + 1000, "25:01:01.001"},
        {3723500000LL, "01:02:03.500"},
        {0, "00:00:00.000"},
        {999, "00:00:00.000"},
        {AV_NOPTS_VALUE, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.Microseconds), c.Text) << c.Microseconds;
}

// Each raw negative number is paired with the library macro beside it, and both must give the same
// text. Every text is preceded by the file name and ": ". Codes with no known text, including 0,
// give "Error number N occurred".
TEST(ErrorTextTest, GivesTheTextOfOldAndCurrentCodes) {
    const struct {
        int Code;
        const char* Text;
    } cases[] = {
        {-1163346256, "Not yet implemented in FFmpeg"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
        {-10043, "Unsupported network protocol"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
        {-42, "Unknown format"},
        {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
        {-33, "Number syntax expected in filename"},
        {-32, "End of file"},
        {AVERROR_EOF, "End of file"},
        {-22, "Invalid data found when processing input"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {-12, "Not enough memory"},
        {AVERROR(ENOMEM), "Not enough memory"},
        {-5, "I/O error"},
        {AVERROR(EIO), "I/O error"},
        {-2, "No such file or directory"},
        {AVERROR(ENOENT), "No such file or directory"},
        {AVERROR(ENOSPC), "No space left on device"},
        {AVERROR(EROFS), "Read-only file system"},
        {AVERROR(EISDIR), "Is a directory"},
        {-7, "Argument list too long"},
        {-1234567, "Error number -1234567 occurred"},
        {0, "Error number 0 occurred"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText("a.avi", c.Code), std::string("a.avi: ") + c.Text) << c.Code;
}

TEST(MediaTypeNameTest, NamesEveryTypeAndUnknown) {
    const char* names[] = {"Video", "Audio", "Data", "Subtitle", "Attachment", "Unknown"};
    // Types 0 to 4 have names; 5 and anything larger, up to 0xFFFFFFFF, give "Unknown".
    for (unsigned type = 0; type < 6; ++type)
        EXPECT_EQ(MediaTypeName(type), names[type]);
    EXPECT_EQ(MediaTypeName(0xFFFFFFFFu), "Unknown");
}

// Up to 1024 bytes the size prints as whole bytes. Above that it prints with two decimals in the
// next unit. For example, 1536 / 1024 gives "1.50 KB"; 1048576 stays "1024.00 KB", while one byte
// more moves to MB. The separator comes from LC_NUMERIC in the environment, and falls back to "."
// for "C" and for a locale the machine lacks.
TEST(SizeTextTest, UsesByteKbMbGbWithTheUsersSeparator) {
    const struct {
        const char* Locale;
        const char* Point; // nullptr: whatever the machine has
    } locales[] = {{"de_DE.UTF-8", nullptr}, {"C", "."}, {"no_SUCH.locale", "."}};
    for (const auto& l : locales) {
        const char* name = l.Locale;
        TUserNumericLocale locale(name);
        const std::string point = l.Point ? l.Point : TUserNumericLocale::DecimalPoint();
        // The comma is required only when the de_DE locale was built under the probe media folder;
        // otherwise the test accepts whatever separator the machine gives.
        if (!l.Point && fs::exists(QUINTOR_PROBE_MEDIA_DIR "/locale/de_DE.UTF-8")) {
            EXPECT_EQ(point, ",");
        }
        const struct {
            int64_t Bytes;
            std::string Text;
        } cases[] = {
            {-1, "-1 Byte"},
            {0, "0 Byte"},
            {1024, "1024 Byte"},
            {1536, "1" + point + "50 KB"},
            {1048576, "1024" + point + "00 KB"},
            {1048577, "1" + point + "00 MB"},
            {1073741824, "1024" + point + "00 MB"},
            {3LL * 1073741824, "3" + point + "00 GB"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(SizeText(c.Bytes), c.Text) << c.Bytes << " " << name;
    }
    // The process's own numeric locale is not what decides.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

// Only the zone's standard offset is applied, even in summer. 1593604800 is 12:00 UTC on the
// listed day, so EST5EDT gives 07:00 (five hours back, not four) and CET-1CEST gives 13:00.
TEST(DateTimeTest, UsesTheStandardTimeZoneBiasWithoutDaylightSaving) {
    const std::string saved = GetEnvironmentText("TZ");
    const struct {
        const char* Zone;
        int64_t Seconds;
        const char* Text;
    } cases[] = {
        {"UTC0", 0, "1970-01-01 00:00:00"},
        {"UTC0", 1234567890, "2009-02-13 23:31:30"},
        {"EST5EDT", 0, "1969-12-31 19:00:00"},
        {"EST5EDT", 1593604800, "2020-07-01 07:00:00"}, // summer: still the standard bias
        {"CET-1CEST", 1593604800, "2020-07-01 13:00:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.Zone, 1);
        EXPECT_EQ(DateTimeText("yyyy-mm-dd hh:nn:ss", UnixTimeToDateTime(c.Seconds)), c.Text) << c.Zone;
    }
    setenv("TZ", "EST5EDT", 1);
    // Under EST5EDT, local midnight of the Unix epoch comes five hours earlier, so adding 5/24 of
    // a day gives back the day number 25569 that UnixTimeToDateTime uses for the epoch.
    EXPECT_DOUBLE_EQ(UnixTimeToDateTime(0).Days + 5.0 / 24, 25569.0);
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    // Makes the C library read the restored TZ again, so later code in the process does not keep
    // using the zone set above.
    tzset();
}

// Exactly the codes 32 to 126 count; 31, 127 and bytes above 127 do not.
TEST(IsPrintableTest, AcceptsSpaceToTilde) {
    EXPECT_FALSE(IsPrintable(31));
    EXPECT_TRUE(IsPrintable(' '));
    EXPECT_TRUE(IsPrintable('~'));
    EXPECT_FALSE(IsPrintable(127));
    EXPECT_FALSE(IsPrintable(200));
}

TEST(TrimTest, RemovesBlanksAroundOnly) {
    // Spaces, tabs, CR and LF are removed at both ends while inner blanks stay; a string of blanks
    // only becomes empty.
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim("x"), "x");
}

// The same text must come from a codec context and from codec parameters. A known id gives
// "name(long name)", and the encoder flag picks the encoder's name, so H.264 gives libx264. An id
// with no coder, such as MPEG2TS, gives its bare name. With no id, a printable tag shows as four
// letters plus hex, another tag as hex only, and a zero tag as "0x0000".
TEST_F(UtilsTest, CodecNameTextNamesTheCoderOrFallsBackToTheTag) {
    const struct {
        AVCodecID Id;
        uint32_t Tag;
        bool Encoder;
        const char* Text;
    } cases[] = {
        {AV_CODEC_ID_MPEG2VIDEO, 0, false, "mpeg2video(MPEG-2 video)"},
        {AV_CODEC_ID_H264, 0, false, "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {AV_CODEC_ID_H264, 0, true, "libx264(libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {AV_CODEC_ID_MP2, 0, false, "mp2(MP2 (MPEG audio layer 2))"},
        {AV_CODEC_ID_MPEG2TS, 0, false, "mpeg2ts"},
        {AV_CODEC_ID_NONE, MKTAG('a', 'b', 'c', 'd'), false, "abcd / 0x64636261"},
        {AV_CODEC_ID_NONE, 0x01020304, false, "0x1020304"},
        {AV_CODEC_ID_NONE, 0, false, "0x0000"},
    };
    // One context and one parameter set are reused for every case and freed once at the end.
    AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
    AVCodecParameters* par = ff::avcodec_parameters_alloc();
    for (const auto& c : cases) {
        ctx->codec_id = par->codec_id = c.Id;
        ctx->codec_tag = par->codec_tag = c.Tag;
        EXPECT_EQ(CodecNameText(ctx, c.Encoder), c.Text);
        EXPECT_EQ(CodecNameText(par, c.Encoder), c.Text);
    }
    ff::avcodec_parameters_free(&par);
    ff::avcodec_free_context(&ctx);
}

TEST_F(UtilsTest, MetadataValueTakesTheFirstMatchingEntry) {
    AVDictionary* dict = nullptr;
    // AV_DICT_MULTIKEY keeps both entries, so the lookup, which ignores case, must pick "Title",
    // the one added first.
    ff::av_dict_set(&dict, "Title", "first", 0);
    ff::av_dict_set(&dict, "title", "second", AV_DICT_MULTIKEY);
    EXPECT_EQ(MetadataValue(dict, "title", "none"), "first");
    EXPECT_EQ(MetadataValue(dict, "album", "none"), "none");
    // A missing key and a null dictionary both give the default passed in.
    EXPECT_EQ(MetadataValue(nullptr, "title", "d"), "d");
    ff::av_dict_free(&dict);
}

TEST_F(UtilsTest, ReadFileToBufferAddsAZeroByte) {
    const fs::path file = fs::temp_directory_path() / ("quintor-utils-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << "abc";
    uint8_t* buffer = nullptr;
    int64_t size = 0;
    // The buffer holds the file's three bytes plus a terminating zero, so size is 4 and the buffer
    // reads as a C string; it is released with av_free.
    ASSERT_EQ(ReadFileToBuffer(file.string(), &buffer, &size), 0);
    EXPECT_EQ(size, 4);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abc");
    ff::av_free(buffer);
    EXPECT_EQ(FileSizeOf(file.string()), 3);
    fs::remove(file);
    // A missing file gives -1 and a null buffer. FileSizeOf also gives -1 for a missing file and
    // for a directory.
    EXPECT_EQ(ReadFileToBuffer(file.string(), &buffer, &size), -1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(FileSizeOf(file.string()), -1);
    EXPECT_EQ(FileSizeOf(fs::temp_directory_path().string()), -1);
}

TEST(EnvironmentTest, ReadsVariablesOfAnyLength) {
    // The 5000-character value must come back whole; once the variable is unset, the result is the
    // empty string.
    const std::string longValue(5000, 'x');
    setenv("QUINTOR_TEST_VALUE", longValue.c_str(), 1);
    EXPECT_EQ(GetEnvironmentText("QUINTOR_TEST_VALUE"), longValue);
    unsetenv("QUINTOR_TEST_VALUE");
    EXPECT_EQ(GetEnvironmentText("QUINTOR_TEST_VALUE"), "");
}

// ExtractFolder keeps the trailing slash and gives "" when the name has no slash; AddTrailingSlash
// does not add a second slash.
TEST(PathTest, SplitsAtTheLastSlash) {
    EXPECT_EQ(ExtractFolder("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ExtractName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFolder("c.txt"), "");
    EXPECT_EQ(AddTrailingSlash("/a"), "/a/");
    EXPECT_EQ(AddTrailingSlash("/a/"), "/a/");
}

} // namespace
