// Automatic crop on the titles of the crop disc through "opendvd:": the bars each title carries, none where
// it has none, the result kept per title, failures named; and the command-line transcoder's "cropdetect".
#include "CropDetect.h"
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "FFmpegLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

void PrintTo(const TCropMargins& m, std::ostream* out) {
    *out << "top " << m.Top << ", bottom " << m.Bottom << ", left " << m.Left << ", right " << m.Right;
}

namespace {

const std::string cropDisc = QUINTOR_CROP_DVD_DIR;

class DvdCropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
        ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
        ForgetCropDetections();
    }
    // Detects the bars of a title (number from 1) as the batch reads it.
    static TCropDetection detect(int title, const std::string& key) {
        SetDvdParam(TDvdParam{title - 1, 0, 1, 0, 0, 2, 0});
        return DetectCrop(DvdSourcePrefix + cropDisc, key);
    }
};

TEST_F(DvdCropTest, EachTitleLosesTheBarsItCarriesAndNothingElse) {
    const struct {
        const char* Name;
        int Title;
        TCropMargins Bars;
    } cases[] = {
        {"2.35:1 letterboxed in 16:9", 1, {70, 70, 0, 0}},
        {"4:3 pillarboxed in 16:9", 2, {0, 0, 90, 90}},
        {"16:9 fading in from black", 3, {}},
        {"a bright band on black", 4, {}},
        {"4:3 whole frame", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCropDetection detection = detect(c.Title, {});
        ASSERT_TRUE(detection.Ok) << detection.ErrorText;
        EXPECT_EQ(detection.Margins, c.Bars);
        EXPECT_EQ(detection.Width, 720);
        EXPECT_EQ(detection.Height, 576);
        EXPECT_GE(detection.Samples, 10);
        EXPECT_FALSE(detection.Cached);
    }
}

// A title's result is kept under its key: the same title again comes from the store, another title is
// measured.
TEST_F(DvdCropTest, KeptPerTitle) {
    const TCropDetection first = detect(1, "title 1");
    ASSERT_TRUE(first.Ok) << first.ErrorText;
    const TCropDetection again = detect(1, "title 1");
    EXPECT_TRUE(again.Cached);
    EXPECT_EQ(again.Margins, first.Margins);
    EXPECT_EQ(again.Samples, first.Samples);
    const TCropDetection other = detect(2, "title 2");
    EXPECT_FALSE(other.Cached);
    EXPECT_EQ(other.Margins, (TCropMargins{0, 0, 90, 90}));
}

TEST_F(DvdCropTest, SourcesWithoutPicturesAreNamed) {
    const TCropDetection missing = DetectCrop(DvdSourcePrefix + TestFolder("crop-missing") + "/none", "1");
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.ErrorText.find("crop-missing/none"), std::string::npos) << missing.ErrorText;
    EXPECT_EQ(missing.Margins, TCropMargins{});

    const std::string sound = TestFolder("crop-sound") + "/tone.wav";
    ASSERT_EQ(RunProgram("ffmpeg -v error -nostdin -f lavfi -i sine=duration=1 -y " + Quoted(sound)).ExitCode,
              0);
    const TCropDetection noVideo = DetectCrop(sound, "1");
    EXPECT_FALSE(noVideo.Ok);
    EXPECT_NE(noVideo.ErrorText.find("no video stream"), std::string::npos) << noVideo.ErrorText;
    // A failure is not kept: the same name is tried again.
    EXPECT_FALSE(DetectCrop(sound, "1").Cached);
}

// "cropdetect" after the input cuts the bars: the letterboxed title comes out 720 x 436 and keeps its
// pixel shape, so it is shown at 2.35:1.
TEST_F(DvdCropTest, TranscodeCropsWithCropDetect) {
    const std::string output = TestFolder("crop-transcode") + "/title.mp4";
    const TProgramResult result =
        RunProgram(Quoted(QUINTOR_CLI) + " transcode -dvd_title 1 -i " + Quoted(DvdSourcePrefix + cropDisc) +
                   " -cropdetect -vcodec mpeg4 -acodec aac -y " + Quoted(output));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::string facts =
        RunProgram(
            "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,display_aspect_ratio "
            "-of csv=p=0 " +
            Quoted(output))
            .Out;
    int width = 0, height = 0, num = 0, den = 0;
    ASSERT_EQ(std::sscanf(facts.c_str(), "%d,%d,%d:%d", &width, &height, &num, &den), 4) << facts;
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 436);
    EXPECT_NEAR(double(num) / den, 2.35, 2.35 * 0.02);

    // Before the input there is nothing to detect on: wrong usage, as any option the engine refuses.
    const TProgramResult early = RunProgram(Quoted(QUINTOR_CLI) + " transcode -dvd_title 1 -cropdetect -i " +
                                            Quoted(DvdSourcePrefix + cropDisc) + " -y " + Quoted(output));
    EXPECT_EQ(early.ExitCode, 2);
    EXPECT_NE(early.Err.find("cropdetect"), std::string::npos) << early.Err;
}

} // namespace
