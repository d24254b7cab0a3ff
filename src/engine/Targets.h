// The disc targets: the settings that make an output fit a VCD, SVCD, DVD or DV.
#pragma once

#include <string>
#include <vector>

// Norm indices of the target handler.
enum TTargetNorm { tnPal = 0, tnNtsc = 1, tnFilm = 2 };

enum TTargetStep {
    tsOption,        // Name = Value through the generic option setter
    tsSampleRate,    // audio sample rate = Value
    tsChannels,      // audio channels = Value
    tsMonoToStereo,  // audio channels 1 become 2
    tsMuxPreload,    // mux preload = Value seconds
    tsDvPixelFormat, // pixel format Value, or by norm when Value is nullptr
};

struct TTargetAction {
    TTargetStep Step;
    const char* Name;
    const char* Value;
};

struct TDiscTarget {
    const char* Type;
    const char* VideoCodec; // nullptr: unchanged
    const char* AudioCodec; // nullptr: unchanged
    const char* Format;
    const char* NtscSize; // also for film
    const char* PalSize;
    bool SetsGop;                    // "g" with the norm's GOP size
    const char* AssumedAspect;       // set when no aspect ratio was given; nullptr: none
    std::vector<TTargetAction> Rest; // rates first, then the others, in the order they are applied
};

// The target of that type ("vcd", "svcd", "dvd", "dv", "dv50"); nullptr for any other.
const TDiscTarget* FindDiscTarget(const std::string& type);

// "25", "30000/1001", "24000/1001".
const char* TargetFrameRate(TTargetNorm norm);
// "15" for PAL, "18" for NTSC and film.
const char* TargetGopSize(TTargetNorm norm);
// "yuv420p" for PAL, "yuv411p" for NTSC and film: the DV pixel format when the target names none.
const char* TargetDvPixelFormat(TTargetNorm norm);
