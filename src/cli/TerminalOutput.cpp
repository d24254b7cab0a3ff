#include "TerminalOutput.h"

#include "FFmpegComponent.h"
#include "FFmpegUtils.h"
#include "OutputCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int barWidth = 30;
// Away from a terminal a report becomes a line: the first and the last of a job, and one this often.
constexpr std::chrono::seconds lineInterval(10);

// The output ends well before the length expected.
bool endsEarly(const TProgressInfo& p) {
    if (p.TotalDuration <= 0) return false;
    const int64_t tolerance =
        std::max<int64_t>(ShortTolerance, static_cast<int64_t>(ShortToleranceShare * p.TotalDuration));
    return p.CurrentDuration < p.TotalDuration - tolerance;
}

} // namespace

TTerminalOutput::TTerminalOutput() : terminal_(isatty(STDERR_FILENO) == 1) {}

void TTerminalOutput::Progress(const std::string& label, const TProgressInfo& p, bool final, bool stopping) {
    std::lock_guard guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    const auto [job, firstOfJob] = jobs_.try_emplace(label, TJobTimes{now, now});
    if (firstOfJob) endBarLocked();
    if (!terminal_ && !firstOfJob && !final && now - job->second.LastLine < lineInterval) return;
    job->second.LastLine = now;

    const double elapsed = std::chrono::duration<double>(now - job->second.Start).count();
    // A job that went through to its end is whole, though its last picture starts short of it.
    const bool whole = final && !stopping && !endsEarly(p);
    int percent = -1;
    if (p.TotalDuration > 0)
        percent =
            whole ? 100
                  : static_cast<int>(std::clamp<int64_t>(p.CurrentDuration * 100 / p.TotalDuration, 0, 100));
    std::string line = label;
    if (terminal_) {
        std::string bar(barWidth, '.');
        if (percent > 0) std::fill_n(bar.begin(), percent * barWidth / 100, '#');
        line += " [" + bar + "]";
    }
    line += percent >= 0 ? FormatText(" %3d%%", percent) : std::string("    ?");
    line += "  " + DurationText(p.CurrentDuration) + " / " +
            (p.TotalDuration > 0 ? DurationText(p.TotalDuration) : std::string("?"));
    line += "  " + SizeText(p.CurrentSize);
    if (elapsed > 0) line += UserFormatText("  %.2fx", p.CurrentDuration / 1e6 / elapsed);
    if (!p.Motion.empty()) line += "  " + p.Motion;
    // The end of what was written; the job's check says whether that is all that was asked for.
    if (final) line += stopping ? "  stopped" : whole ? "  done" : "  ended early";
    if (terminal_) {
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        barShown_ = true;
        if (final) endBarLocked();
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

void TTerminalOutput::Line(const std::string& text) {
    std::lock_guard guard(lock_);
    endBarLocked();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void TTerminalOutput::Error(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        if (!errorsShown_.insert(text).second) return;
    }
    Line(text);
}

void TTerminalOutput::EndProgress() {
    std::lock_guard guard(lock_);
    endBarLocked();
}

void TTerminalOutput::endBarLocked() {
    if (!barShown_) return;
    std::fprintf(stderr, "\n");
    barShown_ = false;
}
