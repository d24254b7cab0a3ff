// Shared helpers of the component and player tests: library loading and small pictures (the log capture
// is in tests/support).
#pragma once

#include "FFmpegApi.h"
#include "FFmpegHolders.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

inline void LoadConverterLibraries() {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
}

// A picture whose every plane holds a gradient, so that changes show.
inline TFramePtr MakePicture(AVPixelFormat format, int width, int height) {
    TFramePtr frame(ff::av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (ff::av_frame_get_buffer(frame.get(), 32) < 0) return nullptr;
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int rows = (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<uint8_t>(x * 3 + y * 5 + plane * 40);
    }
    return frame;
}

// The bytes of the visible part of plane 0.
inline std::vector<uint8_t> LumaOf(const AVFrame* frame, int bytesPerPixel = 1) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < frame->height; ++y)
        bytes.insert(bytes.end(), frame->data[0] + y * frame->linesize[0],
                     frame->data[0] + y * frame->linesize[0] + frame->width * bytesPerPixel);
    return bytes;
}
