// Line-blending deinterlacer for planar 8-bit pictures.
#pragma once

#include <cstdint>

// Copies the even rows of every plane and rebuilds each odd row from its four neighbours and itself
// (weights -1 4 2 4 -1, divided by 8). False for pixel formats that are not planar with 8-bit components.
bool DeinterlacePicture(uint8_t* const dst[4], const int dstLinesize[4], const uint8_t* const src[4],
                        const int srcLinesize[4], int pixFmt, int width, int height);
