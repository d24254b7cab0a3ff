// The picture layouts the sample modules understand: planar 8-bit YUV and grey, and packed 24-bit RGB.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

struct TPlaneLayout {
    int Planes = 0;       // 0: a layout the modules leave alone
    int ChromaShiftX = 0; // planes 1 and 2 are this many times halved
    int ChromaShiftY = 0;
    int BytesPerPixel = 1; // of plane 0
};

inline TPlaneLayout LayoutOf(int pixFmt) {
    switch (pixFmt) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return {3, 1, 1, 1};
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return {3, 1, 0, 1};
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return {3, 0, 0, 1};
    case AV_PIX_FMT_GRAY8:
        return {1, 0, 0, 1};
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
        return {1, 0, 0, 3};
    default:
        return {};
    }
}

inline bool IsPackedRgb(int pixFmt) {
    return pixFmt == AV_PIX_FMT_RGB24 || pixFmt == AV_PIX_FMT_BGR24;
}
