/*
 * Tests AssembleOptions, which fills TOutputOptions for a format code from the profile and user
 * settings held by TFormatFiles, from the DVD title's size and 16:9 flag, and from an optional
 * stream aspect. Each case writes user keys into the section "formatInfo" plus the code, builds
 * options the way the batch hands them over, and checks the resulting filters, frame size, aspect,
 * crop, codecs and audio values. Zoom "lbox" fits the picture with scale and pad filters, "full"
 * sets a frame size and stretches, "pan" widens the crop, and "center" leaves size and filters
 * empty. TQuestionRecorder answers yes by default and records each question asked.
 */
#include "AssembleOptions.h"
#include "FormatsTestSupport.h"
#include "NumberText.h"

#include <gtest/gtest.h>

namespace {

// Sections formatInfo104 and formatInfo200 are also erased by name further down, so changing these
// codes means changing those strings too.
constexpr int videoCode = 104;
constexpr int audioCode = 200;

TDvdTitleInfo titleOf(int width, int height, bool wide = false) {
    // Value-initialised, so only the size and the wide flag differ from zero.
    TDvdTitleInfo title{};
    title.Width = width;
    title.Height = height;
    title.WideScreen = wide ? 1 : 0;
    return title;
}

// Output options as the batch hands them over: reset, with the row's crop when any value was positive.
TOutputOptions freshOptions(int top = 0, int bottom = 0, int left = 0, int right = 0) {
    TOutputOptions options;
    // After InitOutputOptions the crop stays at its reset value (CropTop -1, as the audio-only
    // case shows) unless some side is positive. In that case all four sides are copied, zeros
    // included.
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
    // Options are taken by value, so every call starts from its own copy. A streamAspect of 0
    // means the stream states no shape of its own.
    TOutputOptions assemble(const std::string& zoom, int code, int sw, int sh,
                            TOutputOptions options = freshOptions(), bool wide = false,
                            double streamAspect = 0.0) {
        AssembleOptions(zoom, code, options, titleOf(sw, sh, wide), files.Profile(), files.Settings(),
                        streamAspect);
        return options;
    }
    // A video format of the user: mpeg4 with the given frame size.
    void userVideo(const std::string& size, const std::string& encoder = "mpeg4") {
        files.SetUser(videoCode, {{"paraVideoEncoder", encoder}, {"paraVideoSize", size}});
    }

    TFormatFiles files;
    TQuestionRecorder questions{true};
};

struct TShapeCase {
    int SourceWidth, SourceHeight;
    bool Wide;           // the title's 16:9 flag
    double StreamAspect; // 0: the stream has none
    const char* Size;
    const char* Encoder;
    const char* Filter;
    const char* Aspect;
};

// A DVD picture of 720 x 480 is shown at 4:3 or 16:9: the letterbox fits that shape into the frame,
// made for square pixels unless the encoder prescribes 4:3 or 16:9 at that size.
TEST_F(AssembleOptionsTest, LetterboxFitsTheShownShapeIntoTheFrame) {
    // Worked cases: a 16:9 title on a 320x240 frame gives a 320x180 picture with (240-180)/2 = 30
    // lines of bars. A 4:3 title on 1280x720 is 960 wide and padded by (1280-960)/2 = 160. "as
    // source" keeps 720x480 with square pixels, so 4:3 fits at 640 wide, padded by 40. mpeg2video
    // at 720x480 prescribes a 4:3 pixel shape, so no filter is needed. Extreme stream shapes keep
    // at least 4 pixels: (240-4)/2 = 118.
    const TShapeCase cases[] = {
        {720, 480, false, 0, "320x240", "mpeg4", "scale=320:240", "320:240"},
        {720, 576, false, 0, "320x240", "mpeg4", "scale=320:240", "320:240"},
        {720, 576, true, 0, "320x240", "mpeg4", "scale=320:180,pad=320:240:0:30", "320:240"},
        {720, 480, true, 0, "640x480", "mpeg4", "scale=640:360,pad=640:480:0:60", "640:480"},
        {720, 480, false, 0, "1280x720", "mpeg4", "scale=960:720,pad=1280:720:160:0", "1280:720"},
        {720, 480, false, 0, "as source", "mpeg4", "scale=640:480,pad=720:480:40:0", "720:480"},
        {720, 576, true, 0, "1024x576", "mpeg4", "scale=1024:576", "1024:576"},
        // The stream's own shape counts before the title's flag.
        {720, 480, false, 16.0 / 9, "640x480", "mpeg4", "scale=640:360,pad=640:480:0:60", "640:480"},
        {720, 480, true, 4.0 / 3, "640x480", "mpeg4", "scale=640:480", "640:480"},
        // Standard shapes: the nearer of 4:3 and 16:9 with their pixel shape, so no bars.
        {720, 480, false, 0, "720x480", "mpeg2video", "", "4:3"},
        {720, 480, false, 0, "as source", "mpeg2video", "", "4:3"},
        {720, 576, true, 0, "720x480", "mpeg2video", "scale=720:480", "16:9"},
        {720, 480, true, 0, "480x480", "mpeg2video", "scale=480:480", "16:9"},
        {720, 480, false, 0, "640x480", "mpeg2video", "scale=640:480", "640:480"},
        {720, 576, true, 0, "720x480", "dvvideo", "scale=720:480", "16:9"},
        {720, 480, false, 0, "720x576", "dvvideo", "scale=720:576", "4:3"},
        // A stream's shape far off any TV's still leaves a picture.
        {720, 480, false, 1000.0, "320x240", "mpeg4", "scale=320:4,pad=320:240:0:118", "320:240"},
        {720, 480, false, 0.001, "320x240", "mpeg4", "scale=4:240,pad=320:240:158:0", "320:240"},
        // MPEG-1 shows 4:3 at VCD sizes only: a wide picture gets bars.
        {720, 480, true, 0, "352x240", "mpeg1video", "scale=352:180,pad=352:240:0:30", "4:3"},
        {720, 576, false, 0, "352x288", "mpeg1video", "scale=352:288", "4:3"},
        {720, 576, false, 0, "640x480", "mpeg1video", "scale=640:480", "640:480"},
    };
    for (const TShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.SourceWidth << "x" << c.SourceHeight << (c.Wide ? " 16:9 " : " 4:3 ")
                     << c.StreamAspect << " to " << c.Size << " " << c.Encoder);
        userVideo(c.Size, c.Encoder);
        const TOutputOptions o = assemble("lbox", videoCode, c.SourceWidth, c.SourceHeight, freshOptions(),
                                          c.Wide, c.StreamAspect);
        EXPECT_EQ(o.VideoFilters, c.Filter);
        // Letterboxing never sets FrameSize; the chosen size exists only in the scale and pad
        // filters.
        EXPECT_EQ(o.FrameSize, "");
        // The aspect is either the frame's width:height for square pixels, or 4:3 / 16:9 where the
        // encoder prescribes the pixel shape.
        EXPECT_EQ(o.FrameAspectRatio, c.Aspect);
    }
}

// A crop keeps the shape of the area it leaves: the bars of a 4:3 title cropped to its 16:9 picture.
TEST_F(AssembleOptionsTest, LetterboxOfACroppedArea) {
    userVideo("640x480");
    // Cropping 60 lines top and bottom from a 4:3 picture 480 lines high leaves 360 lines, shown
    // at 4/3 * 480/360 = 16:9. That gives 640x360 with 60-line bars. Cropping 90 columns at each
    // side of a 16:9 title keeps 540/720 of its width, which is 4:3, so it fills 640x480.
    EXPECT_EQ(assemble("lbox", videoCode, 720, 480, freshOptions(60, 60)).VideoFilters,
              "scale=640:360,pad=640:480:0:60");
    EXPECT_EQ(assemble("lbox", videoCode, 720, 576, freshOptions(0, 0, 90, 90), true).VideoFilters,
              "scale=640:480");
    userVideo("720x480", "mpeg2video");
    // With mpeg2video the 16:9 area left by the crop fills the 720x480 frame and is flagged 16:9
    // instead of getting bars.
    const TOutputOptions o = assemble("lbox", videoCode, 720, 480, freshOptions(60, 60));
    EXPECT_EQ(o.VideoFilters, "scale=720:480");
    EXPECT_EQ(o.FrameAspectRatio, "16:9");
}

// Bars found by automatic crop are not put back: a frame of square pixels takes the picture's shape
// within the chosen size; frames of a prescribed pixel shape and the other zoom modes stay as they are.
TEST_F(AssembleOptionsTest, FrameFitsTheAutomaticallyCroppedPicture) {
    // The extra true argument tells AssembleOptions that the crop came from automatic detection.
    // Example: a 16:9 title 576 lines high, cropped by 70 top and bottom, keeps 436 lines, so its
    // shape is 16/9 * 576/436, about 2.35. At 640 wide that is 272 lines, so the frame shrinks to
    // 640x272 and no pad is added.
    const struct {
        const char* Size;
        const char* Encoder;
        int Top, Left; // the same at the other side
        const char* Filter;
        const char* Aspect;
    } cases[] = {
        {"640x480", "mpeg4", 70, 0, "scale=640:272", "640:272"},
        {"640x480", "mpeg4", 0, 90, "scale=640:480", "640:480"},
        {"640x480", "mpeg4", 0, 0, "scale=640:360", "640:360"},
        {"320x240", "mpeg4", 70, 0, "scale=320:136", "320:136"},
        {"as source", "mpeg4", 70, 0, "scale=720:306", "720:306"},
        {"1280x720", "libx264", 0, 90, "scale=960:720", "960:720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size << " " << c.Encoder << " crop " << c.Top << "," << c.Left);
        userVideo(c.Size, c.Encoder);
        TOutputOptions o = freshOptions(c.Top, c.Top, c.Left, c.Left);
        AssembleOptions("lbox", videoCode, o, titleOf(720, 576, true), files.Profile(), files.Settings(), 0.0,
                        true);
        EXPECT_EQ(o.VideoFilters, c.Filter);
        EXPECT_EQ(o.FrameAspectRatio, c.Aspect);
        EXPECT_EQ(o.FrameSize, "");
    }
    // A prescribed pixel shape (DVD-size MPEG-2), H.263's fixed sizes and the other zoom modes: as without.
    const struct {
        const char* Zoom;
        const char* Size;
        const char* Encoder;
    } unchanged[] = {{"lbox", "720x576", "mpeg2video"},
                     {"lbox", "352x288", "h263"},
                     {"full", "640x480", "mpeg4"},
                     {"pan", "640x480", "mpeg4"}};
    for (const auto& c : unchanged) {
        SCOPED_TRACE(testing::Message() << c.Zoom << " " << c.Size << " " << c.Encoder);
        userVideo(c.Size, c.Encoder);
        // Each pair runs with and without the automatic-crop flag; every checked field, including
        // the crop, must come out the same.
        TOutputOptions fitted = freshOptions(70, 70), plain = freshOptions(70, 70);
        AssembleOptions(c.Zoom, videoCode, fitted, titleOf(720, 576, true), files.Profile(), files.Settings(),
                        0.0, true);
        AssembleOptions(c.Zoom, videoCode, plain, titleOf(720, 576, true), files.Profile(), files.Settings());
        EXPECT_EQ(fitted.VideoFilters, plain.VideoFilters);
        EXPECT_EQ(fitted.FrameAspectRatio, plain.FrameAspectRatio);
        EXPECT_EQ(fitted.FrameSize, plain.FrameSize);
        EXPECT_EQ(fitted.CropTop, plain.CropTop);
    }
}

// A filter the options already hold stays first, and the letterbox scale and pad follow after a
// comma; "full" adds nothing to it.
TEST_F(AssembleOptionsTest, LetterboxFollowsAFilterAlreadySet) {
    userVideo("320x240");
    TOutputOptions options = freshOptions();
    options.VideoFilters = "hflip";
    EXPECT_EQ(assemble("lbox", videoCode, 720, 480, options, true).VideoFilters,
              "hflip,scale=320:180,pad=320:240:0:30");
    options.VideoFilters = "hflip";
    EXPECT_EQ(assemble("lbox", videoCode, 720, 480, options).VideoFilters, "hflip,scale=320:240");
    options.VideoFilters = "hflip";
    EXPECT_EQ(assemble("full", videoCode, 720, 480, options).VideoFilters, "hflip");
}

// Full screen stretches the picture over the frame, which keeps its own shape.
TEST_F(AssembleOptionsTest, FullScreenFillsTheFrame) {
    userVideo("320x240");
    // Full screen puts the size into FrameSize with no filter. The aspect is the frame's own
    // width:height, except for dvvideo at 720x480, where the wide title makes it "16:9".
    TOutputOptions o = assemble("full", videoCode, 720, 576, freshOptions(), true);
    EXPECT_EQ(o.FrameSize, "320x240");
    EXPECT_EQ(o.FrameAspectRatio, "320:240");
    EXPECT_EQ(o.VideoFilters, "");
    userVideo("720x480", "dvvideo");
    o = assemble("full", videoCode, 720, 576, freshOptions(), true);
    EXPECT_EQ(o.FrameSize, "720x480");
    EXPECT_EQ(o.FrameAspectRatio, "16:9");
}

struct TPanCase {
    int SourceWidth, SourceHeight;
    bool Wide;
    const char* Size;
    int Top, Bottom, Left, Right;             // the row's crop
    int ExpTop, ExpBottom, ExpLeft, ExpRight; // after the pan-and-scan rule
};

// Pan and scan cuts the shown picture to the frame's shape, evenly around the row's crop.
TEST_F(AssembleOptionsTest, PanAndScanCutsToTheFrameShape) {
    // To fit the frame shape, the crop is widened evenly around the row's crop. A 720x576 4:3
    // title going to 16:9 must lose a quarter of its 576 lines, 144 in all; the row already crops
    // 10 + 6, so the other 128 are split 64 and 64, giving 74 and 70. A 16:9 title going to 4:3
    // loses a quarter of its 720 columns: 90 at each side.
    const TPanCase cases[] = {
        {720, 480, false, "320x240", 0, 0, 0, 0, 0, 0, 0, 0}, // shown at 4:3 already
        {720, 576, true, "320x240", 0, 0, 0, 0, 0, 0, 90, 90},
        {720, 480, true, "320x240", 0, 0, 8, 8, 0, 0, 90, 90},
        {720, 480, true, "320x240", 0, 0, 8, 2, 0, 0, 92, 86},
        {720, 480, false, "320x240", 60, 60, 0, 0, 60, 60, 90, 90},
        {720, 480, false, "1280x720", 0, 0, 0, 0, 60, 60, 0, 0},
        {720, 576, false, "1280x720", 10, 6, 0, 0, 74, 70, 0, 0},
        {640, 480, false, "640x480", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const TPanCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.SourceWidth << "x" << c.SourceHeight << (c.Wide ? " 16:9" : " 4:3") << " to "
                     << c.Size << " crop " << c.Top << "," << c.Left);
        userVideo(c.Size);
        const TOutputOptions o = assemble("pan", videoCode, c.SourceWidth, c.SourceHeight,
                                          freshOptions(c.Top, c.Bottom, c.Left, c.Right), c.Wide);
        EXPECT_EQ(o.CropTop, c.ExpTop);
        EXPECT_EQ(o.CropBottom, c.ExpBottom);
        EXPECT_EQ(o.CropLeft, c.ExpLeft);
        EXPECT_EQ(o.CropRight, c.ExpRight);
        EXPECT_EQ(o.FrameSize, c.Size);
        // The expected aspect is the frame size with its 'x' replaced by ':', for example
        // "320:240".
        EXPECT_EQ(o.FrameAspectRatio, std::string(c.Size).replace(std::string(c.Size).find('x'), 1, ":"));
        EXPECT_EQ(o.VideoFilters, "");
    }
}

struct TSizeCase {
    const char* Size; // nullptr: no key
    bool Answer;
    bool Asked;
    const char* FrameSize; // with zoom "full" on a 720x480 source
};

// A size missing its width, missing its height, absent, or a lone number makes AssembleOptions ask
// FrameSizeQuestion; "yes" gives 320x240 and "no" gives the source's 720x480. A non-numeric half
// is taken from the source (abcx300 gives 720x300); "0x0" and "as source" give the source size,
// and neither asks.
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
        // Erasing the section first makes sure a size left by the previous case cannot remain when
        // this case has no size key.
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
    // For h263 only: 352x288, 176x144 and 160x100 are kept, 200x150 becomes 352x288, and 500x400
    // and 800x600 become 704x576. With mpeg4, 500x400 is kept as given.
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
    // An audio-only format with no user keys gets the listed audio defaults and disables video and
    // subtitles. It keeps the crop at -1, leaves the filters and frame size empty, and asks
    // nothing.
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

// In video formats, libamr_nb becomes libopencore_amrnb, and a missing audio encoder disables
// audio. Bit rates are given in kbit/s and multiplied by 1000, fractions included, so 96.5 gives
// 96500. "as source" and values that are not numbers give -1. A sample rate of 0 gives -1, while
// channels 0 stays 0.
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
    // In audio-only formats the encoder name is kept as given, channels 0 becomes -1, and a
    // missing sample rate or bit rate falls back to 44100 or 128000; a volume is copied only when
    // the user set one.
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

// A volume that is not a whole number, the empty text included, throws EConvertError. Its message
// names the key, the value, the section and the settings file.
TEST_F(AssembleOptionsTest, NonNumericVolumeRaisesAConversionError) {
    files.SetUser(videoCode,
                  {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "loud"}});
    EXPECT_THROW(assemble("lbox", videoCode, 720, 480), EConvertError);
    files.SetUser(audioCode, {{"paraVolume", ""}});
    EXPECT_THROW(assemble("lbox", audioCode, 720, 480), EConvertError);
    // The text names the key and where it is.
    try {
        assemble("lbox", videoCode, 720, 480);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "paraVolume: 'loud' is not a whole number (section [formatInfo" +
                                             std::to_string(videoCode) + "] of " +
                                             files.Settings().FileName() + ")");
    }
}

struct TTargetCase {
    const char* Format;
    const char* Encoder;
    const char* Size;
    const char* Zoom;
    int Target, Norm;
    const char* Aspect;
};

// The target's own aspect rule stands where no zoom mode sets the shape.
TEST_F(AssembleOptionsTest, DiscTargetsFromTheProfileFormatInAnyCase) {
    const TTargetCase cases[] = {
        {"NTSC-DVD", "mpeg2video", "720x480", "center", 3, 2, "16:9"},
        {"NTSC-DVD", "mpeg2video", "720x480", "lbox", 3, 2, "4:3"},
        {"NTSC-DVD", "mpeg2video", "720x480", "full", 3, 2, "4:3"},
        {"NTSC-DVD", "flv", "720x480", "full", 3, 2, "4:3"},
        {"ntsc-dvd", "mpeg2video", "352x240", "center", 3, 2, "4:3"},
        {"Pal-Dvd", "mpeg2video", "720x576", "center", 3, 1, "16:9"},
        {"pal-dvd", "mpeg2video", "720x480", "center", 3, 1, "4:3"},
        {"ntsc-vcd", "mpeg1video", "352x240", "center", 1, 2, "4:3"},
        {"PAL-VCD", "mpeg1video", "352x288", "lbox", 1, 1, "4:3"},
        {"ntsc-svcd", "mpeg1video", "480x480", "center", 2, 2, "4:3"},
        {"pal-svcd", "mpeg1video", "480x576", "center", 2, 1, "4:3"},
        {"dvd", "mpeg1video", "720x480", "center", 0, 0, ""},
        {"dvd", "mpeg1video", "720x480", "full", 0, 0, "720:480"},
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Encoder + " " + c.Size + " " + c.Zoom);
        files.SetProfile(videoCode, {{"Format", c.Format}});
        userVideo(c.Size, c.Encoder);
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

// The container and the encoder together decide the values. With libx264, the preset is "libx264-"
// followed by the lower-cased format. Some encoders, such as flv, wmv3 and an upper-case "MPEG4",
// leave VideoCodec empty. FileFormat keeps the format's own spelling for AVI, PSP, ipod, flv and
// mpegts, stays empty for mp4, asf, ps3 and mpeg, and "mpeg" with mpeg2video sets Target 3.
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
    // With no keys at all, the bit rate is 512000 and the rate 29.97. Otherwise the bit rate is
    // read in kbit/s times 1000, and "as source", 0, fractions, negatives and 9999999 give -1. The
    // frame rate is kept as text when it is a positive number, and left empty otherwise.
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
    // Under full, a crop left unset becomes all zeros, while a crop from the row is kept side by
    // side. Center sets neither a frame size nor filters.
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
    // With no user section, the profile's comma lists give the values. An index key picks an
    // entry: iVideoSize 1 gives 640x480, hence scale=640:480, and iVideoBitRate 1 gives 1024000.
    // Lists without one take their first entry, 25 and 96 among them. Display names become codec
    // names, for example Mpeg-4 to mpeg4 and mp3 to libmp3lame, and "50%" becomes volume 128.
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
    EXPECT_EQ(o.VideoFilters, "scale=640:480");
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
