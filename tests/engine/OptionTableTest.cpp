/*
 * Tables of cases drive the job's ParseOption through the OptionsTest fixture. Each case applies
 * its setup options first, then the option under test, and checks the resulting state, the exact
 * error text or a log record. Further tests cover the defaults after Reset, crop effects on aspect
 * and size, new-stream requests, the stream-map limit, the log-level option, matrix replacement,
 * and how a job that refuses unknown options differs from one that lets them pass.
 */
#include "OptionsTestSupport.h"

#include <cmath>
#include <functional>

namespace {

using TCheck = std::function<void(const TTestJob&)>;

// Setup runs before Name and Value, so a case can check that an empty value keeps what the setup
// chose; Check reads the job afterwards.
struct TStateCase {
    TOptionList Setup;
    std::string Name;
    std::string Value;
    TCheck Check;
};

// Builds a comma list of count numbers, each i % 200 + 1 for i counted from 1. For count 64 the
// first entry is 2 and the last is 65, which the intra_matrix case checks, and 63 entries make a
// matrix one entry short.
std::string matrixText(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i % 200 + 1);
    return text;
}

// An empty value for an option that takes a value keeps the setup's value (vf, r, f, scodec). For
// a switch such as an, the value decides: 0 clears it and empty sets it, while copyts and xerror
// are set even by 0. A sample rate of 0 and a channel count of -1 leave the defaults 44100 and 2,
// and muxdelay reads a comma as a decimal point.
const std::vector<TStateCase> stateCases = {
    {{}, "an", "0", [](const TTestJob& j) { EXPECT_FALSE(j.Options.Audio.Disable); }},
    {{}, "an", "", [](const TTestJob& j) { EXPECT_TRUE(j.Options.Audio.Disable); }},
    {{{"an", "1"}}, "an", "0", [](const TTestJob& j) { EXPECT_FALSE(j.Options.Audio.Disable); }},
    {{}, "vn", "yes", [](const TTestJob& j) { EXPECT_TRUE(j.Options.Video.Disable); }},
    {{}, "sn", "", [](const TTestJob& j) { EXPECT_TRUE(j.Options.Subtitle.Disable); }},
    {{}, "copyts", "0", [](const TTestJob& j) { EXPECT_TRUE(j.Options.CopyTs); }},
    {{}, "xerror", "0", [](const TTestJob& j) { EXPECT_TRUE(j.Options.ExitOnError); }},
    {{}, "fs", "123456789012", [](const TTestJob& j) { EXPECT_EQ(j.Options.LimitFileSize, 123456789012); }},
    {{}, "vframes", " 100 ", [](const TTestJob& j) { EXPECT_EQ(j.Options.MaxVideoFrames, 100); }},
    {{},
     "adrift_threshold",
     "0.25",
     [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.AudioDriftThreshold, 0.25); }},
    {{}, "muxdelay", "1,5", [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.MuxMaxDelay, 1.5); }},
    {{}, "muxpreload", "0.44", [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.MuxPreload, 0.44); }},
    {{{"vf", "scale=2:2"}},
     "vf",
     "",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.VideoFilters, "scale=2:2"); }},
    {{}, "vfilters", "pad=4:4", [](const TTestJob& j) { EXPECT_EQ(j.Options.VideoFilters, "pad=4:4"); }},
    {{}, "ar", "0", [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioSampleRate, 44100); }},
    {{}, "ar", "48000", [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioSampleRate, 48000); }},
    {{}, "ac", "-1", [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioChannels, 2); }},
    {{}, "ac", "6", [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioChannels, 6); }},
    {{},
     "t",
     "10",
     [](const TTestJob& j) {
         // 10 seconds is kept in microseconds, and t also sets the job's TotalDuration. In the
         // same way, ss 00:01:02.5 gives 62.5 s, which is 62500000.
         EXPECT_EQ(j.Options.RecordingTime, 10000000);
         EXPECT_EQ(j.TotalDuration, 10000000);
     }},
    {{}, "ss", "00:01:02.5", [](const TTestJob& j) { EXPECT_EQ(j.Options.StartTime, 62500000); }},
    {{}, "itsoffset", "-1.25", [](const TTestJob& j) { EXPECT_EQ(j.Options.InputTsOffset, -1250000); }},
    {{},
     "timestamp",
     "1970-01-01T00:00:10.6Z",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.RecordingTimestamp, 11); }},
    {{},
     "itsscale",
     "3:1.5",
     [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.InputFilesTsScale[0][3], 1.5); }},
    {{},
     "metadata",
     "title=a=b",
     [](const TTestJob& j) {
         // Only the first = splits the value, so the metadata value keeps its own =.
         EXPECT_EQ(j.Options.Metadata, (std::vector<TOptionPair>{{"title", "a=b"}}));
     }},
    {{},
     "map",
     "0.1",
     [](const TTestJob& j) {
         // A map with no sync part syncs on the mapped stream itself, so 0.1 gives file 0, stream
         // 1 and sync 0.1.
         ASSERT_EQ(j.Options.StreamMaps.size(), 1u);
         const TStreamMap& m = j.Options.StreamMaps[0];
         EXPECT_EQ((std::vector<int>{m.FileIndex, m.StreamIndex, m.SyncFileIndex, m.SyncStreamIndex}),
                   (std::vector<int>{0, 1, 0, 1}));
     }},
    {{},
     "map",
     "0x1#010:0.2",
     [](const TTestJob& j) {
         // The part after the colon becomes the sync pair 0, 2, apart from the mapped pair before
         // it.
         ASSERT_EQ(j.Options.StreamMaps.size(), 1u);
         const TStreamMap& m = j.Options.StreamMaps[0];
         EXPECT_EQ((std::vector<int>{m.FileIndex, m.StreamIndex, m.SyncFileIndex, m.SyncStreamIndex}),
                   (std::vector<int>{1, 8, 0, 2}));
     }},
    {{},
     "map_meta_data",
     "1:0",
     [](const TTestJob& j) {
         // The first number is the output file and the second is the input file.
         ASSERT_EQ(j.Options.MetaDataMaps.size(), 1u);
         EXPECT_EQ(j.Options.MetaDataMaps[0].OutFile, 1);
         EXPECT_EQ(j.Options.MetaDataMaps[0].InFile, 0);
     }},
    {{}, "streamid", "2:301", [](const TTestJob& j) { EXPECT_EQ(j.Options.StreamIdMap[2], 301); }},
    {{}, "vtag", "DIVX", [](const TTestJob& j) { EXPECT_EQ(j.Options.Video.CodecTag, 0x58564944u); }},
    {{}, "atag", "", [](const TTestJob& j) { EXPECT_EQ(j.Options.Audio.CodecTag, 0u); }},
    {{},
     "pix_fmt",
     "yuv422p",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.FramePixFmt, AV_PIX_FMT_YUV422P); }},
    {{},
     "sample_fmt",
     "s16",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioSampleFmt, AV_SAMPLE_FMT_S16); }},
    {{{"sample_fmt", "s16"}},
     "sample_fmt",
     "bogus",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioSampleFmt, AV_SAMPLE_FMT_NONE); }},
    {{},
     "r",
     "ntsc",
     [](const TTestJob& j) {
         // A named rate is accepted; ntsc gives 30000/1001.
         EXPECT_EQ(j.Options.FrameRate.num, 30000);
         EXPECT_EQ(j.Options.FrameRate.den, 1001);
     }},
    {{{"r", "25"}}, "r", "", [](const TTestJob& j) { EXPECT_EQ(j.Options.FrameRate.num, 25); }},
    {{},
     "s",
     "cif",
     [](const TTestJob& j) {
         // A named size is accepted too; cif gives 352x288.
         EXPECT_EQ(j.Options.FrameWidth, 352);
         EXPECT_EQ(j.Options.FrameHeight, 288);
     }},
    {{},
     "aspect",
     "16:9",
     [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.FrameAspectRatio, 16.0 / 9.0); }},
    {{}, "aspect", "1.5", [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.FrameAspectRatio, 1.5); }},
    {{}, "qscale", "2.5", [](const TTestJob& j) { EXPECT_DOUBLE_EQ(j.Options.VideoQScale, 2.5); }},
    {{},
     "vcodec",
     "copy",
     [](const TTestJob& j) {
         // copy turns on stream copy and leaves no codec name.
         EXPECT_TRUE(j.Options.Video.StreamCopy);
         EXPECT_EQ(j.Options.Video.CodecName, "");
     }},
    {{{"acodec", "ac3"}},
     "acodec",
     "mp2",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.Audio.CodecName, "mp2"); }},
    {{{"scodec", "dvdsub"}},
     "scodec",
     "",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.Subtitle.CodecName, "dvdsub"); }},
    {{}, "pass", "2", [](const TTestJob& j) { EXPECT_EQ(j.Options.DoPass, 2); }},
    {{}, "passlogfile", "/tmp/x", [](const TTestJob& j) { EXPECT_EQ(j.Options.PassLogFileName, "/tmp/x"); }},
    {{},
     "vstats",
     "",
     [](const TTestJob& j) {
         // The file name has a generated middle part, so only the vstats_ prefix, the .log suffix
         // and the total length of 17 are checked. Everything up to the last / is ignored.
         const std::string& name = j.Options.VStatsFileName;
         ASSERT_GE(name.size(), 17u);
         const std::string file = name.substr(name.rfind('/') + 1);
         EXPECT_EQ(file.substr(0, 7), "vstats_");
         EXPECT_EQ(file.size(), 17u);
         EXPECT_EQ(file.substr(13), ".log");
     }},
    {{},
     "vstats_file",
     "/tmp/v.log",
     [](const TTestJob& j) { EXPECT_EQ(j.Options.VStatsFileName, "/tmp/v.log"); }},
    {{},
     "f",
     "pgmyuv",
     [](const TTestJob& j) {
         // pgmyuv is taken as image2 with a compatibility flag, and it also logs a deprecation
         // note, as the log table checks.
         EXPECT_EQ(j.Options.LastAskedFormat, "image2");
         EXPECT_TRUE(j.Options.PgmyuvCompatibility);
     }},
    {{{"f", "avi"}}, "f", "", [](const TTestJob& j) { EXPECT_EQ(j.Options.LastAskedFormat, "avi"); }},
    {{},
     "vbsf",
     " h264_mp4toannexb ",
     [](const TTestJob& j) {
         // Spaces around the filter name are trimmed.
         ASSERT_EQ(j.Options.Video.BitstreamFilters.size(), 1u);
         EXPECT_EQ(j.Options.Video.BitstreamFilters[0].Name, "h264_mp4toannexb");
     }},
    {{},
     "absf",
     "noise=amount=2",
     [](const TTestJob& j) {
         // The text after the first = becomes the filter's Args.
         ASSERT_EQ(j.Options.Audio.BitstreamFilters.size(), 1u);
         EXPECT_EQ(j.Options.Audio.BitstreamFilters[0].Name, "noise");
         EXPECT_EQ(j.Options.Audio.BitstreamFilters[0].Args, "amount=2");
     }},
    {{}, "sbsf", "=x", [](const TTestJob& j) { EXPECT_TRUE(j.Options.Subtitle.BitstreamFilters.empty()); }},
    {{{"s", "640x480"}},
     "croptop",
     "0",
     [](const TTestJob& j) {
         // A zero crop leaves the height alone. Cropping 8 from a height of 480 gives 472, and
         // cropping 639 from a width of 640 leaves 1.
         EXPECT_EQ(j.Options.FrameTopBand, 0);
         EXPECT_EQ(j.Options.FrameHeight, 480);
     }},
    {{{"s", "640x480"}},
     "croptop",
     "8",
     [](const TTestJob& j) {
         EXPECT_EQ(j.Options.FrameTopBand, 8);
         EXPECT_EQ(j.Options.FrameHeight, 472);
     }},
    {{{"s", "640x480"}},
     "cropright",
     "639",
     [](const TTestJob& j) {
         EXPECT_EQ(j.Options.FrameRightBand, 639);
         EXPECT_EQ(j.Options.FrameWidth, 1);
     }},
    {{},
     "intra_matrix",
     matrixText(64) + ",junk after the last",
     [](const TTestJob& j) {
         // Entries past the 64th are ignored, so the trailing junk does not fail. Setting
         // intra_matrix leaves inter_matrix unset.
         ASSERT_TRUE(j.Options.IntraMatrix.has_value());
         EXPECT_EQ((*j.Options.IntraMatrix)[0], 2);
         EXPECT_EQ((*j.Options.IntraMatrix)[63], 65);
         EXPECT_FALSE(j.Options.InterMatrix.has_value());
     }},
    {{},
     "vhook",
     "/usr/lib/hook.so -f x",
     [](const TTestJob& j) {
         // The whole value, arguments included, is kept as one request, and UsingVhook is set.
         EXPECT_TRUE(j.Options.UsingVhook);
         EXPECT_EQ(j.Options.FrameHookRequests, std::vector<std::string>{"/usr/lib/hook.so -f x"});
     }},
    {{}, "vlang", "deu", [](const TTestJob& j) { EXPECT_EQ(j.Options.Video.Language, "deu"); }},
    {{}, "vol", "512", [](const TTestJob& j) { EXPECT_EQ(j.Options.AudioVolume, 512); }},
    {{}, "v", "-1", [](const TTestJob& j) { EXPECT_EQ(j.Options.Verbose, -1); }},
    {{}, "L", "", [](const TTestJob& j) { EXPECT_EQ(j.Options.Verbose, 1); }},
    {{}, "b", "300000", [](const TTestJob&) {}},
    {{}, "no_such_option_anywhere", "7", [](const TTestJob& j) { EXPECT_TRUE(j.OptionSets.Names.empty()); }},
    {{{"vcodec", "libx264"}},
     "crf",
     "20",
     [](const TTestJob& j) {
         // Once libx264 is the chosen encoder, crf is kept as one of its options instead of being
         // dropped or refused.
         EXPECT_EQ(j.Options.Video.CodecOptions, (std::vector<TOptionPair>{{"crf", "20"}}));
     }},
    {{{"f", "dvd"}},
     "muxrate",
     "10080000",
     [](const TTestJob& j) {
         // muxrate is recorded as a format option once dvd is the chosen format.
         EXPECT_EQ(j.Options.FormatOptions, (std::vector<TOptionPair>{{"muxrate", "10080000"}}));
     }},
};

class OptionStateTest : public OptionsTest, public ::testing::WithParamInterface<TStateCase> {};

// Applies the setup, expects the option to be taken without an error text, and then runs the
// case's own check on the job.
TEST_P(OptionStateTest, ChangesTheState) {
    const TStateCase& c = GetParam();
    Apply(c.Setup);
    EXPECT_EQ(ErrorOf(c.Name, c.Value), "");
    c.Check(*job);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionStateTest, ::testing::ValuesIn(stateCases));

TEST_F(OptionsTest, NewStreamOptionsHandOverOnceAnOutputExists) {
    // Before any output file exists the request is refused and nothing is recorded. Afterwards
    // each request is appended in order, and its value is ignored.
    EXPECT_EQ(ErrorOf("newvideo", ""), "At least one output file must be specified");
    EXPECT_TRUE(job->RequestedNewStreams.empty());
    job->NbOutputFiles = 1;
    Apply({{"newaudio", ""}, {"newvideo", "ignored"}, {"newsubtitle", ""}});
    EXPECT_EQ(job->RequestedNewStreams,
              (std::vector<AVMediaType>{AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_SUBTITLE}));
}

// A display aspect inherited from the input keeps the pixels' shape through a crop; one that was asked for
// stays as it was asked.
TEST_F(OptionsTest, CropKeepsThePixelShapeOfAnInheritedAspect) {
    // The frame is set directly, as if it came from an input. Cropping 70+70 and 8+8 gives
    // 704x436, and the aspect is scaled by 704/720 and 576/436 so the pixels keep their shape.
    // After an asked aspect of 2:1, a further crop leaves the aspect unchanged.
    job->Options.FrameWidth = 720;
    job->Options.FrameHeight = 576;
    job->Options.FrameAspectRatio = 16.0 / 9;
    Apply({{"croptop", "70"}, {"cropbottom", "70"}, {"cropleft", "8"}, {"cropright", "8"}});
    EXPECT_NEAR(job->Options.FrameAspectRatio, 16.0 / 9 * 704 / 720 * 576 / 436, 1e-9);
    EXPECT_EQ(job->Options.FrameHeight, 436);
    Apply({{"aspect", "2:1"}, {"croptop", "36"}});
    EXPECT_DOUBLE_EQ(job->Options.FrameAspectRatio, 2.0);
}

TEST_F(OptionsTest, ResetRestoresEveryDefault) {
    // Options of several kinds are set first, so Reset is seen clearing frame, codec, map and
    // library-option state all at once.
    Apply({{"s", "640x480"}, {"croptop", "8"}, {"vcodec", "mpeg4"}, {"b", "900000"}, {"map", "0.0"}});
    job->Reset();
    const TOptionState defaults;
    EXPECT_EQ(job->Options.FrameHeight, 0);
    EXPECT_EQ(job->Options.FrameTopBand, 0);
    EXPECT_EQ(job->Options.Video.CodecName, "");
    EXPECT_TRUE(job->Options.StreamMaps.empty());
    EXPECT_TRUE(job->OptionSets.Names.empty());
    EXPECT_EQ(job->TotalDuration, -1);
    EXPECT_EQ(job->Options.MaxVideoFrames, 2147483647);
    EXPECT_EQ(job->Options.RecordingTime, INT64_MAX);
    EXPECT_EQ(job->Options.AudioQScale, -99999.0);
    EXPECT_EQ(job->Options.AudioSampleRate, 44100);
    EXPECT_EQ(job->Options.AudioChannels, 2);
    EXPECT_EQ(job->Options.AudioVolume, 256);
    EXPECT_EQ(job->Options.IntraDcPrecision, 8);
    EXPECT_EQ(job->Options.TopFieldFirst, -1);
    EXPECT_EQ(job->Options.LoopOutput, -1);
    EXPECT_EQ(job->Options.VideoSyncMethod, -1);
    EXPECT_EQ(job->Options.SwsFlags, 4);
    EXPECT_EQ(job->Options.ThreadCount, 0); // automatic, never pinned to one thread
    EXPECT_DOUBLE_EQ(job->Options.MuxPreload, 0.5);
    EXPECT_DOUBLE_EQ(job->Options.MuxMaxDelay, 0.7);
    EXPECT_DOUBLE_EQ(job->Options.DtsDeltaThreshold, 10.0);
    EXPECT_DOUBLE_EQ(job->Options.AudioDriftThreshold, 0.1);
    EXPECT_EQ(job->Options.VideoBufferSize, 262144);
    EXPECT_EQ(job->Options.FramePixFmt, AV_PIX_FMT_NONE);
    EXPECT_EQ(job->Options.AudioSampleFmt, AV_SAMPLE_FMT_NONE);
    EXPECT_EQ(job->Options.Verbose, 1);
    // This line checks a default-constructed TOptionState rather than the reset job: its
    // frame-rate denominator is 0.
    EXPECT_EQ(defaults.FrameRate.den, 0);
}

struct TErrorCase {
    TOptionList Setup;
    std::string Name;
    std::string Value;
    std::string Message;
};

// Messages are compared whole. With no frame size set any crop fails, and with 640x480 a crop that
// reaches or passes the height or width fails. A 0 in place of the first matrix entry is out of
// range, and 63 entries fail at coeff 62. target dvd fails without a rate, and an unknown target
// fails once r is set. An empty message marks inputs that must pass: an empty vhook, an unknown
// name, and cropdetect with 0.
const std::vector<TErrorCase> errorCases = {
    {{}, "threads", "4", "TODO: option - threads"},
    {{}, "threads", "", "TODO: option - threads"},
    {{}, "padtop", "2", "Please use vfilters=pad"},
    {{}, "padcolor", "000000", "Please use vfilters=pad"},
    {{}, "r", "abc", "Incorrect frame rate"},
    {{}, "motion", "film", "Unknown motion mode: \"film\" (flags, auto or double)"},
    {{}, "s", "12", "Incorrect frame size"},
    {{}, "aspect", "0", "Incorrect aspect ratio specification."},
    {{}, "aspect", "4:0", "Incorrect aspect ratio specification."},
    {{}, "pix_fmt", "bogus", "Unknown pixel format requested: bogus"},
    {{}, "qscale", "0", "qscale must be > 0.0 and <= 255"},
    {{}, "qscale", "255.5", "qscale must be > 0.0 and <= 255"},
    {{}, "pass", "3", "pass number can be only 1 or 2"},
    {{}, "streamid", "2", "Invalid value \"2\" for option \"streamid\", required syntax is \"index:value\""},
    {{}, "vtag", "abc", "video tag parameter must be 4 chars (FFmpeg)"},
    {{}, "atag", "abcde", "audio tag parameter must be 4 chars (FFmpeg)"},
    {{}, "stag", "x", "subtitle tag parameter must be 4 chars (FFmpeg)"},
    {{}, "newaudio", "", "At least one output file must be specified"},
    {{}, "vbsf", " nosuchfilter=1 ", "Unknown bitstream filter nosuchfilter=1"},
    {{}, "metadata", "title", "Missing ="},
    {{}, "itsscale", "20:1", "stream index over MAX_STREAMS(20)"},
    {{}, "t", "abc", "Invalid duration specification for t: abc"},
    {{}, "ss", "", "Invalid duration specification for ss: "},
    {{}, "timestamp", "garbage", "Invalid date specification for timestamp: garbage"},
    {{},
     "croptop",
     "1",
     "Vertical crop dimensions are outside the range of the original image.\n"
     "Remember to crop first and scale second."},
    {{{"s", "640x480"}},
     "croptop",
     "480",
     "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and "
     "scale second."},
    {{{"s", "640x480"}},
     "cropbottom",
     "481",
     "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and "
     "scale second."},
    {{{"s", "640x480"}},
     "cropleft",
     "640",
     "Horizontal crop dimensions are outside the range of the original image.\n"
     "Remember to crop first and scale second."},
    {{}, "intra_matrix", matrixText(63), "Syntax error in matrix \"" + matrixText(63) + "\" at coeff 62"},
    {{}, "inter_matrix", "8", "Syntax error in matrix \"8\" at coeff 0"},
    {{}, "vframes", "ten", "Option \"vframes\": \"ten\" is not a valid integer"},
    {{}, "fs", "", "Option \"fs\": \"\" is not a valid integer"},
    {{}, "aq", "loud", "Option \"aq\": \"loud\" is not a valid number"},
    {{}, "dc", "99999999999", "Option \"dc\": \"99999999999\" is out of range"},
    {{}, "muxdelay", "1e999", "Option \"muxdelay\": \"1e999\" is out of range"},
    {{}, "intra_matrix", "0" + matrixText(64).substr(1), "Option \"intra_matrix\": \"0\" is out of range"},
    {{}, "streamid", "20:1", "Option \"streamid\": \"20:1\" is out of range"},
    {{}, "map", "a.b", "Option \"map\": \"a.b\" is not a valid integer"},
    {{}, "loglevel", "loud", "Option \"loglevel\": \"loud\" is not a valid log level"},
    {{}, "target", "dvd", "frame_rate is invalid."},
    {{{"r", "25"}}, "target", "bluray", "Unknown target type"},
    {{{"r", "25"}}, "target", "pal-", "Unknown target type"},
    {{}, "vpre", "nosuchpreset", "Preset \"nosuchpreset\" not found"},
    {{}, "fpre", "libx264-main", "Preset \"libx264-main\" not found"},
    {{}, "apre", "/dev/zero", "Preset \"/dev/zero\" not found"},
    {{}, "vhook", "", ""},
    {{}, "no_such_option_anywhere", "7", ""},
    {{},
     "cropdetect",
     "",
     "cropdetect: no input with a picture is open; give the option after the input (-i)"},
    {{}, "cropdetect", "0", ""},
};

class OptionErrorTest : public OptionsTest, public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(OptionErrorTest, RaisesTheMessage) {
    const TErrorCase& c = GetParam();
    Apply(c.Setup);
    EXPECT_EQ(ErrorOf(c.Name, c.Value), c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionErrorTest, ::testing::ValuesIn(errorCases));

struct TLogCase {
    TOptionList Setup;
    std::string Name;
    std::string Value;
    TLogLevel Level;
    std::string Message;
};

// The two target dvd rows each look for one of the records that the same call writes. Bitrates of
// 500, 64 and 999 all warn.
const std::vector<TLogCase> logCases = {
    {{}, "L", "", llInfo, "Do nothing: option - L"},
    {{}, "i", "input.vob", llInfo, "Do nothing: option - i"},
    {{}, "benchmark", "", llInfo, "Do nothing: option - benchmark"},
    {{}, "timelimit", "5", llWarning, "Warning: -timelimit not implemented on Windows"},
    {{}, "f", "pgmyuv", llInfo, "pgmyuv format is deprecated, use image2"},
    {{{"s", "640x480"}}, "cropleft", "8", llWarning, "CropXXX is deprecated in favor of the crop avfilter"},
    {{},
     "b",
     "500",
     llWarning,
     "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"},
    {{},
     "ab",
     "64",
     llWarning,
     "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"},
    {{},
     "vb",
     "999",
     llWarning,
     "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"},
    {{{"r", "25"}}, "target", "dvd", llVerbose, "Assuming PAL for target."},
    {{{"r", "25"}}, "target", "dvd", llInfo, "Assuming 16:9 for aspect ratio"},
    {{{"r", "25"}}, "target", "vcd", llInfo, "Assuming 4:3 for aspect ratio"},
    {{}, "pix_fmt", "list", llInfo, "Pixel formats:"},
    {{}, "sample_fmt", "list", llInfo, "s16      16"},
};

class OptionLogTest : public OptionsTest, public ::testing::WithParamInterface<TLogCase> {};

TEST_P(OptionLogTest, LogsTheMessageWithTheJobAsSender) {
    const TLogCase& c = GetParam();
    Apply(c.Setup);
    // Clearing the log after the setup means only records written by the option under test can
    // match.
    log.Clear();
    EXPECT_EQ(ErrorOf(c.Name, c.Value), "");
    bool found = false;
    for (const TLogRecord& r : log.Records())
        if (r.Level == c.Level && r.Message == c.Message) {
            found = true;
            // Every matching record, not just the first, must name the job as its sender.
            EXPECT_EQ(r.Sender, job.get());
        }
    EXPECT_TRUE(found) << c.Message;
}

INSTANTIATE_TEST_SUITE_P(Table, OptionLogTest, ::testing::ValuesIn(logCases));

// A job that refuses what it cannot take: names no handler, library or chosen encoder knows, and values
// they cannot read, raise an option error; what they take is still taken.
TEST_F(OptionsTest, RefusingJobsRaiseForWhatTheyCannotTake) {
    const struct {
        TOptionList Setup;
        std::string Name;
        std::string Value;
        // An empty message means the option must be taken without an exception.
        std::string Message; // empty: taken
    } cases[] = {
        {{}, "bogusopt", "1", "Unrecognized option \"bogusopt\""},
        {{}, "ab", "abc", "Invalid value \"abc\" for option \"ab\""},
        {{}, "g", "many", "Invalid value \"many\" for option \"g\""},
        {{}, "crf", "20", "Unrecognized option \"crf\""},
        {{{"vcodec", "libx264"}}, "crf", "20", ""},
        {{}, "g", "12", ""},
        {{}, "ab", "128000", ""},
        {{}, "vframes", "ten", "Option \"vframes\": \"ten\" is not a valid integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name + " " + c.Value);
        // Each case starts from a reset job, so the previous case's encoder choice cannot carry
        // over.
        job->Reset();
        job->RefuseUnknownOptions = true;
        Apply(c.Setup);
        std::string message;
        try {
            job->ParseOption(c.Name, c.Value);
        } catch (const FFmpegOptionException& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.Message);
        // A job that does not refuse lets an unknown name go, as the option table says.
        job->Reset();
        job->RefuseUnknownOptions = false;
        Apply(c.Setup);
        // rfind at position 0 tests for a leading "Option ". Those are value errors that the job
        // raises whether or not it refuses, so only the other cases must pass on a job that does
        // not refuse.
        if (c.Message.rfind("Option ", 0) != 0) {
            EXPECT_EQ(ErrorOf(c.Name, c.Value), "");
        }
    }
}

TEST_F(OptionsTest, BitrateInBitsPerSecondGivesNoWarning) {
    // 1000 gives no warning, where 999 in the log table does. vb is applied after b and so sets
    // the video context's b to 512000.
    Apply({{"b", "1000"}, {"vb", "512000"}, {"ab", "128000"}});
    for (const TLogRecord& r : log.Records())
        EXPECT_NE(r.Level, llWarning) << r.Message;
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 512000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 128000);
}

TEST_F(OptionsTest, StreamMapsAreLimited) {
    // MaxStreamMaps maps fill the list. One more is refused with a message naming 400 and leaves
    // the size at 400.
    for (int i = 0; i < MaxStreamMaps; ++i)
        job->ParseOption("map", "0.0");
    EXPECT_EQ(ErrorOf("map", "0.0"), "Option \"map\": at most 400 entries");
    EXPECT_EQ(job->Options.StreamMaps.size(), 400u);
}

TEST_F(OptionsTest, LogLevelOptionSetsTheLogger) {
    // A level is accepted by name or by number; 16 gives llError.
    Apply({{"loglevel", "Verbose"}});
    EXPECT_EQ(FFLogger()->LogLevel(), llVerbose);
    Apply({{"loglevel", "16"}});
    EXPECT_EQ(FFLogger()->LogLevel(), llError);
}

TEST_F(OptionsTest, AMatrixGivenAgainIsReplacedWhole) {
    Apply({{"inter_matrix", matrixText(64)}});
    std::string ones;
    for (int i = 0; i < 64; ++i)
        ones += i ? ",1" : "1";
    // The second matrix, all ones, must replace every entry of the first rather than merge with
    // it.
    Apply({{"inter_matrix", ones}});
    ASSERT_TRUE(job->Options.InterMatrix.has_value());
    for (uint16_t c : *job->Options.InterMatrix)
        EXPECT_EQ(c, 1);
}

} // namespace
