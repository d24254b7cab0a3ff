/*
 * Turns the language, format, channel and id fields of DVD stream records into readable text and
 * codes. Two-letter language codes are looked up in one table that gives both the three-letter
 * code and the language's own name; unknown codes pass through unchanged. DvdAudioText and
 * DvdSubtitleText build the label of one stream from these pieces. DvdChosenStreamsText finds the
 * chosen audio and subtitle in a title and describes both.
 */
#include "DvdStreamNames.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Rows are matched on Code alone, so two codes may share a three-letter code and name, as "he" and
// "iw" do.
struct TLanguage {
    const char* Code;
    const char* Code3; // ISO 639-2, bibliographic
    const char* Name;
};

// ISO 639-1 codes of the languages discs carry, with their three-letter codes and each language's name
// for itself.
constexpr TLanguage languages[] = {
    {"af", "afr", "Afrikaans"},  {"ar", "ara", "العربية"},     {"bg", "bul", "Български"},
    {"bn", "ben", "বাংলা"},      {"ca", "cat", "Català"},      {"cs", "cze", "Čeština"},
    {"cy", "wel", "Cymraeg"},    {"da", "dan", "Dansk"},       {"de", "ger", "Deutsch"},
    {"el", "gre", "Ελληνικά"},   {"en", "eng", "English"},     {"eo", "epo", "Esperanto"},
    {"es", "spa", "Español"},    {"et", "est", "Eesti"},       {"eu", "baq", "Euskara"},
    {"fa", "per", "فارسی"},      {"fi", "fin", "Suomi"},       {"fr", "fre", "Français"},
    {"ga", "gle", "Gaeilge"},    {"gl", "glg", "Galego"},      {"he", "heb", "עברית"},
    {"hi", "hin", "हिन्दी"},      {"hr", "hrv", "Hrvatski"},    {"hu", "hun", "Magyar"},
    {"hy", "arm", "Հայերեն"},    {"id", "ind", "Indonesia"},   {"is", "ice", "Íslenska"},
    {"it", "ita", "Italiano"},   {"iw", "heb", "עברית"},       {"ja", "jpn", "日本語"},
    {"ka", "geo", "ქართული"},    {"kk", "kaz", "Қазақ"},       {"ko", "kor", "한국어"},
    {"la", "lat", "Latina"},     {"lt", "lit", "Lietuvių"},    {"lv", "lav", "Latviešu"},
    {"mk", "mac", "Македонски"}, {"ms", "may", "Melayu"},      {"mt", "mlt", "Malti"},
    {"nl", "dut", "Nederlands"}, {"no", "nor", "Norsk"},       {"pl", "pol", "Polski"},
    {"pt", "por", "Português"},  {"ro", "rum", "Română"},      {"ru", "rus", "Русский"},
    {"sk", "slo", "Slovenčina"}, {"sl", "slv", "Slovenščina"}, {"sq", "alb", "Shqip"},
    {"sr", "srp", "Српски"},     {"sv", "swe", "Svenska"},     {"ta", "tam", "தமிழ்"},
    {"th", "tha", "ไทย"},        {"tl", "tgl", "Tagalog"},     {"tr", "tur", "Türkçe"},
    {"uk", "ukr", "Українська"}, {"ur", "urd", "اردو"},        {"vi", "vie", "Tiếng Việt"},
    {"zh", "chi", "中文"},
};

struct TFormat {
    int32_t Code;
    const char* Name;
};

// Searched by format code; a code with no row leaves the format part of the label empty.
constexpr TFormat audioFormats[] = {{dfAC3, "AC-3"}, {dfDTS, "DTS"}, {dfLPCM, "LPCM"}, {dfMPA, "MPEG audio"}};

// Channel counts as speaker layouts: front and surround channels, then the low-frequency one.
constexpr const char* channelLayouts[] = {"1.0", "2.0", "3.0", "4.0", "5.0", "5.1", "6.1", "7.1"};

// Unlike the function of the same name in DvdSourceFacts.cpp, this one keeps the two-letter code,
// so the name table can be searched with it.
std::string languageOf(const char (&language)[DvdLanguageSize]) {
    return std::string(language, strnlen(language, DvdLanguageSize));
}

std::string idText(int32_t id) {
    char text[16];
    // Uppercase hex, padded to two digits, in parentheses: id 5 gives "(0x05)".
    std::snprintf(text, sizeof text, "(0x%02X)", unsigned(id));
    return text;
}

} // namespace

std::string DvdLanguageName(const std::string& code) {
    // An empty code reads "Unknown", and a code missing from the table is shown as it is.
    if (code.empty()) return "Unknown";
    for (const TLanguage& language : languages)
        if (code == language.Code) return language.Name;
    return code;
}

std::string DvdLanguageCode3(const std::string& code) {
    for (const TLanguage& language : languages)
        if (code == language.Code) return language.Code3;
    // Unknown codes, the empty one included, are returned unchanged.
    return code;
}

std::string DvdChannelsText(int32_t channels) {
    // Counts 1 to 8 map to layouts, so 6 gives "5.1"; any other count gives an empty string.
    if (channels < 1 || channels > int32_t(std::size(channelLayouts))) return {};
    return channelLayouts[channels - 1];
}

// A fully known stream reads like "English — AC-3 5.1 (0x81)". The dash appears only when a format
// or a channel layout was found, and the id always ends the label.
std::string DvdAudioText(const TDvdAudioInfo& audio) {
    std::string format;
    for (const TFormat& f : audioFormats)
        if (f.Code == audio.Format) format = f.Name;
    const std::string channels = DvdChannelsText(audio.Channels);
    if (!channels.empty()) format += (format.empty() ? "" : " ") + channels;
    std::string text = DvdLanguageName(languageOf(audio.Language));
    if (!format.empty()) text += " — " + format;
    return text + " " + idText(audio.StreamId);
}

std::string DvdSubtitleText(const TDvdSubtitleInfo& subtitle) {
    std::string text = DvdLanguageName(languageOf(subtitle.Language));
    if (subtitle.Forced) text += " — forced";
    return text + " " + idText(subtitle.StreamId);
}

// The defaults stand when no id matches. Subtitle id 0 always means no subtitle, and when an id
// repeats, the last match wins.
std::string DvdChosenStreamsText(const TDvdTitleInfo& title, int32_t audioStreamId,
                                 int32_t subtitleStreamId) {
    std::string text = "no audio";
    for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i)
        if (title.Audio[i].StreamId == audioStreamId) text = DvdAudioText(title.Audio[i]);
    std::string subtitle = "no subtitle";
    for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i)
        if (subtitleStreamId != 0 && title.Subtitles[i].StreamId == subtitleStreamId)
            subtitle = "subtitle " + DvdSubtitleText(title.Subtitles[i]);
    return text + ", " + subtitle;
}
