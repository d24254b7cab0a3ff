// The record behind one row of the source list: the DVD title and everything the user chose for it.
#pragma once

#include "DvdRecords.h"
#include "TimeText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum TWmKind { wkText, wkImage };

struct TWmColor {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const TWmColor&) const = default;
};

struct TWmFont {
    std::string Name;
    int32_t Size = 26; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TWmColor Color;
};

// One text or picture mark of a row. Only the fields of its kind are meaningful. Positions and sizes are
// in pixels of the source frame; opacities 0..255, 255 opaque.
struct TWmRec {
    std::string MarkText;
    TWmFont MarkFont;
    int32_t TextX = 0;
    int32_t TextY = 0;
    int32_t TextW = 0;
    int32_t TextH = 0;
    int32_t TextOpacity = 255;
    TWmColor BackColor;
    bool HasBackColor = false;
    std::string ImageFile;
    int32_t ImageX = 0;
    int32_t ImageY = 0;
    int32_t ImageW = 0;
    int32_t ImageH = 0;
    int32_t ImageOpacity = 255;
    TWmKind Kind = wkText;
    int32_t StartSec = 0; // shown while StartSec <= whole seconds of the frame time <= EndSec
    int32_t EndSec = 0;
};

struct TlvFilesRecord {
    int32_t TitleIndex = 0; // 0-based index of the title on the disc
    std::string SourceName; // shown in edit-dialog captions
    int32_t TitleSeconds = 0;
    int64_t StartTime = 0;  // trim start, microseconds
    int64_t TrimLength = 0; // trim length, microseconds; 0 = to the end
    std::string ZoomMode;   // "full", "lbox", "pan" (the crop dialog also shows "orig" and "cent")
    int32_t CropTop = 0;
    int32_t CropLeft = 0;
    int32_t CropBottom = 0;
    int32_t CropRight = 0;
    int32_t CropEditTop = 0;
    int32_t CropEditLeft = 0;
    int32_t CropEditBottom = 0;
    int32_t CropEditRight = 0;
    std::vector<std::shared_ptr<TWmRec>> Marks; // drawn in this order
    TDvdTitleInfo Title{};
    int32_t AudioItem = 0;
    int32_t SubtitleItem = 0;
    int32_t AudioStreamId = 0;
    int32_t SubtitleStreamId = 0;
    int32_t ChapterFrom = 1;
    int32_t ChapterTo = 0;
    int32_t Brightness = 255; // neutral 255
    int32_t Contrast = 0;     // neutral 0
    int32_t Saturation = 255; // neutral 255
    int32_t Exposure = 0;     // neutral 0
    bool ProcessText = false;
    bool ProcessImage = false;
    std::optional<TDvdTitleRole> Role; // what the title is on its disc, when the plug-in could tell
    // Audio and subtitle streams (ids) written as tracks of their own by formats that hold several;
    // nullopt: the format's choice (every stream for the archive formats, else the chosen audio alone and
    // no subtitle track). The chosen audio and subtitle above are the default tracks among them.
    std::optional<std::vector<int32_t>> AudioTracks;
    std::optional<std::vector<int32_t>> SubtitleTracks;
    // The chosen subtitle is drawn into the pictures also by formats that hold subtitle tracks.
    bool BurnSubtitle = false;
};

// The choices of a newly imported title: its first audio stream, and the subtitle the disc forces in
// that audio's language, else none.
void ChooseDefaultStreams(TlvFilesRecord& record);
// The audio stream of the item; a subtitle that was the default for the former audio becomes the
// default for this one. Items out of range change nothing.
void ChooseAudioItem(TlvFilesRecord& record, int item);
// The subtitle stream of the item; the item after the last stream means none.
void ChooseSubtitleItem(TlvFilesRecord& record, int item);
// The same by stream id (subtitle 0: none); false, changing nothing, when the title lacks the stream.
bool ChooseAudioStream(TlvFilesRecord& record, int32_t streamId);
bool ChooseSubtitleStream(TlvFilesRecord& record, int32_t streamId);
// The ids of every audio and every subtitle stream of a title, in its order.
std::vector<int32_t> TitleAudioStreams(const TDvdTitleInfo& title);
std::vector<int32_t> TitleSubtitleStreams(const TDvdTitleInfo& title);
