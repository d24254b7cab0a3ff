// Frame-hook module: turns the picture into its negative. Takes no arguments.
#include "FrameHookModule.h"
#include "PlanarPicture.h"

#include <cstddef>

// The context is ignored, so this works without any Configure. Layouts that LayoutOf does not know
// have zero planes and are left as they are.
extern "C" __attribute__((visibility("default"))) void Process(void*, TFrameHookPicture* picture, int pixFmt,
                                                               int width, int height, int64_t) {
    const TPlaneLayout layout = LayoutOf(pixFmt);
    for (int plane = 0; plane < layout.Planes; ++plane) {
        // Chroma sizes round up: an odd width of 101 under 4:2:0 inverts 51 chroma columns. Packed
        // RGB's single plane spans width times 3 bytes.
        const int w = (plane == 0 ? width * layout.BytesPerPixel
                                  : (width + (1 << layout.ChromaShiftX) - 1) >> layout.ChromaShiftX);
        const int h = plane == 0 ? height : (height + (1 << layout.ChromaShiftY) - 1) >> layout.ChromaShiftY;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane];
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<uint8_t>(255 - row[x]);
        }
    }
}
