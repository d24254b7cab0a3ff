/*
 * Checks how a target option fills the job's options through the OptionsTest fixture. A
 * parameterised table covers frame size and rate, codecs, format, audio rate and channel count,
 * and DV pixel formats for each target. Separate tests cover the bit rates, packet size, mux
 * settings and aspect ratio of the DVD, VCD and SVCD families. A further table calls ApplyTarget
 * directly with the norm texts a record holds. Options are applied in list order, and job->Rates
 * provides the input streams' frame rates that a target without a norm may consult.
 */
#include "OptionsTestSupport.h"

#include "JobOptions.h"

namespace {

struct TTargetCase {
    std::string Label;
    TOptionList Options; // applied in order; the last one is the target
    std::vector<AVRational> InputRates;
    int Width;
    int Height;
    AVRational Rate;
    int Gop; // 0: not set by the target
    const char* VideoCodec;
    const char* AudioCodec;
    const char* Format;
    int SampleRate;
    int Channels;
    // Expected FramePixFmt: -1, which is FFmpeg's AV_PIX_FMT_NONE, for every target except the DV
    // ones.
    int PixelFormat;
};

// Blanks around " pal-vcd " must be ignored. A norm-less dvd or svcd takes its norm from r when r
// decides, as 25 and 24000/1001 do. Otherwise it takes the first input rate that decides, skipping
// 15 here, and otherwise the default, which gives 480 lines in these cases. dvd raises one channel
// to two but keeps six, while svcd and vcd give two for the counts tried. pal-dv keeps a dvvideo
// codec given before it.
const TTargetCase targetCases[] = {
    {"pal-dvd", {{"target", "pal-dvd"}}, {}, 720, 576, {25, 1}, 15, "mpeg2video", "ac3", "dvd", 48000, 2, -1},
    {"ntsc-vcd",
     {{"target", "ntsc-vcd"}},
     {},
     352,
     240,
     {30000, 1001},
     18,
     "mpeg1video",
     "mp2",
     "vcd",
     44100,
     2,
     -1},
    {"pal-vcd",
     {{"target", " pal-vcd "}},
     {},
     352,
     288,
     {25, 1},
     15,
     "mpeg1video",
     "mp2",
     "vcd",
     44100,
     2,
     -1},
    {"film-svcd",
     {{"target", "film-svcd"}},
     {},
     480,
     480,
     {24000, 1001},
     18,
     "mpeg2video",
     "mp2",
     "svcd",
     44100,
     2,
     -1},
    {"auto from the frame rate 25",
     {{"r", "25"}, {"target", "dvd"}},
     {},
     720,
     576,
     {25, 1},
     15,
     "mpeg2video",
     "ac3",
     "dvd",
     48000,
     2,
     -1},
    {"auto from the frame rate 23.976",
     {{"r", "24000/1001"}, {"target", "dvd"}},
     {},
     720,
     480,
     {30000, 1001},
     18,
     "mpeg2video",
     "ac3",
     "dvd",
     48000,
     2,
     -1},
    {"auto from the first input video stream that decides",
     {{"r", "10"}, {"target", "svcd"}},
     {{15, 1}, {25, 1}, {30000, 1001}},
     480,
     576,
     {25, 1},
     15,
     "mpeg2video",
     "mp2",
     "svcd",
     44100,
     2,
     -1},
    {"auto falls back to the option's default norm",
     {{"r", "10"}, {"target", "dvd"}},
     {{10, 1}},
     720,
     480,
     {30000, 1001},
     18,
     "mpeg2video",
     "ac3",
     "dvd",
     48000,
     2,
     -1},
    {"dvd after one channel",
     {{"ac", "1"}, {"target", "pal-dvd"}},
     {},
     720,
     576,
     {25, 1},
     15,
     "mpeg2video",
     "ac3",
     "dvd",
     48000,
     2,
     -1},
    {"dvd after six channels",
     {{"ac", "6"}, {"target", "pal-dvd"}},
     {},
     720,
     576,
     {25, 1},
     15,
     "mpeg2video",
     "ac3",
     "dvd",
     48000,
     6,
     -1},
    {"svcd after one channel",
     {{"ac", "1"}, {"target", "pal-svcd"}},
     {},
     480,
     576,
     {25, 1},
     15,
     "mpeg2video",
     "mp2",
     "svcd",
     44100,
     2,
     -1},
    {"vcd after six channels",
     {{"ac", "6"}, {"target", "pal-vcd"}},
     {},
     352,
     288,
     {25, 1},
     15,
     "mpeg1video",
     "mp2",
     "vcd",
     44100,
     2,
     -1},
    {"pal-dv",
     {{"vcodec", "dvvideo"}, {"target", "pal-dv"}},
     {},
     720,
     576,
     {25, 1},
     0,
     "dvvideo",
     "",
     "dv",
     48000,
     2,
     AV_PIX_FMT_YUV420P},
    {"ntsc-dv",
     {{"target", "ntsc-dv"}},
     {},
     720,
     480,
     {30000, 1001},
     0,
     "",
     "",
     "dv",
     48000,
     2,
     AV_PIX_FMT_YUV411P},
    {"film-dv50",
     {{"target", "film-dv50"}},
     {},
     720,
     480,
     {24000, 1001},
     0,
     "",
     "",
     "dv",
     48000,
     2,
     AV_PIX_FMT_YUV422P},
};

class TargetTest : public OptionsTest, public ::testing::WithParamInterface<TTargetCase> {};

TEST_P(TargetTest, AppliesTheTargetsSettings) {
    const TTargetCase& c = GetParam();
    // Rates must be set before Apply, because the target consults them while it is applied.
    job->Rates = c.InputRates;
    Apply(c.Options);
    const TOptionState& o = job->Options;
    EXPECT_EQ(o.FrameWidth, c.Width);
    EXPECT_EQ(o.FrameHeight, c.Height);
    EXPECT_EQ(o.FrameRate.num, c.Rate.num);
    EXPECT_EQ(o.FrameRate.den, c.Rate.den);
    // A Gop of 0 marks the DV cases, whose g value is not checked.
    if (c.Gop) {
        EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), c.Gop);
    }
    EXPECT_EQ(o.Video.CodecName, c.VideoCodec);
    EXPECT_EQ(o.Audio.CodecName, c.AudioCodec);
    EXPECT_EQ(o.LastAskedFormat, c.Format);
    EXPECT_EQ(o.AudioSampleRate, c.SampleRate);
    EXPECT_EQ(o.AudioChannels, c.Channels);
    EXPECT_EQ(o.FramePixFmt, c.PixelFormat);
}

INSTANTIATE_TEST_SUITE_P(Table, TargetTest, ::testing::ValuesIn(targetCases),
                         [](const ::testing::TestParamInfo<TTargetCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "auto
                             // from the frame rate 23.976" becomes
                             // auto_from_the_frame_rate_23_976.
                             for (char ch : info.param.Label)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(OptionsTest, DvdTargetSetsRatesPacketsAndMuxing) {
    Apply({{"target", "pal-dvd"}});
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 6000000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "maxrate"), 9000000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "bufsize"), 1835008);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 448000);
    int64_t packetSize = 0;
    // The packet size is set on the output format context's own options, so it is read back with
    // av_opt_get_int.
    ASSERT_GE(ff::av_opt_get_int(job->OptionSets.FormatContext, "packetsize", 0, &packetSize), 0);
    EXPECT_EQ(packetSize, 2048);
    EXPECT_EQ(job->Options.FormatOptions, (std::vector<TOptionPair>{{"muxrate", "10080000"}}));
    EXPECT_DOUBLE_EQ(job->Options.FrameAspectRatio, 16.0 / 9.0);
}

TEST_F(OptionsTest, VcdTargetSetsItsMuxPreload) {
    Apply({{"target", "ntsc-vcd"}});
    EXPECT_DOUBLE_EQ(job->Options.MuxPreload, 0.44);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "minrate"), 1150000);
    EXPECT_EQ(job->Options.FormatOptions, (std::vector<TOptionPair>{{"muxrate", "1411200"}}));
    EXPECT_DOUBLE_EQ(job->Options.FrameAspectRatio, 4.0 / 3.0);
}

TEST_F(OptionsTest, SvcdTargetReservesTheScanOffset) {
    Apply({{"target", "ntsc-svcd"}});
    EXPECT_EQ(job->Options.Video.CodecOptions, (std::vector<TOptionPair>{{"scan_offset", "1"}}));
}

TEST_F(OptionsTest, TargetKeepsAnAspectRatioGivenBefore) {
    // An aspect given before the target is kept, and the 16:9 guess is neither applied nor logged.
    Apply({{"aspect", "4:3"}, {"target", "pal-dvd"}});
    EXPECT_DOUBLE_EQ(job->Options.FrameAspectRatio, 4.0 / 3.0);
    EXPECT_FALSE(Logged(llInfo, "Assuming 16:9 for aspect ratio"));
}

TEST_F(OptionsTest, NoTargetGuessIsLoggedWhenQuiet) {
    // With v 0 the PAL guess made from r 25 goes unlogged; the second call names its norm, so
    // there is no guess to log.
    Apply({{"v", "0"}, {"r", "25"}, {"target", "dvd"}});
    EXPECT_FALSE(Logged(llVerbose, "Assuming PAL for target."));
    Apply({{"v", "1"}, {"target", "ntsc-dvd"}});
    EXPECT_FALSE(Logged(llVerbose, "Assuming NTSC for target."));
}

// The component's call: the record's norms as texts.
struct TComponentTargetCase {
    int32_t Target;
    int32_t TargetNorm;
    int32_t DefaultNorm;
    int Height;
};

class ComponentTargetTest : public OptionsTest, public ::testing::WithParamInterface<TComponentTargetCase> {};

TEST_P(ComponentTargetTest, UsesTheRecordsNorms) {
    const TComponentTargetCase& c = GetParam();
    // A rate of 12 matches neither norm, so the frame rate cannot decide, and the height shows
    // which norm the texts chose.
    Apply({{"r", "12"}});
    // ApplyTarget takes the type, norm and default norm as separate texts, so no target option
    // text is parsed here.
    job->ApplyTarget(TargetTypeText(c.Target), TargetNormText(c.TargetNorm), DefaultNormText(c.DefaultNorm));
    EXPECT_EQ(job->Options.FrameHeight, c.Height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComponentTargetTest,
    ::testing::Values(TComponentTargetCase{3, 0, 1, 576}, TComponentTargetCase{3, 0, 0, 480},
                      TComponentTargetCase{3, 0, 7, 480}, TComponentTargetCase{3, 9, 1, 576},
                      TComponentTargetCase{3, 2, 1, 480}, TComponentTargetCase{1, 1, 0, 288},
                      TComponentTargetCase{2, 2, 1, 480}));

} // namespace
