// Decoded pictures to the engine's 24-bit bitmap and back.
#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

struct TPictureZizaziror {
    int TargetFormat = 3; // AV_PIX_FMT_BGR24
    int BitmapBits = 24;
    std::unique_ptr<TBitmap> Bitmap; // made on first use
    uint8_t* Buffer = nullptr;       // av_malloc, the converted picture
    int BufferSize = 0;
    uint8_t* PictureData[4] = {};
    int PictureLinesize[4] = {};
    const void* LastPicture = nullptr; // the planes last copied from
    SwsContext* ToBitmapContext = nullptr;
    SwsContext* FromBitmapContext = nullptr;

    TPictureZizaziror() = default;
    TPictureZizaziror(const TPictureZizaziror&) = delete;
    TPictureZizaziror& operator=(const TPictureZizaziror&) = delete;
    ~TPictureZizaziror();
};

// Frees the bitmap, the buffer and both scaler contexts.
void ResetZizaziror(TPictureZizaziror& converter);

// Fills converter.Bitmap (width x height) from a picture of the pixel format. A BGR24 picture of even size
// whose rows match the bitmap's is copied as it is; others are converted (bicubic).
bool ConvertToBitmap(TPictureZizaziror& converter, const uint8_t* const data[4], const int linesize[4],
                     int pixFmt, int height, int width);
bool ConvertToBitmap(TPictureZizaziror& converter, const AVFrame* frame);

// Writes a bitmap into a picture of the pixel format and size (scaled when the sizes differ).
bool ConvertFromBitmap(TPictureZizaziror& converter, const TBitmap& bitmap, uint8_t* const data[4],
                       const int linesize[4], int pixFmt, int height, int width);
bool ConvertFromBitmap(TPictureZizaziror& converter, const TBitmap& bitmap, AVFrame* frame);
