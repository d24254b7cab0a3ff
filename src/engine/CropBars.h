// The arithmetic of automatic crop: the black rows and columns at the edges of one picture, and the bars
// that the pictures of a title agree on.
#pragma once

#include "CropDetect.h"

#include <cstdint>
#include <vector>

// An 8-bit luma plane and the levels of black and white in it (16 and 235 in video range).
struct TLumaPlane {
    const uint8_t* Data = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    int Black = 16;
    int White = 235;
};

struct TPictureBars {
    TCropMargins Bars; // black rows and columns at each edge
    // False for a picture that cannot tell where bars end: black, nearly uniform, or mostly dark.
    bool Votes = false;
};

// A row or column is black when its mean is within a small tolerance of black and hardly any of its
// pixels is brighter than a dark grey.
TPictureBars MeasurePictureBars(const TLumaPlane& picture);

// The margins of a width x height title whose pictures were measured: for each edge the bar that three
// quarters of the voting pictures have at least and half of them have within a few pixels; the same on
// both sides of an axis (the smaller), even, and none on an axis whose crop would leave a shape no film
// has. No margins when fewer than half of the pictures (or fewer than 3) voted. displayAspect: of the
// whole stored picture; 0 for square pixels.
TCropMargins AgreedBars(const std::vector<TPictureBars>& pictures, int width, int height,
                        double displayAspect);
