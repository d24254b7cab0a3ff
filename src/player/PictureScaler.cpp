/*
 * Converts a decoded YUV 4:2:0 picture into 32-bit RGB pixels at a requested size, keeping one
 * scaling context across calls; sws_getCachedContext reuses it while sizes and formats stay the
 * same, and the destructor frees it.
 */
#include "PictureScaler.h"

#include "FFmpegApi.h"

TPictureScaler::~TPictureScaler() {
    if (context_ && ff::sws_freeContext) ff::sws_freeContext(static_cast<SwsContext*>(context_));
}

bool TPictureScaler::ToRgb32(const TDisplayPicture& Picture, uint8_t* Pixels, int Stride, int Width,
                             int Height) {
    if (!ff::sws_getCachedContext || Picture.Width <= 0 || Picture.Height <= 0 || Width <= 0 || Height <= 0 ||
        !Picture.Planes[0])
        return false;
    auto* context = ff::sws_getCachedContext(static_cast<SwsContext*>(context_), Picture.Width,
                                             Picture.Height, AV_PIX_FMT_YUV420P, Width, Height,
                                             AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // Stored even when null: the cached call may already have freed the old context when the
    // parameters changed, so keeping the old pointer would free it twice.
    context_ = context;
    if (!context) return false;
    const uint8_t* const src[4] = {Picture.Planes[0], Picture.Planes[1], Picture.Planes[2], nullptr};
    const int srcLines[4] = {Picture.LineSizes[0], Picture.LineSizes[1], Picture.LineSizes[2], 0};
    uint8_t* const dst[4] = {Pixels, nullptr, nullptr, nullptr};
    const int dstLines[4] = {Stride, 0, 0, 0};
    return ff::sws_scale(context, src, srcLines, 0, Picture.Height, dst, dstLines) > 0;
}
