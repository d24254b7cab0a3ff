/*
 * Checks the job option records from their not-set values to the state a job ends up in. Records
 * are set up by InitInputOptions/InitOutputOptions or by value-initialisation.
 * InputOptionPairs/OutputOptionPairs then turn them into name/value pairs, and each pair goes
 * through ErrorOf in the OptionsTest fixture, where an empty result means the option table took
 * it. ReadExtOptions turning text into pairs and the timestamp conversion are checked on their
 * own. Tests that depend on local time set TZ and afterwards restore or unset it and call tzset,
 * because the conversion follows the process time zone.
 */
#include "OptionsTestSupport.h"

#include "JobOptions.h"

#include <cstdlib>
#include <ctime>

namespace {

// Fields get non-default values first, so the checks prove that the initialisers overwrite them.
// Not every not-set value is -1: StartTime is INT64_MIN, AudioSync and Target are 0, DefaultNorm
// is 1.
TEST(JobOptionRecords, InitialisersGiveTheNotSetValues) {
    TInputOptions input;
    input.FileName = "x";
    input.ProgramId = 3;
    InitInputOptions(input);
    EXPECT_EQ(input.FileName, "");
    EXPECT_EQ(input.StartTime, INT64_MIN);
    EXPECT_EQ(input.ProgramId, -1);
    EXPECT_EQ(input.Reserved[0], 0);

    TOutputOptions output;
    output.CropTop = 5;
    output.Metadata.Year = 2001;
    output.DefaultNorm = 0;
    InitOutputOptions(output);
    EXPECT_EQ(output.CropTop, -1);
    EXPECT_EQ(output.PacketSize, -1);
    EXPECT_FLOAT_EQ(output.MuxDelay, -1.0f);
    EXPECT_EQ(output.AudioSync, 0);
    EXPECT_EQ(output.VideoSync, -1);
    EXPECT_EQ(output.StartTime, INT64_MIN);
    EXPECT_EQ(output.RecordingTime, INT64_MIN);
    EXPECT_EQ(output.Target, 0);
    EXPECT_EQ(output.TargetNorm, 0);
    EXPECT_EQ(output.DefaultNorm, 1);
    EXPECT_FALSE(output.Join);
    EXPECT_DOUBLE_EQ(output.Metadata.Timestamp, -1.0);
    EXPECT_EQ(output.Metadata.Year, -1);
    EXPECT_EQ(output.Metadata.Track, -1);
}

struct TExtCase {
    std::string Text;
    std::vector<TOptionPair> Lines;
};

// Lines split on CRLF, a lone CR, a lone LF and the literal text "<CRLF>". Names are lowercased
// but values keep their case ("MP2"). Spaces around a line are trimmed, and only the first '='
// splits, so values may hold '=', ',' and inner spaces. A name without '=' gets an empty value,
// duplicates stay in order, and blank or whitespace-only text gives no pairs.
const TExtCase extCases[] = {
    {"VCodec=mpeg4<CRLF>acodec=mp2", {{"vcodec", "mpeg4"}, {"acodec", "mp2"}}},
    {"  newaudio=\r\nacodec=MP2\rnewaudio=\nAcodec=ac3  ",
     {{"newaudio", ""}, {"acodec", "MP2"}, {"newaudio", ""}, {"acodec", "ac3"}}},
    {"deinterlace", {{"deinterlace", ""}}},
    {"vf=scale=320:240,pad=320:240:0:0", {{"vf", "scale=320:240,pad=320:240:0:0"}}},
    {"metadata=Title= A <b>", {{"metadata", "Title= A <b>"}}},
    {"a=1<CRLF><CRLF>b=2", {{"a", "1"}, {"b", "2"}}},
    {" \r\n ", {}},
    {"", {}},
};

class ExtOptionsTest : public ::testing::TestWithParam<TExtCase> {};

TEST_P(ExtOptionsTest, ReadsNamesAndValues) {
    EXPECT_EQ(ReadExtOptions(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtOptionsTest, ::testing::ValuesIn(extCases));

struct TCropCase {
    int32_t CropTop;
    bool Applied;
};

class OutputCropTest : public ::testing::TestWithParam<TCropCase> {};

// Only a CropTop above zero produces a "croptop" pair, written as decimal text. -1 (not set) and 0
// are both left out.
TEST_P(OutputCropTest, OnlyPositiveCropsReachTheOption) {
    TOutputOptions output;
    output.CropTop = GetParam().CropTop;
    const auto pairs = OutputOptionPairs(output);
    const auto it =
        std::find_if(pairs.begin(), pairs.end(), [](const TOptionPair& p) { return p.first == "croptop"; });
    EXPECT_EQ(it != pairs.end(), GetParam().Applied);
    if (it != pairs.end()) {
        EXPECT_EQ(it->second, std::to_string(GetParam().CropTop));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputCropTest,
                         ::testing::Values(TCropCase{-1, false}, TCropCase{0, false}, TCropCase{1, true},
                                           TCropCase{16, true}));

// Even a value-initialised record emits exactly these eight pairs, with these values and in this
// order, while an input record emits none.
TEST(JobOptionRecords, ADefaultOutputRecordAssignsOnlyTheAlwaysAssignedFields) {
    EXPECT_EQ(OutputOptionPairs(TOutputOptions{}), (std::vector<TOptionPair>{{"alang", ""},
                                                                             {"async", "0"},
                                                                             {"atag", ""},
                                                                             {"vsync", "-1"},
                                                                             {"vtag", ""},
                                                                             {"vlang", ""},
                                                                             {"slang", ""},
                                                                             {"isync", "0"}}));
    EXPECT_TRUE(InputOptionPairs(TInputOptions{}).empty());
}

// Seconds since 1970 of a local date-time in days from 1899-12-30.
struct TTimestampCase {
    const char* Zone;
    double Timestamp;
    int64_t Seconds;
};

class TimestampTest : public ::testing::TestWithParam<TTimestampCase> {};

// The previous TZ is saved so later tests see the same zone. tzset makes the C library reread it
// after the restore.
TEST_P(TimestampTest, ConvertsWithTheZonesStandardOffset) {
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    setenv("TZ", GetParam().Zone, 1);
    EXPECT_EQ(StreamInfoUnixSeconds(GetParam().Timestamp), GetParam().Seconds);
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

INSTANTIATE_TEST_SUITE_P(Table, TimestampTest,
                         ::testing::Values(TTimestampCase{"UTC0", 25569.0, 0},
                                           TTimestampCase{"UTC0", 25569.5, 43200},
                                           TTimestampCase{"EST5", 25569.5, 61200},
                                           TTimestampCase{"CET-1", 25570.0, 86400 - 3600},
                                           TTimestampCase{"UTC0", 25569.0 + 0.4 / 86400, 0}));

// The records' options go through the option table.
TEST_F(OptionsTest, AnOutputRecordAppliesThroughTheOptionTable) {
    // UTC makes Timestamp 25569.5 give a RecordingTimestamp of 43200, as in the timestamp table
    // above.
    setenv("TZ", "UTC0", 1);
    TOutputOptions output;
    output.FileFormat = "mp4";
    output.MuxPreload = 0.25f;
    output.AudioVolume = 0;
    output.AudioChannels = 1;
    output.AudioBitrate = 96000;
    output.AudioTag = "mp4a";
    output.FrameRate = "25";
    output.FrameAspectRatio = "16:9";
    output.VideoBitrate = 800000;
    output.VideoSync = 1;
    output.StartTime = 1500000;
    output.RecordingTime = 60000000;
    output.Metadata.Timestamp = 25569.5;
    output.Metadata.Year = 2009;
    output.Metadata.Title = "Title";
    output.Metadata.Genre = "Genre";
    // Pairs are applied in the order they are returned, and the streamed name identifies the
    // option that was refused.
    for (const auto& [name, value] : OutputOptionPairs(output))
        EXPECT_EQ(ErrorOf(name, value), "") << name;
    const TOptionState& o = job->Options;
    EXPECT_EQ(o.LastAskedFormat, "mp4");
    EXPECT_DOUBLE_EQ(o.MuxPreload, 0.25);
    EXPECT_EQ(o.AudioVolume, 0);
    EXPECT_EQ(o.AudioChannels, 1);
    // Bitrates are not read from TOptionState fields but through GenericInt, for each media type,
    // under the name "b".
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 96000);
    EXPECT_EQ(o.Audio.CodecTag, 0x6134706du);
    EXPECT_EQ(o.FrameRate.num, 25);
    EXPECT_DOUBLE_EQ(o.FrameAspectRatio, 16.0 / 9.0);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 800000);
    EXPECT_EQ(o.VideoSyncMethod, 1);
    EXPECT_EQ(o.StartTime, 1500000);
    EXPECT_EQ(o.RecordingTime, 60000000);
    // Applying the recording time also sets the job's TotalDuration to the same value.
    EXPECT_EQ(job->TotalDuration, 60000000);
    EXPECT_EQ(o.RecordingTimestamp, 43200);
    // Only the metadata fields that were set appear, in this order, with the year as text.
    // Timestamp does not appear here; it ends up in RecordingTimestamp.
    EXPECT_EQ(o.Metadata,
              (std::vector<TOptionPair>{{"year", "2009"}, {"title", "Title"}, {"genre", "Genre"}}));
    unsetenv("TZ");
    tzset();
}

TEST_F(OptionsTest, AnInputRecordAppliesThroughTheOptionTable) {
    TInputOptions input;
    input.FileFormat = "mpeg";
    // A negative start time is accepted and stored unchanged.
    input.StartTime = -2500000;
    input.ProgramId = 0;
    for (const auto& [name, value] : InputOptionPairs(input))
        EXPECT_EQ(ErrorOf(name, value), "") << name;
    EXPECT_EQ(job->Options.LastAskedFormat, "mpeg");
    EXPECT_EQ(job->Options.StartTime, -2500000);
    EXPECT_EQ(job->Options.OptProgramId, 0);
}

// Timestamp 0 stands for the current time. The result must lie between the time taken before
// applying and one second after, where the extra second covers a clock tick in between.
TEST_F(OptionsTest, TimestampNowStampsTheCurrentTime) {
    TOutputOptions output;
    output.Metadata.Timestamp = 0;
    const int64_t before = std::time(nullptr);
    for (const auto& [name, value] : OutputOptionPairs(output))
        EXPECT_EQ(ErrorOf(name, value), "") << name;
    EXPECT_GE(job->Options.RecordingTimestamp, before);
    EXPECT_LE(job->Options.RecordingTimestamp, std::time(nullptr) + 1);
}

} // namespace
