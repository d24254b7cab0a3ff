#include "TranscodeCommand.h"

#include "BackgroundTranscode.h"
#include "CommandSupport.h"
#include "FFmpegLogger.h"
#include "JobOptions.h"
#include "DVDPlugIn.h"
#include "DvdTitleChoice.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Options that take no value on the command line.
const std::set<std::string> flagOptions = {
    "L",           "h",        "version",  "formats",     "codecs",    "bsfs",  "protocols",
    "filters",     "y",        "an",       "vn",          "sn",        "intra", "sameq",
    "deinterlace", "psnr",     "vstats",   "qphist",      "re",        "dump",  "hex",
    "copyts",      "shortest", "xerror",   "copyinkf",    "force_fps", "isync", "loop_input",
    "benchmark",   "newvideo", "newaudio", "newsubtitle", "join"};

// The DVD choice options, given before "-i".
const std::set<std::string> dvdOptions = {"dvd_title", "dvd_audio", "dvd_subtitle"};

struct TInputSpec {
    std::vector<TOptionPair> Options;
    TDvdTitleChoice Dvd;
    bool HasDvdChoice = false;
    std::string Name;
};

struct TCommandLine {
    std::vector<TInputSpec> Inputs;
    std::vector<TOptionPair> OutputOptions; // before the output name
    std::vector<TOptionPair> AfterOutput;   // after it: stream-adding options and what they take
    std::string Output;
    bool Join = false;
};

bool parseCommandLine(int argc, char** argv, TCommandLine& line, std::string& error) {
    std::vector<TOptionPair> pending;
    TInputSpec input;
    bool outputSeen = false;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-') {
            if (outputSeen) {
                error = "more than one output file: " + word;
                return false;
            }
            if (line.Inputs.empty()) {
                error = "no input file given (-i INPUT)";
                return false;
            }
            line.OutputOptions = std::move(pending);
            pending.clear();
            line.Output = word;
            outputSeen = true;
            continue;
        }
        const std::string name = word.substr(1);
        if (name == "i") {
            if (outputSeen || i + 1 >= argc) {
                error = "-i needs an input file before the output file";
                return false;
            }
            input.Options = std::move(pending);
            pending.clear();
            input.Name = argv[++i];
            line.Inputs.push_back(std::move(input));
            input = TInputSpec{};
            continue;
        }
        if (name == "join") {
            line.Join = true;
            continue;
        }
        std::string value;
        if (!flagOptions.count(name)) {
            if (i + 1 >= argc) {
                error = "option -" + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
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
    line.AfterOutput = std::move(pending);
    return true;
}

} // namespace

int RunTranscodeCommand(int argc, char** argv) {
    TCommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, line, error)) {
        std::fprintf(
            stderr,
            "%s\nusage: quintordvd-cli transcode [-NAME [VALUE] ...] -i INPUT [-NAME [VALUE] ...] OUTPUT\n",
            error.c_str());
        return 2;
    }
    if (!LoadCodecLibraries(ConverterLibraries)) return 1;
    // Warnings and errors of the engine and the libraries go to standard error ("-loglevel" changes it).
    FFLogger()->TriggerEventInMainThread = false;
    FFLogger()->SetLogLevel(llWarning);
    FFLogger()->OnLog = [](TFFBaseComponent*, uint32_t, TLogLevel level, const std::string& text) {
        if (level == llVerbose && FFLogger()->LogLevel() < llVerbose) return;
        std::fprintf(stderr, "%s\n", text.c_str());
    };

    // The job runs through the conversion component on a worker thread; Ctrl+C stops it cleanly.
    TTranscodePlan plan;
    for (const TInputSpec& input : line.Inputs) {
        TTranscodePlan::TInput planned{input.Name, input.Options, {}};
        planned.BeforeOpen = [input](std::string& failure) {
            if (input.HasDvdChoice) {
                if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
                    failure = DvdLastError();
                    return false;
                }
                std::string root = input.Name;
                if (root.rfind(DvdSourcePrefix, 0) == 0) root = root.substr(std::strlen(DvdSourcePrefix));
                return ApplyDvdTitleChoice(root, input.Dvd, failure);
            }
            if (input.Name.rfind(DvdSourcePrefix, 0) == 0 && !IsDvdPlugInLoaded() &&
                !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
                failure = DvdLastError();
                return false;
            }
            return true;
        };
        plan.Inputs.push_back(std::move(planned));
    }
    plan.Output = line.Output;
    plan.OutputOptions = line.OutputOptions;
    plan.AfterOutput = line.AfterOutput;
    plan.Join = line.Join;
    return RunTranscodeInBackground(plan);
}
