#include "FFmpegLoader.h"
#include "PictureFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

const std::string pictures = QUINTOR_PICTURE_MEDIA_DIR "/";

class PictureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
};

// Blue, green, red of a pixel.
std::array<int, 3> pixelAt(const TBitmap& bitmap, int x, int y) {
    const uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

TEST_F(PictureFileTest, DecodesEachKindWithItsSizeAndColours) {
    const struct {
        const char* File;
        int Width, Height;
        std::array<int, 3> Bgr;
        int Tolerance;
        bool HasAlpha;
    } cases[] = {
        {"red.png", 40, 30, {0, 0, 255}, 0, false},
        {"blue.bmp", 20, 10, {255, 0, 0}, 0, false},
        {"green.jpg", 32, 16, {0, 255, 0}, 6, false},
        {"alpha.png", 16, 16, {0, 0, 255}, 0, true},
    };
    for (const auto& c : cases) {
        TPictureFile picture;
        std::string error;
        ASSERT_TRUE(LoadPictureFile(pictures + c.File, picture, error)) << c.File << ": " << error;
        EXPECT_EQ(picture.Bitmap.Width(), c.Width) << c.File;
        EXPECT_EQ(picture.Bitmap.Height(), c.Height) << c.File;
        for (int y : {0, c.Height - 1})
            for (int x : {0, c.Width / 2, c.Width - 1}) {
                const auto bgr = pixelAt(picture.Bitmap, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(bgr[k], c.Bgr[k], c.Tolerance) << c.File << " at " << x << "," << y;
            }
        ASSERT_EQ(!picture.Alpha.empty(), c.HasAlpha) << c.File;
        if (c.HasAlpha) {
            ASSERT_EQ(picture.Alpha.size(), size_t{16 * 16});
            EXPECT_EQ(picture.Alpha.front(), 0x80);
            EXPECT_EQ(picture.Alpha.back(), 0x80);
        }
    }
}

TEST_F(PictureFileTest, FilesThatAreNoPictureNameTheFileAndTheReason) {
    const struct {
        std::string File;
        std::string Reason;
    } cases[] = {
        {pictures + "missing.png", "No such file or directory"},
        {pictures + "notes.txt", "not a BMP, PNG or JPEG picture"},
        {pictures + "truncated.png", ""},
        {pictures, ""}, // a folder
    };
    for (const auto& c : cases) {
        TPictureFile picture;
        std::string error;
        EXPECT_FALSE(LoadPictureFile(c.File, picture, error)) << c.File;
        EXPECT_EQ(error.rfind(c.File + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), c.File.size() + 2) << error;
        if (!c.Reason.empty()) {
            EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
        }
    }
}

} // namespace
