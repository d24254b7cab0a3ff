/*
 * Adjusts frames' brightness, contrast, saturation and exposure through lookup tables, and draws
 * text and picture water marks onto bitmaps of three bytes per pixel, stored blue, green, red.
 * TWaterMarkRender::Draw adjusts the frame first, then sends each due mark to drawText or
 * drawPicture. Text masks are kept per text and font, and text boxes per text, font, box size and
 * colours. Pictures are kept per path and read again only when the file's size or modification
 * time changes. Failures draw nothing and are logged once per message; TWaterMarkRenders gives
 * each task its own renderer under a mutex.
 */
#include "WaterMarkRender.h"

#include "BatchJobs.h"
#include "FFmpegLogger.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace {

constexpr int64_t microsecondsPerSecond = 1000000;

int clamp255(int value) {
    return std::clamp(value, 0, 255);
}

// Nearest integer, halves to the even neighbour, whatever the rounding mode.
double roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1;
    if (fraction < 0.5) return lower;
    // An exact half: 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor -3 is odd, so the result is
    // -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// The text mask's cache key: text, font name and size, one letter per style flag, with newlines
// between the parts. Colour is left out because the mask holds coverage only; textBox adds the
// colours to its own key.
std::string textKey(const TWmRec& mark) {
    const TWmFont& font = mark.MarkFont;
    return mark.MarkText + '\n' + font.Name + '\n' + std::to_string(font.Size) + (font.Bold ? "b" : "") +
           (font.Italic ? "i" : "") + (font.Underline ? "u" : "") + (font.StrikeOut ? "s" : "");
}

void fill(TBitmap& bitmap, TWmColor color) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* pixel = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, pixel += 3) {
            pixel[0] = color.B;
            pixel[1] = color.G;
            pixel[2] = color.R;
        }
    }
}

// A text drawn without background: what copying the frame under the box, drawing the glyphs into the copy
// and blending it back gives, done in place; pixels that no glyph covers keep their value.
void blendGlyphs(TBitmap& frame, const TTextMask& mask, const TWmRec& mark) {
    // The drawn area is clipped by TextW x TextH, by the mask's size and by the frame; the edges
    // are worked out in 64 bits so a position near the int range does not wrap.
    const int opacity = std::clamp(mark.TextOpacity, 0, 255);
    const int64_t x = mark.TextX, y = mark.TextY;
    const int left = static_cast<int>(std::max<int64_t>(x, 0));
    const int right = static_cast<int>(std::min({x + mark.TextW, x + mask.Width, int64_t{frame.Width()}}));
    const int top = static_cast<int>(std::max<int64_t>(y, 0));
    const int bottom = static_cast<int>(std::min({y + mark.TextH, y + mask.Height, int64_t{frame.Height()}}));
    const TWmColor color = mark.MarkFont.Color;
    const int colour[3] = {color.B, color.G, color.R};
    for (int row = top; row < bottom; ++row) {
        const uint8_t* coverage = mask.Coverage.data() + (row - y) * mask.Width + (left - x);
        uint8_t* pixel = frame.ScanLine(row) + left * 3;
        for (int column = left; column < right; ++column, ++coverage, pixel += 3) {
            const int a = *coverage;
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c) {
                // The glyph colour is first laid over the pixel by coverage, rounded, and that
                // result over the pixel by opacity. Example: pixel 100, colour 200 and coverage
                // 128 give glyph 150; opacity 128 then gives (128*100 + 128*150) >> 8 = 125.
                const int glyph = (pixel[c] * (255 - a) + colour[c] * a + 127) / 255;
                pixel[c] = static_cast<uint8_t>(((256 - opacity) * pixel[c] + opacity * glyph) >> 8);
            }
        }
    }
}

// The tables of AdjustPicture: per pixel, m = Grey[c1 + c2 + c3] and each channel c becomes
// Out[m + Saturation[c]] (Out is indexed from Low, so that no clamping is needed per pixel).
struct TPictureTables {
    std::array<int, 766> Grey{};
    std::array<int, 256> Saturation{};
    std::vector<uint8_t> Out;
    int Low = 0;
};

// The values are clamped first; contrast stops at 99 so the divisor cos(c*pi/200) never reaches
// cos(pi/2) = 0. At contrast 0, k is 1 and the contrast table is the identity; above 0, k exceeds
// 1 and spreads values away from 170.
TPictureTables pictureTables(int32_t brightness, int32_t contrast, int32_t saturation) {
    const int b = std::clamp(brightness, 0, 512);
    const int c = std::clamp(contrast, -100, 99);
    const int s = std::clamp(saturation, 0, 512);
    const double k = c > 0 ? 1 / std::cos(c * std::numbers::pi / 200) : std::cos(c * 0.015708);

    std::array<int, 256> contrastTable{};
    for (int i = 0; i < 256; ++i)
        contrastTable[i] = clamp255(static_cast<int>(roundHalfEven((i - 170) * k + 170)));
    TPictureTables tables;
    for (int x = 0; x < 256; ++x)
        tables.Saturation[x] = (s * (x + 1)) >> 8;
    for (int sum = 0; sum < 766; ++sum)
        tables.Grey[sum] = sum / 3 - tables.Saturation[sum / 3];
    // m lies in -M[255]..255 and M[c] in 0..M[255].
    tables.Low = -tables.Saturation[255];
    const int high = 255 + tables.Saturation[255];
    // With s = 512, Saturation[255] is 512, so Out covers -512..767: 1280 entries.
    tables.Out.resize(static_cast<size_t>(high - tables.Low + 1));
    for (int v = tables.Low; v <= high; ++v) {
        const int j = clamp255(v);
        tables.Out[v - tables.Low] = static_cast<uint8_t>(contrastTable[clamp255((256 - b + b * j) / 256)]);
    }
    return tables;
}

void applyPictureTables(TBitmap& bitmap, const TPictureTables& tables) {
    // Shifted by -Low so that out[v] reads Out[v - Low] for the negative sums m + Saturation[c]
    // can give.
    const uint8_t* out = tables.Out.data() - tables.Low;
    const int* grey = tables.Grey.data();
    const int* saturation = tables.Saturation.data();
    const int width = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* pixel = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const int c0 = pixel[0], c1 = pixel[1], c2 = pixel[2];
            const int m = grey[c0 + c1 + c2];
            pixel[0] = out[m + saturation[c0]];
            pixel[1] = out[m + saturation[c1]];
            pixel[2] = out[m + saturation[c2]];
        }
    }
}

// NaN counts as 0. Exposure 0 gives e = 1 and v = 0, so the table is the identity. Example:
// exposure 512 and i = 128 give e = exp(-4), v = 251 and 128 + (127*251 >> 8) = 252. Negative
// exposure makes v negative and lowers values; the clamp stops them at 0.
std::array<uint8_t, 256> exposureTable(double exposure) {
    exposure = std::isnan(exposure) ? 0 : std::clamp(exposure, -255.0, 512.0);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double e = std::exp(-i * exposure / 16384);
        const auto v = static_cast<int64_t>(roundHalfEven(256 * (1 - e)));
        const int64_t t = exposure >= 0 ? i + (((255 - i) * v) >> 8) : i - (((255 - i) * -v) >> 8);
        table[i] = static_cast<uint8_t>(std::clamp<int64_t>(t, 0, 255));
    }
    return table;
}

} // namespace

void AdjustPicture(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation) {
    applyPictureTables(bitmap, pictureTables(brightness, contrast, saturation));
}

void AdjustExposure(TBitmap& bitmap, double exposure) {
    const std::array<uint8_t, 256> table = exposureTable(exposure);
    const int rowBytes = bitmap.Width() * 3;
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* pixel = bitmap.ScanLine(y);
        for (int x = 0; x < rowBytes; ++x)
            pixel[x] = table[pixel[x]];
    }
}

void AdjustFrame(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation,
                 int32_t exposure) {
    const bool picture =
        brightness != NeutralBrightness || contrast != NeutralContrast || saturation != NeutralSaturation;
    const bool exposed = exposure != NeutralExposure;
    if (picture && exposed) {
        // Both in one pass: the exposure table applied to the picture's output table.
        TPictureTables tables = pictureTables(brightness, contrast, saturation);
        const std::array<uint8_t, 256> exposureOf = exposureTable(exposure);
        // Exposure acts on each byte alone, so this gives the same bytes as AdjustPicture followed
        // by AdjustExposure, with one pass over the pixels.
        for (uint8_t& value : tables.Out)
            value = exposureOf[value];
        applyPictureTables(bitmap, tables);
    } else if (picture) {
        AdjustPicture(bitmap, brightness, contrast, saturation);
    } else if (exposed) {
        AdjustExposure(bitmap, exposure);
    }
}

// A pixel's weight is the opacity, or with alpha that opacity scaled by the pixel's alpha and
// rounded; the blend is ((256 - w)*frame + w*picture) >> 8. Example: x = -10 for a 30-pixel-wide
// picture on a 100-pixel frame draws frame columns 0..19 from picture columns 10..29.
void BlendBitmap(TBitmap& frame, const TBitmap& picture, int x, int y, int opacity, const uint8_t* alpha) {
    const int a = std::clamp(opacity, 0, 255);
    // 64-bit edges: a position near the int range must not wrap around.
    const int left = static_cast<int>(std::max<int64_t>(x, 0));
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + picture.Width(), frame.Width()));
    const int top = static_cast<int>(std::max<int64_t>(y, 0));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + picture.Height(), frame.Height()));
    if (left >= right || top >= bottom) return; // nothing of it inside: no offsets from far-off edges
    for (int row = top; row < bottom; ++row) {
        uint8_t* target = frame.ScanLine(row) + left * 3;
        const uint8_t* source = picture.ScanLine(row - y) + (left - x) * 3;
        const uint8_t* opacities =
            alpha ? alpha + static_cast<size_t>(row - y) * picture.Width() + (left - x) : nullptr;
        for (int column = left; column < right; ++column, target += 3, source += 3) {
            const int weight = opacities ? (a * *opacities++ + 127) / 255 : a;
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<uint8_t>(((256 - weight) * target[c] + weight * source[c]) >> 8);
        }
    }
}

// INT64_MIN means a frame without time, which is never due. The division truncates toward zero:
// 2,999,999 is second 2, and -500,000 counts as second 0.
bool MarkDue(const TWmRec& mark, int64_t pts) {
    if (pts == INT64_MIN) return false;
    const int64_t second = pts / microsecondsPerSecond;
    return mark.StartSec <= second && second <= mark.EndSec;
}

// Adjustments come first, so marks are drawn over the adjusted picture without being adjusted
// themselves; null marks are skipped.
void TWaterMarkRender::Draw(TBitmap& frame, int64_t pts, const TlvFilesRecord& row) {
    AdjustFrame(frame, row.Brightness, row.Contrast, row.Saturation, row.Exposure);
    for (const auto& mark : row.Marks)
        if (mark && MarkDue(*mark, pts)) DrawMark(frame, *mark);
}

void TWaterMarkRender::DrawMark(TBitmap& frame, const TWmRec& mark) {
    if (mark.Kind == wkText)
        drawText(frame, mark);
    else
        drawPicture(frame, mark);
}

void TWaterMarkRender::drawText(TBitmap& frame, const TWmRec& mark) {
    // TextW and TextH bound the drawn box. With a background, the cached box is blended whole at
    // TextOpacity; without one, only covered pixels change.
    if (mark.MarkText.empty() || mark.TextW <= 0 || mark.TextH <= 0) return;
    const TTextMask* mask = textMask(mark);
    if (!mask) return;
    if (mark.HasBackColor)
        BlendBitmap(frame, textBox(mark, *mask), mark.TextX, mark.TextY, mark.TextOpacity);
    else
        blendGlyphs(frame, *mask, mark);
}

const TBitmap& TWaterMarkRender::textBox(const TWmRec& mark, const TTextMask& mask) {
    const TWmColor text = mark.MarkFont.Color, back = mark.BackColor;
    char colours[32];
    std::snprintf(colours, sizeof colours, "\n%d %d %02x%02x%02x %02x%02x%02x", mark.TextW, mark.TextH,
                  text.R, text.G, text.B, back.R, back.G, back.B);
    // Made once per key and returned by reference; std::map keeps that reference valid when
    // entries are added.
    auto& box = textBoxes_[textKey(mark) + colours];
    if (!box) {
        box = std::make_unique<TBitmap>(mark.TextW, mark.TextH);
        fill(*box, back);
        DrawTextMask(*box, 0, 0, mask, text);
    }
    return *box;
}

void TWaterMarkRender::drawPicture(TBitmap& frame, const TWmRec& mark) {
    if (mark.ImageFile.empty()) return;
    const TPictureFile* file = picture(mark.ImageFile);
    if (!file) return;
    BlendBitmap(frame, file->Bitmap, mark.ImageX, mark.ImageY, mark.ImageOpacity,
                file->Alpha.empty() ? nullptr : file->Alpha.data());
}

// A failed render is not cached, so it is tried again on the next frame, but its message is logged
// only once.
const TTextMask* TWaterMarkRender::textMask(const TWmRec& mark) {
    const std::string key = textKey(mark);
    if (auto found = textMasks_.find(key); found != textMasks_.end()) return &found->second;
    try {
        if (!text_) text_ = std::make_unique<TTextRenderer>();
        return &textMasks_.emplace(key, text_->Render(mark.MarkText, mark.MarkFont)).first->second;
    } catch (const std::exception& error) {
        reportOnce(std::string("Water mark text not drawn: ") + error.what());
        return nullptr;
    }
}

// stat runs on every call; a missing file has size -1 and time 0. A matching entry returns its
// earlier result, failed loads included, so an unchanged missing or unreadable file is not read
// each frame. A change in size or time replaces the entry and reads the file again.
const TPictureFile* TWaterMarkRender::picture(const std::string& fileName) {
    struct stat info {};
    const bool exists = ::stat(fileName.c_str(), &info) == 0;
    const int64_t size = exists ? info.st_size : -1;
    const int64_t modified = exists ? int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec : 0;
    auto& entry = pictures_[fileName];
    if (entry && entry->Size == size && entry->ModifiedNs == modified)
        return entry->Loaded ? &entry->Picture : nullptr;
    entry = std::make_unique<TPictureEntry>();
    entry->Size = size;
    entry->ModifiedNs = modified;
    std::string errorText;
    entry->Loaded = LoadPictureFile(fileName, entry->Picture, errorText);
    if (!entry->Loaded) reportOnce("Water mark picture not drawn: " + errorText);
    return entry->Loaded ? &entry->Picture : nullptr;
}

void TWaterMarkRender::reportOnce(const std::string& text) {
    if (reported_.insert(text).second) FFLogger()->Log(nullptr, llError, text);
}

// Made on a task's first call and kept; the reference is used outside the lock. Clear destroys
// every renderer, so references taken earlier must not be used after it.
TWaterMarkRender& TWaterMarkRenders::ForTask(int32_t taskIndex) {
    std::lock_guard guard(lock_);
    auto& render = renders_[taskIndex];
    if (!render) render = std::make_unique<TWaterMarkRender>();
    return *render;
}

void TWaterMarkRenders::Clear() {
    std::lock_guard guard(lock_);
    renders_.clear();
}

void DrawJobFrame(TWaterMarkRenders& renders, const TlvFilesRecord& row, const THookInfo& info) {
    if (!info.Bitmap) return;
    // INT64_MIN passes through, so such a frame is still adjusted but gets no marks. Otherwise the
    // row's start time is added: start 60,000,000 and frame time 5,000,000 draw the marks due at
    // second 65.
    const int64_t titleTime = info.PTS == INT64_MIN ? INT64_MIN : info.PTS + RowRange(row).StartTime;
    renders.ForTask(info.TaskIndex).Draw(*info.Bitmap, titleTime, row);
}
