/*
 * Reads the per-format sections of the profile file and of the user's settings file. The listKeys
 * table ties each TProfileList to its three keys, ReadProfileList splits a profile list, and the
 * lookup tables turn an item's display name into the value written for it; ProfileDefaultValue
 * chains these to give what the profile's default items stand for. UserFormatValue and
 * UserFormatIndex read the user's section whenever it exists and fall back to the profile only
 * before the user has saved one. The Problem functions check the same sources and return a message
 * naming file, section and key, or empty when there is nothing to report.
 */
#include "FormatProfile.h"

#include "FormatCatalogue.h"
#include "IniFile.h"
#include "NumberText.h"

#include <array>
#include <filesystem>
#include <utility>

namespace {

// Indexed by TProfileList through ProfileListKeys, so the rows must stay in the enum's order. Only
// the first three rows take an empty value as a list holding one empty item; the rest read it as
// no list.
constexpr std::array<TProfileListKeys, plCount> listKeys{{
    {"VideoSize", "iVideoSize", "paraVideoSize", false},
    {"VideoBitRate", "iVideoBitRate", "paraVideoBitRate", false},
    {"FrameRate", "iFrameRate", "paraFrameRate", false},
    {"VideoEncoder", "iVideoEncoder", "paraVideoEncoder", true},
    {"AudioBitRate", "iAudioBitRate", "paraAudioBitRate", true},
    {"SampleRate", "iSampleRate", "paraSampleRate", true},
    {"AudioEncoder", "iAudioEncoder", "paraAudioEncoder", true},
    {"Channel", "iChannel", "paraChannel", true},
    {"Volume", "iVolume", "paraVolume", true},
    {"Quality", "iQuality", "paraQuality", true},
    {"Speed", "iSpeed", "paraSpeed", true},
}};

using TNameTable = std::pair<const char*, const char*>;

// Display name to written value, e.g. a profile item "H264" is found as "h264" and writes
// "libx264".
constexpr TNameTable videoEncoders[] = {
    {"mpeg-4", "mpeg4"},
    {"3gp", "3gp"},
    {"3g2", "3g2"},
    {"xvid", "libxvid"},
    {"mov", "mov"},
    {"wmv1", "wmv1"},
    {"wmv2", "wmv2"},
    {"wmv3", "wmv3"},
    {"flv", "flv"},
    {"swf", "swf"},
    {"msmpeg4", "msmpeg4"},
    {"msmpeg4v1", "msmpeg4v1"},
    {"msmpeg4v2", "msmpeg4v2"},
    {"mpeg1video", "mpeg1video"},
    {"mpeg2video", "mpeg2video"},
    {"h263", "h263"},
    {"h263p", "h263p"},
    {"rawvideo", "rawvideo"},
    {"rv10", "rv10"},
    {"rv20", "rv20"},
    {"dvvideo", "dvvideo"},
    {"huffyuv", "huffyuv"},
    {"ljpeg", "ljpeg"},
    {"mjpeg", "mjpeg"},
    {"svq1", "svq1"},
    {"zlib", "zlib"},
    {"h264", "libx264"},
    {"h265", "libx265"},
    {"av1", "libsvtav1"},
    {"vp9", "libvpx-vp9"},
    {"copy", "copy"},
};

constexpr TNameTable audioEncoders[] = {
    {"mp3", "libmp3lame"},
    {"ogg", "vorbis"},
    {"mp2", "mp2"},
    {"aac", "libfaac"},
    {"ac-3", "ac3"},
    {"flac", "libflac"},
    {"amr_nb", "libopencore_amrnb"},
    {"pcm_s16", "pcm_s16le"},
    {"pcm_u16", "pcm_u16le"},
    {"pcm_alaw", "pcm_alaw"},
    {"pcm_mulaw ", "pcm_mulaw"},
    {"adpcm_ms", "adpcm_ms"},
    {"adpcm_ima_wav", "adpcm_ima_wav"},
    {"wma1", "wmav1"},
    {"wma2", "wmav2"},
    {"pass through", "copy"},
    {"opus", "libopus"},
};

// "as source" maps to itself; the other two write the channel count as text.
constexpr TNameTable channels[] = {
    {"as source", "as source"},
    {"mono 1 channel", "1"},
    {"stereo 2 channels", "2"},
};

// The only percentages VolumeValue accepts; any other gives nullopt.
constexpr int volumePercentages[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};

// Linear search of the lowercased name against the display column as written, so a display name
// here can only match if it is in lower case; the first match wins.
template <size_t N> std::optional<std::string> lookUp(const TNameTable (&table)[N], const std::string& name) {
    const std::string lower = LowerText(name);
    for (const auto& [display, value] : table)
        if (lower == display) return std::string(value);
    return std::nullopt;
}

} // namespace

std::string FormatSection(int code) {
    return "formatInfo" + std::to_string(code);
}

// The prefix match ignores case, so "FORMATINFO7" gives 7 although FormatSection writes
// "formatInfo". A name that is only the prefix, or shorter, gives nullopt; otherwise IntegerOf on
// the rest decides the result.
std::optional<int> FormatSectionCode(const std::string& section) {
    const std::string prefix = "formatinfo";
    if (section.size() <= prefix.size() || LowerText(section.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    return IntegerOf(section.substr(prefix.size()));
}

// std::array::at throws std::out_of_range for plCount or any value past it.
const TProfileListKeys& ProfileListKeys(TProfileList list) {
    return listKeys.at(list);
}

// Each comma closes one item and the text after the last comma is always pushed, so the result is
// never empty: "" gives one empty item, "a,,b" gives "a", "" and "b", and no item is trimmed.
std::vector<std::string> SplitProfileList(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(value.substr(start));
            return items;
        }
        items.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
}

std::optional<std::vector<std::string>> ReadProfileList(const TIniFile& profile, int code,
                                                        TProfileList list) {
    const TProfileListKeys& keys = ProfileListKeys(list);
    // The "null" default lets a missing key and an explicit null be treated alike; for the first
    // three lists an empty value still becomes a one-item list.
    const std::string value = profile.ReadString(FormatSection(code), keys.ListKey, "null");
    if (value == "null" || (keys.EmptyIsAbsent && value.empty())) return std::nullopt;
    return SplitProfileList(value);
}

std::optional<std::string> VideoEncoderValue(const std::string& displayName) {
    return lookUp(videoEncoders, displayName);
}

std::optional<std::string> AudioEncoderValue(const std::string& displayName) {
    return lookUp(audioEncoders, displayName);
}

std::optional<std::string> ChannelValue(const std::string& displayName) {
    return lookUp(channels, displayName);
}

std::optional<int> VolumeValue(const std::string& item) {
    // Drops the last character (the percent sign of "150%") and parses the rest: 150 gives 256 *
    // 150 / 100 = 384, 25 gives 64. Every listed percentage is a multiple of 25, so the integer
    // division is exact.
    const int percentage = StrToInt(item.empty() ? item : item.substr(0, item.size() - 1));
    for (const int listed : volumePercentages)
        if (percentage == listed) return 256 * percentage / 100;
    return std::nullopt;
}

// Finds the list whose ValueKey equals userKey ignoring case, e.g. "paraVideoEncoder", then takes
// the profile's default item at its index key. Example: VideoEncoder "h264,vp9" with
// iVideoEncoder=1 gives "vp9" and so "libvpx-vp9". A user key that matches no list gives nullopt.
std::optional<std::string> ProfileDefaultValue(const TIniFile& profile, int code,
                                               const std::string& userKey) {
    const std::string key = LowerText(userKey);
    for (int i = 0; i < plCount; ++i) {
        const auto list = static_cast<TProfileList>(i);
        const TProfileListKeys& keys = ProfileListKeys(list);
        if (LowerText(keys.ValueKey) != key) continue;
        const auto items = ReadProfileList(profile, code, list);
        if (!items) return std::nullopt;
        const int index = profile.ReadInteger(FormatSection(code), keys.IndexKey, 0);
        // A missing index key reads as 0, so the first item is the default; an index outside the
        // list gives nullopt rather than any item.
        if (index < 0 || index >= static_cast<int>(items->size())) return std::nullopt;
        const std::string& item = (*items)[index];
        switch (list) {
        case plVideoEncoder:
            return VideoEncoderValue(item);
        case plAudioEncoder:
            return AudioEncoderValue(item);
        case plChannel:
            return ChannelValue(item);
        case plVolume: {
            // The percentage is checked with IntegerOf first because VolumeValue's StrToInt raises
            // on text that is not an integer; this way such an item gives nullopt. A valid item is
            // written as decimal text, e.g. "100%" gives "256".
            const auto percentage = IntegerOf(item.empty() ? item : item.substr(0, item.size() - 1));
            if (!percentage) return std::nullopt;
            const auto volume = VolumeValue(item);
            return volume ? std::optional<std::string>(std::to_string(*volume)) : std::nullopt;
        }
        default:
            // Sizes, bit rates, frame and sample rates, quality and speed are written as the item
            // text itself.
            return item;
        }
    }
    return std::nullopt;
}

std::string UserFormatValue(const TIniFile& settings, const TIniFile& profile, int code,
                            const std::string& key, const std::string& def) {
    const std::string section = FormatSection(code);
    // The whole section decides: once the user has any section for the format, a key missing from
    // it gives def, not the profile's default.
    if (settings.SectionExists(section)) return settings.ReadString(section, key, def);
    return ProfileDefaultValue(profile, code, key).value_or(def);
}

int UserFormatIndex(const TIniFile& settings, const TIniFile& profile, int code, TProfileList list) {
    const std::string section = FormatSection(code);
    const char* key = ProfileListKeys(list).IndexKey;
    // Same section test as UserFormatValue, so a value and its index are taken from the same file.
    if (settings.SectionExists(section)) return settings.ReadInteger(section, key, 0);
    return profile.ReadInteger(section, key, 0);
}

std::string ProfileSectionProblem(const TIniFile& profile, int code) {
    const std::string section = FormatSection(code);
    // Audio-group formats pass without a section, since they make no pictures either way.
    if (profile.SectionExists(section) || IsAudioFormatCode(code)) return {};
    const std::string& file = profile.FileName();
    const std::string needed = "format code " + std::to_string(code) + " needs its section [" + section + "]";
    // A read failure is reported first, then a missing file, and only then a missing section, so
    // the message names the earliest cause.
    if (const std::string problem = profile.ReadProblem(); !problem.empty()) return problem + "; " + needed;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return "The format profile " + file + " is missing; " + needed;
    return "The format profile " + file + " has no section [" + section + "] for format code " +
           std::to_string(code);
}

std::string ConflictingKeysProblem(const TIniFile& file, const std::string& section) {
    const auto conflicts = file.ConflictingValues(section);
    if (conflicts.empty()) return {};
    // Only the first conflict is reported; its values are quoted and joined, e.g. "h264" and
    // "null".
    const auto& [key, values] = conflicts.front();
    std::string given;
    for (const std::string& value : values)
        given += (given.empty() ? "\"" : " and \"") + value + "\"";
    return file.FileName() + ", section [" + section + "]: the key " + key +
           " is given more than once with different values (" + given + ")";
}

std::string ProfileVideoEncoderProblem(const TIniFile& profile, int code) {
    // Audio formats and codes the catalogue does not name have no video encoder to check.
    if (IsAudioFormatCode(code) || FormatCodeCaption(code).empty()) return {};
    const std::string section = FormatSection(code);
    if (!profile.SectionExists(section)) return {}; // ProfileSectionProblem tells
    const TProfileListKeys& keys = ProfileListKeys(plVideoEncoder);
    const std::string where = "The format profile " + profile.FileName() + ", section [" + section + "]: ";
    const std::string makes = "; format " + std::to_string(code) + " (" + FormatCodeCaption(code) +
                              ") would be converted without its pictures";
    // Only a conflict on the list key or its index key counts here. "the key " before and a space
    // after the name make the match cover the whole key name; twice already begins with the file
    // name, hence the prefix added to it.
    if (const std::string twice = ConflictingKeysProblem(profile, section); !twice.empty()) {
        for (const char* key : {keys.ListKey, keys.IndexKey})
            if (twice.find("the key " + std::string(key) + " ") != std::string::npos)
                return "The format profile " + twice + makes;
    }
    const auto items = ReadProfileList(profile, code, plVideoEncoder);
    if (!items)
        return where + "the key " + keys.ListKey + " (\"" + profile.ReadString(section, keys.ListKey, "") +
               "\") lists no video encoder" + makes;
    // IntegerOf on the raw text rejects an index that is not a whole number, whatever ReadInteger
    // returned for it. items is never empty, so size() - 1 below cannot wrap.
    const std::string indexText = profile.ReadString(section, keys.IndexKey, "0");
    const int index = profile.ReadInteger(section, keys.IndexKey, 0);
    if (!IntegerOf(indexText) || index < 0 || index >= static_cast<int>(items->size()))
        return where + "the key " + keys.IndexKey + " (\"" + indexText + "\") is not an item of " +
               keys.ListKey + " (items 0 to " + std::to_string(items->size() - 1) + ")" + makes;
    const std::string& item = (*items)[index];
    // The item must be a display name of videoEncoders: "H265" passes, any name not in the table
    // fails.
    if (!VideoEncoderValue(item))
        return where + "the key " + keys.ListKey + " names \"" + item +
               "\", which is not a video encoder of this program" + makes;
    return {};
}

std::string VideoEncoderProblem(const TIniFile& settings, const TIniFile& profile, int code) {
    if (IsAudioFormatCode(code) || FormatCodeCaption(code).empty()) return {};
    const std::string section = FormatSection(code);
    // Before the user has a section, only the profile's default items can name the encoder.
    if (!settings.SectionExists(section)) return ProfileVideoEncoderProblem(profile, code);
    const char* key = ProfileListKeys(plVideoEncoder).ValueKey;
    // With a user section, any non-blank value passes; it is not checked against videoEncoders.
    if (!TrimText(settings.ReadString(section, key, "")).empty()) return {};
    return "The settings file " + settings.FileName() + ", section [" + section + "]: the key " + key +
           " names no video encoder, so format " + std::to_string(code) + " (" + FormatCodeCaption(code) +
           ") would be converted without its pictures. Choose its video encoder in Settings.";
}

// A missing section or key gives "mp4".
std::string FormatFileExt(const TIniFile& profile, int code) {
    return profile.ReadString(FormatSection(code), "FileExt", "mp4");
}
