/*
 * Runs the conversion threads on Linux and keeps them in step. TConvertThread starts its OS thread
 * at once but holds it until Resume or destruction. TDoTerminateThread runs its body at once and
 * signals a shared event that outlives it. The interface thread waits on that event through
 * WaitServingMainThread while serving queued calls.
 */
#include "ConvertThread.h"

#include "MainThread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How each priority runs: the scheduling policy and the nice value. Idle also takes the idle class, which
// runs only when nothing else wants the processor.
struct TPriorityRule {
    int Policy;
    int Nice;
};
// Indexed by TThreadPriority, so the rows must stay in the enum's order, tpIdle first.
constexpr TPriorityRule priorityRules[] = {
    {SCHED_IDLE, 19},   // tpIdle
    {SCHED_OTHER, 19},  // tpLowest
    {SCHED_OTHER, 10},  // tpLower
    {SCHED_OTHER, 0},   // tpNormal
    {SCHED_OTHER, -5},  // tpHigher
    {SCHED_OTHER, -10}, // tpHighest
    {SCHED_OTHER, -20}, // tpTimeCritical
};

} // namespace

int NiceValueOf(TThreadPriority priority) {
    return priorityRules[priority].Nice;
}

int SchedulingPolicyOf(TThreadPriority priority) {
    return priorityRules[priority].Policy;
}

void SetCurrentThreadPriority(TThreadPriority priority) {
    // tpNormal leaves the thread with the nice value and policy it started with.
    if (priority == tpNormal) return;
    // On Linux, PRIO_PROCESS with a thread id changes only that thread's nice value.
    const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
    // What the process may not take (a raise, another class) is skipped.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueOf(priority));
    if (SchedulingPolicyOf(priority) != SCHED_OTHER) {
        const sched_param param{};
        sched_setscheduler(tid, SchedulingPolicyOf(priority), &param);
    }
}

void TManualResetEvent::Set() {
    {
        std::lock_guard guard(lock_);
        signalled_ = true;
        changed_.notify_all();
    }
    // The interface thread polls IsSet through ServeMainThreadUntil rather than waiting on
    // changed_, so it is woken separately.
    WakeMainThreadWaits();
}

void TManualResetEvent::Reset() {
    std::lock_guard guard(lock_);
    signalled_ = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard guard(lock_);
    return signalled_;
}

void TManualResetEvent::Wait() const {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return signalled_; });
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return signalled_; });
}

void WaitServingMainThread(const TManualResetEvent& event) {
    if (!IsMainThread()) {
        event.Wait();
        return;
    }
    ServeMainThreadUntil([&] { return event.IsSet(); });
}

void TPauseGate::Pause() {
    std::lock_guard guard(lock_);
    paused_ = true;
}

void TPauseGate::Resume() {
    std::lock_guard guard(lock_);
    paused_ = false;
    opened_.notify_all();
}

bool TPauseGate::Paused() const {
    std::lock_guard guard(lock_);
    return paused_;
}

void TPauseGate::Wait(const std::atomic<bool>& breakRequested) const {
    std::unique_lock guard(lock_);
    opened_.wait(guard, [&] { return !paused_ || breakRequested; });
}

// thread_ is declared last, so body_, the lock and the flags exist before the new thread runs
// execute.
TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : body_(std::move(body)), thread_([this, priority] { execute(priority); }) {}

TConvertThread::~TConvertThread() {
    {
        std::lock_guard guard(lock_);
        // A worker never resumed is cancelled, so its thread returns without running the body and
        // can be joined.
        if (!started_) cancelled_ = true;
    }
    resumed_.notify_all();
    Join();
}

void TConvertThread::execute(TThreadPriority priority) {
    {
        std::unique_lock guard(lock_);
        resumed_.wait(guard, [this] { return started_ || cancelled_; });
        if (cancelled_) return;
    }
    SetCurrentThreadPriority(priority);
    body_();
}

void TConvertThread::Resume() {
    {
        std::lock_guard guard(lock_);
        // Resume after cancellation is ignored, so the body cannot start during destruction.
        if (cancelled_) return;
        started_ = true;
    }
    resumed_.notify_all();
}

bool TConvertThread::Suspended() const {
    std::lock_guard guard(lock_);
    return !started_;
}

void TConvertThread::Join() {
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

TDoTerminateThread::TDoTerminateThread(std::function<void()> body)
    : thread_([done = done_, body = std::move(body)] {
          body();
          done->Set();
      }) {}

TDoTerminateThread::~TDoTerminateThread() {
    if (IsCurrent())
        thread_.detach(); // freed from its own body: the body has nothing left to touch
    else
        Join();
}

void TDoTerminateThread::Join() {
    if (!thread_.joinable() || IsCurrent()) return;
    // Waiting on the event first lets the interface thread serve queued calls the body may be
    // waiting on, which a bare join would block.
    WaitServingMainThread(*done_);
    thread_.join();
}
