/*
 * Converts a file to a null output with raw video and a custom hook, so that each decoded frame
 * passes through the hook. The hook stores, per frame, the mean of each of the three bytes per
 * pixel over every requested region. The calling thread blocks on a condition variable until the
 * termination event for the whole run arrives; a failure reported by the task is then thrown.
 * FrameDifferences pairs two sampled files' frames by identical time stamps and measures one
 * region's largest channel difference. CheckMarkSpans turns those differences into a report
 * against fixed thresholds.
 */
#include "FrameSampler.h"

#include "Bitmap.h"
#include "FFmpegComponent.h"
#include "FFmpegLoader.h"
#include "JobOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

TSampledFile SampleFrames(const std::string& fileName, const std::vector<TRegion>& regions) {
    TFFmpegComponent component;
    // The calling thread later blocks in wait_for and runs no event loop, so events must not be
    // routed to it.
    component.SetTriggerEventInMainThread(false);
    if (!component.LoadCodecLibs(DefaultLibraryPath())) throw std::runtime_error(component.LastErrorText());
    TSampledFile sampled;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::string failure;
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        const TBitmap& frame = *info->Bitmap;
        TFrameSample sample;
        sample.Pts = info->PTS;
        for (const TRegion& region : regions) {
            // Fractions become pixel columns. Right is kept at least one past left, so a
            // zero-width region still averages one column and the division below never divides by
            // zero. Example: width 640 with Left = Right = 0.1 gives columns 64 to 65.
            const int left = static_cast<int>(region.Left * frame.Width());
            const int right = std::max(static_cast<int>(region.Right * frame.Width()), left + 1);
            const int top = static_cast<int>(region.Top * frame.Height());
            const int bottom = std::max(static_cast<int>(region.Bottom * frame.Height()), top + 1);
            // Pixels are read as three consecutive bytes at x * 3, and the three sums stay in that
            // byte order.
            std::array<double, 3> sum{};
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += frame.ScanLine(y)[x * 3 + c];
            for (double& channel : sum)
                channel /= double(right - left) * (bottom - top);
            sample.Means.push_back(sum);
        }
        // Overwritten on every frame, so the size reported is that of the last frame decoded.
        sampled.Width = frame.Width();
        sampled.Height = frame.Height();
        sampled.Frames.push_back(sample);
        info->Update = false;
    };
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        const std::lock_guard guard(lock);
        // A task ending without Finished keeps its message as the failure. Only the event with a
        // negative TaskIndex ends the wait.
        if (info.TaskIndex >= 0 && !info.Finished) failure = info.ExceptionMsg;
        if (info.TaskIndex < 0) done = true;
        ended.notify_all();
    };
    TOutputOptions options;
    InitOutputOptions(options);
    options.FileFormat = "null";
    options.VideoCodec = "rawvideo";
    options.DisableAudio = true;
    options.DisableSubtitle = true;
    options.CustomHook = true;
    const int task = component.AddTask(fileName);
    // AddTask gives a negative index when the file cannot be added.
    if (task < 0 || !component.SetOutputFile(task, "/dev/null", &options))
        throw std::runtime_error(fileName + ": " + component.LastErrorText());
    component.StartTask(1);
    std::unique_lock guard(lock);
    // The predicate also covers a notify that came before the wait began. After five minutes
    // without the final event the call throws.
    if (!ended.wait_for(guard, std::chrono::minutes(5), [&] { return done; }))
        throw std::runtime_error(fileName + ": reading it back took too long");
    // Checked only after the run has ended, so a task's failure message reaches the caller as an
    // exception.
    if (!failure.empty()) throw std::runtime_error(fileName + ": " + failure);
    return sampled;
}

// Frames of b are indexed by exact time stamp, and a duplicate stamp keeps the later frame. Frames
// of a outside [from, to) seconds, or with no equal stamp in b, are skipped. Example: means (100,
// 20, 30) against (35, 22, 30) give 65.
std::vector<double> FrameDifferences(const TSampledFile& a, const TSampledFile& b, size_t region, double from,
                                     double to) {
    std::map<int64_t, const TFrameSample*> byTime;
    for (const TFrameSample& frame : b.Frames)
        byTime[frame.Pts] = &frame;
    std::vector<double> differences;
    for (const TFrameSample& frame : a.Frames) {
        const double seconds = frame.Pts / 1e6;
        const auto other = byTime.find(frame.Pts);
        if (seconds < from || seconds >= to || other == byTime.end()) continue;
        double largest = 0;
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(frame.Means[region][c] - other->second->Means[region][c]));
        differences.push_back(largest);
    }
    return differences;
}

std::string CheckMarkSpans(const TSampledFile& marked, const TSampledFile& plain,
                           const std::vector<TMarkSpan>& spans) {
    // Thresholds: a region showing a mark needs every frame to differ by more than 60, a region
    // without one needs every frame below 8, and each span needs at least 20 paired frames.
    constexpr double shownLeast = 60;
    constexpr double hiddenMost = 8;
    constexpr size_t framesLeast = 20;
    std::string problems;
    for (const TMarkSpan& span : spans)
        for (size_t region = 0; region < span.Shown.size(); ++region) {
            const std::vector<double> differences =
                FrameDifferences(marked, plain, region, span.From, span.To);
            const std::string where = std::to_string(span.From) + ".." + std::to_string(span.To) +
                                      " s, region " + std::to_string(region) + ": ";
            if (differences.size() < framesLeast) {
                problems += where + "only " + std::to_string(differences.size()) + " frames\n";
                continue;
            }
            // A shown region is judged by its smallest difference and a hidden one by its largest,
            // so a single frame is enough to fail a span.
            const auto [least, most] = std::minmax_element(differences.begin(), differences.end());
            if (span.Shown[region] && *least <= shownLeast)
                problems += where + "a frame without the mark (difference " + std::to_string(*least) + ")\n";
            if (!span.Shown[region] && *most >= hiddenMost)
                problems += where + "a frame with a mark (difference " + std::to_string(*most) + ")\n";
        }
    return problems;
}
