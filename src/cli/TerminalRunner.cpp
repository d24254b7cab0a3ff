/*
 * Installs the stop-signal handlers for the runner's lifetime and runs a component's batch while
 * the calling thread waits. Progress and end callbacks may arrive on other threads. They feed
 * TTerminalOutput and record each job's end in results_ under a local mutex. The waiting loop
 * wakes at least every 50 ms to pump main-thread calls and to turn a first signal into a graceful
 * component stop.
 */
#include "TerminalRunner.h"

#include "InterruptibleOpen.h"
#include "MainThread.h"
#include "OutputReservation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so the handlers (which may run on several threads at once) may count.
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previousActions[std::size(stopSignals)];

extern "C" void onStopSignal(int) {
    // The first signal only counts; Run's loop sees the count and stops the jobs. Interrupting
    // waiting opens lets a job blocked on a FIFO notice it.
    if (signalCount.fetch_add(1) == 0) {
        InterruptWaitingOpens(); // a FIFO waiting for its other side
        return;
    }
    // Only what a signal handler may call: the partial files of the running jobs, and the names the later
    // jobs had taken, go.
    RemovePartialOutputsNow();
    constexpr char text[] = "\nStopped at once; the unfinished output was removed.\n";
    // write and _exit are used because they may be called from a handler. A short write is
    // ignored, since the process ends next.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    _exit(ecStopped);
}

} // namespace

TTerminalRunner::TTerminalRunner() {
    signalCount = 0;
    AllowWaitingOpens();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(stopSignals); ++i)
        sigaction(stopSignals[i], &action, &previousActions[i]);
}

TTerminalRunner::~TTerminalRunner() {
    for (size_t i = 0; i < std::size(stopSignals); ++i)
        sigaction(stopSignals[i], &previousActions[i], nullptr);
}

bool TTerminalRunner::StopRequested() const {
    return signalCount > 0;
}

TExitCode TTerminalRunner::StoppedBeforeStart() {
    output_.Line("Stopped before any job started; nothing was converted.");
    return ecStopped;
}

TExitCode TTerminalRunner::Run(TCustomFFmpegComponent& component, const std::vector<TTerminalJob>& jobs,
                               const std::function<void(int, const TTerminateInfo&)>& onJobEnd,
                               int simultaneous) {
    // These are reset first, so Results() and Started() describe only this run, even when it
    // returns at once on an earlier stop.
    results_.assign(jobs.size(), std::nullopt);
    launched_ = 0;
    if (StopRequested()) return StoppedBeforeStart();

    std::mutex lock;
    std::condition_variable changed;
    bool batchEnded = false;
    size_t reported = 0;
    std::atomic<bool> stopping{false};
    const int count = static_cast<int>(jobs.size());
    component.SetTriggerEventInMainThread(false);
    component.SetProgressInterval(250);
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo info) {
        // Reports for unknown indices are dropped. A report whose FileIndex is negative is the
        // job's final one, labelled like "[2/5] caption".
        if (info->TaskIndex < 0 || info->TaskIndex >= count) return;
        const std::string label = "[" + std::to_string(info->TaskIndex + 1) + "/" + std::to_string(count) +
                                  "] " + jobs[info->TaskIndex].Caption;
        output_.Progress(label, *info, info->FileIndex < 0, stopping);
    };
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        {
            std::lock_guard guard(lock);
            // A negative TaskIndex marks the end of the whole batch. A job already recorded is not
            // counted twice, so reported reaches jobs.size() only once every job has ended.
            if (info.TaskIndex < 0) {
                batchEnded = true;
            } else if (info.TaskIndex < count && !results_[info.TaskIndex]) {
                results_[info.TaskIndex] = info;
                ++reported;
            }
        }
        // Runs outside the lock, so other end reports and the waiting loop are not held up by the
        // callback.
        if (info.TaskIndex >= 0 && info.TaskIndex < count && onJobEnd) onJobEnd(info.TaskIndex, info);
        // Under the lock: after the final report Run may return at once, and its condition with it.
        std::lock_guard guard(lock);
        changed.notify_all();
    };

    component.StartTask(std::clamp(simultaneous, 1, TCustomFFmpegComponent::MaxSimultaneousTasks));
    bool stopRequested = false;
    for (;;) {
        {
            std::unique_lock guard(lock);
            // Both the batch end and every job's end must be reported. The timeout keeps the loop
            // polling for signals and main-thread calls without notifications.
            if (batchEnded && reported == jobs.size()) break;
            changed.wait_for(guard, std::chrono::milliseconds(50));
        }
        PumpMainThreadCalls();
        if (StopRequested() && !stopRequested) {
            stopRequested = true;
            stopping = true;
            output_.Line("Stopping: what was converted so far is kept, and no further job starts. "
                         "Signal again to quit at once.");
            component.Stop(false);
        }
    }
    launched_ = component.NextTask();
    output_.EndProgress();
    // The callbacks capture this call's locals by reference, so they are cleared before those
    // locals go away.
    component.OnProgress = nullptr;
    component.OnTerminate = nullptr;
    component.ClearTasks();
    // A signal met at the very end still says the run was stopped.
    if (stopRequested || StopRequested()) return ecStopped;
    for (const auto& result : results_)
        if (!result || !result->Finished) return ecFailed;
    return ecDone;
}
