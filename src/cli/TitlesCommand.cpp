/*
 * Opens a disc's titles and lists each readable one, either as a text line with its streams
 * beneath, or as an object collected into a single {"titles": [...]} JSON document. A title that
 * cannot be read is reported on standard error and makes the status ecFailed, but the remaining
 * titles are still listed. Indices start at 0, while the printed numbers start at 1.
 */
#include "TitlesCommand.h"

#include "CommandSupport.h"
#include "DVDPlugIn.h"
#include "DvdStreamNames.h"
#include "DvdTitleRoleNames.h"
#include "ExitCode.h"
#include "FFmpegLoader.h"
#include "JsonText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// h:mm:ss of the duration rounded to whole seconds (ties to even).
std::string durationText(double seconds) {
    // Zero or negative durations give 0:00:00. For example, 3725.4 s rounds to 3725, which gives
    // 1:02:05.
    const long total = seconds > 0 ? long(std::nearbyint(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// The role of a title; a plug-in that cannot tell leaves the title checked, as an extra.
TDvdTitleRole roleOf(int32_t index) {
    TDvdTitleRole role;
    // The plug-in's error text becomes the reason; snprintf truncates it to fit Reason and always
    // terminates it.
    if (!GetDvdTitleRole(index, role)) {
        role.Role = drExtra;
        role.Checked = 1;
        const std::string reason = DvdPlugInErrorText();
        std::snprintf(role.Reason, sizeof role.Reason, "%s", reason.c_str());
    }
    return role;
}

void printTitle(int number, const TDvdTitleInfo& title, const TDvdTitleRole& role) {
    std::printf("Title %d: %s, %d x %d, %s, %d %s, %s%s\n", number, durationText(title.Seconds).c_str(),
                title.Width, title.Height, DvdFormatName(title.VideoFormat).c_str(), title.ChapterCount,
                title.ChapterCount == 1 ? "chapter" : "chapters", DvdRoleCaption(role).c_str(),
                role.Checked ? "" : " (not checked)");
    // Loops are also bounded by the array sizes, so a count larger than the arrays never reads
    // past them.
    for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i)
        std::printf("  audio: %s\n", DvdAudioText(title.Audio[i]).c_str());
    for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i)
        std::printf("  subtitle: %s\n", DvdSubtitleText(title.Subtitles[i]).c_str());
}

// The field need not be NUL-terminated, because strnlen stops at its size. An empty code becomes
// JSON null.
std::string languageJson(const char (&language)[DvdLanguageSize]) {
    const std::string code(language, strnlen(language, DvdLanguageSize));
    return code.empty() ? "null" : JsonString(code);
}

std::string titleJson(int number, const TDvdTitleInfo& title, const TDvdTitleRole& role) {
    std::string audio;
    for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i) {
        const TDvdAudioInfo& stream = title.Audio[i];
        audio += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(stream.StreamId) +
                 ", \"language\": " + languageJson(stream.Language) +
                 ", \"format\": " + JsonString(DvdFormatName(stream.Format)) +
                 ", \"channels\": " + std::to_string(stream.Channels) + "}";
    }
    std::string subtitles;
    for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i) {
        const TDvdSubtitleInfo& stream = title.Subtitles[i];
        subtitles += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(stream.StreamId) +
                     ", \"language\": " + languageJson(stream.Language) +
                     ", \"format\": " + JsonString(DvdFormatName(stream.Format)) +
                     ", \"forced\": " + (stream.Forced ? "true" : "false") + "}";
    }
    // The aspect comes only from WideScreen. same_as is null unless SameAs is positive.
    return "{\"title\": " + std::to_string(number) + ", \"duration\": " + JsonNumber(title.Seconds) +
           ", \"chapters\": " + std::to_string(title.ChapterCount) +
           ", \"width\": " + std::to_string(title.Width) + ", \"height\": " + std::to_string(title.Height) +
           ", \"aspect\": \"" + (title.WideScreen ? "16:9" : "4:3") + "\", \"audio\": [" + audio +
           "], \"subtitles\": [" + subtitles + "], \"role\": " + JsonString(DvdRoleName(role.Role)) +
           ", \"checked\": " + (role.Checked ? "true" : "false") +
           ", \"same_as\": " + (role.SameAs > 0 ? std::to_string(role.SameAs) : "null") +
           ", \"parts\": " + JsonNumbers(DvdRoleParts(role)) +
           ", \"reason\": " + JsonString(DvdRoleReason(role)) + "}";
}

} // namespace

int RunTitlesCommand(int argc, char** argv) {
    bool json = false;
    std::string root;
    // Accepts "--json" once and exactly one non-empty operand not starting with "--". A repeated
    // "--json", a second operand, an empty word or any other option clears root, so the usage is
    // printed.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 && !json) {
            json = true;
        } else if (root.empty() && argv[i][0] != '\0' && std::strncmp(argv[i], "--", 2) != 0) {
            root = argv[i];
        } else {
            root.clear();
            break;
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: quintordvd-cli titles [--json] DVD\n");
        return ecUsage;
    }
    const int32_t count = OpenDiscTitles(root);
    if (count < 1) return ecFailed;
    int status = ecDone;
    std::string listed;
    for (int32_t i = 0; i < count; ++i) {
        TDvdTitleInfo title;
        if (!GetDvdTitle(i, title)) {
            // Flushing first keeps the error after the titles already printed when both streams
            // share a destination.
            std::fflush(stdout);
            std::fprintf(stderr, "Title #%d is invalid: %s\n", i + 1, DvdTitleErrorText(i).c_str());
            status = ecFailed;
            continue;
        }
        const TDvdTitleRole role = roleOf(i);
        // Each object goes on its own indented line. With no readable title the output is
        // {"titles": [ followed by a newline and ]}.
        if (json)
            listed += std::string(listed.empty() ? "\n  " : ",\n  ") + titleJson(i + 1, title, role);
        else
            printTitle(i + 1, title, role);
    }
    if (json) std::printf("{\"titles\": [%s\n]}\n", listed.c_str());
    // An invalid title keeps ecFailed even though the others were listed, and a failed flush makes
    // the status ecFailed in any case.
    return std::fflush(stdout) == 0 ? status : ecFailed;
}
