/*
 * Runs a TTranscodePlan as a single task of the conversion component: the first input creates the
 * task, the later inputs are added to it, and the output options are split between record fields
 * and ExtOptions lines. The calling thread then loops, calling ProcessMessages every 10 ms, until
 * the terminate event that carries no task index arrives. SIGINT and SIGTERM only set a flag,
 * which the loop turns into a single Stop call. Progress events redraw a one-line bar on standard
 * error, and the task's own terminate info decides the exit status.
 */
#include "BackgroundTranscode.h"

#include "FFmpegComponent.h"
#include "FFmpegUtils.h"
#include "MainThread.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// The only thing the signal handler touches; the polling loop reads it.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int) {
    stopSignal = 1;
}

// The output options that stand for record fields; the rest travel as ExtOptions lines.
void fillOutputRecord(const std::vector<TOptionPair>& options, TOutputOptions& record) {
    std::string lines;
    for (const auto& [name, value] : options) {
        // Names that are not mapped pass through as "name=value" lines in their given order; "vf"
        // and "vfilters" both set VideoFilters, and the later one wins.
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
    // ExtOptions is overwritten here, which is why the caller appends the AfterOutput lines
    // afterwards with +=.
    record.ExtOptions = lines;
}

// Passes every pair through as a "name=value" line, with no mapping to fields.
std::string extLines(const std::vector<TOptionPair>& options) {
    std::string lines;
    for (const auto& [name, value] : options)
        lines += name + "=" + value + "\n";
    return lines;
}

class TProgressBar {
  public:
    // The bar is drawn only when standard error is a terminal, so redirected output gets no
    // carriage-return lines.
    TProgressBar() : terminal_(isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {}

    void Show(const TProgressInfo& p) {
        if (!terminal_) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Percent is -1 when the total is unknown and is capped at 100. For example, 45 s of a 90
        // s total gives 50, which fills 15 of the 30 characters with '#'.
        const int percent =
            p.TotalDuration > 0
                ? static_cast<int>(std::min<int64_t>(100, p.CurrentDuration * 100 / p.TotalDuration))
                : -1;
        constexpr int width = 30;
        std::string bar(width, '.');
        if (percent > 0) std::fill_n(bar.begin(), percent * width / 100, '#');
        // Media seconds converted per second of wall time; durations are in microseconds, so 60e6
        // after 30 s gives 2.00x.
        const double speed = elapsed > 0 ? p.CurrentDuration / 1e6 / elapsed : 0;
        // The leading \r makes each update overwrite the same line.
        std::fprintf(stderr, "\r[%s] %s  %s / %s  %s  %.2fx ", bar.c_str(),
                     percent >= 0 ? FormatText("%3d%%", percent).c_str() : "  ?%",
                     DurationText(p.CurrentDuration).c_str(),
                     p.TotalDuration > 0 ? DurationText(p.TotalDuration).c_str() : "?",
                     SizeText(p.CurrentSize).c_str(), speed);
        std::fflush(stderr);
        shown_ = true;
    }
    void End() {
        // Ends the bar's line so that later messages start on a fresh line.
        if (shown_) std::fprintf(stderr, "\n");
    }

  private:
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
};

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

} // namespace

int RunTranscodeInBackground(const TTranscodePlan& plan) {
    if (plan.Inputs.empty()) return fail("no input file given (-i INPUT)");
    TFFmpegComponent component;
    std::string error;
    // BeforeOpen runs before AddTask opens the input, so what it chooses applies to that opening.
    if (plan.Inputs[0].BeforeOpen && !plan.Inputs[0].BeforeOpen(error)) return fail(error);
    TInputOptions input;
    input.ExtOptions = extLines(plan.Inputs[0].Options);
    // A negative index means the task could not be created.
    const int task = component.AddTask(plan.Inputs[0].Name, &input);
    if (task < 0) return fail(component.LastErrorText());
    for (size_t i = 1; i < plan.Inputs.size(); ++i) {
        if (plan.Inputs[i].BeforeOpen && !plan.Inputs[i].BeforeOpen(error)) return fail(error);
        TInputOptions more;
        more.ExtOptions = extLines(plan.Inputs[i].Options);
        if (!component.AddTaskInput(task, plan.Inputs[i].Name, &more)) return fail(component.LastErrorText());
    }
    TOutputOptions output;
    fillOutputRecord(plan.OutputOptions, output);
    // The AfterOutput lines come after the output's own option lines.
    output.ExtOptions += extLines(plan.AfterOutput);
    output.Join = plan.Join;
    if (!component.SetOutputFile(task, plan.Output, &output)) return fail(component.LastErrorText());

    TProgressBar bar;
    std::atomic<bool> ended{false};
    TTerminateInfo result;
    std::mutex resultLock;
    component.SetProgressInterval(250);
    component.OnProgress = [&bar](TCustomFFmpegComponent*, PProgressInfo info) { bar.Show(*info); };
    // A terminate event with a task index carries that task's result, which is stored under
    // resultLock. The event with a negative index marks the end of the whole run and sets the flag
    // that ends the loop.
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        if (info.TaskIndex >= 0) {
            std::lock_guard guard(resultLock);
            result = info;
        } else {
            ended = true;
        }
    };

    // The flag is reset so that an earlier signal does not stop this job. The handlers are
    // installed only for the run and the previous ones are put back after it.
    stopSignal = 0;
    auto previousInt = std::signal(SIGINT, requestStop);
    auto previousTerm = std::signal(SIGTERM, requestStop);
    component.StartTask(1);
    bool stopped = false;
    while (!ended) {
        // Repeated signals still lead to only one Stop call.
        if (stopSignal && !stopped) {
            stopped = true;
            component.Stop(true);
        }
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    bar.End();
    component.ClearTasks();

    std::lock_guard guard(resultLock);
    // An exception comes first (status 1), then a requested stop (130), then a task that did not
    // finish (1).
    if (result.ExceptionRaised) return fail(result.ExceptionMsg);
    if (stopped) {
        std::fprintf(stderr, "Stopped; the output holds what was converted so far.\n");
        return 130;
    }
    if (!result.Finished) return fail("The conversion was stopped before its end.");
    return 0;
}
