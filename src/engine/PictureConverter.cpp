/*
 * Moves pictures between frame planes and the engine's 24-bit TBitmap with the scaling library. A
 * TPictureZizaziror carries what is reused between calls: the bitmap, a conversion buffer that
 * only grows, and one cached scaler context for each direction. ConvertToBitmap either copies
 * BGR24 rows straight into the bitmap or converts into the buffer first and then copies.
 * ConvertFromBitmap copies straight when the format and size allow, and otherwise scales through
 * its own context. ResetZizaziror frees all of these and restores the defaults, and the AVFrame
 * overloads unpack the frame's fields after rejecting null.
 */
#include "PictureConverter.h"

#include "FFmpegApi.h"

#include <algorithm>
#include <cstring>

// Ties the literal 3 used as the default TargetFormat in the header to the library's enum, so a
// changed enum value stops the build instead of converting to the wrong format.
static_assert(AV_PIX_FMT_BGR24 == 3);

namespace {

// Each side steps by its own stride; offsets are computed as ptrdiff_t so a large row index times
// stride cannot overflow int.
void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int rowBytes, int rows) {
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                    rowBytes);
}

} // namespace

TPictureZizaziror::~TPictureZizaziror() {
    // The libraries stay loaded for the life of the process; without them nothing was allocated.
    if (ff::av_free && ff::sws_freeContext) ResetZizaziror(*this);
}

// Pointers are nulled after freeing, so a second reset or the destructor frees nothing twice.
void ResetZizaziror(TPictureZizaziror& c) {
    c.Bitmap.reset();
    if (c.Buffer) ff::av_free(c.Buffer);
    if (c.ToBitmapContext) ff::sws_freeContext(c.ToBitmapContext);
    if (c.FromBitmapContext) ff::sws_freeContext(c.FromBitmapContext);
    c.Buffer = nullptr;
    c.ToBitmapContext = nullptr;
    c.FromBitmapContext = nullptr;
    // Restores the BGR24 target and 24 bits, so a target changed by the caller does not outlive
    // the reset.
    c.TargetFormat = AV_PIX_FMT_BGR24;
    c.BitmapBits = 24;
    c.BufferSize = 0;
    // The plane pointers pointed into the freed buffer and must not be used again.
    std::fill(std::begin(c.PictureData), std::end(c.PictureData), nullptr);
    std::fill(std::begin(c.PictureLinesize), std::end(c.PictureLinesize), 0);
    c.LastPicture = nullptr;
}

bool ConvertToBitmap(TPictureZizaziror& c, const uint8_t* const data[4], const int linesize[4], int pixFmt,
                     int height, int width) {
    if (width <= 0 || height <= 0 || !data || !data[0]) return false;
    // The bitmap is made on first use and kept, and it is resized on every call.
    if (!c.Bitmap) c.Bitmap = std::make_unique<TBitmap>();
    c.Bitmap->SetSize(width, height);
    TBitmap& bitmap = *c.Bitmap;

    const uint8_t* rows = data[0];
    int rowBytes = linesize[0];
    // Example: a 640x480 BGR24 picture whose first linesize equals StrideOf(640) is copied
    // directly, while a 641-pixel-wide BGR24 picture takes the converting path.
    const bool direct = pixFmt == c.TargetFormat && width % 2 == 0 && height % 2 == 0 &&
                        linesize[0] == TBitmap::StrideOf(width);
    if (!direct) {
        const auto target = static_cast<AVPixelFormat>(c.TargetFormat);
        const int size = ff::av_image_get_buffer_size(target, width, height, 1);
        if (size <= 0) return false;
        // A smaller picture reuses a larger buffer; if allocation fails, the old buffer is already
        // freed and BufferSize drops to 0.
        if (!c.Buffer || c.BufferSize < size) {
            if (c.Buffer) ff::av_free(c.Buffer);
            c.Buffer = static_cast<uint8_t*>(ff::av_malloc(size));
            c.BufferSize = c.Buffer ? size : 0;
            if (!c.Buffer) return false;
        }
        // Alignment 1 packs the rows tightly, so a BGR24 row is width * 3 bytes.
        ff::av_image_fill_arrays(c.PictureData, c.PictureLinesize, c.Buffer, target, width, height, 1);
        // The cached context is reused while sizes and formats stay the same; because the input
        // and output sizes are equal, it only changes the format.
        c.ToBitmapContext =
            ff::sws_getCachedContext(c.ToBitmapContext, width, height, static_cast<AVPixelFormat>(pixFmt),
                                     width, height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!c.ToBitmapContext) return false;
        ff::sws_scale(c.ToBitmapContext, data, linesize, 0, height, c.PictureData, c.PictureLinesize);
        rows = c.PictureData[0];
        rowBytes = c.PictureLinesize[0];
    }
    // Copying the smaller of the two row lengths keeps both the source row and the bitmap row from
    // being overrun.
    copyRows(bitmap.Bits(), bitmap.Stride(), rows, rowBytes, std::min(rowBytes, bitmap.Stride()), height);
    c.LastPicture = data[0];
    return true;
}

bool ConvertToBitmap(TPictureZizaziror& c, const AVFrame* frame) {
    return frame &&
           ConvertToBitmap(c, frame->data, frame->linesize, frame->format, frame->height, frame->width);
}

bool ConvertFromBitmap(TPictureZizaziror& c, const TBitmap& bitmap, uint8_t* const data[4],
                       const int linesize[4], int pixFmt, int height, int width) {
    if (bitmap.Empty() || width <= 0 || height <= 0 || !data || !data[0]) return false;
    // Fast path: width * BytesPerPixel bytes per row are copied, and any padding in the
    // destination rows is left untouched.
    if (pixFmt == AV_PIX_FMT_BGR24 && width == bitmap.Width() && height == bitmap.Height()) {
        copyRows(data[0], linesize[0], bitmap.Bits(), bitmap.Stride(), width * TBitmap::BytesPerPixel,
                 height);
        return true;
    }
    // This context is separate from ToBitmapContext, so alternating between directions does not
    // replace the cached context each time.
    c.FromBitmapContext = ff::sws_getCachedContext(
        c.FromBitmapContext, bitmap.Width(), bitmap.Height(), AV_PIX_FMT_BGR24, width, height,
        static_cast<AVPixelFormat>(pixFmt), SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!c.FromBitmapContext) return false;
    // The bitmap is one packed plane, so only the first plane and linesize are set.
    const uint8_t* const srcData[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
    const int srcLinesize[4] = {bitmap.Stride(), 0, 0, 0};
    // Success means the scaler reported output rows.
    return ff::sws_scale(c.FromBitmapContext, srcData, srcLinesize, 0, bitmap.Height(), data, linesize) > 0;
}

bool ConvertFromBitmap(TPictureZizaziror& c, const TBitmap& bitmap, AVFrame* frame) {
    return frame && ConvertFromBitmap(c, bitmap, frame->data, frame->linesize, frame->format, frame->height,
                                      frame->width);
}
