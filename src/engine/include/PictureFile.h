// Picture files (BMP, PNG, JPEG) decoded into the engine's bitmap, for pictures drawn onto frames.
#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPictureFile {
    TBitmap Bitmap;
    // One opacity byte per pixel, rows from the top without padding; empty when every pixel is opaque.
    std::vector<uint8_t> Alpha;
};

// Decodes the picture file with the codec libraries (which must be loaded). False with the reason, naming
// the file, in errorText.
bool LoadPictureFile(const std::string& fileName, TPictureFile& picture, std::string& errorText);
