// What the commands of quintordvd-cli share.
#pragma once

#include "FFmpegLoader.h"

#include <cstdint>
#include <string>

// Loads the libraries from the "LibAV" folder beside the executable, then from the system; on failure
// prints the loader's text on standard error.
bool LoadCodecLibraries(const TLibraryKinds& kinds);

// Loads the DVD plug-in and lists the disc's titles: their count, or 0 after printing why on standard error.
int32_t OpenDiscTitles(const std::string& disc);
