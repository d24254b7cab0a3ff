/*
 * Turns the words after "transcode" into one job of the conversion component and runs it on the
 * terminal. parseCommandLine sorts the words into inputs, the output options given before the
 * output name and the options given after it. Each input carries the options given before its "-i"
 * and any DVD choice. setUpJob then prepares each input, loading the DVD plug-in for a disc. It
 * makes a task of the first input, adds the others to that task and sets the output with its
 * record. RunTranscodeCommand loads the codec libraries and sends the logger's messages to the
 * terminal for the run. An option the engine refuses ends as wrong usage; any other failure ends
 * as failed.
 */
#include "TranscodeCommand.h"

#include "CommandSupport.h"
#include "DVDPlugIn.h"
#include "DvdTitleChoice.h"
#include "FFmpegComponent.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "JobOptions.h"
#include "TerminalRunner.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Options that take no value on the command line.
const std::set<std::string> flagOptions = {
    "L",           "h",        "version",  "formats",     "codecs",    "bsfs",      "protocols",
    "filters",     "y",        "an",       "vn",          "sn",        "intra",     "sameq",
    "deinterlace", "psnr",     "vstats",   "qphist",      "re",        "dump",      "hex",
    "copyts",      "shortest", "xerror",   "copyinkf",    "force_fps", "isync",     "loop_input",
    "benchmark",   "newvideo", "newaudio", "newsubtitle", "join",      "cropdetect"};

// The DVD choice options, given before "-i".
const std::set<std::string> dvdOptions = {"dvd_title", "dvd_audio", "dvd_subtitle"};
// Options that act on the input opened next: after the last "-i" they would do nothing.
const std::set<std::string> inputOptions = {"burn_subtitle", "itsoffset", "itsscale",    "loop_input",
                                            "dvd_title",     "dvd_audio", "dvd_subtitle"};

// Printed after every parse error, and after an option the engine refuses.
const char usageText[] =
    "usage: quintordvd-cli transcode [-NAME [VALUE] ...] -i INPUT [-NAME [VALUE] ...] OUTPUT\n";

// One input as parsed: the options given before its "-i", and the DVD title, audio and subtitle
// choice kept apart from them. HasDvdChoice is set when any of the three was given.
struct TInputSpec {
    std::vector<TOptionPair> Options;
    TDvdTitleChoice Dvd;
    bool HasDvdChoice = false;
    std::string Name;
};

// Inputs keep the order of their "-i" words: the first makes the task and the rest join it. Join
// is set by "-join" wherever it stands on the line.
struct TCommandLine {
    std::vector<TInputSpec> Inputs;
    std::vector<TOptionPair> OutputOptions; // before the output name
    std::vector<TOptionPair> AfterOutput;   // after it: stream-adding options and what they take
    std::string Output;
    bool Join = false;
};

// Why options given after the last input cannot be taken; empty when they can.
std::string misplacedInputOption(const std::vector<TOptionPair>& options, const TInputSpec& pendingInput) {
    // Whatever is still pending came after the last "-i", so no input is left for an input option
    // to act on.
    for (const auto& [name, value] : options)
        if (inputOptions.count(name))
            return "-" + name + " is an option of the input: give it before -i INPUT";
    // DVD choices sit in the pending input's spec, not in the option list, so they need a check of
    // their own.
    if (pendingInput.HasDvdChoice)
        return "-dvd_title, -dvd_audio and -dvd_subtitle are options of the input: give them before -i INPUT";
    return {};
}

// Reads the words once and gathers options in pending until a word closes them. "-i NAME" hands
// them to that input, and the output name takes them as output options. What is left at the end
// becomes AfterOutput. For example, "-dvd_title 2 -i disc.iso -vcodec h264 out.mkv" gives one
// input with Dvd.Title "2", OutputOptions {vcodec=h264} and Output "out.mkv".
bool parseCommandLine(int argc, char** argv, TCommandLine& line, std::string& error) {
    std::vector<TOptionPair> pending;
    TInputSpec input;
    bool outputSeen = false;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        // Any word shorter than two characters or not starting with "-" is a file name, so a lone
        // "-" is taken as the output.
        if (word.size() < 2 || word[0] != '-') {
            if (outputSeen) {
                error = "more than one output file: " + word;
                return false;
            }
            // The output needs an input before it, and every pending option must be one the output
            // can take.
            if (line.Inputs.empty()) {
                error = "no input file given (-i INPUT)";
                return false;
            }
            error = misplacedInputOption(pending, input);
            if (!error.empty()) return false;
            line.OutputOptions = std::move(pending);
            pending.clear();
            line.Output = word;
            outputSeen = true;
            continue;
        }
        const std::string name = word.substr(1);
        if (name == "i") {
            // "-i" after the output, or as the last word, leaves no input file to open.
            if (outputSeen || i + 1 >= argc) {
                error = "-i needs an input file before the output file";
                return false;
            }
            input.Options = std::move(pending);
            pending.clear();
            input.Name = argv[++i];
            line.Inputs.push_back(std::move(input));
            // A fresh spec, so the next input starts with no options and no DVD choice.
            input = TInputSpec{};
            continue;
        }
        // "-join" takes no value and is not passed on as an option; it only sets the record's Join
        // field.
        if (name == "join") {
            line.Join = true;
            continue;
        }
        std::string value;
        // Every option not listed as a flag takes the next word as its value, whatever that word
        // looks like; a flag keeps an empty value.
        if (!flagOptions.count(name)) {
            if (i + 1 >= argc) {
                error = "option -" + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // A later DVD choice of the same kind overwrites an earlier one for the same input.
        if (dvdOptions.count(name)) {
            input.HasDvdChoice = true;
            (name == "dvd_title"   ? input.Dvd.Title
             : name == "dvd_audio" ? input.Dvd.Audio
                                   : input.Dvd.Subtitle) = value;
            continue;
        }
        pending.emplace_back(name, value);
    }
    if (!outputSeen) {
        error = "no output file given";
        return false;
    }
    // Only options that add streams, with what they take, may follow the output; input options and
    // DVD choices there are refused.
    error = misplacedInputOption(pending, input);
    if (!error.empty()) return false;
    line.AfterOutput = std::move(pending);
    return true;
}

// The output options that stand for record fields; the rest travel as ExtOptions lines.
void fillOutputRecord(const std::vector<TOptionPair>& options, TOutputOptions& record) {
    // Options that match a record field overwrite any earlier value of that field ("vf" and
    // "vfilters" fill the same one). Every other option becomes a "name=value" line, in the order
    // given.
    std::string lines;
    for (const auto& [name, value] : options) {
        if (name == "acodec")
            record.AudioCodec = value;
        else if (name == "vcodec")
            record.VideoCodec = value;
        else if (name == "scodec")
            record.SubtitleCodec = value;
        else if (name == "apre")
            record.AudioPreset = value;
        else if (name == "vpre")
            record.VideoPreset = value;
        else if (name == "spre")
            record.SubtitlePreset = value;
        else if (name == "s")
            record.FrameSize = value;
        else if (name == "vf" || name == "vfilters")
            record.VideoFilters = value;
        else
            lines += name + "=" + value + "\n";
    }
    // ExtOptions is replaced here, so lines from AfterOutput must be appended after this call, as
    // setUpJob does.
    record.ExtOptions = lines;
}

// Writes every option as one "name=value" line, a flag with nothing after the "=": {("y",""),
// ("ss","10")} gives "y=\nss=10\n".
std::string extLines(const std::vector<TOptionPair>& options) {
    std::string lines;
    for (const auto& [name, value] : options)
        lines += name + "=" + value + "\n";
    return lines;
}

// Loads the DVD plug-in when the input reads a disc, and applies its title choice; false with the reason.
bool prepareInput(const TInputSpec& input, std::string& failure) {
    // An input reads a disc when it carries a DVD choice or its name starts with DvdSourcePrefix.
    const bool disc = input.HasDvdChoice || input.Name.rfind(DvdSourcePrefix, 0) == 0;
    if (!disc) return true;
    // The plug-in is loaded once; later disc inputs find it already loaded.
    if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        failure = DvdLastError();
        return false;
    }
    // Without a choice, a disc input needs the plug-in and nothing more.
    if (!input.HasDvdChoice) return true;
    std::string root = input.Name;
    // The choice is applied to the disc's root, which is the name without the prefix.
    if (root.rfind(DvdSourcePrefix, 0) == 0) root = root.substr(std::strlen(DvdSourcePrefix));
    return ApplyDvdTitleChoice(root, input.Dvd, failure);
}

// Adds the job of the command line to the component; false with the reason shown (a refused option is left to
// the caller, with the usage).
bool setUpJob(TCustomFFmpegComponent& component, const TCommandLine& line, TTerminalOutput& output) {
    // Stays -1 until AddTask gives the index of the new task; a negative index means the task
    // could not be added.
    int task = -1;
    for (const TInputSpec& input : line.Inputs) {
        std::string failure;
        if (!prepareInput(input, failure)) {
            output.Error(failure);
            return false;
        }
        TInputOptions options;
        options.ExtOptions = extLines(input.Options);
        // The first input makes the task, and each later one is added to that same task.
        const bool added = task < 0 ? (task = component.AddTask(input.Name, &options)) >= 0
                                    : component.AddTaskInput(task, input.Name, &options);
        if (!added) {
            // A refused option is not shown here, so the caller can show it once, followed by the
            // usage.
            if (!component.LastErrorIsOption()) output.Error(component.LastErrorText());
            return false;
        }
    }
    TOutputOptions record;
    fillOutputRecord(line.OutputOptions, record);
    // The AfterOutput lines follow the output's own lines, keeping the order of the command line.
    record.ExtOptions += extLines(line.AfterOutput);
    record.Join = line.Join;
    if (!component.SetOutputFile(task, line.Output, &record)) {
        if (!component.LastErrorIsOption()) output.Error(component.LastErrorText());
        return false;
    }
    return true;
}

} // namespace

// A parse error ends with ecUsage before any library is loaded.
int RunTranscodeCommand(int argc, char** argv) {
    TCommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), usageText);
        return ecUsage;
    }
    TTerminalRunner runner;
    if (!LoadCodecLibraries(ConverterLibraries)) return ecFailed;
    // Warnings and errors of the engine and the libraries go to standard error ("-loglevel" changes it);
    // an error is shown once, also when the job's end reports it again.
    TTerminalOutput& output = runner.Output();
    FFLogger()->TriggerEventInMainThread = false;
    FFLogger()->SetLogLevel(llWarning);
    FFLogger()->OnLog = [&output](TFFBaseComponent*, uint32_t, TLogLevel level, const std::string& text) {
        // Verbose messages pass only when the logger's level has been raised to verbose or higher.
        if (level == llVerbose && FFLogger()->LogLevel() < llVerbose) return;
        if (level <= llError)
            output.Error(text);
        else
            output.Line(text);
    };
    // Clears the callback on every return from here. The callback captures output, which belongs
    // to runner; detach is declared after runner, so it is destroyed before it.
    struct TLogDetach {
        ~TLogDetach() { FFLogger()->OnLog = nullptr; }
    } detach;

    TFFmpegComponent component;
    // What the engine cannot take is said at once, as wrong usage.
    component.SetRefuseUnknownOptions(true);
    // A stop during setup is reported first; of the other failures, only an option refused by the
    // engine counts as wrong usage.
    if (!setUpJob(component, line, output)) {
        if (runner.StopRequested()) return ecStopped;
        if (!component.LastErrorIsOption()) return ecFailed;
        output.Error(component.LastErrorText()); // once, also when the libraries logged it
        std::fputs(usageText, stderr);
        return ecUsage;
    }
    const TExitCode code = runner.Run(component, {{ExtractName(line.Output), line.Output}});
    // The job's result may hold no value, so it is checked before the exception text is read.
    const std::optional<TTerminateInfo>& result = runner.Results().front();
    if (result && result->ExceptionRaised) output.Error(result->ExceptionMsg);
    // Whether anything was written is judged by the size of the output file.
    if (code == ecStopped)
        output.Line(FileSizeOf(line.Output) > 0 ? "Stopped; the output holds what was converted so far."
                                                : "Stopped before anything was converted.");
    return code;
}
