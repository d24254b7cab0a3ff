// Automatic crop of a source row: the black bars of its DVD title, found once per title in a session. The
// batch (for rows converted with automatic crop) and the crop dialog's Detect ask the same way, so both
// find the same margins.
#pragma once

#include "CropDetect.h"

#include <string>

struct TlvFilesRecord;

// What DetectCrop reads for the row's title, and the key it keeps the result under.
struct TRowCropSource {
    std::string Source;
    std::string TitleKey;
};

// Sets the DVD plug-in to the row's title (as the batch reads it) and names its source: a DetectCrop of
// it, on any thread, reads that title as long as no other title is set before the source opens. Main
// thread only; the plug-in must be loaded.
TRowCropSource RowCropSource(const TlvFilesRecord& record, const std::string& driveRoot);

// The bars of the row's title (RowCropSource, then DetectCrop). Main thread only.
TCropDetection DetectRowCrop(const TlvFilesRecord& record, const std::string& driveRoot);
