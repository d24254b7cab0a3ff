// The engine's picture for hooks, previews and snapshots: 24-bit BGR, rows from the top, each row
// padded to a multiple of 4 bytes. A host may wrap Bits() without copying (for example a QImage of
// format BGR888 with Stride()).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class TBitmap {
  public:
    static constexpr int BytesPerPixel = 3;

    TBitmap() = default;
    TBitmap(int width, int height) { SetSize(width, height); }
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Row length in bytes of a 24-bit row of the width, padded to 4 bytes.
    static int StrideOf(int width) { return (width * BytesPerPixel + 3) & ~3; }

    // New size; the contents become black. The same size keeps the pixels. Negative sizes count as 0.
    void SetSize(int width, int height);
    // Copies size and pixels of another bitmap.
    void Assign(const TBitmap& other);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    uint8_t* Bits() { return pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.data(); }
    uint8_t* ScanLine(int row) { return pixels_.data() + static_cast<size_t>(row) * stride_; }
    const uint8_t* ScanLine(int row) const { return pixels_.data() + static_cast<size_t>(row) * stride_; }

    // Held by whoever draws on or reads the pixels while another thread may do so.
    std::mutex& CanvasLock() const { return canvasLock_; }

  private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<uint8_t> pixels_;
    mutable std::mutex canvasLock_;
};
