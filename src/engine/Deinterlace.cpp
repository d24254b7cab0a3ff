/*
 * Deinterlaces a picture plane by plane when its pixel format has every component as one 8-bit
 * byte per sample in a plane of its own. Each plane is filtered row by row into dst: even rows are
 * copied, odd rows are rebuilt from a five-row window, with chroma planes sized from the format's
 * subsampling.
 */
#include "Deinterlace.h"

#include "FFmpegApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Palette, bitstream and hardware formats fail, and so does any packed format with more than one
// component; a single-component format passes without the planar flag.
bool deinterlaceable(const AVPixFmtDescriptor* desc) {
    if (!desc || desc->nb_components == 0) return false;
    if (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    if (desc->nb_components > 1 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
    for (int i = 0; i < desc->nb_components; ++i)
        if (desc->comp[i].depth != 8 || desc->comp[i].step != 1 || desc->comp[i].shift != 0) return false;
    return true;
}

void deinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height) {
    // Clamping makes taps past the edges reuse the edge rows: with height 4 and y 3, rows 4 and 5
    // both read row 3.
    auto row = [&](int y) { return src + static_cast<ptrdiff_t>(std::clamp(y, 0, height - 1)) * srcStride; };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
        // Planes under three rows are copied unchanged.
        if (y % 2 == 0 || height < 3) {
            std::memcpy(out, row(y), width);
            continue;
        }
        const uint8_t *a = row(y - 2), *b = row(y - 1), *c = row(y), *d = row(y + 1), *e = row(y + 2);
        for (int x = 0; x < width; ++x) {
            // The weights sum to 8 and the +4 rounds: a flat 100 gives (800+4)>>3 = 100, while
            // a=e=0 with b=c=d=255 gives 319, clamped to 255.
            const int v = (-a[x] + 4 * b[x] + 2 * c[x] + 4 * d[x] - e[x] + 4) >> 3;
            out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

} // namespace

bool DeinterlacePicture(uint8_t* const dst[4], const int dstLinesize[4], const uint8_t* const src[4],
                        const int srcLinesize[4], int pixFmt, int width, int height) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixFmt));
    if (width <= 0 || height <= 0 || !deinterlaceable(desc)) return false;
    for (int plane = 0; plane < desc->nb_components; ++plane) {
        // A missing plane stops with false, but the planes before it are already written.
        if (!src[plane] || !dst[plane]) return false;
        const bool chroma = plane == 1 || plane == 2;
        // AV_CEIL_RSHIFT rounds up: width 5 with log2_chroma_w 1 gives 3 chroma columns.
        const int w = chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
        const int h = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        deinterlacePlane(dst[plane], dstLinesize[plane], src[plane], srcLinesize[plane], w, h);
    }
    return true;
}
