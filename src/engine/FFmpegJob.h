// One conversion job of the conversion component: the transcoder core with its records, probes, worker
// and run control.
#pragma once

#include "AVProbe.h"
#include "ConvertThread.h"
#include "CustomFFmpeg.h"
#include "FrameHooks.h"
#include "JobOptions.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TFFmpeg : public TCustomFFmpeg {
  public:
    TFFmpeg();
    ~TFFmpeg() override; // stops the job and waits for its threads first
    TFFmpeg(const TFFmpeg&) = delete;
    TFFmpeg& operator=(const TFFmpeg&) = delete;

    void Reset() override;

    // Starts the job: with Async on a new suspended worker that the caller resumes (returned), else in the
    // calling thread (returns nullptr). A job that is running or has terminated is not started again.
    TConvertThread* Start(bool Async, TThreadPriority Priority);
    // Asks a running job to break; a job never started is terminated on a thread of its own.
    void Stop(bool Wait);
    void Pause();
    void Resume();
    // Marks the job terminated and calls the terminate callback.
    void DoTerminate();
    void SetPreviewFlags(int flags);
    int PreviewFlags() const;

    bool Running() const { return running_; }
    bool BreakRequested() const { return State.BreakRequested; }
    bool Terminated() const { return terminated_; }
    bool Paused() const;
    bool Finished() const { return finished_; }
    bool ExceptionRaised() const { return exceptionRaised_; }
    std::string ExceptionMsg() const;
    // What the check found missing in the output (short form), and where an output that is not done was
    // kept under its incomplete name; empty when none.
    std::string Shortfall() const;
    std::string KeptAs() const;

    // The job's frame hooks and the gate its loop waits at while paused.
    TFrameHooks Hooks;
    TPauseGate PauseGate;

    std::array<std::unique_ptr<TAVProbe>, MaxFiles> Probes;
    std::array<std::unique_ptr<TInputOptions>, MaxFiles> InputOptions;
    std::array<std::unique_ptr<TOutputOptions>, MaxFiles> OutputOptions;

    // Signalled while no worker runs the job, and while no terminate thread delivers its end.
    TManualResetEvent IdleEvent{true};
    TManualResetEvent TerminateEvent{true};

    std::function<void(TFFmpeg*)> OnTerminateCallback;

  protected:
    bool AddFrameHook(const std::string& Args) override;
    void PreProcessFrame(AVFrame* frame, int64_t pts, bool deinterlace) override;
    void PreviewFrame(const AVFrame* picture, int64_t pts) override;
    void WaitIfPaused() override;

  private:
    void execute();
    void fail(const std::string& message);
    // Takes over how the outputs of the run ended: a short output fails the job.
    void takeOutputsEnd();
    void freeConversionResources();
    bool onRunThread() const;

    mutable std::mutex runLock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> exceptionRaised_{false};
    std::string exceptionMsg_;
    std::string shortfall_;
    std::string keptAs_;
    std::atomic<std::thread::id> runThread_{};
    std::unique_ptr<TConvertThread> worker_;
    std::unique_ptr<TDoTerminateThread> terminateThread_;
};

// Marks the calling thread as inside a job's own run or termination for its lifetime.
struct TInsideJob {
    TInsideJob();
    ~TInsideJob();
    TInsideJob(const TInsideJob&) = delete;
    TInsideJob& operator=(const TInsideJob&) = delete;
};
// The calling thread is inside a job's own run or termination (directly or through its events).
bool InsideJob();
