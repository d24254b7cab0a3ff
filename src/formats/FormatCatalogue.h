// The fixed catalogue of output formats: four groups, 24 entries, code = group * 100 + position.
#pragma once

#include "ItemInfo.h"

#include <string>
#include <vector>

class TIniFile;

constexpr int FormatGroupCount = 4;
// Size of the caption table (groups and positions).
constexpr int FormatTableSize = 51;
// The format the batch uses when the settings hold no "FormatCode".
constexpr int DefaultFormatCode = 1;

// Heading of a group, empty outside 0..FormatGroupCount-1.
std::string FormatGroupCaption(int group);
// Caption of the entry at group and position, empty for an unused cell.
std::string FormatCaption(int group, int position);
// Caption of a format code, empty when the code names no entry.
std::string FormatCodeCaption(int code);
// Every format code in catalogue order.
std::vector<int> FormatCodes();
// True for an entry of the audio group: a format whose output holds no picture.
bool IsAudioFormatCode(int code);
// True for an entry of the archive group: Matroska or WebM keeping every track at a chosen quality.
bool IsArchiveFormatCode(int code);

// One line of the picker: what it stands for and its text.
struct TFormatLine {
    TItemInfo Info;
    std::string Caption;
};

TFormatLine GroupHeadingLine(int group, bool collapsed);
// The entry lines of a group among its first positionLimit positions, in position order.
std::vector<TFormatLine> GroupEntryLines(int group, int positionLimit);

// The "lstformat" state of a group in the settings file (true = collapsed, the default).
bool ReadGroupCollapsed(const TIniFile& settings, int group);
bool WriteGroupCollapsed(TIniFile& settings, int group, bool collapsed);

// "FormatCode" of section "settings" (default 1). A stored value that names no format gives way to the code
// whose caption "FormatName" is, else to 1.
int ReadFormatCode(const TIniFile& settings);
// When the stored "FormatCode" names no format: which format is used instead, to be shown once; else empty.
std::string FormatChoiceNotice(const TIniFile& settings);
// The caption as the catalogue shows it now: a caption an earlier version stored becomes the current one.
std::string CurrentFormatCaption(const std::string& caption);
// "FormatName" of section "settings" in its current wording; when absent, the caption of the stored code, so
// that the caption shown and the format converted agree on a fresh settings file.
std::string ReadFormatName(const TIniFile& settings);
// Writes "FormatName" and "FormatCode"; false when the file cannot be saved.
bool WriteFormatChoice(TIniFile& settings, const std::string& caption, int code);
