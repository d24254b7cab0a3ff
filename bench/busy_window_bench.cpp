// A conversion under a busy window: converts a 720x480 input to H.264 with every report the program asks
// for (progress, preview pictures, log lines on the interface thread), once with the interface thread
// serving them at once and once with it blocked for 2 s in the first progress report, and prints the
// conversion's time in both and their ratio.
//
//   busy_window_bench INPUT [RUNS]

#include "FFmpegComponent.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "FFmpegJob.h"
#include "MainThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto BusyTime = std::chrono::seconds(2);

struct TRun {
    double Seconds = 0; // from the start to the job's end
    int Reports = 0;    // progress reports delivered
    int Lines = 0;      // log lines delivered
};

TRun convert(TFFmpegComponent& component, const std::string& input, const std::string& output, bool busy) {
    TRun run;
    std::atomic<bool> delivered{false};
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        if (info.TaskIndex < 0) delivered = true;
    };
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo) {
        if (run.Reports++ == 0 && busy) std::this_thread::sleep_for(BusyTime);
    };
    component.OnPreviewBitmap = [](TCustomFFmpegComponent*, const TPreviewInfo&) {};
    FFLogger()->OnLog = [&](TFFBaseComponent*, uint32_t, TLogLevel, const std::string&) { ++run.Lines; };
    TOutputOptions options;
    InitOutputOptions(options);
    options.VideoCodec = "libx264";
    options.VideoBitrate = 1500000;
    options.AudioCodec = "aac";
    options.AudioBitrate = 128000;
    const int task = component.AddTask(input);
    if (task < 0 || !component.SetOutputFile(task, output, &options)) {
        std::fprintf(stderr, "%s\n", component.LastErrorText().c_str());
        std::exit(1);
    }
    // The job's own end, seen from a thread of its own: the interface thread may be busy.
    const TFFmpeg* job = component.Task(task);
    const auto start = TClock::now();
    std::atomic<double> seconds{0};
    component.StartTask(1);
    std::thread watch([&] {
        while (!job->Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seconds = std::chrono::duration<double>(TClock::now() - start).count();
    });
    while (!delivered) {
        PumpMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watch.join();
    run.Seconds = seconds;
    component.ClearTasks();
    FFLogger()->OnLog = nullptr;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: busy_window_bench INPUT [RUNS]\n");
        return 2;
    }
    const std::string input = argv[1];
    const int runs = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 3;
    TFFmpegComponent component;
    if (!component.LoadCodecLibs(DefaultLibraryPath())) {
        std::fprintf(stderr, "%s\n", component.LastErrorText().c_str());
        return 1;
    }
    component.SetPreviewBitmap(true);
    FFLogger()->SetLogLevel(llVerbose);
    const std::string output =
        (std::filesystem::temp_directory_path() / "quintor_busy_window_bench.mp4").string();

    std::vector<double> served, busy;
    TRun last[2];
    for (int i = 0; i < runs; ++i) {
        last[0] = convert(component, input, output, false);
        last[1] = convert(component, input, output, true);
        served.push_back(last[0].Seconds);
        busy.push_back(last[1].Seconds);
    }
    std::filesystem::remove(output);
    const double servedTime = median(served), busyTime = median(busy);
    std::printf("720x480 to H.264, median of %d runs (reports and log lines delivered in the last run):\n",
                runs);
    std::printf("  window serving at once        %.2f s  (%d reports, %d lines)\n", servedTime,
                last[0].Reports, last[0].Lines);
    std::printf("  window busy 2 s at the start  %.2f s  (%d reports, %d lines)\n", busyTime, last[1].Reports,
                last[1].Lines);
    std::printf("  busy / serving                %.2f\n", busyTime / servedTime);
    return 0;
}
