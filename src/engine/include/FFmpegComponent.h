// The conversion component: a list of jobs, each converting one input into up to 20 outputs, run in the
// background on worker threads (or in the caller), with four events for the host.
#pragma once

#include "AVProbe.h"
#include "EventProperty.h"
#include "FFmpegLogger.h"
#include "HookInfo.h"
#include "JobOptions.h"
#include "ThreadPriority.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class TBitmap;
class TCustomFFmpegComponent;
class TDoTerminateThread;
class TFFmpeg;
class TManualResetEvent;
class TReportPost;
struct TProgressReport;

struct TProgressInfo {
    int32_t TaskIndex = 0;
    int32_t FileIndex = 0;       // input file of the last packet; -1 in the final report
    int32_t FrameNumber = -1;    // frames written on the first video output stream; -1 without video
    int32_t FPS = -1;            // -1 without video
    float Quality = -1.0f;       // -1.0 when copied or without video
    float BitRate = 0.0f;        // kbit/s
    int64_t CurrentSize = 0;     // bytes of the first output file
    int64_t CurrentDuration = 0; // microseconds of output
    int64_t TotalDuration = -1;  // microseconds expected; -1 when unknown
    std::string Motion; // the video's motion and rate ("film, soft telecine → 23.976 fps"), or empty
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
    int32_t TaskIndex = 0; // -1 for the final notification after all jobs
    bool Finished = false;
    bool ExceptionRaised = false;
    std::string ExceptionMsg;
    // The check of the job's output found it short of what was asked for: what is missing, short
    // ("converted 0:00:01 of 0:00:18"; ExceptionMsg says it in full). Empty when it did not.
    std::string Shortfall;
    // Where the output of a job that is not done (stopped, or short) was kept under its incomplete name.
    std::string KeptAs;
};

struct TPreviewInfo {
    int32_t TaskIndex = 0;
    TBitmap* Bitmap = nullptr; // 24-bit BGR, owned by the job, valid during the event
    int32_t FrameNumber = 0;
    int64_t PTS = 0; // microseconds
};

using TCustomHookEvent = std::function<void(TCustomFFmpegComponent* Sender, PHookInfo AHookInfo)>;
using TPreviewBitmapEvent =
    std::function<void(TCustomFFmpegComponent* Sender, const TPreviewInfo& APreviewInfo)>;
using TProgressEvent = std::function<void(TCustomFFmpegComponent* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent =
    std::function<void(TCustomFFmpegComponent* Sender, const TTerminateInfo& ATerminateInfo)>;

// The jobs in insertion order; removing a job frees it.
class TFFmpegList {
  public:
    TFFmpegList();
    ~TFFmpegList();
    TFFmpegList(const TFFmpegList&) = delete;
    TFFmpegList& operator=(const TFFmpegList&) = delete;

    int Add(std::unique_ptr<TFFmpeg> job);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TFFmpeg* operator[](int index) const { return items_.at(index).get(); }
    int IndexOf(const TFFmpeg* job) const;
    std::vector<std::unique_ptr<TFFmpeg>> TakeAll();

  private:
    std::vector<std::unique_ptr<TFFmpeg>> items_;
};

class TCustomFFmpegComponent : public TFFBaseComponent {
  public:
    TCustomFFmpegComponent();
    ~TCustomFFmpegComponent() override;
    TCustomFFmpegComponent(const TCustomFFmpegComponent&) = delete;
    TCustomFFmpegComponent& operator=(const TCustomFFmpegComponent&) = delete;

    bool CodecLibsLoaded() const;
    bool LoadCodecLibs(const std::string& Folder);
    void ClearTasks();
    int AddTask(const std::string& FileName, const TInputOptions* Options = nullptr);
    bool SetOutputFile(int TaskIndex, const std::string& FileName, const TOutputOptions* Options = nullptr);
    // Opens one more input file for a job (the job then reads its inputs side by side, or one after the
    // other with Join); false with LastErrorText set.
    bool AddTaskInput(int TaskIndex, const std::string& FileName, const TInputOptions* Options = nullptr);
    void RemoveTask(int TaskIndex);
    void StartTask(int N);
    void Pause();
    void Resume();
    void Stop(bool Wait);
    int TasksCount() const;
    // How many of the jobs run at once to fill the machine: one when an encoder of a job spreads its work
    // over every core by itself, else two or more by the number of cores; never more than the jobs.
    int AutomaticTaskCount() const;
    static constexpr int MaxSimultaneousTasks = 4;
    TAVProbe* InputProbe(int TaskIndex, int FileIndex) const;
    TAVProbe& Probe() { return *probe_; }
    TFFmpeg* Task(int TaskIndex) const;

    std::string LastErrorText() const;
    // The last failure was an option whose name or value the engine refused.
    bool LastErrorIsOption() const { return lastErrorIsOption_; }
    int32_t FinishedCount() const { return finishedCount_; }
    int32_t NextTask() const { return nextTask_; }
    int32_t PendingCount() const { return pendingCount_; }
    bool AllFinished() const { return allFinished_; }
    bool Background() const { return background_; }
    bool Working() const { return working_; }

    // Properties
    std::string About;
    std::string Version() const { return "3.3"; }
    bool Preview() const { return preview_; }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return previewBitmap_; }
    void SetPreviewBitmap(bool value);
    int32_t ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int32_t milliseconds);
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value) { threadPriority_ = value; }
    // Options of the jobs added from now on that no handler, library or chosen encoder knows, or whose
    // values they refuse, fail the job's set-up instead of having no effect (default false).
    bool RefuseUnknownOptions() const { return refuseUnknownOptions_; }
    void SetRefuseUnknownOptions(bool value) { refuseUnknownOptions_ = value; }
    // OnProgress and OnPreviewBitmap on the interface thread. A worker posts them and goes on: of each
    // job the newest progress report and picture wait for delivery. A job's OnTerminate comes after its
    // last report was delivered; a handler that raises fails its job (at its next report, else in its
    // OnTerminate).
    bool TriggerEventInMainThread() const { return triggerEventInMainThread_; }
    void SetTriggerEventInMainThread(bool value) { triggerEventInMainThread_ = value; }

    TEventProperty<TCustomHookEvent> OnCustomHook;
    TEventProperty<TPreviewBitmapEvent> OnPreviewBitmap;
    TEventProperty<TProgressEvent> OnProgress;
    TEventProperty<TTerminateEvent> OnTerminate;

  protected:
    virtual void DoCustomHook(TFFmpeg* job, TBitmap& bitmap, int32_t frameNumber, int64_t pts, bool& update,
                              bool& stopHook);
    virtual void DoPreviewBitmap(TFFmpeg* job, TBitmap& bitmap, int32_t frameNumber, int64_t pts);
    virtual void DoProgress(TFFmpeg* job, const TProgressReport& report);
    virtual void DoTerminate(TFFmpeg* job);
    void LaunchNext();
    // Stops the running jobs and waits for them and their reports. A derived class calls it first thing
    // in its destructor: the jobs call its overrides until they are stopped.
    void StopRunningJobs();

  private:
    [[noreturn]] void raiseWorking(const char* operation) const;
    void setLastError(const std::string& text, bool fromOption = false);
    void setLastError(const std::exception& e);
    bool addInput(TFFmpeg& job, const std::string& fileName, const TInputOptions* options);
    void checkWorking(const char* operation) const;
    int previewFlags() const;
    void applySetOutputFile(TFFmpeg& job, int slot, const std::string& fileName,
                            const TOutputOptions* options);
    void finalNotification();
    // Delivers the reports held back for the jobs before them, in job order.
    void deliverHeldReports();
    void deliverTerminate(const TTerminateEvent& handler, const TTerminateInfo& info);
    // The job's end as reported after its last progress report and picture: a failure of their handlers
    // that the job did not meet any more fails it (wait: for those reports to be delivered first).
    TTerminateInfo settledReport(TTerminateInfo info, uint64_t batch, bool wait);
    void reapDeliveries(bool all);
    void freeRetiredJobs();
    void resetState();

    mutable std::mutex errorLock_;
    std::string lastErrorText_;
    std::atomic<bool> lastErrorIsOption_{false};
    bool refuseUnknownOptions_ = false;
    const int verbosity_ = 1;
    TProgressInfo progressInfo_;
    TTerminateInfo terminateInfo_;
    TPreviewInfo previewInfo_;
    std::shared_mutex hookLock_; // shared by the hooks of the running jobs
    std::mutex previewLock_;
    std::mutex progressLock_;
    mutable std::recursive_mutex terminateLock_; // also guards the job list and the batch counters
    std::unique_ptr<TAVProbe> probe_;
    // OnProgress and OnPreviewBitmap on their way to the interface thread.
    std::unique_ptr<TReportPost> reports_;
    TFFmpegList list_;
    // Jobs that run side by side may end in any order: a report waits here for the reports before it.
    std::map<int32_t, TTerminateInfo> heldReports_;
    int32_t nextReport_ = 0;
    std::atomic<int32_t> finishedCount_{0};
    std::atomic<int32_t> nextTask_{-1};
    std::atomic<int32_t> pendingCount_{0};
    std::atomic<bool> allFinished_{false};
    std::atomic<bool> background_{false};
    int atOnce_ = 1; // jobs of the running batch converting at the same time
    std::atomic<bool> working_{false};

    std::atomic<bool> preview_{false};
    std::atomic<bool> previewBitmap_{false};
    std::atomic<int32_t> progressInterval_{500};
    std::atomic<TThreadPriority> threadPriority_{tpNormal};
    std::atomic<bool> triggerEventInMainThread_{true};

    std::mutex deliveriesLock_;
    std::vector<std::unique_ptr<TDoTerminateThread>> deliveries_;
    // The end of the latest delivery: each delivery waits for the one before, so reports keep their order.
    std::shared_ptr<const TManualResetEvent> lastDelivery_;
    // Jobs cleared from inside one of their own calls, freed once that call has returned.
    std::vector<std::unique_ptr<TFFmpeg>> retired_;
};

// The class hosts place on their windows.
class TFFmpegComponent : public TCustomFFmpegComponent {
  public:
    using TCustomFFmpegComponent::TCustomFFmpegComponent;
    ~TFFmpegComponent() override { StopRunningJobs(); }
};
