#include "SubpictureBlend.h"

#include "FFmpegApi.h"

#include <algorithm>

namespace {

constexpr int scaleBits = 10;
constexpr int half = 1 << (scaleBits - 1);

constexpr int fix(double x) {
    return static_cast<int>(x * (1 << scaleBits) + 0.5);
}

// ((old * 2^s) * (255 - a) + new * a) / (255 * 2^s), where new is the sum of 2^s samples.
int blend(int alpha, int old, int sum, int shift) {
    return ((old << shift) * (255 - alpha) + sum * alpha) / (255 << shift);
}

void blendRect(uint8_t* const planes[3], const int lineSizes[3], int width, int height,
               const AVSubtitleRect& rect) {
    if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1] || rect.w <= 0 || rect.h <= 0) return;
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    const int colours = std::clamp(rect.nb_colors, 0, 256);
    // The part of the rectangle that lies on the picture.
    const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.w, width), bottom = std::min(rect.y + rect.h, height);
    if (left >= right || top >= bottom) return;
    auto entry = [&](int x, int y) -> uint32_t {
        const int index = rect.data[0][(y - rect.y) * rect.linesize[0] + (x - rect.x)];
        return index < colours ? palette[index] : 0;
    };

    for (int y = top; y < bottom; ++y) {
        uint8_t* luma = planes[0] + y * lineSizes[0];
        for (int x = left; x < right; ++x) {
            const uint32_t c = entry(x, y);
            luma[x] = static_cast<uint8_t>(blend(c >> 24, luma[x], (c >> 16) & 0xFF, 0));
        }
    }
    // Each chroma sample covers a 2 x 2 block; at odd edges only part of it lies in the rectangle.
    for (int cy = top / 2; cy * 2 < bottom; ++cy) {
        uint8_t* u = planes[1] + cy * lineSizes[1];
        uint8_t* v = planes[2] + cy * lineSizes[2];
        for (int cx = left / 2; cx * 2 < right; ++cx) {
            int alphas = 0, us = 0, vs = 0, count = 0;
            for (int y = std::max(cy * 2, top); y < std::min(cy * 2 + 2, bottom); ++y)
                for (int x = std::max(cx * 2, left); x < std::min(cx * 2 + 2, right); ++x) {
                    const uint32_t c = entry(x, y);
                    alphas += c >> 24;
                    us += (c >> 8) & 0xFF;
                    vs += c & 0xFF;
                    ++count;
                }
            const int shift = count == 4 ? 2 : count == 2 ? 1 : 0;
            u[cx] = static_cast<uint8_t>(blend(alphas / 4, u[cx], us, shift));
            v[cx] = static_cast<uint8_t>(blend(alphas / 4, v[cx], vs, shift));
        }
    }
}

} // namespace

uint32_t RgbaToYuva(uint32_t rgba) {
    const int a = rgba >> 24, r = (rgba >> 16) & 0xFF, g = (rgba >> 8) & 0xFF, b = rgba & 0xFF;
    const int y =
        (fix(0.25678822) * r + fix(0.5041294) * g + fix(0.09790588) * b + half + (16 << scaleBits)) >>
        scaleBits;
    const int u =
        (-fix(0.14822651) * r - fix(0.2909892) * g + fix(0.4392157) * b + half + (128 << scaleBits)) >>
        scaleBits;
    const int v =
        (fix(0.4392157) * r - fix(0.36779043) * g - fix(0.07142525) * b + half + (128 << scaleBits)) >>
        scaleBits;
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(u) << 8 |
           static_cast<uint32_t>(v);
}

void ConvertSubtitlePalette(AVSubtitle& subtitle) {
    if (subtitle.format != 0) return;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        AVSubtitleRect* rect = subtitle.rects[i];
        if (!rect || rect->type != SUBTITLE_BITMAP || !rect->data[1]) continue;
        auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
        for (int k = 0; k < std::clamp(rect->nb_colors, 0, 256); ++k)
            palette[k] = RgbaToYuva(palette[k]);
    }
}

void BlendSubpicture(uint8_t* const planes[3], const int lineSizes[3], int width, int height,
                     const AVSubtitle& subtitle) {
    for (unsigned i = 0; i < subtitle.num_rects; ++i)
        if (subtitle.rects[i]) blendRect(planes, lineSizes, width, height, *subtitle.rects[i]);
}
