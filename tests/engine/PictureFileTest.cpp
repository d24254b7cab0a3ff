/*
 * Loads picture files with LoadPictureFile and checks the resulting TPictureFile: bitmap size,
 * colours at sampled pixels, the separate alpha bytes, and error texts that begin with the path
 * and go on to the reason. Some tests write altered copies or a FIFO into a TScratchFolder. The
 * FIFO test runs the load on another thread, with InterruptWaitingOpens and AllowWaitingOpens
 * around the wait. Each test loads the libraries in SetUp before it decodes anything.
 */
#include "FFmpegLoader.h"
#include "InterruptibleOpen.h"
#include "PictureFile.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Pixel x starts at byte 3x of its row.
    const uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

TEST_F(PictureFileTest, DecodesEachKindWithItsSizeAndColours) {
    const struct {
        const char* File;
        int Width, Height;
        std::array<int, 3> Bgr;
        // Tolerance allows for JPEG's lossy coding, while the PNG and BMP cases must match
        // exactly.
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
        // Corners and the middle of the top and bottom rows are sampled, so rows stored upside
        // down or shifted show up along with wrong colours.
        for (int y : {0, c.Height - 1})
            for (int x : {0, c.Width / 2, c.Width - 1}) {
                const auto bgr = pixelAt(picture.Bitmap, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(bgr[k], c.Bgr[k], c.Tolerance) << c.File << " at " << x << "," << y;
            }
        // Only the picture with alpha gets an Alpha plane, one byte per pixel, which is 256 bytes
        // for 16 by 16.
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
        {pictures, "this is a folder, not a picture file"},
    };
    for (const auto& c : cases) {
        TPictureFile picture;
        std::string error;
        EXPECT_FALSE(LoadPictureFile(c.File, picture, error)) << c.File;
        // rfind at position 0 checks that the message starts with the path and ": ", and the size
        // check that some reason follows; the reason for truncated.png is left open.
        EXPECT_EQ(error.rfind(c.File + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), c.File.size() + 2) << error;
        if (!c.Reason.empty()) {
            EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
        }
    }
}

// A picture whose header states a size beyond what is taken is refused with that size, before decoding.
TEST_F(PictureFileTest, APictureTooLargeIsRefusedWithItsSize) {
    const TScratchFolder folder("quintor-picture");
    const struct {
        const char* Source;
        size_t WidthAt, HeightAt; // where the header keeps them
        int Bytes;
        bool BigEndian;
    } cases[] = {
        {"red.png", 16, 20, 4, true},
        {"blue.bmp", 18, 22, 4, false},
        {"green.jpg", 0, 0, 2, true}, // at the start-of-frame marker, found below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        std::ifstream in(pictures + c.Source, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t widthAt = c.WidthAt, heightAt = c.HeightAt;
        if (widthAt == 0) {
            const size_t marker = bytes.find("\xff\xc0");
            ASSERT_NE(marker, std::string::npos);
            // The height sits 5 bytes after the marker and the width 7 after it, each two bytes
            // big-endian.
            heightAt = marker + 5;
            widthAt = marker + 7;
        }
        for (size_t at : {widthAt, heightAt}) {
            // 20000 is 0x4E20: in four big-endian bytes it is written 00 00 4E 20, and in
            // little-endian order 20 4E 00 00.
            uint32_t value = 20000;
            for (int i = 0; i < c.Bytes; ++i) {
                const int shift = 8 * (c.BigEndian ? c.Bytes - 1 - i : i);
                bytes[at + i] = static_cast<char>(value >> shift & 0xFF);
            }
        }
        const std::string file = folder / (std::string("huge_") + c.Source);
        std::ofstream(file, std::ios::binary) << bytes;
        TPictureFile picture;
        std::string error;
        EXPECT_FALSE(LoadPictureFile(file, picture, error));
        EXPECT_EQ(error, file +
                             ": the picture is 20000 x 20000 pixels; pictures up to 16384 pixels a side are "
                             "taken");
    }
}

// A FIFO as a picture waits for its writer only until the waits are interrupted.
TEST_F(PictureFileTest, AFifoWithoutWriterEndsWhenTheWaitsAreInterrupted) {
    const TScratchFolder folder("quintor-picture");
    const std::string fifo = folder / "picture.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
        TPictureFile picture;
        std::string error;
        LoadPictureFile(fifo, picture, error);
        return error;
    });
    // The interruption comes right after the load starts, and AllowWaitingOpens comes only after
    // the wait, so the loader's open runs while waits are interrupted.
    InterruptWaitingOpens();
    const bool ended = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    AllowWaitingOpens();
    // If the load is still blocked, opening the FIFO for writing releases it so the thread can
    // end; otherwise the future's destructor would wait on it forever.
    if (!ended) ::close(::open(fifo.c_str(), O_WRONLY)); // lets a plain open go
    ASSERT_TRUE(ended);
    EXPECT_EQ(load.get(), fifo + ": " + std::strerror(EINTR));
}

} // namespace
