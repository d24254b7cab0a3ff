// The threads of the conversion component: a job's worker, the short-lived threads that deliver a job's
// termination, the manual-reset event they signal, and the gate at which a paused job waits.
#pragma once

#include "ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The nice value and the scheduling policy (SCHED_OTHER or SCHED_IDLE) that stand for a priority.
int NiceValueOf(TThreadPriority priority);
int SchedulingPolicyOf(TThreadPriority priority);
// Gives the calling thread the priority; one the process may not take is skipped silently.
void SetCurrentThreadPriority(TThreadPriority priority);

class TManualResetEvent {
  public:
    explicit TManualResetEvent(bool signalled = true) : signalled_(signalled) {}
    TManualResetEvent(const TManualResetEvent&) = delete;
    TManualResetEvent& operator=(const TManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    void Wait() const;
    // False when the time ran out first.
    bool WaitFor(std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool signalled_;
};

// Waits for the event. On the interface thread it serves the engine's queued calls (and nothing else of
// the host) while it waits: the reports of the jobs it waits for arrive in order, and a host's own thread
// waiting in CallInMainThread can finish.
void WaitServingMainThread(const TManualResetEvent& event);

// Where a paused job waits: at the top of each loop pass and between duplicated frames.
class TPauseGate {
  public:
    void Pause();
    void Resume();
    bool Paused() const;
    // Returns once the gate is open or a stop was requested.
    void Wait(const std::atomic<bool>& breakRequested) const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable opened_;
    bool paused_ = false;
};

// A job's worker: created suspended, runs its body once resumed. Destroying it waits for the body;
// a worker never resumed skips its body.
class TConvertThread {
  public:
    TConvertThread(std::function<void()> body, TThreadPriority priority);
    ~TConvertThread();
    TConvertThread(const TConvertThread&) = delete;
    TConvertThread& operator=(const TConvertThread&) = delete;

    void Resume();
    bool Suspended() const;
    // The calling thread is this worker.
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Waits for the thread to end (not on the worker itself).
    void Join();

  private:
    void execute(TThreadPriority priority);

    std::function<void()> body_;
    mutable std::mutex lock_;
    std::condition_variable resumed_;
    bool started_ = false;
    bool cancelled_ = false;
    std::thread thread_;
};

// A short-lived thread that delivers one termination: it runs its body at once and signals Done at its end.
class TDoTerminateThread {
  public:
    explicit TDoTerminateThread(std::function<void()> body);
    ~TDoTerminateThread();
    TDoTerminateThread(const TDoTerminateThread&) = delete;
    TDoTerminateThread& operator=(const TDoTerminateThread&) = delete;

    bool Finished() const { return done_->IsSet(); }
    // Set once the body has returned; stays valid after the thread object is gone.
    std::shared_ptr<const TManualResetEvent> Done() const { return done_; }
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Waits for the body (serving the interface thread's calls when called there) and joins.
    void Join();

  private:
    std::shared_ptr<TManualResetEvent> done_ = std::make_shared<TManualResetEvent>(false);
    std::thread thread_;
};
