#include "TranscodeCommand.h"

#include "CommandSupport.h"
#include "CustomFFmpeg.h"
#include "DVDPlugIn.h"
#include "DvdTitleChoice.h"

#include <atomic>
#include <csignal>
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

std::atomic<TCustomFFmpeg*> runningJob{nullptr};

void requestStop(int) {
    if (TCustomFFmpeg* job = runningJob.load()) job->State.BreakRequested = true;
}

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

bool applyOptions(TCustomFFmpeg& job, const std::vector<TOptionPair>& options, std::string& error) {
    try {
        for (const auto& [name, value] : options)
            job.ParseOption(name, value);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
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

    TCustomFFmpeg job;
    job.Reset();
    for (const TInputSpec& input : line.Inputs) {
        if (input.HasDvdChoice) {
            if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText))
                return fail(DvdLastError());
            std::string root = input.Name;
            if (root.rfind(DvdSourcePrefix, 0) == 0) root = root.substr(std::strlen(DvdSourcePrefix));
            if (!ApplyDvdTitleChoice(root, input.Dvd, error)) return fail(error);
        } else if (input.Name.rfind(DvdSourcePrefix, 0) == 0 && !IsDvdPlugInLoaded() &&
                   !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
            return fail(DvdLastError());
        }
        if (!applyOptions(job, input.Options, error)) return fail(error);
        try {
            if (!job.OpenInput(input.Name)) return fail(job.LastErrorText());
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    if (!applyOptions(job, line.OutputOptions, error)) return fail(error);
    try {
        if (job.OpenOutput(line.Output, line.Join) < 0) return fail(job.LastErrorText());
    } catch (const std::exception& e) {
        job.ReleaseFiles();
        return fail(e.what());
    }
    if (!applyOptions(job, line.AfterOutput, error)) {
        job.ReleaseFiles();
        return fail(error);
    }

    job.State.OnProgress = [](const TProgressReport& report) {
        std::fprintf(stderr, "%s\r", report.StatusLine.c_str());
        std::fflush(stderr);
    };
    runningJob = &job;
    auto previousInt = std::signal(SIGINT, requestStop);
    auto previousTerm = std::signal(SIGTERM, requestStop);
    std::string failure;
    try {
        job.Transcode();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    runningJob = nullptr;
    std::fprintf(stderr, "\n");
    const bool finished = job.State.Finished && failure.empty();
    job.ReleaseFiles();
    if (!failure.empty()) return fail(failure);
    if (!finished) return fail("The conversion was stopped before its end.");
    return 0;
}
