/*
 * Tests the per-frame work of drawing marks on video: brightness, contrast, saturation and
 * exposure adjustment, the whole-second timing of marks, and alpha blending of a picture into a
 * frame with clipping. It also covers rendering text into a coverage mask and drawing text and
 * picture marks. TWaterMarkRender draws one mark, or a row's marks at a PTS in microseconds, and
 * keeps a loaded picture until its file's time stamp changes. TWaterMarkRenders gives each task
 * its own renderer. The helpers treat TBitmap as three bytes per pixel in blue, green, red order,
 * and the tests take a new TBitmap to be all black.
 */
#include "BatchJobs.h"
#include "FFmpegLoader.h"
#include "WaterMarkRender.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

const std::string pictures = QUINTOR_PICTURE_MEDIA_DIR "/";

using TPixel = std::array<int, 3>; // blue, green, red

// Pixel x starts 3 * x bytes into its scan line.
TPixel pixelAt(const TBitmap& bitmap, int x, int y) {
    const uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

void setPixel(TBitmap& bitmap, int x, int y, TPixel value) {
    uint8_t* p = bitmap.ScanLine(y) + x * 3;
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(value[k]);
}

void fillWith(TBitmap& bitmap, TPixel value) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            setPixel(bitmap, x, y, value);
}

// A frame whose pixels differ from each other, so that a change anywhere shows.
void fillPattern(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            setPixel(bitmap, x, y, {(x * 7 + y) % 256, (x + y * 5) % 256, (x * 3 + y * 11) % 256});
}

// Compares only Width * 3 bytes of each row, so any bytes past the pixels in a scan line are
// ignored.
bool samePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width() * 3, b.ScanLine(y))) return false;
    return true;
}

// RGB in, RGB out, as the examples are written.
TPixel rgbAdjusted(TPixel rgb, const std::function<void(TBitmap&)>& adjust) {
    TBitmap bitmap(1, 1);
    setPixel(bitmap, 0, 0, {rgb[2], rgb[1], rgb[0]});
    adjust(bitmap);
    const TPixel bgr = pixelAt(bitmap, 0, 0);
    return {bgr[2], bgr[1], bgr[0]};
}

// Neutral values are brightness 256, contrast 0 and saturation 256. Brightness 255 darkens by one,
// and 0 gives 1 rather than 0. Contrast 50 pulls 128 to 111 but keeps 0 and 255, while -100
// flattens everything to 170. Saturation 0 turns the pixel grey, and 512 pushes it to the limits.
TEST(AdjustPictureTest, Examples) {
    const struct {
        int Brightness, Contrast, Saturation;
        TPixel In, Out;
    } cases[] = {
        {255, 0, 255, {200, 100, 50}, {199, 99, 49}},     {512, 0, 255, {100, 100, 100}, {199, 199, 199}},
        {0, 0, 255, {200, 100, 50}, {1, 1, 1}},           {0, 0, 255, {0, 0, 0}, {1, 1, 1}},
        {256, 50, 256, {128, 128, 128}, {111, 111, 111}}, {256, 50, 256, {0, 0, 0}, {0, 0, 0}},
        {256, 50, 256, {255, 255, 255}, {255, 255, 255}}, {256, -100, 256, {200, 100, 50}, {170, 170, 170}},
        {256, -100, 256, {0, 255, 7}, {170, 170, 170}},   {256, 0, 0, {200, 100, 50}, {116, 116, 116}},
        {256, 0, 512, {200, 100, 50}, {255, 84, 0}},
    };
    for (const auto& c : cases) {
        const TPixel out =
            rgbAdjusted(c.In, [&](TBitmap& b) { AdjustPicture(b, c.Brightness, c.Contrast, c.Saturation); });
        EXPECT_EQ(out, c.Out) << c.Brightness << " " << c.Contrast << " " << c.Saturation << " on " << c.In[0]
                              << "," << c.In[1] << "," << c.In[2];
    }
}

TEST(AdjustPictureTest, Neutral256LeavesEveryPixelAndContrast100CountsAs99) {
    TBitmap frame(256, 3), adjusted(256, 3);
    fillPattern(frame);
    // Row 0 becomes a grey ramp, so every level from 0 to 255 passes through the neutral
    // adjustment.
    for (int x = 0; x < 256; ++x)
        setPixel(frame, x, 0, {x, x, x});
    adjusted.Assign(frame);
    AdjustPicture(adjusted, 256, 0, 256);
    EXPECT_TRUE(samePixels(adjusted, frame));

    TBitmap at100, at99;
    at100.Assign(frame);
    at99.Assign(frame);
    AdjustPicture(at100, 256, 100, 256);
    AdjustPicture(at99, 256, 99, 256);
    // Contrast 100 gives the same pixels as 99.
    EXPECT_TRUE(samePixels(at100, at99));
}

// Exposure 512 lifts 128 to 252 and keeps 0 and 255; -255 drops 128 to 0 but keeps 255; exposure 0
// leaves every pixel alone.
TEST(AdjustExposureTest, Examples) {
    const struct {
        double Exposure;
        int In, Out;
    } cases[] = {
        {512, 128, 252}, {512, 0, 0}, {512, 255, 255}, {-255, 128, 0}, {-255, 255, 255},
    };
    for (const auto& c : cases) {
        const TPixel out =
            rgbAdjusted({c.In, c.In, c.In}, [&](TBitmap& b) { AdjustExposure(b, c.Exposure); });
        EXPECT_EQ(out, (TPixel{c.Out, c.Out, c.Out})) << c.Exposure << " on " << c.In;
    }
    TBitmap frame(256, 2), adjusted;
    fillPattern(frame);
    adjusted.Assign(frame);
    AdjustExposure(adjusted, 0);
    EXPECT_TRUE(samePixels(adjusted, frame));
}

TEST(AdjustFrameTest, NeutralValuesLeaveTheFrameAlone) {
    TBitmap frame(64, 8), adjusted;
    fillPattern(frame);
    adjusted.Assign(frame);
    AdjustFrame(adjusted, NeutralBrightness, NeutralContrast, NeutralSaturation, NeutralExposure);
    EXPECT_TRUE(samePixels(adjusted, frame));
    // Exposure alone does not bring in the brightness table's darkening by one.
    AdjustFrame(adjusted, NeutralBrightness, NeutralContrast, NeutralSaturation, 512);
    TBitmap exposed;
    exposed.Assign(frame);
    AdjustExposure(exposed, 512);
    EXPECT_TRUE(samePixels(adjusted, exposed));
}

TEST(MarkDueTest, WholeSecondsFromStartToEnd) {
    const struct {
        int Start, End;
        int64_t Pts;
        bool Due;
    } cases[] = {
        {3, 3, 2999999, false}, {3, 3, 3000000, true},     {3, 3, 3999999, true}, {3, 3, 4000000, false},
        {5, 7, 4999999, false}, {5, 7, 5000000, true},     {5, 7, 7999999, true}, {5, 7, 8000000, false},
        {0, 0, 0, true},        {0, 10, INT64_MIN, false},
    };
    for (const auto& c : cases) {
        TWmRec mark;
        mark.StartSec = c.Start;
        mark.EndSec = c.End;
        EXPECT_EQ(MarkDue(mark, c.Pts), c.Due) << c.Start << ".." << c.End << " at " << c.Pts;
    }
}

// The cases fit out = (w * picture + (256 - w) * frame) >> 8, with w the opacity clamped to
// 0..255: 128 over 100 and 200 gives (25600 + 12800) >> 8 = 150, white on black at 255 gives 254,
// 300 acts as 255 and -5 as 0.
TEST(BlendBitmapTest, Arithmetic) {
    TBitmap frame(1, 1), picture(1, 1);
    const struct {
        int Frame, Picture, Opacity, Out;
    } cases[] = {
        {100, 200, 128, 150}, {0, 255, 255, 254}, {80, 255, 0, 80}, {10, 20, 300, 19}, {10, 20, -5, 10}};
    for (const auto& c : cases) {
        fillWith(frame, {c.Frame, c.Frame, c.Frame});
        fillWith(picture, {c.Picture, c.Picture, c.Picture});
        BlendBitmap(frame, picture, 0, 0, c.Opacity);
        EXPECT_EQ(pixelAt(frame, 0, 0)[0], c.Out) << c.Opacity;
    }
}

// A white picture at full opacity turns covered pixels to 254 and leaves the rest at 0; the cases
// place it inside, across each edge and corner, just outside, and at extreme offsets.
TEST(BlendBitmapTest, ClippedAtEveryEdge) {
    constexpr int frameWidth = 24, frameHeight = 16, pictureWidth = 10, pictureHeight = 6;
    const struct {
        int X, Y;
    } cases[] = {
        {3, 4},   {20, 2},  {2, 13}, {-4, 5}, {6, -3},      {-9, -5},     {frameWidth - 1, frameHeight - 1},
        {-10, 0}, {0, -6},  {24, 0}, {0, 16}, {INT_MAX, 0}, {0, INT_MAX}, {INT_MIN, INT_MIN},
        {14, 10}, {-1, -1},
    };
    TBitmap picture(pictureWidth, pictureHeight);
    fillWith(picture, {255, 255, 255});
    for (const auto& c : cases) {
        TBitmap frame(frameWidth, frameHeight);
        BlendBitmap(frame, picture, c.X, c.Y, 255);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Computed in 64 bits so that c.X + pictureWidth cannot overflow for INT_MAX.
                const bool covered = int64_t{x} >= c.X && int64_t{x} < int64_t{c.X} + pictureWidth &&
                                     int64_t{y} >= c.Y && int64_t{y} < int64_t{c.Y} + pictureHeight;
                ASSERT_EQ(pixelAt(frame, x, y)[1], covered ? 254 : 0)
                    << "picture at " << c.X << "," << c.Y << ", pixel " << x << "," << y;
            }
    }
}

// At opacity 255 each pixel's alpha acts as the weight: 0 keeps the frame, 255 gives (1 * 0 + 255
// * 200) >> 8, and 128 gives (128 * 200) >> 8.
TEST(BlendBitmapTest, AlphaScalesTheOpacityOfEachPixel) {
    TBitmap frame(3, 1), picture(3, 1);
    fillWith(picture, {200, 200, 200});
    const uint8_t alpha[] = {0, 255, 128};
    BlendBitmap(frame, picture, 0, 0, 255, alpha);
    EXPECT_EQ(pixelAt(frame, 0, 0)[0], 0);
    EXPECT_EQ(pixelAt(frame, 1, 0)[0], (1 * 0 + 255 * 200) >> 8);
    EXPECT_EQ(pixelAt(frame, 2, 0)[0], (128 * 200) >> 8);
}

// A yellow 20-point text mark ending at second 100, whose box is measured with TTextRenderer;
// empty text is measured as "Wg", so its box is not empty, and the background colour is {0, 0,
// 128}.
TWmRec textMark(const std::string& text, int x, int y, bool background) {
    TWmRec mark;
    mark.Kind = wkText;
    mark.MarkText = text;
    mark.MarkFont.Name = "DejaVu Sans";
    mark.MarkFont.Size = 20;
    mark.MarkFont.Color = {255, 255, 0};
    TTextRenderer renderer;
    const TTextMask mask = renderer.Render(text.empty() ? "Wg" : text, mark.MarkFont);
    mark.TextX = x;
    mark.TextY = y;
    mark.TextW = mask.Width;
    mark.TextH = mask.Height;
    mark.TextOpacity = 255;
    mark.HasBackColor = background;
    mark.BackColor = {0, 0, 128};
    mark.EndSec = 100;
    return mark;
}

// The smallest rectangle holding every changed pixel, as left, top, right, bottom (exclusive); all -1
// when nothing changed.
std::array<int, 4> changedArea(const TBitmap& before, const TBitmap& after) {
    std::array<int, 4> area{-1, -1, -1, -1};
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) {
            if (pixelAt(before, x, y) == pixelAt(after, x, y)) continue;
            // The first changed pixel seeds the rectangle, which the min and max that follow then
            // leave unchanged.
            if (area[0] < 0) area = {x, y, x + 1, y + 1};
            area = {std::min(area[0], x), std::min(area[1], y), std::max(area[2], x + 1),
                    std::max(area[3], y + 1)};
        }
    return area;
}

TEST(TextMarkTest, EmptyTextDrawsNothing) {
    TBitmap frame(120, 60), drawn;
    fillPattern(frame);
    drawn.Assign(frame);
    TWaterMarkRender render;
    // Empty text draws nothing, even with a background and a non-empty box.
    render.DrawMark(drawn, textMark("", 10, 10, true));
    EXPECT_TRUE(samePixels(drawn, frame));
}

TEST(TextMarkTest, BoxWithBackgroundClippedAtEveryEdge) {
    TBitmap frame(160, 90);
    fillPattern(frame);
    TWaterMarkRender render;
    const TWmRec probe = textMark(" Quintor ", 0, 0, true);
    const int w = probe.TextW, h = probe.TextH;
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 15);
    const struct {
        int X, Y;
    } cases[] = {{10, 10},     {160 - w / 2, 5}, {5, 90 - h / 2}, {-w / 2, 20},
                 {30, -h / 2}, {-w / 2, -h / 2}, {200, 10}};
    for (const auto& c : cases) {
        TBitmap drawn;
        drawn.Assign(frame);
        render.DrawMark(drawn, textMark(" Quintor ", c.X, c.Y, true));
        // The changed area must be exactly the box clamped to the frame; a box clamped to nothing
        // must change no pixel.
        const int left = std::clamp(c.X, 0, 160), top = std::clamp(c.Y, 0, 90);
        const int right = std::clamp(c.X + w, 0, 160), bottom = std::clamp(c.Y + h, 0, 90);
        const auto area = changedArea(frame, drawn);
        if (left >= right || top >= bottom) {
            EXPECT_EQ(area[0], -1) << c.X << "," << c.Y;
            continue;
        }
        EXPECT_EQ(area, (std::array<int, 4>{left, top, right, bottom})) << c.X << "," << c.Y;
        // The box's corner pixel is the background colour (the blanks keep glyphs off the corners).
        const int cornerX = c.X >= 0 ? left : right - 1, cornerY = c.Y >= 0 ? top : bottom - 1;
        const TPixel corner = pixelAt(drawn, cornerX, cornerY);
        // Background {0, 0, 128} lands as 128 in the blue byte.
        EXPECT_NEAR(corner[0], 128, 1) << c.X << "," << c.Y;
        EXPECT_EQ(corner[1] + corner[2], 0) << c.X << "," << c.Y;
    }
}

TEST(TextMarkTest, WithoutBackgroundOnlyTheGlyphsChange) {
    TBitmap frame(200, 60);
    fillPattern(frame);
    TBitmap drawn;
    drawn.Assign(frame);
    TWaterMarkRender render;
    // The box starts at x -3, so its left edge is cut off.
    const TWmRec mark = textMark("IIII", -3, 10, false);
    render.DrawMark(drawn, mark);
    int changed = 0, yellow = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (pixelAt(drawn, x, y) == pixelAt(frame, x, y)) continue;
            ++changed;
            // Each changed pixel must lie within the box rows and left of the box's right edge.
            EXPECT_TRUE(x < mark.TextX + mark.TextW && y >= mark.TextY && y < mark.TextY + mark.TextH);
            const TPixel p = pixelAt(drawn, x, y);
            // Yellow in blue-first order means no blue and full green and red.
            if (p[0] < 2 && p[1] > 252 && p[2] > 252) ++yellow;
        }
    EXPECT_GT(yellow, 20);                           // the upright strokes are fully covered
    EXPECT_LT(changed, mark.TextW * mark.TextH / 2); // and the space between them is left alone
}

TEST(TextMarkTest, StylesWidenOrMarkTheText) {
    TTextRenderer renderer;
    TWmFont plain;
    plain.Name = "DejaVu Sans";
    plain.Size = 26;
    const TTextMask base = renderer.Render("Water Mark", plain);
    // 26 points at 96 dpi are about 35 pixels of em.
    EXPECT_GE(base.Height, 35);
    EXPECT_LE(base.Height, 50);
    TWmFont bold = plain;
    bold.Bold = true;
    // A bold font gives wider text than the plain one.
    EXPECT_GT(renderer.Render("Water Mark", bold).Width, base.Width);
    // An underline fills a row below the baseline across the whole text.
    TWmFont underlined = plain;
    underlined.Underline = true;
    const TTextMask lined = renderer.Render("Water Mark", underlined);
    bool fullRow = false;
    // Looks for a row covered at 255 over every column but the last two.
    for (int y = 0; y < lined.Height && !fullRow; ++y)
        fullRow = std::all_of(lined.Coverage.begin() + y * lined.Width,
                              lined.Coverage.begin() + (y + 1) * lined.Width - 2,
                              [](uint8_t a) { return a == 255; });
    EXPECT_TRUE(fullRow);
    EXPECT_TRUE(renderer.Render("", plain).Coverage.empty());
}

// A picture mark ending at second 100, with opacity on 0..255.
TWmRec pictureMark(const std::string& file, int x, int y, int opacity) {
    TWmRec mark;
    mark.Kind = wkImage;
    mark.ImageFile = file;
    mark.ImageX = x;
    mark.ImageY = y;
    mark.ImageOpacity = opacity;
    mark.EndSec = 100;
    return mark;
}

class PictureMarkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
};

// red.png is 40 by 30, so at 50, -10 it covers x 50..63 and y 0..19 of the 64 by 48 frame; full
// red at opacity 255 becomes 254.
TEST_F(PictureMarkTest, DrawnAtItsOwnSizeAndClipped) {
    TBitmap frame(64, 48);
    TWaterMarkRender render;
    TWmRec mark = pictureMark(pictures + "red.png", 50, -10, 255);
    mark.ImageW = 5; // the stored size does not scale the picture
    mark.ImageH = 5;
    render.DrawMark(frame, mark);
    TBitmap empty(64, 48);
    EXPECT_EQ(changedArea(empty, frame), (std::array<int, 4>{50, 0, 64, 20}));
    EXPECT_EQ(pixelAt(frame, 60, 5), (TPixel{0, 0, 254}));
}

TEST_F(PictureMarkTest, TransparencyOfThePictureCounts) {
    TBitmap frame(16, 16);
    TWaterMarkRender render;
    render.DrawMark(frame, pictureMark(pictures + "alpha.png", 0, 0, 255));
    // The expected value is full red weighted by an alpha of 128: (128 * 255) >> 8.
    EXPECT_EQ(pixelAt(frame, 8, 8), (TPixel{0, 0, (128 * 255) >> 8}));
}

TEST_F(PictureMarkTest, APictureIsReadOnceAndAgainWhenItsFileChanges) {
    // Naming the folder after the process id keeps concurrent runs apart.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quintor_marks_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "logo.png";
    std::filesystem::copy_file(pictures + "red.png", file, std::filesystem::copy_options::overwrite_existing);
    TWaterMarkRender render;
    const TWmRec mark = pictureMark(file.string(), 0, 0, 255);
    auto drawnColour = [&] {
        TBitmap frame(8, 8);
        render.DrawMark(frame, mark);
        return pixelAt(frame, 1, 1);
    };
    EXPECT_EQ(drawnColour(), (TPixel{0, 0, 254}));

    // Same size and time stamp: the kept picture is drawn, the file is not read again.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // yellow.png replaces the file, and then the old access and modification times are put back.
    std::filesystem::copy_file(pictures + "yellow.png", file,
                               std::filesystem::copy_options::overwrite_existing);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // This check runs only when yellow.png has the same size as red.png, so that only the
    // unchanged time stamp is being tested.
    if (std::filesystem::file_size(file) == static_cast<uintmax_t>(before.st_size)) {
        EXPECT_EQ(drawnColour(), (TPixel{0, 0, 254}));
    }

    // A new time stamp: read again.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    // Yellow in blue-first order is green and red at 254.
    EXPECT_EQ(drawnColour(), (TPixel{0, 254, 254}));

    // Gone: nothing is drawn, and the job goes on.
    std::filesystem::remove_all(folder);
    // Once the file is removed, the frame stays black and the call still returns.
    EXPECT_EQ(drawnColour(), (TPixel{0, 0, 0}));
}

// red.png is due from 1 to 2 s at 0, 0, and blue.bmp from 2 to 3 s at 10, 10; pixel 5, 5 lies only
// under red, pixel 15, 15 under both, and the null entry is skipped.
TEST_F(PictureMarkTest, RowsAreDrawnInOrderOnlyInTheirSeconds) {
    TlvFilesRecord row;
    auto first = std::make_shared<TWmRec>(pictureMark(pictures + "red.png", 0, 0, 255));
    first->StartSec = 1;
    first->EndSec = 2;
    auto second = std::make_shared<TWmRec>(pictureMark(pictures + "blue.bmp", 10, 10, 255));
    second->StartSec = 2;
    second->EndSec = 3;
    row.Marks = {first, second, nullptr};
    TWaterMarkRender render;
    const struct {
        int64_t Pts;
        TPixel At5, At15;
    } cases[] = {
        {999999, {0, 0, 0}, {0, 0, 0}},      {1000000, {0, 0, 254}, {0, 0, 254}},
        {2500000, {0, 0, 254}, {254, 0, 0}}, // the later mark over the earlier one
        {3999999, {0, 0, 0}, {254, 0, 0}},   {4000000, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        TBitmap frame(48, 40);
        render.Draw(frame, c.Pts, row);
        EXPECT_EQ(pixelAt(frame, 5, 5), c.At5) << c.Pts;
        EXPECT_EQ(pixelAt(frame, 15, 15), c.At15) << c.Pts;
    }
}

// Two threads each draw the same row 30 times, brightness 300 and exposure 40 included, through
// their own ForTask renderer, and every result must match one renderer used alone.
TEST_F(PictureMarkTest, JobsDrawSideBySideAsTheyDoAlone) {
    TlvFilesRecord row;
    row.Brightness = 300;
    row.Exposure = 40;
    row.Marks = {std::make_shared<TWmRec>(pictureMark(pictures + "alpha.png", 7, 3, 200)),
                 std::make_shared<TWmRec>(textMark("Side by side", -4, 20, false))};
    TBitmap expected(160, 90);
    fillPattern(expected);
    TWaterMarkRender alone;
    alone.Draw(expected, 0, row);

    TWaterMarkRenders renders;
    bool same[2] = {true, true};
    std::vector<std::thread> jobs;
    for (int task = 0; task < 2; ++task)
        jobs.emplace_back([&, task] {
            for (int frame = 0; frame < 30; ++frame) {
                TBitmap bitmap(160, 90);
                fillPattern(bitmap);
                renders.ForTask(task).Draw(bitmap, 0, row);
                // Each thread writes only its own flag, and the flags are read after join.
                same[task] = same[task] && samePixels(bitmap, expected);
            }
        });
    for (auto& job : jobs)
        job.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

// Only the first mark counts: a row needs the hook when it has an adjustment such as exposure 10,
// or when its first mark has text or a picture file; an empty or null first mark gives false even
// when a later mark has text.
TEST(CustomHookFlagTest, OnlyAdjustmentsOrAFirstMarkWithTextOrPicture) {
    auto text = [](const std::string& words) {
        auto mark = std::make_shared<TWmRec>();
        mark->MarkText = words;
        return mark;
    };
    auto picture = std::make_shared<TWmRec>();
    picture->Kind = wkImage;
    picture->ImageFile = "logo.png";
    const struct {
        const char* Name;
        std::vector<std::shared_ptr<TWmRec>> Marks;
        int32_t Exposure;
        bool Hook;
    } cases[] = {
        {"nothing", {}, 0, false},
        {"adjusted", {}, 10, true},
        {"text", {text("Hi")}, 0, true},
        {"picture", {picture}, 0, true},
        {"first mark empty", {text(""), text("Hi")}, 0, false},
        {"first mark missing", {nullptr, text("Hi")}, 0, false},
    };
    for (const auto& c : cases) {
        TlvFilesRecord row;
        row.Marks = c.Marks;
        row.Exposure = c.Exposure;
        EXPECT_EQ(RowNeedsCustomHook(row), c.Hook) << c.Name;
    }
}

// DrawJobFrame adds row.StartTime to the frame's PTS, so the mark due in second 3 of the title,
// from 3000000 to 3999999, shows for job PTS 1000000 to 1999999.
TEST_F(PictureMarkTest, JobFramesCountFromTheJobsStartInTheTitle) {
    TlvFilesRecord row;
    auto mark = std::make_shared<TWmRec>(pictureMark(pictures + "red.png", 0, 0, 255));
    mark->StartSec = mark->EndSec = 3;
    row.Marks = {mark};
    row.StartTime = 2'000'000; // the job starts 2 s into the title
    TWaterMarkRenders renders;
    for (const auto& [pts, drawn] : std::vector<std::pair<int64_t, bool>>{
             {999'999, false}, {1'000'000, true}, {1'999'999, true}, {2'000'000, false}}) {
        TBitmap frame(8, 8);
        THookInfo info;
        info.TaskIndex = 4;
        info.Bitmap = &frame;
        info.PTS = pts;
        DrawJobFrame(renders, row, info);
        EXPECT_EQ(pixelAt(frame, 1, 1)[2] != 0, drawn) << pts;
    }
}

} // namespace
