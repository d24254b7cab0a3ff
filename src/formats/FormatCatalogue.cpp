/*
 * Holds the fixed catalogue of output formats, where a code is group × 100 + position. From it the
 * file gives captions, group headings and list lines. It also reads and writes the chosen format
 * in the "settings" section of the settings file, and each group's collapsed state in "lstformat".
 * A stored FormatCode that names no format while FormatName does, or that is not a number, is
 * treated as garbage: reading replaces it with the code FormatName names, or with the default, and
 * FormatChoiceNotice explains the substitution.
 */
#include "FormatCatalogue.h"

#include "IniFile.h"

#include <array>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view settingsSection = "settings";
constexpr std::string_view groupStateSection = "lstformat";
// Group numbers are code / 100, so audio is 200 to 299 and archive is 300 to 399.
constexpr int audioGroup = 2;
constexpr int archiveGroup = 3;

constexpr std::array<std::string_view, FormatGroupCount> groupCaptions = {
    "Flash Video", "General Video Formats", "General Audio Formats", "Archive Formats"};

struct TCatalogueEntry {
    int Code;
    std::string_view Caption;
};

// Positions are the code's last two digits. The gaps leave no caption, so those codes are not
// listed.
constexpr TCatalogueEntry catalogue[] = {
    {0, "Flash Video Format (*.flv)"},
    {1, "Flash SWF Format (*.swf)"},
    {100, "MPEG-1 Video (*.mpg)"},
    {101, "MPEG-2 Video (*.mpg)"},
    {102, "MPEG-4 Video (*.mp4)"},
    {103, "H.264/MPEG-4 AVC Video (*.mp4)"},
    {104, "AVI Video (*.avi)"},
    {105, "WMV Video (*.wmv)"},
    {106, "Divx Video (*.avi)"},
    {107, "Xvid Video (*.avi)"},
    {108, "DV - NTSC -Digital Video Format (*.dv)"},
    {109, "DV - PAL -Digital Video Format (*.dv)"},
    {200, "MP3 MPEG Layer-3 Audio (*.mp3)"},
    {201, "AAC Advanced Audio Codec (*.aac)"},
    {202, "M4A MPEG-4 Audio (*.m4a)"},
    {203, "WMA - Windows Media Audio (*.wma)"},
    {204, "WAV - Waveform Audio (*.wav)"},
    {205, "OGG Vorbis Audio Codec (*.ogg)"},
    {206, "AC-3 Audio Codec (*.ac3)"},
    {300, "MKV — H.264 (*.mkv)"},
    {301, "MKV — H.265/HEVC (*.mkv)"},
    {302, "MKV — AV1 (*.mkv)"},
    {303, "WebM — VP9 + Opus (*.webm)"},
    {304, "MKV — copy, no re-encoding (*.mkv)"},
};

// Captions an earlier version stored in "FormatName", with the code whose caption replaces them.
constexpr TCatalogueEntry earlierCaptions[] = {
    {201, "AAC Advenced Audio Codec (*.aac)"},
    {203, "WMA - Windows Meida Audio (*.wma)"},
};

} // namespace

std::string FormatGroupCaption(int group) {
    if (group < 0 || group >= FormatGroupCount) return {};
    return std::string(groupCaptions[group]);
}

std::string FormatCaption(int group, int position) {
    // A group at or beyond FormatTableSize is also refused here, even though only four groups have
    // captions.
    if (group < 0 || group >= FormatTableSize || position < 0 || position >= FormatTableSize) return {};
    return FormatCodeCaption(group * 100 + position);
}

std::string FormatCodeCaption(int code) {
    for (const TCatalogueEntry& e : catalogue)
        if (e.Code == code) return std::string(e.Caption);
    return {};
}

std::vector<int> FormatCodes() {
    std::vector<int> codes;
    for (const TCatalogueEntry& e : catalogue)
        codes.push_back(e.Code);
    return codes;
}

bool IsAudioFormatCode(int code) {
    // For example, 203 is audio while 207 is not, since 207 has no entry.
    return code / 100 == audioGroup && !FormatCodeCaption(code).empty();
}

bool IsArchiveFormatCode(int code) {
    return code / 100 == archiveGroup && !FormatCodeCaption(code).empty();
}

TFormatLine GroupHeadingLine(int group, bool collapsed) {
    TFormatLine line;
    line.Info.IsGroup = true;
    line.Info.Collapsed = collapsed;
    // A heading's Code holds its group number, not a format code.
    line.Info.Code = group;
    line.Caption = FormatGroupCaption(group);
    return line;
}

std::vector<TFormatLine> GroupEntryLines(int group, int positionLimit) {
    std::vector<TFormatLine> lines;
    // Empty captions are skipped, so gaps in the codes make no lines.
    for (int position = 0; position < positionLimit && position < FormatTableSize; ++position) {
        std::string caption = FormatCaption(group, position);
        if (caption.empty()) continue;
        TFormatLine line;
        line.Info.IsEntry = true;
        line.Info.Code = group * 100 + position;
        line.Caption = std::move(caption);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ReadGroupCollapsed(const TIniFile& settings, int group) {
    // A group with no stored state shows collapsed.
    return settings.ReadBool(std::string(groupStateSection), std::to_string(group), true);
}

bool WriteGroupCollapsed(TIniFile& settings, int group, bool collapsed) {
    return settings.WriteBool(std::string(groupStateSection), std::to_string(group), collapsed);
}

namespace {

// The stored "FormatCode" when it names an entry of the catalogue; nullopt when it is something else.
std::optional<int> storedFormatCode(const TIniFile& settings) {
    const int code = settings.ReadInteger(std::string(settingsSection), "FormatCode", -1);
    // A missing key reads as -1, which no entry has.
    if (!FormatCodeCaption(code).empty()) return code;
    return std::nullopt;
}

// The code whose caption the stored "FormatName" is; nullopt when it names no entry.
std::optional<int> namedFormatCode(const TIniFile& settings) {
    // Mapped through CurrentFormatCaption, so that a misspelled earlier caption still finds its
    // code.
    const std::string name =
        CurrentFormatCaption(settings.ReadString(std::string(settingsSection), "FormatName", ""));
    for (const int code : FormatCodes())
        if (FormatCodeCaption(code) == name) return code;
    return std::nullopt;
}

// A stored "FormatCode" that names no format while "FormatName" does, or that is no number at all.
bool storedFormatCodeIsGarbage(const TIniFile& settings) {
    const std::string key = "FormatCode";
    if (!settings.ValueExists(std::string(settingsSection), key) || storedFormatCode(settings)) return false;
    // The two reads agree only when the stored text is read as an integer; text that is no number
    // gives back each read's own default, -1 and -2.
    const bool number = settings.ReadInteger(std::string(settingsSection), key, -1) ==
                        settings.ReadInteger(std::string(settingsSection), key, -2);
    // A number that names no format and has no matching FormatName is not garbage and is kept.
    return namedFormatCode(settings) || !number;
}

} // namespace

int ReadFormatCode(const TIniFile& settings) {
    // A code that names no format gives way to the one the caption names, so that what is shown is what
    // converts; a code that is no number, to the default. Another number stays, for the profile to refuse.
    if (!storedFormatCodeIsGarbage(settings))
        return settings.ReadInteger(std::string(settingsSection), "FormatCode", DefaultFormatCode);
    // Reached only for garbage: the code FormatName names, else the default.
    return namedFormatCode(settings).value_or(DefaultFormatCode);
}

std::string FormatChoiceNotice(const TIniFile& settings) {
    // No notice when the stored code is kept as it is.
    if (!storedFormatCodeIsGarbage(settings)) return {};
    const int code = ReadFormatCode(settings);
    const std::string stored = settings.ReadString(std::string(settingsSection), "FormatCode", "");
    return "The stored FormatCode \"" + stored + "\" of " + settings.FileName() + " names no format; " +
           (namedFormatCode(settings) ? "the format FormatName names, " : "the default format, ") + "\"" +
           FormatCodeCaption(code) + "\" (code " + std::to_string(code) + "), is used.";
}

std::string CurrentFormatCaption(const std::string& caption) {
    // Only the listed earlier captions are mapped; any other text comes back unchanged.
    for (const TCatalogueEntry& e : earlierCaptions)
        if (e.Caption == caption) return FormatCodeCaption(e.Code);
    return caption;
}

std::string ReadFormatName(const TIniFile& settings) {
    // For a garbage code, the name shown is the caption of the corrected code.
    if (storedFormatCodeIsGarbage(settings)) return FormatCodeCaption(ReadFormatCode(settings));
    return CurrentFormatCaption(settings.ReadString(std::string(settingsSection), "FormatName",
                                                    FormatCodeCaption(ReadFormatCode(settings))));
}

bool WriteFormatChoice(TIniFile& settings, const std::string& caption, int code) {
    // If writing FormatName fails, FormatCode is not written and false is returned.
    return settings.WriteString(std::string(settingsSection), "FormatName", caption) &&
           settings.WriteInteger(std::string(settingsSection), "FormatCode", code);
}
