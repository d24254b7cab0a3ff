// Builds a conversion job's output options from the chosen format's profile, the user's choices for that
// format, the source row's zoom mode and crop, and the DVD title's frame size.
#pragma once

#include "DvdRecords.h"
#include "JobOptions.h"

#include <string>

class TIniFile;

// Asked (caption "Warning") when the user's frame size has no usable "width x height" shape.
inline constexpr char FrameSizeQuestion[] = "Error output Video Size.Use the default size 320x240?";

// options: already reset to the engine defaults and holding the row's crop when any value was positive.
// zoomMode: "full", "lbox", "pan"; any other value leaves size and filters alone.
// Raises EConvertError when "paraVolume" is not a number.
void AssembleOptions(const std::string& zoomMode, int formatCode, TOutputOptions& options,
                     const TDvdTitleInfo& title, const TIniFile& profile, const TIniFile& settings);

struct TLetterbox {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};
// The paddings that fit a sourceWidth x sourceHeight picture into width x height with its shape kept.
TLetterbox LetterboxPaddings(int sourceWidth, int sourceHeight, int width, int height);
