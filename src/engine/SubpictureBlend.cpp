#include "SubpictureBlend.h"

#include "FFmpegApi.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int scaleBits = 10;
constexpr int half = 1 << (scaleBits - 1);

constexpr int fix(double x) {
    return static_cast<int>(x * (1 << scaleBits) + 0.5);
}

// ((old * 2^s) * (255 - a) + new * a) / (255 * 2^s), where new is the sum of 2^s samples; the divisor is a
// constant in each branch.
template <int shift> int blend(int alpha, int old, int sum) {
    return ((old << shift) * (255 - alpha) + sum * alpha) / (255 << shift);
}

// A rectangle's palette split into its channels; indices beyond its colours are transparent.
struct TChannels {
    uint8_t A[256] = {}, Y[256] = {}, U[256] = {}, V[256] = {};
    explicit TChannels(const AVSubtitleRect& rect) {
        const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
        for (int i = 0; i < std::clamp(rect.nb_colors, 0, 256); ++i) {
            A[i] = palette[i] >> 24;
            Y[i] = (palette[i] >> 16) & 0xFF;
            U[i] = (palette[i] >> 8) & 0xFF;
            V[i] = palette[i] & 0xFF;
        }
    }
};

// One block of the given size: pixels [x, x + columns) of the rows and the chroma sample they share. The
// block's alpha is the sum of its pixels' alphas divided by 4 whatever their number; a block whose pixels
// are all transparent stays as it is.
template <int rows, int columns>
void blendBlock(const TChannels& c, uint8_t* const luma[2], const uint8_t* const index[2], int x, uint8_t& u,
                uint8_t& v) {
    int alphas = 0;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k)
            alphas += c.A[index[r][x + k]];
    if (alphas == 0) return;
    int us = 0, vs = 0;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            const int i = index[r][x + k];
            luma[r][x + k] = static_cast<uint8_t>(blend<0>(c.A[i], luma[r][x + k], c.Y[i]));
            us += c.U[i];
            vs += c.V[i];
        }
    constexpr int shift = rows * columns == 4 ? 2 : rows * columns == 2 ? 1 : 0;
    u = static_cast<uint8_t>(blend<shift>(alphas / 4, u, us));
    v = static_cast<uint8_t>(blend<shift>(alphas / 4, v, vs));
}

// Whether the 8 indices at p are one and the same transparent one.
bool transparentRun(const TChannels& c, const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == (word & 0xFF) * 0x0101010101010101ULL && c.A[word & 0xFF] == 0;
}

void blendRect(uint8_t* const planes[3], const int lineSizes[3], int width, int height,
               const AVSubtitleRect& rect) {
    if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1] || rect.w <= 0 || rect.h <= 0) return;
    // The part of the rectangle that lies on the picture.
    const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.w, width), bottom = std::min(rect.y + rect.h, height);
    if (left >= right || top >= bottom) return;
    const TChannels c(rect);
    // Each chroma sample covers a 2 x 2 block; at the rectangle's odd edges only part of it lies inside.
    for (int cy = top / 2; cy * 2 < bottom; ++cy) {
        const int firstRow = std::max(cy * 2, top), rows = std::min(cy * 2 + 2, bottom) - firstRow;
        uint8_t* const luma[2] = {planes[0] + firstRow * lineSizes[0],
                                  planes[0] + (firstRow + 1) * lineSizes[0]};
        const uint8_t* const index[2] = {rect.data[0] + (firstRow - rect.y) * rect.linesize[0] - rect.x,
                                         rect.data[0] + (firstRow + 1 - rect.y) * rect.linesize[0] - rect.x};
        uint8_t* u = planes[1] + cy * lineSizes[1];
        uint8_t* v = planes[2] + cy * lineSizes[2];
        if (left & 1)
            rows == 2 ? blendBlock<2, 1>(c, luma, index, left, u[left / 2], v[left / 2])
                      : blendBlock<1, 1>(c, luma, index, left, u[left / 2], v[left / 2]);
        const int end = right & ~1; // whole blocks end here
        for (int x = (left + 1) & ~1; x < end; x += 2) {
            if (rows == 2) {
                // Long transparent stretches, as between words, are passed over 8 pixels at a time.
                if (x + 8 <= end && transparentRun(c, index[0] + x) && transparentRun(c, index[1] + x)) {
                    x += 6;
                    continue;
                }
                blendBlock<2, 2>(c, luma, index, x, u[x / 2], v[x / 2]);
            } else {
                blendBlock<1, 2>(c, luma, index, x, u[x / 2], v[x / 2]);
            }
        }
        if (right & 1 && end >= left)
            rows == 2 ? blendBlock<2, 1>(c, luma, index, end, u[end / 2], v[end / 2])
                      : blendBlock<1, 1>(c, luma, index, end, u[end / 2], v[end / 2]);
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
