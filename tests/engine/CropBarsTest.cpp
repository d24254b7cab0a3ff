// Automatic crop's arithmetic: the bars measured on drawn luma planes, and the bars a title's pictures
// agree on.
#include "CropBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

// Lets gtest print margins side by side in failure messages.
void PrintTo(const TCropMargins& m, std::ostream* out) {
    *out << "top " << m.Top << ", bottom " << m.Bottom << ", left " << m.Left << ", right " << m.Right;
}

namespace {

// A 720x576 frame; wide is the display aspect handed to AgreedBars in most agreement cases.
constexpr int width = 720;
constexpr int height = 576;
constexpr double wide = 16.0 / 9;

// A drawn picture: black (with grain) everywhere, the content box filled with the content's levels.
struct TDrawing {
    // Band widths in rows and columns; the content box covers rows Top to height - Bottom - 1 and
    // columns Left to width - Right - 1.
    int Top = 0, Bottom = 0, Left = 0, Right = 0; // black bands around the content
    int ContentLow = 40, ContentHigh = 235;       // the content's luma, evenly spread
    int BarLevel = 16;
    int Grain = 3;
    // The returned plane points into Pixels, so it is valid only while the drawing lives, and
    // later edits to Pixels show in it without drawing again.
    std::vector<uint8_t> Pixels = std::vector<uint8_t>(width * height);

    // Every pixel draws one number from a single generator in row order, so a seed always gives
    // the same picture; bar pixels are BarLevel plus or minus Grain, clamped to 0..255, so the
    // defaults give 13..19.
    TLumaPlane Draw(unsigned seed = 1) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> grain(-Grain, Grain);
        std::uniform_int_distribution<int> content(ContentLow, ContentHigh);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = y >= Top && y < height - Bottom && x >= Left && x < width - Right;
                Pixels[y * width + x] = static_cast<uint8_t>(
                    std::clamp(inside ? content(random) : BarLevel + grain(random), 0, 255));
            }
        return {Pixels.data(), width, height, width};
    }
};

// Votes is whether the picture is expected to count when AgreedBars combines the pictures of a
// title.
struct TMeasureCase {
    const char* Name;
    TDrawing Drawing;
    TCropMargins Bars;
    bool Votes;
};

TEST(CropBarsTest, OnePictureMeasured) {
    // Drawings list Top, Bottom, Left, Right, ContentLow, ContentHigh, BarLevel and Grain: bars at
    // 24 plus or minus 4 still count as black and at 60 as picture; an all-black frame reports a
    // top bar of the full 576 rows, and two 238-row bands leave a 100-row strip that is measured
    // but does not vote.
    TMeasureCase cases[] = {
        {"letterbox", {70, 70, 0, 0}, {70, 70, 0, 0}, true},
        {"pillarbox", {0, 0, 90, 90}, {0, 0, 90, 90}, true},
        {"window box", {40, 40, 60, 60}, {40, 40, 60, 60}, true},
        {"whole frame", {}, {}, true},
        {"bars a little above black", {70, 70, 0, 0, 40, 235, 24, 4}, {70, 70, 0, 0}, true},
        {"bars of dark grey are picture", {70, 70, 0, 0, 40, 235, 60, 4}, {}, true},
        {"black", {0, 0, 0, 0, 16, 16}, {height, 0, 0, 0}, false},
        {"nearly uniform grey", {0, 0, 0, 0, 120, 128}, {}, false},
        {"bars around a uniform grey", {70, 70, 0, 0, 120, 128}, {70, 70, 0, 0}, true},
        {"a dark scene between bars", {70, 70, 0, 0, 16, 42}, {}, false},
        {"a bright band on black", {238, 238, 0, 0}, {238, 238, 0, 0}, false},
    };
    for (TMeasureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPictureBars measured = MeasurePictureBars(c.Drawing.Draw());
        // The bars of an abstaining picture that should find none are left unchecked; only its
        // vote is compared.
        if (c.Votes || c.Bars.Any()) {
            EXPECT_EQ(measured.Bars, c.Bars);
        }
        EXPECT_EQ(measured.Votes, c.Votes);
    }
}

// A few bright specks (noise, a speck of dust) leave a bar black; a subtitle's worth of them does not.
TEST(CropBarsTest, BrightSpecksInABar) {
    // Rows 0 to 69 are the top bar, and row 20 lies inside it.
    TDrawing drawing{70, 70, 0, 0};
    TLumaPlane plane = drawing.Draw();
    // Ten single pixels 70 apart (x = 0, 70, ..., 630) are too few to make row 20 picture, so the
    // bar stays 70 rows.
    for (int x = 0; x < 10; ++x)
        drawing.Pixels[20 * width + x * 70] = 235;
    EXPECT_EQ(MeasurePictureBars(plane).Bars.Top, 70);
    // 200 bright pixels in a row count as content, so the bar now ends above row 20; plane still
    // points at the edited Pixels.
    for (int x = 100; x < 300; ++x)
        drawing.Pixels[20 * width + x] = 235;
    EXPECT_EQ(MeasurePictureBars(plane).Bars.Top, 20);
}

// Full-range pictures have their black at 0.
TEST(CropBarsTest, FullRange) {
    // Bars at 0 plus or minus 2 clamp to 0..2; Black and White are set to the full range after
    // drawing, so those bars measure as black.
    TDrawing drawing{0, 0, 90, 90, 30, 255, 0, 2};
    TLumaPlane plane = drawing.Draw();
    plane.Black = 0;
    plane.White = 255;
    EXPECT_EQ(MeasurePictureBars(plane).Bars, (TCropMargins{0, 0, 90, 90}));
}

// A voting picture with the given margins.
TPictureBars voter(int top, int bottom, int left = 0, int right = 0) {
    return {{top, bottom, left, right}, true};
}

struct TAgreeCase {
    const char* Name;
    std::vector<TPictureBars> Pictures;
    double Aspect;
    TCropMargins Expected;
};

TEST(CropBarsTest, WhatThePicturesAgreeOn) {
    const TPictureBars abstains{{}, false};
    const std::vector<TPictureBars> letterbox(12, voter(70, 70));
    // Takes the vector by value and overwrites its first entries with others, so each case starts
    // from an unchanged copy.
    auto with = [](std::vector<TPictureBars> pictures, std::initializer_list<TPictureBars> others) {
        for (size_t i = 0; i < others.size(); ++i)
            pictures[i] = others.begin()[i];
        return pictures;
    };
    // 3 of 12 pictures showing picture in the bars still give 70 rows, but 4 of 12 give none; 200
    // + 200 of 576 rows leave a 176-row band and 250 + 250 of 720 columns leave 220, both refused;
    // 126 + 126 in a 4:3 frame leave 324 rows; 3 voters among 8 pictures give nothing, 4 among 8
    // give 70.
    const TAgreeCase cases[] = {
        {"every picture", letterbox, wide, {70, 70, 0, 0}},
        {"dark scenes reach further",
         with(letterbox, {voter(90, 120), voter(200, 70), voter(75, 80)}),
         wide,
         {70, 70, 0, 0}},
        {"a quarter show picture in the bars",
         with(letterbox, {voter(0, 0), voter(30, 30), voter(0, 70)}),
         wide,
         {70, 70, 0, 0}},
        {"more than a quarter show picture in the bars",
         with(letterbox, {voter(0, 0), voter(0, 0), voter(0, 0), voter(0, 0)}),
         wide,
         {}},
        {"uneven bars: the smaller on both sides",
         std::vector<TPictureBars>(12, voter(70, 75)),
         wide,
         {70, 70, 0, 0}},
        {"odd bars: one row less", std::vector<TPictureBars>(12, voter(71, 71)), wide, {70, 70, 0, 0}},
        {"a bar on one side only", std::vector<TPictureBars>(12, voter(0, 80)), wide, {}},
        {"edges that wander from picture to picture",
         {voter(10, 10), voter(40, 40), voter(70, 70), voter(100, 100), voter(130, 130), voter(160, 160),
          voter(190, 190), voter(220, 220)},
         wide,
         {}},
        {"pillarbox of a 4:3 picture",
         std::vector<TPictureBars>(12, voter(0, 0, 90, 90)),
         wide,
         {0, 0, 90, 90}},
        {"a band far wider than any film", std::vector<TPictureBars>(12, voter(200, 200)), wide, {}},
        {"a column far narrower than any film",
         std::vector<TPictureBars>(12, voter(0, 0, 250, 250)),
         wide,
         {}},
        {"2.35:1 in a 4:3 frame", std::vector<TPictureBars>(12, voter(126, 126)), 4.0 / 3, {126, 126, 0, 0}},
        {"square pixels when the shape is unknown",
         std::vector<TPictureBars>(12, voter(70, 70)),
         0,
         {70, 70, 0, 0}},
        {"two voters are too few", {voter(70, 70), voter(70, 70)}, wide, {}},
        {"most pictures abstain",
         with(std::vector<TPictureBars>(8, abstains), {voter(70, 70), voter(70, 70), voter(70, 70)}),
         wide,
         {}},
        {"half abstain",
         with(std::vector<TPictureBars>(8, abstains),
              {voter(70, 70), voter(70, 70), voter(70, 70), voter(70, 70)}),
         wide,
         {70, 70, 0, 0}},
    };
    for (const TAgreeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AgreedBars(c.Pictures, width, height, c.Aspect), c.Expected);
    }
}

} // namespace
