// Builds a conversion job's output options from the chosen format's profile, the user's choices for that
// format, the source row's zoom mode and crop, and the DVD title's frame size and shape.
#pragma once

#include "DvdRecords.h"
#include "JobOptions.h"

#include <string>

class TIniFile;

// The user's per-format key that makes interlaced video convert at one picture per field ("1"), not per
// frame ("0", the default).
inline constexpr char DoubleRateKey[] = "paraDoubleRate";

// Asked (caption "Warning") when the user's frame size has no usable "width x height" shape.
inline constexpr char FrameSizeQuestion[] = "Error output Video Size.Use the default size 320x240?";

// options: already reset to the engine defaults and holding the row's crop when any value was positive.
// zoomMode: "full", "lbox", "pan"; any other value leaves size and filters alone.
// streamAspect: display aspect of the title's video stream (stored size times sample aspect); 0 when the
// stream has none, and the title's 4:3 or 16:9 flag counts.
// frameFitsPicture: the crop took off the title's own bars, so the letterbox ("lbox") does not put bars
// back: a frame of square pixels narrows to the picture's shape within the chosen size.
// Raises EConvertError, naming the key, when "paraVolume" is not a whole number. The archive formats are
// AssembleArchiveOptions'.
void AssembleOptions(const std::string& zoomMode, int formatCode, TOutputOptions& options,
                     const TDvdTitleInfo& title, const TIniFile& profile, const TIniFile& settings,
                     double streamAspect = 0.0, bool frameFitsPicture = false);
