#include "TitlesCommand.h"

#include "DVDPlugIn.h"
#include "DvdStreamNames.h"
#include "ExitCode.h"
#include "FFmpegLoader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// h:mm:ss of the duration rounded to whole seconds (ties to even).
std::string durationText(double seconds) {
    const long total = seconds > 0 ? long(std::nearbyint(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

void printTitle(int number, const TDvdTitleInfo& title) {
    std::printf("Title %d: %s, %d x %d, %s, %d %s\n", number, durationText(title.Seconds).c_str(),
                title.Width, title.Height, DvdFormatName(title.VideoFormat).c_str(), title.ChapterCount,
                title.ChapterCount == 1 ? "chapter" : "chapters");
    for (int i = 0; i < title.AudioCount && i < DvdMaxAudio; ++i)
        std::printf("  audio: %s\n", DvdAudioText(title.Audio[i]).c_str());
    for (int i = 0; i < title.SubtitleCount && i < DvdMaxSubtitles; ++i)
        std::printf("  subtitle: %s\n", DvdSubtitleText(title.Subtitles[i]).c_str());
}

} // namespace

int RunTitlesCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quintordvd-cli titles DVD\n");
        return ecUsage;
    }
    const std::string root = argv[0];
    if (!LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        std::fprintf(stderr, "%s\n", DvdLastError().c_str());
        return ecFailed;
    }
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) {
        std::fprintf(stderr, "Can't find a DVD Disk! No readable disc at \"%s\".\n", root.c_str());
        return ecFailed;
    }
    const int32_t count = EnumDvdTitles(root);
    if (count < 1) {
        std::fprintf(stderr, "No DVD title(s) found. Maybe not a valid DVD.\n%s\n",
                     DvdPlugInErrorText().c_str());
        return ecFailed;
    }
    int status = ecDone;
    for (int32_t i = 0; i < count; ++i) {
        TDvdTitleInfo title;
        if (!GetDvdTitle(i, title)) {
            std::fflush(stdout);
            std::fprintf(stderr, "Title #%d is invalid: %s\n", i + 1, DvdTitleErrorText(i).c_str());
            status = ecFailed;
            continue;
        }
        printTitle(i + 1, title);
    }
    return std::fflush(stdout) == 0 ? status : ecFailed;
}
