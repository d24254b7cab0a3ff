// Planar YUV 4:2:0 pictures to 32-bit RGB for displays that draw RGB.
#pragma once

#include "PlayerDisplay.h"

#include <cstdint>

// Converts pictures to 32-bit RGB (0xffRRGGBB per pixel, as QImage's RGB32),
// scaling on the way. It keeps its conversion context between calls of the same sizes.
class TPictureScaler {
  public:
    TPictureScaler() = default;
    ~TPictureScaler();
    TPictureScaler(const TPictureScaler&) = delete;
    TPictureScaler& operator=(const TPictureScaler&) = delete;

    // False when the codec libraries are not loaded or the sizes are not usable.
    bool ToRgb32(const TDisplayPicture& Picture, uint8_t* Pixels, int Stride, int Width, int Height);

  private:
    void* context_ = nullptr;
};
