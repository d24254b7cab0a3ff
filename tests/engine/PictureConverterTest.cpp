/*
 * Checks TBitmap's row layout and resizing, then runs TPictureZizaziror through ConvertToBitmap,
 * ConvertFromBitmap and ResetZizaziror with frames built in memory. makeFrame allocates a sized
 * AVFrame whose unique_ptr deleter frees it, and patternFrame fills a BGR24 one so that
 * expectPattern can compare each bitmap row with its source row. The converter suite loads the
 * libraries once before any test, and each test inspects a fresh converter's fields after its
 * calls.
 */
#include "Bitmap.h"
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "PictureConverter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>

namespace {

// Rows of three-byte pixels are rounded up to a multiple of four: width 33 gives 99 bytes stored
// as 100, width 5 gives 15 stored as 16, and width 0 gives a zero stride.
TEST(BitmapTest, RowsArePaddedToFourBytes) {
    const struct {
        int Width;
        int Stride;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {4, 12}, {5, 16}, {64, 192}, {33, 100}};
    for (const auto& c : cases) {
        TBitmap bitmap(c.Width, 3);
        EXPECT_EQ(bitmap.Stride(), c.Stride) << c.Width;
        EXPECT_EQ(TBitmap::StrideOf(c.Width), c.Stride);
        EXPECT_EQ(bitmap.ScanLine(2) - bitmap.Bits(), 2 * c.Stride);
    }
}

// SetSize to the current size keeps the pixel, a new width zeroes it, and a negative width leaves
// the bitmap empty; Assign then copies both size and bytes.
TEST(BitmapTest, ResizingClearsAndTheSameSizeKeepsThePixels) {
    TBitmap bitmap(4, 2);
    bitmap.ScanLine(1)[0] = 9;
    bitmap.SetSize(4, 2);
    EXPECT_EQ(bitmap.ScanLine(1)[0], 9);
    bitmap.SetSize(5, 2);
    EXPECT_EQ(bitmap.ScanLine(1)[0], 0);
    bitmap.SetSize(-3, 2);
    EXPECT_TRUE(bitmap.Empty());
    TBitmap copy;
    bitmap.SetSize(2, 2);
    bitmap.Bits()[5] = 7;
    copy.Assign(bitmap);
    EXPECT_EQ(copy.Width(), 2);
    EXPECT_EQ(copy.Bits()[5], 7);
}

struct TFrameFree {
    void operator()(AVFrame* f) const { ff::av_frame_free(&f); }
};
using TFrame = std::unique_ptr<AVFrame, TFrameFree>;

// The buffer gets the given row alignment, so align 1 leaves BGR24 rows exactly three bytes per
// pixel while larger values may pad them; a failed allocation fails the expectation, but the frame
// is still returned.
TFrame makeFrame(AVPixelFormat format, int width, int height, int align) {
    TFrame frame(ff::av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), align), 0);
    return frame;
}

// A BGR24 picture whose every byte tells its position.
TFrame patternFrame(int width, int height, int align) {
    TFrame frame = makeFrame(AV_PIX_FMT_BGR24, width, height, align);
    // x*7 + y*13, cut to a byte, differs between neighbouring bytes and rows, so a shifted or
    // swapped row shows up in the comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 7 + y * 13);
    return frame;
}

void expectPattern(const TBitmap& bitmap, const AVFrame* frame) {
    // Only width*3 bytes are compared per row, so the padding at the end of either row does not
    // count.
    for (int y = 0; y < frame->height; ++y)
        ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), frame->data[0] + y * frame->linesize[0], frame->width * 3),
                  0)
            << "row " << y;
}

class PictureConverterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
    TPictureZizaziror converter;
};

struct TBgrCase {
    int Width;
    int Height;
    int Align;
    bool Direct;
};
void PrintTo(const TBgrCase& c, std::ostream* os) {
    *os << c.Width << "x" << c.Height << " aligned " << c.Align;
}

class BgrPictureTest : public PictureConverterTest, public ::testing::WithParamInterface<TBgrCase> {};

TEST_P(BgrPictureTest, IsCopiedExactlyDirectlyOrThroughTheScaler) {
    const TBgrCase& c = GetParam();
    TFrame frame = patternFrame(c.Width, c.Height, c.Align);
    ASSERT_TRUE(ConvertToBitmap(converter, frame.get()));
    ASSERT_NE(converter.Bitmap, nullptr);
    EXPECT_EQ(converter.Bitmap->Width(), c.Width);
    EXPECT_EQ(converter.Bitmap->Height(), c.Height);
    // The cases show a direct copy, with no scaler context, when the frame's row length equals the
    // bitmap stride (192 for width 64), and the scaler otherwise (198 against 200 for width 66).
    EXPECT_EQ(converter.ToBitmapContext == nullptr, c.Direct);
    EXPECT_EQ(converter.LastPicture, frame->data[0]);
    expectPattern(*converter.Bitmap, frame.get());
}

INSTANTIATE_TEST_SUITE_P(Pictures, BgrPictureTest,
                         ::testing::Values(TBgrCase{64, 48, 4, true},  // rows as the bitmap's
                                           TBgrCase{66, 48, 1, false}, // 198-byte rows, the bitmap's are 200
                                           TBgrCase{33, 21, 1, false}, // odd size
                                           TBgrCase{64, 48, 64, true})); // 192 bytes either way

TEST_F(PictureConverterTest, AYuvPictureBecomesItsColourAndComesBack) {
    TFrame yuv = makeFrame(AV_PIX_FMT_YUV420P, 32, 16, 32);
    ASSERT_EQ(ff::av_frame_make_writable(yuv.get()), 0);
    // Left half red-ish, right half grey (limited-range BT.601).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            yuv->data[0][y * yuv->linesize[0] + x] = x < 16 ? 81 : 126;
    // The 4:2:0 chroma planes are half size both ways, 16 by 8, so chroma column 8 splits the
    // colours where luma column 16 does.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            yuv->data[1][y * yuv->linesize[1] + x] = x < 8 ? 90 : 128;
            yuv->data[2][y * yuv->linesize[2] + x] = x < 8 ? 240 : 128;
        }
    ASSERT_TRUE(ConvertToBitmap(converter, yuv.get()));
    // Row 8 at pixels 4 and 28 lies well inside each half, away from the boundary at column 16.
    const uint8_t* red = converter.Bitmap->ScanLine(8) + 4 * 3;
    const uint8_t* grey = converter.Bitmap->ScanLine(8) + 28 * 3;
    EXPECT_LT(red[0], 30);  // blue
    EXPECT_LT(red[1], 30);  // green
    EXPECT_GT(red[2], 225); // red
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(grey[i], 128, 4);

    TFrame back = makeFrame(AV_PIX_FMT_YUV420P, 32, 16, 32);
    ASSERT_TRUE(ConvertFromBitmap(converter, *converter.Bitmap, back.get()));
    EXPECT_NE(converter.FromBitmapContext, nullptr);
    // The V sample at chroma (2,4) covers luma pixel (4,8), so both the luma and the chroma of the
    // red half should come back close to what was written.
    EXPECT_NEAR(back->data[0][8 * back->linesize[0] + 4], 81, 3);
    EXPECT_NEAR(back->data[0][8 * back->linesize[0] + 28], 126, 3);
    EXPECT_NEAR(back->data[2][4 * back->linesize[2] + 2], 240, 4);
}

TEST_F(PictureConverterTest, ABitmapGoesBackIntoABgrPictureUnchanged) {
    TFrame frame = patternFrame(33, 21, 1);
    ASSERT_TRUE(ConvertToBitmap(converter, frame.get()));
    // The target rows are padded for 16-byte alignment while the bitmap's are 100 bytes, so the
    // row layout must be redone; only the 99 picture bytes of each row are compared.
    TFrame back = makeFrame(AV_PIX_FMT_BGR24, 33, 21, 16);
    ASSERT_TRUE(ConvertFromBitmap(converter, *converter.Bitmap, back.get()));
    for (int y = 0; y < 21; ++y)
        ASSERT_EQ(
            std::memcmp(back->data[0] + y * back->linesize[0], frame->data[0] + y * frame->linesize[0], 99),
            0);
}

TEST_F(PictureConverterTest, ResetFreesEverythingAndBadSizesAreRefused) {
    TFrame frame = patternFrame(33, 21, 1);
    ASSERT_TRUE(ConvertToBitmap(converter, frame.get()));
    // With 99-byte rows against a 100-byte stride this conversion takes the scaler path, and
    // Buffer is expected to be set.
    EXPECT_NE(converter.Buffer, nullptr);
    ResetZizaziror(converter);
    EXPECT_EQ(converter.Bitmap, nullptr);
    EXPECT_EQ(converter.Buffer, nullptr);
    EXPECT_EQ(converter.BufferSize, 0);
    EXPECT_EQ(converter.ToBitmapContext, nullptr);
    EXPECT_EQ(converter.LastPicture, nullptr);
    EXPECT_EQ(converter.TargetFormat, AV_PIX_FMT_BGR24);
    // A zero width, a null frame and an empty source bitmap each make the call return false.
    frame->width = 0;
    EXPECT_FALSE(ConvertToBitmap(converter, frame.get()));
    EXPECT_FALSE(ConvertToBitmap(converter, nullptr));
    TBitmap empty;
    TFrame back = makeFrame(AV_PIX_FMT_YUV420P, 32, 16, 32);
    EXPECT_FALSE(ConvertFromBitmap(converter, empty, back.get()));
}

} // namespace
