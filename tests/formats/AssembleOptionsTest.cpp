#include "AssembleOptions.h"
#include "FormatsTestSupport.h"
#include "NumberText.h"

#include <gtest/gtest.h>

namespace {

constexpr int videoCode = 104;
constexpr int audioCode = 200;

TDvdTitleInfo titleOf(int width, int height) {
    TDvdTitleInfo title{};
    title.Width = width;
    title.Height = height;
    return title;
}

// Output options as the batch hands them over: reset, with the row's crop when any value was positive.
TOutputOptions freshOptions(int top = 0, int bottom = 0, int left = 0, int right = 0) {
    TOutputOptions options;
    InitOutputOptions(options);
    if (top > 0 || bottom > 0 || left > 0 || right > 0) {
        options.CropTop = top;
        options.CropBottom = bottom;
        options.CropLeft = left;
        options.CropRight = right;
    }
    return options;
}

class AssembleOptionsTest : public ::testing::Test {
  protected:
    TOutputOptions assemble(const std::string& zoom, int code, int sw, int sh,
                            TOutputOptions options = freshOptions()) {
        AssembleOptions(zoom, code, options, titleOf(sw, sh), files.Profile(), files.Settings());
        return options;
    }
    // A video format of the user: mpeg4 with the given frame size.
    void userVideo(const std::string& size, const std::string& encoder = "mpeg4") {
        files.SetUser(videoCode, {{"paraVideoEncoder", encoder}, {"paraVideoSize", size}});
    }

    TFormatFiles files;
    TQuestionRecorder questions{true};
};

struct TLetterboxCase {
    int SourceWidth, SourceHeight;
    const char* Size;
    const char* Filter;
};

TEST_F(AssembleOptionsTest, LetterboxFitsTheSourceShapeIntoTheFrame) {
    const TLetterboxCase cases[] = {
        {720, 480, "320x240", "scale=320:212,pad=320:240:0:14"},
        {720, 576, "320x240", "scale=300:240,pad=320:240:10:0"},
        {720, 480, "640x480", "scale=640:428,pad=640:480:0:26"},
        {720, 480, "1280x720", "scale=1080:720,pad=1280:720:100:0"},
        {720, 480, "720x480", "scale=720:480,pad=720:480:0:0"},
        {720, 480, "360x240", "scale=360:240,pad=360:240:0:0"},
    };
    for (const TLetterboxCase& c : cases) {
        SCOPED_TRACE(c.Size);
        userVideo(c.Size);
        const TOutputOptions o = assemble("lbox", videoCode, c.SourceWidth, c.SourceHeight);
        EXPECT_EQ(o.VideoFilters, c.Filter);
        EXPECT_EQ(o.FrameSize, "");
        EXPECT_EQ(o.FrameAspectRatio, "");
    }
}

TEST_F(AssembleOptionsTest, LetterboxFollowsAFilterAlreadySet) {
    userVideo("320x240");
    TOutputOptions options = freshOptions();
    options.VideoFilters = "hflip";
    EXPECT_EQ(assemble("lbox", videoCode, 720, 480, options).VideoFilters,
              "hflip,scale=320:212,pad=320:240:0:14");
    options.VideoFilters = "hflip";
    EXPECT_EQ(assemble("full", videoCode, 720, 480, options).VideoFilters, "hflip");
}

struct TPanCase {
    int SourceWidth, SourceHeight;
    int Top, Bottom, Left, Right;             // the row's crop
    int ExpTop, ExpBottom, ExpLeft, ExpRight; // after the pan-and-scan rule
};

TEST_F(AssembleOptionsTest, PanAndScanCropsToFourByThree) {
    const TPanCase cases[] = {
        {720, 480, 0, 0, 0, 0, 0, 0, 60, 60},
        {720, 576, 0, 0, 0, 0, 152, 152, 0, 0},
        {720, 480, 0, 0, 8, 8, 0, 0, 54, 54},
        {720, 480, 0, 0, 8, 2, 0, 0, 60, 60}, // the right crop takes the left value
        {640, 480, 0, 0, 0, 0, 0, 0, 0, 0},   // already 4:3
        {640, 480, 10, 6, 0, 0, 10, 6, 14, 14},
    };
    userVideo("320x240");
    for (const TPanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SourceWidth << "x" << c.SourceHeight << " crop " << c.Left);
        const TOutputOptions o = assemble("pan", videoCode, c.SourceWidth, c.SourceHeight,
                                          freshOptions(c.Top, c.Bottom, c.Left, c.Right));
        EXPECT_EQ(o.CropTop, c.ExpTop);
        EXPECT_EQ(o.CropBottom, c.ExpBottom);
        EXPECT_EQ(o.CropLeft, c.ExpLeft);
        EXPECT_EQ(o.CropRight, c.ExpRight);
        EXPECT_EQ(o.FrameSize, "320x240");
        EXPECT_EQ(o.FrameAspectRatio, "320:240");
        EXPECT_EQ(o.VideoFilters, "");
    }
}

struct TSizeCase {
    const char* Size; // nullptr: no key
    bool Answer;
    bool Asked;
    const char* FrameSize; // with zoom "full" on a 720x480 source
};

TEST_F(AssembleOptionsTest, FrameSizeQuestionAndItsAnswers) {
    const TSizeCase cases[] = {
        {"720x", true, true, "320x240"},     {"720x", false, true, "720x480"},
        {"x480", true, true, "320x240"},     {"x480", false, true, "720x480"},
        {nullptr, true, true, "320x240"},    {nullptr, false, true, "720x480"},
        {"640", true, true, "320x240"},      {"as source", true, false, "720x480"},
        {"abcx300", true, false, "720x300"}, {"400xabc", true, false, "400x480"},
        {"640x360", true, false, "640x360"}, {"0x0", true, false, "720x480"},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Size ? c.Size : "(absent)");
        files.Settings().EraseSection("formatInfo104");
        files.SetUser(videoCode, {{"paraVideoEncoder", "mpeg4"}});
        if (c.Size) files.SetUser(videoCode, {{"paraVideoSize", c.Size}});
        questions.Questions.clear();
        questions.Answer = c.Answer;
        const TOutputOptions o = assemble("full", videoCode, 720, 480);
        EXPECT_EQ(o.FrameSize, c.FrameSize);
        if (c.Asked) {
            ASSERT_EQ(questions.Questions.size(), 1u);
            EXPECT_EQ(questions.Questions[0], std::string("Warning|") + FrameSizeQuestion);
        } else {
            EXPECT_TRUE(questions.Questions.empty());
        }
    }
}

struct TH263Case {
    const char* Size;
    const char* FrameSize;
};

TEST_F(AssembleOptionsTest, H263SnapsToItsSizes) {
    const TH263Case cases[] = {
        {"500x400", "704x576"}, {"352x288", "352x288"}, {"160x100", "160x100"},
        {"200x150", "352x288"}, {"800x600", "704x576"}, {"176x144", "176x144"},
    };
    for (const TH263Case& c : cases) {
        SCOPED_TRACE(c.Size);
        userVideo(c.Size, "h263");
        const TOutputOptions o = assemble("full", videoCode, 720, 576);
        EXPECT_EQ(o.VideoCodec, "h263");
        EXPECT_EQ(o.FrameSize, c.FrameSize);
    }
    userVideo("500x400", "mpeg4");
    EXPECT_EQ(assemble("full", videoCode, 720, 576).FrameSize, "500x400");
}

TEST_F(AssembleOptionsTest, AudioOnlyFormatWithoutUserKeysTakesTheDefaults) {
    const TOutputOptions o = assemble("lbox", audioCode, 720, 480);
    EXPECT_EQ(o.AudioCodec, "libfaac");
    EXPECT_EQ(o.AudioChannels, 2);
    EXPECT_EQ(o.AudioSampleRate, 44100);
    EXPECT_EQ(o.AudioBitrate, 128000);
    EXPECT_EQ(o.AudioVolume, -1); // unchanged loudness
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_TRUE(o.DisableSubtitle);
    EXPECT_FALSE(o.DisableAudio);
    EXPECT_EQ(o.FileFormat, "");
    EXPECT_EQ(o.VideoFilters, "");
    EXPECT_EQ(o.FrameSize, "");
    EXPECT_EQ(o.CropTop, -1);
    EXPECT_TRUE(questions.Questions.empty());
}

struct TAudioCase {
    TIniValues User;
    const char* Codec;
    bool Disabled;
    int Channels, SampleRate, Bitrate, Volume;
};

TEST_F(AssembleOptionsTest, AudioOfVideoAndAudioOnlyFormats) {
    const TAudioCase videoCases[] = {
        {{{"paraAudioEncoder", "libamr_nb"}}, "libopencore_amrnb", false, 2, 44100, 128000, -1},
        {{}, "", true, 2, 44100, 128000, -1},
        {{{"paraAudioEncoder", "mp2"},
          {"paraChannel", "as source"},
          {"paraSampleRate", "as source"},
          {"paraAudioBitRate", "as source"},
          {"paraVolume", "512"}},
         "mp2",
         false,
         -1,
         -1,
         -1,
         512},
        {{{"paraAudioEncoder", "ac3"},
          {"paraChannel", "1"},
          {"paraSampleRate", "0"},
          {"paraAudioBitRate", "96.5"}},
         "ac3",
         false,
         1,
         -1,
         96500,
         -1},
        {{{"paraAudioEncoder", "ac3"},
          {"paraChannel", "0"},
          {"paraSampleRate", "abc"},
          {"paraAudioBitRate", "x"}},
         "ac3",
         false,
         0,
         -1,
         -1,
         -1},
    };
    for (const TAudioCase& c : videoCases) {
        SCOPED_TRACE(c.Codec);
        files.Settings().EraseSection("formatInfo104");
        files.SetUser(videoCode, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}});
        files.SetUser(videoCode, c.User);
        const TOutputOptions o = assemble("lbox", videoCode, 720, 480);
        EXPECT_EQ(o.AudioCodec, c.Codec);
        EXPECT_EQ(o.DisableAudio, c.Disabled);
        EXPECT_EQ(o.AudioChannels, c.Channels);
        EXPECT_EQ(o.AudioSampleRate, c.SampleRate);
        EXPECT_EQ(o.AudioBitrate, c.Bitrate);
        EXPECT_EQ(o.AudioVolume, c.Volume);
        EXPECT_FALSE(o.DisableVideo);
    }
    const TAudioCase audioCases[] = {
        {{{"paraAudioEncoder", "libmp3lame"}, {"paraChannel", "1"}, {"paraSampleRate", "22050"}},
         "libmp3lame",
         false,
         1,
         22050,
         128000,
         -1},
        {{{"paraAudioEncoder", "libamr_nb"}, {"paraChannel", "0"}, {"paraVolume", "128"}},
         "libamr_nb",
         false,
         -1,
         44100,
         128000,
         128},
        {{{"paraAudioEncoder", "ac3"}, {"paraChannel", "as source"}, {"paraAudioBitRate", "192"}},
         "ac3",
         false,
         -1,
         44100,
         192000,
         -1},
    };
    for (const TAudioCase& c : audioCases) {
        SCOPED_TRACE(c.Codec);
        files.Settings().EraseSection("formatInfo200");
        files.SetUser(audioCode, c.User);
        const TOutputOptions o = assemble("lbox", audioCode, 720, 480);
        EXPECT_EQ(o.AudioCodec, c.Codec);
        EXPECT_EQ(o.AudioChannels, c.Channels);
        EXPECT_EQ(o.AudioSampleRate, c.SampleRate);
        EXPECT_EQ(o.AudioBitrate, c.Bitrate);
        EXPECT_EQ(o.AudioVolume, c.Volume);
        EXPECT_TRUE(o.DisableVideo);
    }
}

TEST_F(AssembleOptionsTest, NonNumericVolumeRaisesAConversionError) {
    files.SetUser(videoCode,
                  {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "loud"}});
    EXPECT_THROW(assemble("lbox", videoCode, 720, 480), EConvertError);
    files.SetUser(audioCode, {{"paraVolume", ""}});
    EXPECT_THROW(assemble("lbox", audioCode, 720, 480), EConvertError);
}

struct TTargetCase {
    const char* Format;
    const char* Size;
    const char* Zoom;
    int Target, Norm;
    const char* Aspect;
};

TEST_F(AssembleOptionsTest, DiscTargetsFromTheProfileFormatInAnyCase) {
    const TTargetCase cases[] = {
        {"NTSC-DVD", "720x480", "lbox", 3, 2, "16:9"}, {"NTSC-DVD", "720x480", "full", 3, 2, "720:480"},
        {"ntsc-dvd", "352x240", "lbox", 3, 2, "4:3"},  {"Pal-Dvd", "720x576", "lbox", 3, 1, "16:9"},
        {"pal-dvd", "720x480", "lbox", 3, 1, "4:3"},   {"ntsc-vcd", "352x240", "lbox", 1, 2, "4:3"},
        {"PAL-VCD", "352x288", "lbox", 1, 1, "4:3"},   {"ntsc-svcd", "480x480", "lbox", 2, 2, "4:3"},
        {"pal-svcd", "480x576", "lbox", 2, 1, "4:3"},  {"dvd", "720x480", "lbox", 0, 0, ""},
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Size + " " + c.Zoom);
        files.SetProfile(videoCode, {{"Format", c.Format}});
        userVideo(c.Size, "mpeg1video");
        const TOutputOptions o = assemble(c.Zoom, videoCode, 720, 480);
        EXPECT_EQ(o.Target, c.Target);
        EXPECT_EQ(o.TargetNorm, c.Norm);
        EXPECT_EQ(o.FrameAspectRatio, c.Aspect);
        EXPECT_EQ(o.FileFormat, "");
    }
}

struct TVideoCase {
    const char* Format;
    const char* Encoder;
    const char* Codec;
    const char* Preset;
    int Target;
    const char* FileFormat;
};

TEST_F(AssembleOptionsTest, VideoCodecPresetAndContainer) {
    const TVideoCase cases[] = {
        {"mp4", "mpeg4", "mpeg4", "", 0, ""},
        {"flv", "flv", "", "", 0, "flv"},
        {"AVI", "libxvid", "libxvid", "", 0, "AVI"},
        {"asf", "wmv3", "", "", 0, ""},
        {"mpeg", "mpeg2video", "mpeg2video", "", 3, ""},
        {"mp4", "libx264", "libx264", "libx264-mp4", 0, ""},
        {"PSP", "libx264", "libx264", "libx264-psp", 0, "PSP"},
        {"ipod", "libx264", "libx264", "libx264-ipod", 0, "ipod"},
        {"ps3", "libx264", "libx264", "libx264-ps3", 0, ""},
        {"mpegts", "MPEG4", "", "", 0, "mpegts"},
    };
    for (const TVideoCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Encoder);
        files.SetProfile(videoCode, {{"Format", c.Format}});
        userVideo("320x240", c.Encoder);
        const TOutputOptions o = assemble("lbox", videoCode, 720, 480);
        EXPECT_EQ(o.VideoCodec, c.Codec);
        EXPECT_EQ(o.VideoPreset, c.Preset);
        EXPECT_EQ(o.Target, c.Target);
        EXPECT_EQ(o.FileFormat, c.FileFormat);
        EXPECT_FALSE(o.DisableVideo);
    }
}

struct TRateCase {
    const char* VideoBitRate; // nullptr: no key
    const char* FrameRate;
    int Bitrate;
    const char* Rate;
};

TEST_F(AssembleOptionsTest, VideoBitRateAndFrameRate) {
    const TRateCase cases[] = {
        {nullptr, nullptr, 512000, "29.97"},
        {"800", "25", 800000, "25"},
        {"as source", "as source", -1, ""},
        {"0", "0", -1, ""},
        {"1.5", "abc", -1, ""},
        {"-200", "-25", -1, ""},
        {"9999999", "23.976", -1, "23.976"},
    };
    for (const TRateCase& c : cases) {
        SCOPED_TRACE(c.VideoBitRate ? c.VideoBitRate : "(absent)");
        files.Settings().EraseSection("formatInfo104");
        userVideo("320x240");
        if (c.VideoBitRate) files.SetUser(videoCode, {{"paraVideoBitRate", c.VideoBitRate}});
        if (c.FrameRate) files.SetUser(videoCode, {{"paraFrameRate", c.FrameRate}});
        const TOutputOptions o = assemble("lbox", videoCode, 720, 480);
        EXPECT_EQ(o.VideoBitrate, c.Bitrate);
        EXPECT_EQ(o.FrameRate, c.Rate);
    }
}

TEST_F(AssembleOptionsTest, UnsetCropBecomesZeroAndRowCropStays) {
    userVideo("320x240");
    TOutputOptions o = assemble("full", videoCode, 720, 480);
    EXPECT_EQ(o.CropTop, 0);
    EXPECT_EQ(o.CropBottom, 0);
    EXPECT_EQ(o.CropLeft, 0);
    EXPECT_EQ(o.CropRight, 0);
    o = assemble("full", videoCode, 720, 480, freshOptions(4, 6, 8, 10));
    EXPECT_EQ(o.CropTop, 4);
    EXPECT_EQ(o.CropBottom, 6);
    EXPECT_EQ(o.CropLeft, 8);
    EXPECT_EQ(o.CropRight, 10);
    o = assemble("center", videoCode, 720, 480);
    EXPECT_EQ(o.FrameSize, "");
    EXPECT_EQ(o.VideoFilters, "");
}

TEST_F(AssembleOptionsTest, FreshUserConvertsWithTheProfileDefaults) {
    files.SetProfile(videoCode, {{"Format", "avi"},
                                 {"VideoSize", "320x240,640x480"},
                                 {"iVideoSize", "1"},
                                 {"VideoBitRate", "512,1024"},
                                 {"iVideoBitRate", "1"},
                                 {"FrameRate", "25,29.97"},
                                 {"VideoEncoder", "Mpeg-4,xvid"},
                                 {"AudioBitRate", "96,128"},
                                 {"SampleRate", "22050,44100"},
                                 {"AudioEncoder", "mp3"},
                                 {"Channel", "mono 1 channel,stereo 2 channels"},
                                 {"iChannel", "1"},
                                 {"Volume", "50%,100%"},
                                 {"iVolume", "0"}});
    TOutputOptions o = assemble("lbox", videoCode, 720, 480);
    EXPECT_EQ(o.VideoCodec, "mpeg4");
    EXPECT_EQ(o.FileFormat, "avi");
    EXPECT_EQ(o.VideoBitrate, 1024000);
    EXPECT_EQ(o.FrameRate, "25");
    EXPECT_EQ(o.VideoFilters, "scale=640:428,pad=640:480:0:26");
    EXPECT_EQ(o.AudioCodec, "libmp3lame");
    EXPECT_EQ(o.AudioBitrate, 96000);
    EXPECT_EQ(o.AudioSampleRate, 22050);
    EXPECT_EQ(o.AudioChannels, 2);
    EXPECT_EQ(o.AudioVolume, 128);
    EXPECT_TRUE(questions.Questions.empty());

    // Once the user saved choices for the format, only they count.
    files.SetUser(videoCode, {{"paraVideoEncoder", "libxvid"}});
    o = assemble("lbox", videoCode, 720, 480);
    EXPECT_EQ(o.VideoCodec, "libxvid");
    EXPECT_EQ(o.VideoBitrate, 512000);
    EXPECT_EQ(o.AudioCodec, "");
    EXPECT_EQ(questions.Questions.size(), 1u);
}

} // namespace
