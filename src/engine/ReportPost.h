// A conversion's reports on their way to the interface thread. Nothing waits for that thread: the newest
// progress report and the newest picture of each job wait for delivery (a newer one replaces an older one
// not yet delivered), and one call posted to the interface thread delivers whatever waits, job by job in
// the order their reports came. A handler's failure goes back to its job.
#pragma once

#include "FFmpegComponent.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TReportPost {
  public:
    using TProgressHandler = std::function<void(TProgressInfo& info)>;
    using TPictureHandler = std::function<void(const TPreviewInfo& info)>;

    // The handlers run on the interface thread.
    TReportPost(TProgressHandler progress, TPictureHandler picture);
    // Drops what waits and waits for a delivery that runs (off the interface thread).
    ~TReportPost();
    TReportPost(const TReportPost&) = delete;
    TReportPost& operator=(const TReportPost&) = delete;

    // Reports of a new batch: jobs are told apart by batch and index.
    uint64_t NewBatch();
    uint64_t Batch() const;

    void PostProgress(int32_t job, const TProgressInfo& info);
    // picture: the report's own copy of the job's bitmap.
    void PostPicture(int32_t job, const TPreviewInfo& info, std::shared_ptr<TBitmap> picture);
    // The failure of a handler of the job's reports (taken once), or none.
    std::exception_ptr TakeFailure(uint64_t batch, int32_t job);
    // Returns once nothing of the job waits for delivery or is being delivered.
    void WaitDelivered(uint64_t batch, int32_t job);
    // Forgets what waits; whoever waits for a delivery goes on.
    void DropAll();

  private:
    using TJobKey = std::pair<uint64_t, int32_t>;
    struct TJobReports {
        TJobKey Job;
        std::optional<TProgressInfo> Progress;
        std::optional<TPreviewInfo> Picture;
        std::shared_ptr<TBitmap> Bitmap;
    };

    TJobReports& entryLocked(int32_t job);
    void post();
    void deliver();
    bool busyLocked(const TJobKey& job) const;

    const TProgressHandler progress_;
    const TPictureHandler picture_;
    mutable std::mutex lock_;
    std::condition_variable delivered_;
    uint64_t batch_ = 0;
    std::deque<TJobReports> waiting_;
    std::vector<TJobKey> delivering_; // a handler may serve the queue: deliveries nest
    std::map<TJobKey, std::exception_ptr> failures_;
    bool posted_ = false;
};
