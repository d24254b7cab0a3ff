// The output options of the archive formats: Matroska or WebM, the picture at the source's size with
// square pixels at the constant quality and speed preset chosen, or the pictures copied.
#pragma once

#include "DvdRecords.h"
#include "JobOptions.h"

class TIniFile;

// options: reset to the engine defaults, holding the row's crop when it has one. streamAspect as for
// AssembleOptions. The audio and subtitle tracks are AssembleTracks'.
void AssembleArchiveOptions(int formatCode, TOutputOptions& options, const TDvdTitleInfo& title,
                            const TIniFile& profile, const TIniFile& settings, double streamAspect = 0.0);
