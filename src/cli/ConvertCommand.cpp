/*
 * Implements the convert command. parseArgs turns the words into TConvertArgs and throws
 * TUsageError on any bad one. convert loads the libraries, opens the disc, picks the titles,
 * builds one TlvFilesRecord per readable title and hands each to SetUpBatchJob. The jobs that were
 * added run through TTerminalRunner, with a hook that draws water marks per task and a callback
 * that names each finished output. Afterwards every unfinished job is reported with its reason.
 * RunConvertCommand points the interface services at the terminal and maps exceptions to exit
 * codes.
 */
#include "ConvertCommand.h"

#include "BatchJobs.h"
#include "CheckedTitles.h"
#include "CommandSupport.h"
#include "DVDPlugIn.h"
#include "DvdTitleChoice.h"
#include "FFmpegComponent.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "FormatCatalogue.h"
#include "InterfaceServices.h"
#include "LvFilesRecord.h"
#include "MarksFile.h"
#include "NumberText.h"
#include "Platform.h"
#include "Settings.h"
#include "TerminalRunner.h"
#include "WaterMarkRender.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {} // namespace

// Printed after the message of any usage error.
const char ConvertUsageText[] =
    "usage: quintordvd-cli convert DVD [--titles LIST] [--format CODE] [--out DIR] [--audio all|IDS]\n"
    "                              [--subtitles all|none|IDS] [--subtitle ID] [--start SEC] [--length SEC]\n"
    "                              [--chapters FROM-TO] [--crop T,L,B,R|auto] [--zoom full|lbox|pan]\n"
    "                              [--marks FILE] [--jobs N]\n"
    "  LIST: title numbers as \"titles\" prints them, e.g. 1,3-4, or all (default: the titles \"titles\"\n"
    "        shows checked: the main title, episodes and long extras)\n"
    "  CODE: a code of \"formats\" (default: the stored choice)\n"
    "  IDS: stream ids as \"titles\" prints them, e.g. 0x80,0x81; the first is the default track\n"
    "  --audio: the audio tracks (default: every one for the MKV and WebM formats, else the title's first;\n"
    "      formats with one audio track take the first id)\n"
    "  --subtitles: subtitle tracks of their own (default: every one for the MKV formats, else none)\n"
    "  ID: a subtitle to draw into the pictures (default: one the disc forces in the audio's language, else\n"
    "      none; the MKV formats carry it as a track instead); --subtitle 0 for none\n"
    "  --crop auto: cut off the black bars each title carries (none where it has none; the MKV formats that\n"
    "      encode do so by default)\n"
    "  FILE: water marks for every title, one a line (see the README)\n"
    "  N: titles converted at once, 1 to 4 or auto (default: auto, as many as fill the machine)\n";

namespace {

// Times travel in microseconds; seconds() converts the option values.
constexpr int64_t microsecondsPerSecond = 1000000;

struct TConvertArgs {
    std::string Disc;
    std::string Titles;
    std::optional<int> FormatCode;
    std::string OutputFolder;
    std::optional<std::vector<int32_t>> Audio;     // empty: all
    std::optional<std::vector<int32_t>> Subtitles; // "all": nullopt in SubtitlesAll
    // Tells --subtitles all apart from none, since both leave Subtitles empty.
    bool SubtitlesAll = false;
    // 0 stands for no burned-in subtitle, given either as "none" or as 0.
    std::optional<int32_t> Subtitle;
    int64_t Start = 0;
    int64_t Length = 0;
    int ChapterFrom = 0; // 0: the whole title
    int ChapterTo = 0;
    std::optional<std::vector<int32_t>> Crop; // top, left, bottom, right
    bool AutoCrop = false;                    // "--crop auto"
    std::string Zoom;
    std::string MarksFile;
    int Jobs = 0; // 0: automatic
};

// A type of its own, so that RunConvertCommand can print the usage text and return ecUsage for
// these errors only.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// getline drops a trailing empty part, so it is added back: "1-" gives {"1", ""} and "-3" gives
// {"", "3"}, while "" gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

int32_t wholeNumber(const std::string& text, const char* option, int32_t least) {
    const auto value = IntegerOf(text);
    // Refuses text that is not an integer and any value below least.
    if (!value || *value < least) throw TUsageError(std::string("bad value for ") + option + ": " + text);
    return *value;
}

int64_t seconds(const std::string& text, const char* option) {
    const auto value = NumberOf(text);
    // Accepts fractions from 0 up to 1e9 seconds, rounded to the nearest microsecond: "1.5" gives
    // 1500000.
    if (!value || *value < 0 || *value > 1e9)
        throw TUsageError(std::string("bad value for ") + option + ": " + text);
    return static_cast<int64_t>(std::llround(*value * microsecondsPerSecond));
}

// A number or a range FROM-TO of numbers counted from 1 (titles, chapters); what is wrong is said with the
// value as given.
std::pair<int, int> numberRange(const std::string& item, const std::string& value, const char* option,
                                const std::string& what) {
    // The message quotes the whole option value, so an error in one item of "1,x-3" still shows
    // the full list.
    const auto bad = [&](const std::string& why) {
        return TUsageError(std::string("bad value for ") + option + ": " + value + " (" + why + ")");
    };
    const auto parts = split(item, '-');
    // No parts only for an empty item; more than two parts for something like "1-2-3".
    if (parts.empty() || parts.size() > 2)
        throw bad("\"" + item + "\" is neither a " + what + " number nor a range FROM-TO");
    std::vector<int> numbers;
    for (const std::string& part : parts) {
        const auto number = IntegerOf(part);
        // An empty part ("1-" or "-3") means the shape is wrong, so the item-level message is used
        // instead of a per-number one.
        if (!number)
            throw bad(part.empty() ? "\"" + item + "\" is neither a " + what + " number nor a range FROM-TO"
                                   : "\"" + part + "\" is not a " + what + " number");
        if (*number < 1) throw bad(what + "s are numbered from 1");
        numbers.push_back(*number);
    }
    // A single number gives equal ends: "4" gives {4, 4}.
    const int first = numbers.front();
    const int last = numbers.back();
    if (last < first)
        throw bad("the range " + item + " runs backwards; write " + std::to_string(last) + "-" +
                  std::to_string(first));
    return {first, last};
}

int32_t streamId(const std::string& text, const char* option) {
    int32_t value = 0;
    if (!ParseDvdNumber(text, value))
        throw TUsageError(std::string("bad stream id for ") + option + ": " + text);
    return value;
}

std::vector<int32_t> streamIds(const std::string& text, const char* option) {
    std::vector<int32_t> ids;
    for (const std::string& part : split(text, ','))
        ids.push_back(streamId(part, option));
    return ids;
}

TConvertArgs parseArgs(int argc, char** argv) {
    TConvertArgs args;
    // The one word that does not start with "--" is the disc, and every option consumes exactly
    // the word after it as its value.
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            if (!args.Disc.empty()) throw TUsageError("more than one disc given: " + word);
            args.Disc = word;
            continue;
        }
        // Because every option takes a value, an option given as the last word is a usage error.
        if (i + 1 >= argc) throw TUsageError("missing value for " + word);
        const std::string value = argv[++i];
        const char* option = word.c_str();
        if (word == "--titles") {
            args.Titles = value;
        } else if (word == "--format") {
            args.FormatCode = wholeNumber(value, option, 0);
            // An empty caption means the code is not in the catalogue.
            if (FormatCodeCaption(*args.FormatCode).empty())
                throw TUsageError("unknown format code: " + value);
        } else if (word == "--out") {
            args.OutputFolder = value;
        } else if (word == "--audio") {
            // "all" becomes an empty list, meaning every track; nullopt, when --audio is absent,
            // keeps the defaults.
            args.Audio = value == "all" ? std::vector<int32_t>{} : streamIds(value, option);
        } else if (word == "--subtitles") {
            args.SubtitlesAll = value == "all";
            args.Subtitles =
                value == "all" || value == "none" ? std::vector<int32_t>{} : streamIds(value, option);
        } else if (word == "--subtitle") {
            args.Subtitle = value == "none" ? 0 : streamId(value, option);
        } else if (word == "--start") {
            args.Start = seconds(value, option);
        } else if (word == "--length") {
            args.Length = seconds(value, option);
            // An absent --length leaves 0, so an explicit 0 is refused rather than quietly meaning
            // "to the end".
            if (args.Length == 0)
                throw TUsageError("bad value for --length: " + value +
                                  " (the length must be above 0; leave --length out to convert to the end)");
        } else if (word == "--chapters") {
            // Exactly FROM-TO is required, so a single chapter must be written as 2-2.
            if (split(value, '-').size() != 2)
                throw TUsageError("bad value for --chapters: " + value + " (FROM-TO, e.g. 1-3)");
            std::tie(args.ChapterFrom, args.ChapterTo) = numberRange(value, value, option, "chapter");
        } else if (word == "--crop" && value == "auto") {
            args.AutoCrop = true;
        } else if (word == "--crop") {
            const auto parts = split(value, ',');
            if (parts.size() != 4) throw TUsageError("bad value for --crop: " + value);
            std::vector<int32_t> crop;
            for (const std::string& part : parts) {
                const int32_t band = wholeNumber(part, option, 0);
                // The bands must be even, so each one is checked here before the row is built.
                if (band % 2 != 0) throw TUsageError("crop values must be even: " + value);
                crop.push_back(band);
            }
            args.Crop = crop;
        } else if (word == "--marks") {
            args.MarksFile = value;
        } else if (word == "--zoom") {
            if (value != "full" && value != "lbox" && value != "pan")
                throw TUsageError("bad value for --zoom: " + value);
            args.Zoom = value;
        } else if (word == "--jobs") {
            // "auto" becomes 0; numbers run from 1 up to the component's MaxSimultaneousTasks.
            args.Jobs = value == "auto" ? 0 : wholeNumber(value, option, 1);
            if (args.Jobs > TCustomFFmpegComponent::MaxSimultaneousTasks)
                throw TUsageError("bad value for --jobs: " + value);
        } else {
            throw TUsageError("unknown option: " + word);
        }
    }
    // The disc is the only word that must be given.
    if (args.Disc.empty()) throw TUsageError("no disc given");
    return args;
}

// Title numbers (from 1) of a list such as 1,3-4; every title for "all".
std::vector<int> chosenTitles(const std::string& list, int count) {
    std::set<int> titles;
    // "all" fills 1..count and skips the loop below. The set sorts the numbers and drops
    // duplicates, so "3,1-3" gives 1, 2, 3.
    if (list == "all") {
        for (int n = 1; n <= count; ++n)
            titles.insert(n);
    }
    for (const std::string& item : list == "all" ? std::vector<std::string>{} : split(list, ',')) {
        const auto [first, last] = numberRange(item, list, "--titles", "title");
        // Only the upper end needs checking against count, because numberRange guarantees 1 <=
        // first <= last.
        if (last > count)
            throw TUsageError("the disc has " + std::to_string(count) + " title(s); there is no title " +
                              std::to_string(last));
        for (int n = first; n <= last; ++n)
            titles.insert(n);
    }
    return {titles.begin(), titles.end()};
}

// The row the DVD import makes of a title, with the command line's choices.
TlvFilesRecord makeRow(int index, const TDvdTitleInfo& title, const TConvertArgs& args) {
    TlvFilesRecord row;
    row.TitleIndex = index;
    row.Title = title;
    // TitleSeconds is the title's duration rounded with RoundSeconds, ties to even.
    row.TitleSeconds = RoundSeconds(title.Seconds);
    // The defaults are chosen first, and the options below then override them.
    ChooseDefaultStreams(row);
    row.ChapterFrom = 1;
    row.ChapterTo = title.ChapterCount;
    const std::string name = "title " + std::to_string(index + 1);
    // Every listed id is checked by choosing it; the first id is then chosen again so that it
    // stays the chosen track. For example, --audio 0x80,0x81 checks both and leaves 0x80 chosen.
    if (args.Audio && !args.Audio->empty()) {
        for (const int32_t id : *args.Audio)
            if (!ChooseAudioStream(row, id))
                throw TUsageError(name + " has no audio stream " + DvdStreamIdText(id));
        ChooseAudioStream(row, args.Audio->front());
        row.AudioTracks = *args.Audio;
    } else if (args.Audio) {
        // --audio all takes every audio stream of the title.
        row.AudioTracks = TitleAudioStreams(title);
    }
    if (args.Subtitles && !args.SubtitlesAll) {
        for (const int32_t id : *args.Subtitles)
            if (!ChooseSubtitleStream(row, id))
                throw TUsageError(name + " has no subtitle stream " + DvdStreamIdText(id));
        // With --subtitles none the list is empty and 0 is chosen, the same id --subtitle none
        // uses.
        ChooseSubtitleStream(row, args.Subtitles->empty() ? 0 : args.Subtitles->front());
        row.SubtitleTracks = *args.Subtitles;
    } else if (args.Subtitles) {
        row.SubtitleTracks = TitleSubtitleStreams(title);
    }
    // --subtitle is applied after --subtitles, so it overrides the subtitle chosen there.
    // BurnSubtitle is set whenever --subtitle was given, 0 included.
    if (args.Subtitle && !ChooseSubtitleStream(row, *args.Subtitle))
        throw TUsageError(name + " has no subtitle stream " + DvdStreamIdText(*args.Subtitle));
    row.BurnSubtitle = args.Subtitle.has_value();
    if (args.ChapterFrom > 0) {
        // Only the upper chapter needs a check, since parsing already ensured 1 <= from <= to.
        if (args.ChapterTo > title.ChapterCount)
            throw TUsageError(name + " has " + std::to_string(title.ChapterCount) + " chapter(s)");
        row.ChapterFrom = args.ChapterFrom;
        row.ChapterTo = args.ChapterTo;
    }
    // The same start and length apply to every title.
    row.StartTime = args.Start;
    row.TrimLength = args.Length;
    if (args.Crop) {
        const std::vector<int32_t>& crop = *args.Crop;
        // The crop must leave at least one row and one column: on a 720 x 480 title, 240,0,240,0
        // is refused because 240 + 240 is not below 480.
        if (crop[0] + crop[2] >= title.Height || crop[1] + crop[3] >= title.Width) {
            std::ostringstream value;
            value << crop[0] << ',' << crop[1] << ',' << crop[2] << ',' << crop[3];
            throw TUsageError("bad value for --crop: " + value.str() + " (it leaves nothing of " + name +
                              "'s " + std::to_string(title.Width) + " x " + std::to_string(title.Height) +
                              " picture)");
        }
        row.CropTop = (*args.Crop)[0];
        row.CropLeft = (*args.Crop)[1];
        row.CropBottom = (*args.Crop)[2];
        row.CropRight = (*args.Crop)[3];
    }
    return row;
}

int convert(const TConvertArgs& args, TTerminalRunner& runner) {
    TFFmpegComponent component;
    // The libraries are loaded before the disc is opened, so a library failure is reported without
    // touching the disc.
    if (!component.LoadCodecLibs(DefaultLibraryPath())) {
        std::fprintf(stderr, "%s\n", component.LastErrorText().c_str());
        return ecFailed;
    }
    const int32_t count = OpenDiscTitles(args.Disc);
    if (count < 1) return ecFailed;
    const std::vector<int> titles =
        args.Titles.empty() ? CheckedTitles(count, runner.Output()) : chosenTitles(args.Titles, count);
    if (titles.empty()) {
        runner.Output().Error(
            "No title of the disc is checked; choose them with --titles (\"titles\" lists them)");
        return ecFailed;
    }
    TWmRecs marks;
    if (!args.MarksFile.empty()) {
        std::string errorText;
        if (!ReadMarksFile(args.MarksFile, marks, errorText)) {
            runner.Output().Error(errorText);
            // A failed read after a stop request counts as stopped rather than failed.
            return runner.StopRequested() ? ecStopped : ecFailed;
        }
    }

    TBatchSettings batch;
    const std::string folder = SpecialFolder();
    std::error_code ec;
    // A failure to create the folder is ignored here; SettingsFileNotice then says what that means
    // for the settings file.
    std::filesystem::create_directories(folder, ec);
    batch.SettingsFile = folder + SettingsFileName;
    if (const std::string notice = SettingsFileNotice(batch.SettingsFile); !notice.empty())
        runner.Output().Error(notice);
    // The stored format choice is used only when --format is absent, so its notice is shown only
    // then.
    if (const std::string notice = FormatChoiceNotice(TIniFile(batch.SettingsFile));
        !notice.empty() && !args.FormatCode)
        runner.Output().Error(notice);
    const std::string installed = ProgramFolder() + ProfileFileName;
    // The user's copy is used, installed first if missing, or the installed file when the folder
    // cannot take it.
    batch.ProfileFile = UsableProfileFile(installed, folder + ProfileFileName);
    // No one is there to ask: a damaged profile is replaced at once, and the user is told so.
    if (const std::string damage = ProfileFileDamage(installed, batch.ProfileFile); !damage.empty()) {
        std::string error;
        if (RestoreProfileFile(installed, batch.ProfileFile, error)) {
            runner.Output().Error(damage +
                                  " It was replaced by the installed profile; the damaged file is kept as " +
                                  batch.ProfileFile + ".bak.");
        } else {
            runner.Output().Error(damage + " " + error + "; the installed profile " + installed +
                                  " is used as it is.");
            // When restoring fails, the installed profile is read directly for this run.
            batch.ProfileFile = installed;
        }
    }
    // -1 leaves the format to the stored choice.
    batch.FormatCode = args.FormatCode.value_or(-1);
    batch.ZoomMode = args.Zoom;
    batch.AutoCrop = args.AutoCrop;
    if (!args.OutputFolder.empty()) {
        std::filesystem::create_directories(args.OutputFolder, ec);
        std::error_code isFolder;
        if (!std::filesystem::is_directory(args.OutputFolder, isFolder)) {
            // The reason is the creation error if creation failed; otherwise the path either
            // exists but is not a folder, or is missing.
            const std::string reason = ec ? ec.message()
                                       : std::filesystem::exists(args.OutputFolder, isFolder)
                                           ? "it is there, but not a folder"
                                           : std::strerror(ENOENT);
            runner.Output().Error("Cannot create output directory " + args.OutputFolder + ": " + reason);
            return ecFailed;
        }
        batch.OutputFolder = args.OutputFolder;
    }

    // The parts of a title the disc could not give are said as they are met.
    FFLogger()->TriggerEventInMainThread = false;
    FFLogger()->OnLog = [&runner](TFFBaseComponent* sender, uint32_t, TLogLevel, const std::string& text) {
        // Only the DVD source's messages reach the terminal; every other log line is dropped.
        if (sender == &DvdSourceLog()) runner.Output().Error(text);
    };
    struct TLogDetach {
        // OnLog captures runner by reference, so it is cleared on every exit from convert.
        ~TLogDetach() { FFLogger()->OnLog = nullptr; }
    } detach;

    int failures = 0;
    std::vector<TTerminalJob> jobs;
    // Pointers into rows stay valid because rows is not changed once the first loop has filled it.
    std::vector<const TlvFilesRecord*> jobRows; // by job index, for the conversion hook
    std::vector<TlvFilesRecord> rows;
    rows.reserve(titles.size());
    for (const int number : titles) {
        TDvdTitleInfo title;
        if (!GetDvdTitle(number - 1, title)) {
            const std::string reason = DvdTitleErrorText(number - 1);
            runner.Output().Error("Title #" + std::to_string(number) + " is invalid" +
                                  (reason.empty() ? "" : ": " + reason));
            ++failures;
            continue;
        }
        rows.push_back(makeRow(number - 1, title, args));
        // The same water marks go onto every title.
        rows.back().Marks = marks;
    }
    for (TlvFilesRecord& row : rows) {
        // A stop before any job has started ends the command with the runner's
        // stopped-before-start code.
        if (runner.StopRequested()) return runner.StoppedBeforeStart();
        const std::string caption = "DVD Title " + std::to_string(row.TitleIndex + 1);
        const TJobSetup setup = SetUpBatchJob(component, row, caption, args.Disc, batch);
        // A refusal ends the whole command; any other result that does not add a job counts as a
        // failure of that title and the rest go on.
        if (setup.Result == jsRefused) return ecFailed;
        if (setup.Result != jsAdded) {
            ++failures;
            continue;
        }
        if (setup.AutoCropped) {
            const TCropMargins& m = setup.AutoCrop;
            // The margins chosen by --crop auto are printed on standard output in the order --crop
            // takes them.
            std::printf("%s: crop %d,%d,%d,%d\n", caption.c_str(), m.Top, m.Left, m.Bottom, m.Right);
            std::fflush(stdout);
        }
        for (const std::string& note : setup.Notes)
            runner.Output().Line(caption + ": " + note);
        jobs.push_back({caption, setup.OutputFile});
        // jobRows is indexed by the component's task index, which may not match the position in
        // jobs; resizing leaves gaps as nullptr, which the hook skips.
        jobRows.resize(std::max<size_t>(jobRows.size(), setup.TaskIndex + 1));
        jobRows[setup.TaskIndex] = &row;
    }
    if (jobs.empty()) return ecFailed;

    TWaterMarkRenders renders;
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        if (info->TaskIndex >= 0 && info->TaskIndex < static_cast<int>(jobRows.size()) &&
            jobRows[info->TaskIndex])
            DrawJobFrame(renders, *jobRows[info->TaskIndex], *info);
    };

    // Each title is announced as it ends; the others after the run, with why.
    const int simultaneous = args.Jobs > 0 ? args.Jobs : component.AutomaticTaskCount();
    const TExitCode code = runner.Run(
        component, jobs,
        [&jobs](int index, const TTerminateInfo& info) {
            // Only finished titles are announced here; index is the position in jobs.
            if (!info.Finished) return;
            std::printf("%s -> %s\n", jobs[index].Caption.c_str(), jobs[index].OutputFile.c_str());
            std::fflush(stdout);
        },
        simultaneous);
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Results is indexed like jobs, and nullopt marks a job with no terminate info.
        const std::optional<TTerminateInfo>& result = runner.Results()[i];
        if (result && result->Finished) continue;
        // The reason is chosen in order: the exception message, then "not started", then "stopped"
        // after a stop, otherwise "not finished".
        std::string why = result && result->ExceptionRaised      ? result->ExceptionMsg
                          : !runner.Started(static_cast<int>(i)) ? "not started"
                          : code == ecStopped                    ? "stopped"
                                                                 : "not finished";
        // The names are the program's own: what an unfinished title wrote is kept under a name saying so.
        if (result && !result->KeptAs.empty())
            why += (result->Shortfall.empty() ? ", kept as " : "; kept as ") + result->KeptAs;
        runner.Output().Error(jobs[i].Caption + ": " + why);
    }
    if (code == ecStopped) return ecStopped;
    // An unreadable title or a job that could not be set up makes the result ecFailed, even when
    // every job that ran finished.
    return failures == 0 && code == ecDone ? ecDone : ecFailed;
}

} // namespace

int RunConvertCommand(int argc, char** argv) {
    TTerminalRunner runner;
    try {
        const TConvertArgs args = parseArgs(argc, argv);
        // No one is there to answer: a question is noted and answered "no".
        InterfaceServices().AskYesNo = [](const std::string& caption, const std::string& text) {
            std::fprintf(stderr, "[%s] %s (answered no)\n", caption.c_str(), text.c_str());
            return false;
        };
        // What the batch says about a title is said once, as it is.
        struct TRestore {
            // The destructor runs at the end of the try block, before runner is destroyed, so the
            // ShowMessage that captures runner is replaced before runner goes away.
            TInterfaceServices Previous = InterfaceServices();
            ~TRestore() { InterfaceServices() = Previous; }
        } restore;
        InterfaceServices().ShowMessage = [&runner](const std::string&, const std::string& text,
                                                    TMessageKind) { runner.Output().Error(text); };
        return convert(args, runner);
    } catch (const TUsageError& e) {
        // The error line comes first, then the usage text.
        std::fprintf(stderr, "%s\n%s", e.what(), ConvertUsageText);
        return ecUsage;
    } catch (const std::exception& e) {
        // Any other exception is reported as an error line and gives ecFailed.
        runner.Output().Error(e.what());
        return ecFailed;
    }
}
