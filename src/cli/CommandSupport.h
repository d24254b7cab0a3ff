// What the commands of quintordvd-cli share.
#pragma once

#include "FFmpegLoader.h"

// Loads the libraries from the "LibAV" folder beside the executable, then from the system; on failure
// prints the loader's text on standard error.
bool LoadCodecLibraries(const TLibraryKinds& kinds);
