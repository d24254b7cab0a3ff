/*
 * Checks a user's choice of title, audio and subtitle against the disc and hands the result to the
 * plug-in. ApplyDvdTitleChoice lists the titles at root, reads the chosen one and fills a
 * TDvdParam. The defaults are title 1, the title's first audio stream, and a forced subtitle in
 * that audio's language from DefaultSubtitleStreamId. Option texts go through ParseDvdNumber, and
 * every refusal sets error and returns false before SetDvdParam is called.
 */
#include "DvdTitleChoice.h"

#include "DVDPlugIn.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// On failure the option's name goes into error, so the message says which option was wrong.
bool parseOption(const char* name, const std::string& text, int32_t& value, std::string& error) {
    if (ParseDvdNumber(text, value)) return true;
    error = std::string("Invalid value \"") + text + "\" for " + name +
            ": a decimal or 0x-prefixed hexadecimal number is expected";
    return false;
}

} // namespace

// Uses the last audio entry with the id. If there is none, or it has no language, the result is 0,
// meaning no subtitle; otherwise the first forced subtitle in the same language wins.
int32_t DefaultSubtitleStreamId(const TDvdTitleInfo& title, int32_t audioStreamId) {
    const TDvdAudioInfo* audio = nullptr;
    for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i)
        if (title.Audio[i].StreamId == audioStreamId) audio = &title.Audio[i];
    if (!audio || !audio->Language[0]) return 0;
    for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i) {
        const TDvdSubtitleInfo& subtitle = title.Subtitles[i];
        if (subtitle.Forced && strncmp(subtitle.Language, audio->Language, DvdLanguageSize) == 0)
            return subtitle.StreamId;
    }
    return 0;
}

bool ParseDvdNumber(const std::string& text, int32_t& value) {
    // The hex form needs at least one character after the prefix; a bare "0x" falls to the decimal
    // path and fails at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    // Signs are refused here because from_chars accepts a minus for a signed type. Trailing
    // characters and out-of-range values also fail, and value is left untouched: "0x1F" gives 31,
    // while "12a" fails.
    if (first == last || *first == '-' || *first == '+') return false;
    int32_t parsed = 0;
    const auto [end, status] = std::from_chars(first, last, parsed, hex ? 16 : 10);
    if (status != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

std::string DvdStreamIdText(int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(id));
    return text;
}

// Titles are numbered from 1 for the user and from 0 for the plug-in. EnumDvdTitles throws if the
// plug-in is not loaded.
bool ApplyDvdTitleChoice(const std::string& root, const TDvdTitleChoice& choice, std::string& error) {
    int32_t number = 1;
    if (!choice.Title.empty() && !parseOption("-dvd_title", choice.Title, number, error)) return false;
    const int32_t count = EnumDvdTitles(root);
    if (count < 1) {
        error = "No DVD title(s) found. Maybe not a valid DVD.";
        const std::string reason = DvdPlugInErrorText();
        if (!reason.empty()) error += " " + reason;
        return false;
    }
    if (number < 1 || number > count) {
        error = "Title " + std::to_string(number) + " does not exist: the disc has " + std::to_string(count) +
                (count == 1 ? " title" : " titles");
        return false;
    }
    TDvdTitleInfo title;
    if (!GetDvdTitle(number - 1, title)) {
        error = DvdPlugInErrorText();
        if (error.empty()) error = "Title #" + std::to_string(number) + " is invalid";
        return false;
    }
    TDvdParam param{number - 1, 0, 1, 0, 0, 2, 0};
    if (title.AudioCount > 0) param.AudioStreamId = title.Audio[0].StreamId;
    if (!choice.Audio.empty()) {
        if (!parseOption("-dvd_audio", choice.Audio, param.AudioStreamId, error)) return false;
        bool found = false;
        for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i)
            found |= title.Audio[i].StreamId == param.AudioStreamId;
        if (!found) {
            error = "Title " + std::to_string(number) + " has no audio stream " +
                    DvdStreamIdText(param.AudioStreamId);
            return false;
        }
    }
    // The default subtitle follows the final audio choice, so it is computed only after the audio
    // option is checked.
    param.SubtitleStreamId = DefaultSubtitleStreamId(title, param.AudioStreamId);
    if (!choice.Subtitle.empty()) {
        if (!parseOption("-dvd_subtitle", choice.Subtitle, param.SubtitleStreamId, error)) return false;
        // An explicit 0 is accepted as "no subtitle" even though no stream has that id.
        bool found = param.SubtitleStreamId == 0;
        for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i)
            found |= title.Subtitles[i].StreamId == param.SubtitleStreamId;
        if (!found) {
            error = "Title " + std::to_string(number) + " has no subtitle stream " +
                    DvdStreamIdText(param.SubtitleStreamId);
            return false;
        }
    }
    SetDvdParam(param);
    return true;
}
