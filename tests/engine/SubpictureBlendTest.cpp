/*
 * Checks the subpicture helpers on hand-built data. RgbaToYuva turns palette colours into
 * studio-range YUV and keeps their alpha. BlendSubpicture mixes an AVSubtitle's bitmap rectangles
 * into three 4:2:0 planes, and ConvertSubtitlePalette rewrites a rectangle's palette in place.
 * TPicture owns a tiny picture with a guard byte ending each row, and TOneRect builds a
 * one-rectangle subtitle filled with palette index 1. Blending reads palette words as YUVA, so the
 * tests that blend directly give their colours as Y, Cb and Cr, and only the last test converts
 * first.
 */
#include "FFmpegApi.h"
#include "SubpictureBlend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SubpictureBlendTest, PaletteEntriesBecomeStudioRangeYuvWithTheirAlpha) {
    const struct {
        uint32_t Rgba;
        uint32_t Yuva;
    } cases[] = {
        {0xFFFFFFFF, 0xFFEB8080}, // white
        {0xFF000000, 0xFF108080}, // black
        {0x80FF0000, 0x80515AF0}, // red, half transparent
        {0x0000FF00, 0x00903622}, // green, transparent
        {0xFF0000FF, 0xFF29F06E}, // blue
    };
    // The alpha byte is the top byte on both sides and passes through unchanged: 0x80 stays 0x80,
    // and a fully transparent green is still converted.
    for (const auto& c : cases)
        EXPECT_EQ(RgbaToYuva(c.Rgba), c.Yuva) << std::hex << c.Rgba;
}

// A 6 x 4 picture with a guard byte after every plane row, and one subtitle rectangle.
struct TPicture {
    static constexpr int Width = 6, Height = 4;
    // Each row is Width + 1 bytes, so the byte at column Width is a guard no blend may touch; the
    // chroma planes have half the columns and half the rows, two rows of 3 + 1 bytes.
    std::vector<uint8_t> Y = std::vector<uint8_t>((Width + 1) * Height, 100);
    std::vector<uint8_t> U = std::vector<uint8_t>((Width / 2 + 1) * Height / 2, 50);
    std::vector<uint8_t> V = std::vector<uint8_t>((Width / 2 + 1) * Height / 2, 200);

    void Blend(const AVSubtitle& subtitle) {
        uint8_t* const planes[3] = {Y.data(), U.data(), V.data()};
        const int lineSizes[3] = {Width + 1, Width / 2 + 1, Width / 2 + 1};
        BlendSubpicture(planes, lineSizes, Width, Height, subtitle);
    }
    int Luma(int x, int y) const { return Y[y * (Width + 1) + x]; }
    int Cb(int x, int y) const { return U[y * (Width / 2 + 1) + x]; }
    int Cr(int x, int y) const { return V[y * (Width / 2 + 1) + x]; }
};

struct TOneRect {
    // Index 0 is fully transparent and index 1 fills every pixel. Rect and Subtitle point into
    // this object's own members, so it must stay where it was built and outlive each blend of its
    // Subtitle.
    TOneRect(int x, int y, int w, int h, uint32_t colour) : Indices(size_t(w) * h, 1) {
        Palette[0] = 0x00000000;
        Palette[1] = colour;
        Rect.type = SUBTITLE_BITMAP;
        Rect.x = x, Rect.y = y, Rect.w = w, Rect.h = h;
        Rect.nb_colors = 2;
        Rect.data[0] = Indices.data();
        Rect.linesize[0] = w;
        Rect.data[1] = reinterpret_cast<uint8_t*>(Palette);
        Rects[0] = &Rect;
        Subtitle.num_rects = 1;
        Subtitle.rects = Rects;
    }
    std::vector<uint8_t> Indices;
    uint32_t Palette[2];
    AVSubtitleRect Rect{};
    AVSubtitleRect* Rects[1];
    AVSubtitle Subtitle{};
};

TEST(SubpictureBlendTest, LumaTakesEachPixelAndChromaTheCoveredPartOfItsBlock) {
    // Opaque Y 200, Cb 90, Cr 240 on an odd place: rows 1 and 2, columns 1 to 3.
    TOneRect sub(1, 1, 3, 2, 0xFFC85AF0);
    TPicture picture;
    picture.Blend(sub.Subtitle);
    for (int y = 0; y < TPicture::Height; ++y)
        for (int x = 0; x < TPicture::Width; ++x)
            EXPECT_EQ(picture.Luma(x, y), x >= 1 && x <= 3 && y >= 1 && y <= 2 ? 200 : 100) << x << "," << y;
    // Column 0 of the chroma covers one pixel of the rectangle per block (alpha 255 / 4), column 1 two
    // (alpha 510 / 4), column 2 none.
    const struct {
        int X, Y, Cb, Cr;
    } chroma[] = {{0, 0, 59, 209}, {1, 0, 69, 219}, {2, 0, 50, 200},
                  {0, 1, 59, 209}, {1, 1, 69, 219}, {2, 1, 50, 200}};
    // The expected values follow from the block's summed alpha divided by four. Column 0 gives 255
    // / 4 = 63, so Cb = (50 * 192 + 90 * 63) / 255 = 59 and Cr = (200 * 192 + 240 * 63) / 255 =
    // 209.
    for (const auto& c : chroma) {
        EXPECT_EQ(picture.Cb(c.X, c.Y), c.Cb) << c.X << "," << c.Y;
        EXPECT_EQ(picture.Cr(c.X, c.Y), c.Cr) << c.X << "," << c.Y;
    }
}

TEST(SubpictureBlendTest, AFullBlockTakesTheColourAndTransparencyMixes) {
    TOneRect opaque(0, 0, 2, 2, 0xFFC85AF0);
    TPicture picture;
    picture.Blend(opaque.Subtitle);
    EXPECT_EQ(picture.Cb(0, 0), 90);
    EXPECT_EQ(picture.Cr(0, 0), 240);

    TOneRect half(0, 0, 2, 2, 0x80C85AF0);
    TPicture mixed;
    mixed.Blend(half.Subtitle);
    // Alpha 0x80 weighs the colour 128 and the source 127 of 255: (12700 + 25600) / 255 = 150.
    EXPECT_EQ(mixed.Luma(0, 0), (100 * 127 + 200 * 128) / 255);
    // All four pixels of the chroma block carry alpha 128, a sum of 512, so the source keeps 4 *
    // 127 = 508 of 1020 parts and Cb becomes 70.
    EXPECT_EQ(mixed.Cb(0, 0), (50 * 4 * 127 + 90 * 4 * 128) / (255 * 4));

    TOneRect clear(0, 0, 2, 2, 0x00C85AF0);
    TPicture untouched;
    untouched.Blend(clear.Subtitle);
    EXPECT_EQ(untouched.Luma(1, 1), 100);
    EXPECT_EQ(untouched.Cb(0, 0), 50);
}

TEST(SubpictureBlendTest, RectanglesAreClippedToThePicture) {
    const struct {
        int X, Y, W, H;
    } cases[] = {{-2, 2, 10, 5}, {-10, -10, 3, 3}, {5, 3, 4, 4}, {6, 0, 2, 2}, {-1, -1, 8, 6}};
    for (const auto& c : cases) {
        TOneRect sub(c.X, c.Y, c.W, c.H, 0xFFEB8080);
        TPicture picture;
        picture.Blend(sub.Subtitle);
        for (int y = 0; y < TPicture::Height; ++y) {
            for (int x = 0; x < TPicture::Width; ++x) {
                const bool inside = x >= c.X && x < c.X + c.W && y >= c.Y && y < c.Y + c.H;
                EXPECT_EQ(picture.Luma(x, y), inside ? 235 : 100)
                    << c.X << "," << c.Y << " at " << x << "," << y;
            }
            // The guard byte after each luma row must stay 100, which a rectangle running past
            // column 5 would overwrite.
            EXPECT_EQ(picture.Y[y * (TPicture::Width + 1) + TPicture::Width], 100) << "guard of row " << y;
        }
        for (int y = 0; y < TPicture::Height / 2; ++y)
            EXPECT_EQ(picture.U[y * (TPicture::Width / 2 + 1) + TPicture::Width / 2], 50);
    }
}

TEST(SubpictureBlendTest, ConvertingLeavesTextRectanglesAndKeepsIndicesBeyondThePalette) {
    TOneRect sub(0, 0, 2, 2, 0xFFFFFFFF);
    ConvertSubtitlePalette(sub.Subtitle);
    EXPECT_EQ(sub.Palette[1], 0xFFEB8080u);
    // An index past the palette's colours draws nothing.
    sub.Indices.assign(4, 7);
    TPicture picture;
    picture.Blend(sub.Subtitle);
    EXPECT_EQ(picture.Luma(0, 0), 100);

    // The text rectangle is skipped even though index 1 is now opaque white, which a bitmap
    // rectangle would have drawn as luma 235.
    sub.Rect.type = SUBTITLE_TEXT;
    sub.Indices.assign(4, 1);
    picture.Blend(sub.Subtitle);
    EXPECT_EQ(picture.Luma(0, 0), 100);
}

} // namespace
