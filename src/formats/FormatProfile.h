// The per-format sections ("formatInfo" + code) of the profile file and of the user settings file: the
// value lists the profile offers, the display names of encoders and channels with the values written for
// them, the volume rule, and the reading of the user's choices.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TIniFile;

// "formatInfo" + the decimal code.
std::string FormatSection(int code);
// The code a section name stands for ("formatInfo103": 103); nullopt for another name.
std::optional<int> FormatSectionCode(const std::string& section);

// The value lists of a profile section, in the order the settings dialog loads them.
enum TProfileList {
    plVideoSize,
    plVideoBitRate,
    plFrameRate,
    plVideoEncoder,
    plAudioBitRate,
    plSampleRate,
    plAudioEncoder,
    plChannel,
    plVolume,
    plQuality, // constant quality of the archive formats (the encoder's CRF), instead of a bit rate
    plSpeed,   // the encoder's speed preset
    plCount
};

struct TProfileListKeys {
    const char* ListKey;  // profile key of the list, e.g. "VideoSize"
    const char* IndexKey; // item index key, e.g. "iVideoSize" (profile default and user choice)
    const char* ValueKey; // user key of the value written for the item, e.g. "paraVideoSize"
    bool EmptyIsAbsent;   // an empty value means "no list" (all but the first three)
};
const TProfileListKeys& ProfileListKeys(TProfileList list);

// A list value split at every ","; the texts between commas are kept as written (a trailing "," gives
// a last empty item).
std::vector<std::string> SplitProfileList(const std::string& value);
// The list of a profile section; nullopt when it is absent ("null", a missing key, or an empty value
// where that means absent).
std::optional<std::vector<std::string>> ReadProfileList(const TIniFile& profile, int code, TProfileList list);

// Display names (compared without regard to case) to the values written for them; nullopt for a name
// that is not in the table.
std::optional<std::string> VideoEncoderValue(const std::string& displayName);
std::optional<std::string> AudioEncoderValue(const std::string& displayName);
std::optional<std::string> ChannelValue(const std::string& displayName);
// The engine volume of a volume item: the text without its last character is a percentage, and 25, 50,
// 75, 100, 125, 150, 175, 200, 250, 300, 350 and 400 give 256 * p / 100; nullopt for any other
// percentage. Raises EConvertError when the percentage is not an integer.
std::optional<int> VolumeValue(const std::string& item);

// What the settings dialog writes under a user key when the profile's default items are chosen;
// nullopt when the list or the item is missing or the item has no value in its table.
std::optional<std::string> ProfileDefaultValue(const TIniFile& profile, int code, const std::string& userKey);

// A user choice of a format. When the user's settings hold a section for the format, its key (default
// def); before the user has saved any choice for the format, the value its profile's default items
// stand for, so that a fresh user converts with the profile's defaults (def when there is none).
std::string UserFormatValue(const TIniFile& settings, const TIniFile& profile, int code,
                            const std::string& key, const std::string& def);

// The item index chosen in a list, by the same rule: the user's index (default 0) once the user saved
// choices for the format, else the profile's default index (default 0).
int UserFormatIndex(const TIniFile& settings, const TIniFile& profile, int code, TProfileList list);

// Why the profile cannot describe the format: the file cannot be read, or it has no section for a format
// that makes pictures (or for a code outside the catalogue), which would otherwise convert with the
// defaults of a missing section (sound only). Names the file and the section; empty when it can.
std::string ProfileSectionProblem(const TIniFile& profile, int code);

// Why a format that makes pictures would lose them: the video encoder that the user's section
// ("paraVideoEncoder") or, before the user chose, the profile's default items ("VideoEncoder",
// "iVideoEncoder") give is missing or names none. Names the file, the section and the key; empty when the
// format keeps its pictures or makes none.
std::string VideoEncoderProblem(const TIniFile& settings, const TIniFile& profile, int code);
// The same for the profile alone: its default items name no video encoder for a format that makes pictures.
std::string ProfileVideoEncoderProblem(const TIniFile& profile, int code);
// Keys a section of the file gives twice with different values ("VideoEncoder" "h264" and "null"); names the
// file, the section, the key and its values; empty when there is none.
std::string ConflictingKeysProblem(const TIniFile& file, const std::string& section);

// The profile's "FileExt" of a format (default "mp4").
std::string FormatFileExt(const TIniFile& profile, int code);
