// Shared helpers of the transcoder tests: running a job on test media, and reading outputs with ffprobe.
#pragma once

#include "CustomFFmpeg.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "LogCapture.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace transcode_test {

// No existence check is made; a missing file only shows up when the job or ffprobe tries to open
// it.
inline std::string Media(const std::string& name) {
    return std::string(QUINTOR_TRANSCODE_MEDIA_DIR) + "/" + name;
}

// A folder of its own for the outputs of one test (in the build folder), emptied first.
inline std::string OutputFolder() {
    // GoogleTest returns null here when no test is running, so this must be called from inside a
    // test, as SetUp does.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised suite and test names contain '/', and replacing it keeps every test in a
    // single folder level instead of nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir =
        std::filesystem::path(QUINTOR_TRANSCODE_MEDIA_DIR).parent_path() / "transcode_outputs" / name;
    // remove_all does nothing on a missing path, so the first run works, and later runs start from
    // an empty folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The trailing slash lets Out append a file name directly.
    return dir.string() + "/";
}

// Standard output of a shell command.
inline std::string RunCommand(const std::string& command) {
    // Only the Out member of RunProgram's result is kept, so a failing command shows up only as
    // missing or short output.
    return RunProgram(command).Out;
}

// FirstTime and EndTime start at opposite extremes, so the first packet's min and max replace
// both.
struct TProbedStream {
    std::string Type; // "video", "audio", ...
    std::string Codec;
    int Width = 0;
    int Height = 0;
    double FrameRate = 0; // pictures per second
    int SampleRate = 0;
    double FirstTime = 1e30; // seconds, of the packets
    double EndTime = -1e30;  // largest packet time + duration
    int Packets = 0;
    // With no packets the result is 0 instead of the sentinel difference of -2e30. For example,
    // packets at 0.00 to 1.96 s, each lasting 0.04 s, give 2.00 − 0.00 = 2.00 s.
    double Span() const { return Packets ? EndTime - FirstTime : 0; }
};

struct TProbed {
    std::string Format;
    double Duration = 0;
    std::vector<TProbedStream> Streams;
    // The result points into Streams and stays valid only while this TProbed exists and Streams is
    // unchanged.
    const TProbedStream* OfType(const std::string& type) const {
        for (const auto& s : Streams)
            if (s.Type == type) return &s;
        return nullptr;
    }
    int CountOf(const std::string& type) const {
        return static_cast<int>(
            std::count_if(Streams.begin(), Streams.end(), [&](auto& s) { return s.Type == type; }));
    }
};

// "30000/1001" gives about 29.97, "25" gives 25, and "0/0" gives 0 because a zero denominator
// skips the division.
inline double ParseRate(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + slash + 1);
    return den ? std::atof(text.substr(0, slash).c_str()) / den : 0;
}

// Container, streams and the time span of each stream's packets, as ffprobe reads them.
inline TProbed Probe(const std::string& file) {
    TProbed result;
    // The compact writer with p=0 and nk=0 prints one line per section as key=value pairs
    // separated by '|', without the section name. The format line and the stream lines are
    // therefore told apart by which keys they contain.
    const std::string head =
        RunCommand("ffprobe -v error -show_entries "
                   "format=format_name,duration:stream=codec_type,codec_name,width,height,"
                   "avg_frame_rate,sample_rate -of compact=p=0:nk=0 " +
                   Quoted(file) + " 2>/dev/null");
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            const auto eq = part.find('=');
            // Parts without '=' are ignored.
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        // Absent keys read as 0 because map::operator[] inserts an empty string and atoi/atof of
        // "" is 0; "N/A" also parses as 0.
        if (fields.count("format_name")) {
            result.Format = fields["format_name"];
            result.Duration = std::atof(fields["duration"].c_str());
        } else if (fields.count("codec_type")) {
            TProbedStream s;
            s.Type = fields["codec_type"];
            s.Codec = fields["codec_name"];
            s.Width = std::atoi(fields["width"].c_str());
            s.Height = std::atoi(fields["height"].c_str());
            s.FrameRate = ParseRate(fields["avg_frame_rate"]);
            s.SampleRate = std::atoi(fields["sample_rate"].c_str());
            result.Streams.push_back(s);
        }
    }
    // Second pass: one CSV row per packet, with columns stream_index, pts_time, dts_time and
    // duration_time.
    const std::string packets =
        RunCommand("ffprobe -v error -show_entries packet=stream_index,pts_time,dts_time,"
                   "duration_time -of csv=p=0 " +
                   Quoted(file) + " 2>/dev/null");
    std::istringstream rows(packets);
    while (std::getline(rows, line)) {
        std::vector<std::string> cols;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ','))
            cols.push_back(part);
        // Short rows and stream indexes beyond the parsed stream list are skipped, so they never
        // touch Streams.
        if (cols.size() < 4) continue;
        const size_t index = static_cast<size_t>(std::atoi(cols[0].c_str()));
        if (index >= result.Streams.size()) continue;
        // pts is preferred and dts is used when pts is N/A. A packet with neither is skipped and
        // not counted in Packets.
        const std::string& t = cols[1] != "N/A" ? cols[1] : cols[2];
        if (t == "N/A" || t.empty()) continue;
        const double time = std::atof(t.c_str());
        // An unknown duration counts as 0, so that packet contributes only its timestamp to
        // EndTime.
        const double duration = cols[3] == "N/A" ? 0 : std::atof(cols[3].c_str());
        TProbedStream& s = result.Streams[index];
        s.FirstTime = std::min(s.FirstTime, time);
        // Taking the maximum, not the last row, keeps the end right when presentation times arrive
        // out of order.
        s.EndTime = std::max(s.EndTime, time + duration);
        ++s.Packets;
    }
    return result;
}

struct TInputSpec {
    std::string File;
    std::vector<TOptionPair> Options; // before the input is opened
};

// RunJobOn applies each input's options before opening that input, OutputOptions before
// OpenOutput, and AfterOutput after it. Join is passed to OpenOutput. BeforeRun is called last,
// just before Transcode.
struct TJobSpec {
    std::vector<TInputSpec> Inputs;
    std::vector<TOptionPair> OutputOptions; // before the output is created
    std::string Output;
    bool Join = false;
    std::vector<TOptionPair> AfterOutput = {}; // after it (stream-adding options)
    std::function<void(TCustomFFmpeg&)> BeforeRun = {};
};

struct TJobResult {
    std::string Error; // set-up or run failure; empty when it ran
    bool Finished = false;
    // A negative OutputSlots marks a failed OpenOutput. TotalDuration stays -1 unless the output
    // was opened.
    int OutputSlots = 0;
    int64_t TotalDuration = -1;
    std::vector<TProgressReport> Reports;
};

// Sets the job up as the conversion component would, runs it on this thread and releases its files.
inline TJobResult RunJobOn(TCustomFFmpeg& job, const TJobSpec& spec) {
    TJobResult result;
    // Reset comes first because the caller may pass a job that has already run.
    job.Reset();
    try {
        for (const TInputSpec& in : spec.Inputs) {
            for (const auto& [n, v] : in.Options)
                job.ParseOption(n, v);
            // The first input that fails to open ends the set-up with its error text, and no later
            // input is tried.
            if (!job.OpenInput(in.File)) {
                result.Error = job.LastErrorText();
                return result;
            }
        }
        for (const auto& [n, v] : spec.OutputOptions)
            job.ParseOption(n, v);
        result.OutputSlots = job.OpenOutput(spec.Output, spec.Join);
        if (result.OutputSlots < 0) {
            result.Error = job.LastErrorText();
            return result;
        }
        for (const auto& [n, v] : spec.AfterOutput)
            job.ParseOption(n, v);
        result.TotalDuration = job.TotalDuration;
        // Progress reports are appended in the order Transcode delivers them.
        job.State.OnProgress = [&result](const TProgressReport& r) { result.Reports.push_back(r); };
        // The hook sees the job fully set up, with the progress callback already installed.
        if (spec.BeforeRun) spec.BeforeRun(job);
        job.Transcode();
        // A run that stops without finishing leaves Finished false even when Error is empty.
        result.Finished = job.State.Finished;
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    job.ReleaseFiles();
    return result;
}

// Each call uses a new job object.
inline TJobResult RunJob(const TJobSpec& spec) {
    TCustomFFmpeg job;
    return RunJobOn(job, spec);
}

class TranscodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ASSERT in SetUp skips the test body when loading fails, and the loader's error text is
        // attached to the failure.
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
        // The output folder is only created once the libraries have loaded.
        out_ = OutputFolder();
    }
    std::string Out(const std::string& name) const { return out_ + name; }
    std::string out_;
};

} // namespace transcode_test
