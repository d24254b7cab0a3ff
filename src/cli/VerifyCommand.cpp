/*
 * Checks a file that already exists against one title of a disc. parseArgs turns the words into
 * TVerifyArgs and throws TUsageError for wrong usage. verify opens the disc's titles and fills a
 * files row with the chosen title, part and chapters. It turns that row into a job range and gives
 * CheckOutputFile the expected start, duration and stream counts. RunVerifyCommand turns a usage
 * error into ecUsage with the usage text, and any other exception into ecFailed.
 */
#include "VerifyCommand.h"

#include "BatchJobs.h"
#include "CommandSupport.h"
#include "DVDPlugIn.h"
#include "ExitCode.h"
#include "FFmpegException.h"
#include "LvFilesRecord.h"
#include "NumberText.h"
#include "OutputCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

const char VerifyUsageText[] =
    "usage: quintordvd-cli verify DVD FILE [--title N] [--start SEC] [--length SEC] [--chapters FROM-TO]\n"
    "  N: the title FILE was converted from, as \"titles\" prints it (default 1)\n"
    "  --start, --length, --chapters: the part of the title FILE holds, as \"convert\" takes them\n"
    "  Checks that FILE is as long as the title (or the part), holds its pictures and sound, and that they\n"
    "  start and end together; exit status 0 when it does, 1 (saying what is missing) when it does not.\n";

namespace {

// Times are kept in microseconds, the unit of the title lengths and the job range.
constexpr int64_t microsecondsPerSecond = 1000000;

// Extensions of files that hold sound only.
const char* const audioExtensions[] = {".mp3", ".aac", ".m4a", ".wma", ".wav",  ".ogg",
                                       ".oga", ".ac3", ".mp2", ".mka", ".flac", ".opus"};

// Thrown only for wrong usage, and caught apart from other exceptions, so the usage text is
// printed only for it.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Start and Length are in microseconds, and a Length of 0 means none was given.
struct TVerifyArgs {
    std::string Disc;
    std::string File;
    int Title = 1;
    int64_t Start = 0;
    int64_t Length = 0;
    int ChapterFrom = 0; // 0: the whole title
    int ChapterTo = 0;
};

// Takes a number of seconds from 0 to 1e9, with fractions, rounded to the nearest microsecond:
// "1.5" gives 1500000.
int64_t seconds(const std::string& text, const std::string& option) {
    const auto value = NumberOf(text);
    if (!value || *value < 0 || *value > 1e9) throw TUsageError("bad value for " + option + ": " + text);
    return static_cast<int64_t>(std::llround(*value * microsecondsPerSecond));
}

// Refuses a value that is not an integer or is below least.
int wholeNumber(const std::string& text, const std::string& option, int least) {
    const auto value = IntegerOf(text);
    if (!value || *value < least) throw TUsageError("bad value for " + option + ": " + text);
    return *value;
}

// Options may stand anywhere. Each word starting with "--" takes the next word as its value, and
// every other word is a name. Exactly two names are needed, the disc first.
TVerifyArgs parseArgs(int argc, char** argv) {
    TVerifyArgs args;
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            names.push_back(word);
            continue;
        }
        if (i + 1 >= argc) throw TUsageError("missing value for " + word);
        const std::string value = argv[++i];
        if (word == "--title") {
            args.Title = wholeNumber(value, word, 1);
        } else if (word == "--start") {
            args.Start = seconds(value, word);
        } else if (word == "--length") {
            args.Length = seconds(value, word);
        } else if (word == "--chapters") {
            // The value is split at its first dash, and TO may not be below FROM: "3-5" gives 3
            // and 5, while "5-3" is refused.
            const size_t dash = value.find('-');
            if (dash == std::string::npos) throw TUsageError("bad value for --chapters: " + value);
            args.ChapterFrom = wholeNumber(value.substr(0, dash), word, 1);
            args.ChapterTo = wholeNumber(value.substr(dash + 1), word, args.ChapterFrom);
        } else {
            throw TUsageError("unknown option: " + word);
        }
    }
    if (names.size() != 2) throw TUsageError("a disc and a file are needed");
    args.Disc = names[0];
    args.File = names[1];
    return args;
}

// Judged by the extension alone, with case ignored, so "clip.MP3" counts as holding sound only.
bool soundOnly(const std::string& file) {
    std::string extension = std::filesystem::path(file).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(audioExtensions), std::end(audioExtensions), extension) !=
           std::end(audioExtensions);
}

int verify(const TVerifyArgs& args) {
    std::error_code ec;
    // The error_code form makes a missing path return false instead of throwing.
    if (!std::filesystem::is_regular_file(args.File, ec)) {
        std::fprintf(stderr, "%s: no such file\n", args.File.c_str());
        return ecFailed;
    }
    if (!LoadCodecLibraries({lkAVCodec, lkAVFormat, lkAVUtil, lkSwScale})) return ecFailed;
    const int32_t count = OpenDiscTitles(args.Disc);
    // Fewer than one title ends the check as failed.
    if (count < 1) return ecFailed;
    if (args.Title > count)
        throw TUsageError("the disc has " + std::to_string(count) + " title(s); there is no title " +
                          std::to_string(args.Title));
    TlvFilesRecord row;
    // Titles are numbered from 1 on the command line but from 0 here.
    if (!GetDvdTitle(args.Title - 1, row.Title)) {
        const std::string reason = DvdTitleErrorText(args.Title - 1);
        std::fprintf(stderr, "Title #%d is invalid%s\n", args.Title,
                     reason.empty() ? "" : (": " + reason).c_str());
        return ecFailed;
    }
    if (args.ChapterTo > row.Title.ChapterCount)
        throw TUsageError("title " + std::to_string(args.Title) + " has " +
                          std::to_string(row.Title.ChapterCount) + " chapter(s)");
    row.TitleIndex = args.Title - 1;
    row.StartTime = args.Start;
    row.TrimLength = args.Length;
    // Without --chapters, the row covers every chapter of the title, from 1 to ChapterCount.
    row.ChapterFrom = args.ChapterFrom > 0 ? args.ChapterFrom : 1;
    row.ChapterTo = args.ChapterFrom > 0 ? args.ChapterTo : row.Title.ChapterCount;
    const TJobRange range = RowRange(row);
    const int64_t titleLength = static_cast<int64_t>(std::llround(row.Title.Seconds * microsecondsPerSecond));
    // A title length of 0 is taken as unknown, and then only an empty range is refused.
    if (range.Empty || (titleLength > 0 && range.StartTime >= titleLength)) {
        std::fprintf(stderr, "The part chosen lies outside title %d.\n", args.Title);
        return ecUsage;
    }

    TOutputRequest request;
    request.FromDisc = true;
    request.Start = range.StartTime;
    // The range's recording time is used when set. Otherwise the expected duration is the rest of
    // the title after the start, or -1 when the title length is unknown. For example, a 600 s
    // title with --start 100 expects 500000000.
    request.Duration = range.RecordingTime > 0 ? range.RecordingTime
                       : titleLength > 0       ? std::max<int64_t>(titleLength - range.StartTime, 0)
                                               : -1;
    // One video stream is expected unless the extension says sound only, and one audio stream when
    // the title has any audio.
    request.VideoStreams = soundOnly(args.File) ? 0 : 1;
    request.AudioStreams = row.Title.AudioCount > 0 ? 1 : 0;
    const TOutputCheckResult result = CheckOutputFile(args.File, request);
    if (!result.Passed) {
        std::fprintf(stderr, "%s: %s\n", args.File.c_str(), result.Text.c_str());
        return ecFailed;
    }
    std::printf("%s: holds title %d (%s)%s%s\n", args.File.c_str(), args.Title,
                ClockText(request.Duration).c_str(), result.Measured.empty() ? "" : ": ",
                result.Measured.c_str());
    // If standard output cannot be flushed, a passing check still ends as failed.
    return std::fflush(stdout) == 0 ? ecDone : ecFailed;
}

} // namespace

int RunVerifyCommand(int argc, char** argv) {
    try {
        return verify(parseArgs(argc, argv));
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), VerifyUsageText);
        return ecUsage;
    } catch (const std::exception& e) {
        // Any other error ends as failed, without the usage text.
        std::fprintf(stderr, "%s\n", e.what());
        return ecFailed;
    }
}
