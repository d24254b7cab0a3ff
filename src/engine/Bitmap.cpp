/*
 * Keeps a bitmap's size, row stride and pixel bytes in step: a real size change zeroes every byte,
 * and Assign copies all four from another bitmap.
 */
#include "Bitmap.h"

#include <algorithm>

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    stride_ = StrideOf(width_);
    pixels_.assign(static_cast<size_t>(stride_) * height_, 0);
}

void TBitmap::Assign(const TBitmap& other) {
    if (&other == this) return;
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    pixels_ = other.pixels_;
}
