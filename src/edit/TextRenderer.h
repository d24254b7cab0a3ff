// Anti-aliased text of a mark's font, rendered into a coverage mask with FreeType; fonts are found by name
// and style through fontconfig. One renderer serves one thread at a time.
#pragma once

#include "LvFilesRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;

// The text's coverage: one byte per pixel (0 none, 255 full), rows from the top without padding. The size
// is the text's extent: the advance (or the ink, when it reaches further) by the font's line height.
struct TTextMask {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Coverage;
};

class TTextRenderer {
  public:
    TTextRenderer();
    ~TTextRenderer();
    TTextRenderer(const TTextRenderer&) = delete;
    TTextRenderer& operator=(const TTextRenderer&) = delete;

    // The UTF-8 text on one line in the font (name, size in points at 96 dpi, style); colour is not used.
    // An empty text gives an empty mask. Throws std::runtime_error when no font can be had.
    TTextMask Render(const std::string& text, const TWmFont& font);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Draws the mask's pixels in the colour onto the bitmap with its top-left at (x, y), clipped to the bitmap.
void DrawTextMask(TBitmap& bitmap, int x, int y, const TTextMask& mask, TWmColor color);
