#include "WaterMarkRender.h"

#include "FFmpegLogger.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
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
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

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

// Copies the frame's pixels under the box (placed at x, y) into it, as far as the frame reaches.
void copyFromFrame(TBitmap& box, const TBitmap& frame, int x, int y) {
    const int left = std::max(x, 0);
    const int right = std::min(x + box.Width(), frame.Width());
    const int top = std::max(y, 0);
    const int bottom = std::min(y + box.Height(), frame.Height());
    if (left >= right) return;
    for (int row = top; row < bottom; ++row)
        std::copy_n(frame.ScanLine(row) + left * 3, (right - left) * 3,
                    box.ScanLine(row - y) + (left - x) * 3);
}

} // namespace

void AdjustPicture(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation) {
    const int b = std::clamp(brightness, 0, 512);
    const int c = std::clamp(contrast, -100, 99);
    const int s = std::clamp(saturation, 0, 512);
    const double k = c > 0 ? 1 / std::cos(c * std::numbers::pi / 200) : std::cos(c * 0.015708);

    std::array<int, 256> contrastTable{};
    for (int i = 0; i < 256; ++i)
        contrastTable[i] = clamp255(static_cast<int>(roundHalfEven((i - 170) * k + 170)));
    std::array<int, 256> saturationTable{};
    for (int x = 0; x < 256; ++x)
        saturationTable[x] = (s * (x + 1)) >> 8;
    // The brightness table, indexed by m + M[c] without clamping: m lies in -M[255]..255 and M[c] in
    // 0..M[255].
    const int low = -saturationTable[255];
    const int high = 255 + saturationTable[255];
    std::vector<uint8_t> brightnessTable(static_cast<size_t>(high - low + 1));
    for (int v = low; v <= high; ++v) {
        const int j = clamp255(v);
        brightnessTable[v - low] = static_cast<uint8_t>(contrastTable[clamp255((256 - b + b * j) / 256)]);
    }
    const uint8_t* lookUp = brightnessTable.data() - low;

    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* pixel = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, pixel += 3) {
            const int grey = (pixel[0] + pixel[1] + pixel[2]) / 3;
            const int m = grey - saturationTable[grey];
            pixel[0] = lookUp[m + saturationTable[pixel[0]]];
            pixel[1] = lookUp[m + saturationTable[pixel[1]]];
            pixel[2] = lookUp[m + saturationTable[pixel[2]]];
        }
    }
}

void AdjustExposure(TBitmap& bitmap, double exposure) {
    exposure = std::isnan(exposure) ? 0 : std::clamp(exposure, -255.0, 512.0);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double e = std::exp(-i * exposure / 16384);
        const auto v = static_cast<int64_t>(roundHalfEven(256 * (1 - e)));
        const int64_t t = exposure >= 0 ? i + (((255 - i) * v) >> 8) : i - (((255 - i) * -v) >> 8);
        table[i] = static_cast<uint8_t>(std::clamp<int64_t>(t, 0, 255));
    }
    const int rowBytes = bitmap.Width() * 3;
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* pixel = bitmap.ScanLine(y);
        for (int x = 0; x < rowBytes; ++x)
            pixel[x] = table[pixel[x]];
    }
}

void AdjustFrame(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation,
                 int32_t exposure) {
    if (brightness != NeutralBrightness || contrast != NeutralContrast || saturation != NeutralSaturation)
        AdjustPicture(bitmap, brightness, contrast, saturation);
    if (exposure != NeutralExposure) AdjustExposure(bitmap, exposure);
}

void BlendBitmap(TBitmap& frame, const TBitmap& picture, int x, int y, int opacity, const uint8_t* alpha) {
    const int a = std::clamp(opacity, 0, 255);
    // 64-bit edges: a position near the int range must not wrap around.
    const int left = static_cast<int>(std::max<int64_t>(x, 0));
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + picture.Width(), frame.Width()));
    const int top = static_cast<int>(std::max<int64_t>(y, 0));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + picture.Height(), frame.Height()));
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

bool MarkDue(const TWmRec& mark, int64_t pts) {
    if (pts == INT64_MIN) return false;
    const int64_t second = pts / microsecondsPerSecond;
    return mark.StartSec <= second && second <= mark.EndSec;
}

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
    if (mark.MarkText.empty() || mark.TextW <= 0 || mark.TextH <= 0) return;
    const TTextMask* mask = textMask(mark);
    if (!mask) return;
    box_.SetSize(mark.TextW, mark.TextH);
    if (mark.HasBackColor)
        fill(box_, mark.BackColor);
    else
        copyFromFrame(box_, frame, mark.TextX, mark.TextY);
    DrawTextMask(box_, 0, 0, *mask, mark.MarkFont.Color);
    BlendBitmap(frame, box_, mark.TextX, mark.TextY, mark.TextOpacity);
}

void TWaterMarkRender::drawPicture(TBitmap& frame, const TWmRec& mark) {
    if (mark.ImageFile.empty()) return;
    const TPictureFile* file = picture(mark.ImageFile);
    if (!file) return;
    BlendBitmap(frame, file->Bitmap, mark.ImageX, mark.ImageY, mark.ImageOpacity,
                file->Alpha.empty() ? nullptr : file->Alpha.data());
}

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
