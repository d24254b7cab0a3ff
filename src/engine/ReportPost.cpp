/*
 * Worker threads call PostProgress and PostPicture, which store the report in the current batch's
 * entry for the job under lock_. The first post after the queue drains also posts a single deliver
 * call to the interface thread. deliver takes entries from waiting_ one at a time and runs the
 * handlers without the lock. While it runs, the job's key stays in delivering_, a handler's
 * exception goes into failures_, and delivered_ wakes whoever waits. A worker pairs WaitDelivered
 * with TakeFailure to learn how its job's reports fared.
 */
#include "ReportPost.h"

#include "Bitmap.h"
#include "MainThread.h"

#include <algorithm>
#include <utility>

TReportPost::TReportPost(TProgressHandler progress, TPictureHandler picture)
    : progress_(std::move(progress)), picture_(std::move(picture)) {}

TReportPost::~TReportPost() {
    // Emptying waiting_ and waking waiters comes before the posted calls tied to this object are
    // cancelled.
    DropAll();
    CancelMainThreadCalls(this);
}

uint64_t TReportPost::NewBatch() {
    std::lock_guard guard(lock_);
    // Pre-increment makes the first batch 1; reports posted before any NewBatch carry batch 0.
    return ++batch_;
}

uint64_t TReportPost::Batch() const {
    std::lock_guard guard(lock_);
    return batch_;
}

// The caller holds lock_. An entry is keyed by the current batch_, so after NewBatch the same job
// index opens a new entry. A waiting entry is reused in place, which keeps the job at its first
// report's place in the delivery order.
TReportPost::TJobReports& TReportPost::entryLocked(int32_t job) {
    const TJobKey key{batch_, job};
    const auto waiting =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const TJobReports& r) { return r.Job == key; });
    if (waiting != waiting_.end()) return *waiting;
    waiting_.push_back({key, {}, {}, {}});
    return waiting_.back();
}

void TReportPost::post() {
    PostMainThreadCall(this, [this] { deliver(); });
}

void TReportPost::PostProgress(int32_t job, const TProgressInfo& info) {
    bool post = false;
    {
        std::lock_guard guard(lock_);
        entryLocked(job).Progress = info;
        // posted_ stays true until deliver finds waiting_ empty, so only the first report after a
        // drain posts a call; later ones are taken by the same deliver loop.
        post = !std::exchange(posted_, true);
    }
    // The call is posted outside lock_.
    if (post) this->post();
}

void TReportPost::PostPicture(int32_t job, const TPreviewInfo& info, std::shared_ptr<TBitmap> picture) {
    bool post = false;
    {
        std::lock_guard guard(lock_);
        TJobReports& entry = entryLocked(job);
        entry.Picture = info;
        entry.Bitmap = std::move(picture);
        post = !std::exchange(posted_, true);
    }
    if (post) this->post();
}

void TReportPost::deliver() {
    // Checking waiting_ and clearing posted_ in one locked section means a report posted meanwhile
    // is either taken by this loop or posts a new call.
    for (;;) {
        TJobReports reports;
        {
            std::lock_guard guard(lock_);
            if (waiting_.empty()) {
                posted_ = false;
                return;
            }
            reports = std::move(waiting_.front());
            waiting_.pop_front();
            // The key stays visible to busyLocked after leaving waiting_. A handler may reach
            // WaitDelivered on this thread and nest a deliver, so several keys can be in delivery
            // at once.
            delivering_.push_back(reports.Job);
        }
        std::exception_ptr failure;
        try {
            if (reports.Progress) progress_(*reports.Progress);
            if (reports.Picture) {
                // The raw pointer is valid while reports.Bitmap holds the bitmap, which covers the
                // handler call.
                reports.Picture->Bitmap = reports.Bitmap.get();
                picture_(*reports.Picture);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard guard(lock_);
            // try_emplace keeps a job's first failure until TakeFailure removes it; later failures
            // of the same job are dropped.
            if (failure) failures_.try_emplace(reports.Job, failure);
            delivering_.erase(std::find(delivering_.begin(), delivering_.end(), reports.Job));
        }
        delivered_.notify_all();
    }
}

std::exception_ptr TReportPost::TakeFailure(uint64_t batch, int32_t job) {
    std::lock_guard guard(lock_);
    const auto found = failures_.find({batch, job});
    if (found == failures_.end()) return nullptr;
    std::exception_ptr failure = found->second;
    failures_.erase(found);
    return failure;
}

bool TReportPost::busyLocked(const TJobKey& job) const {
    return std::find(delivering_.begin(), delivering_.end(), job) != delivering_.end() ||
           std::any_of(waiting_.begin(), waiting_.end(), [&](const TJobReports& r) { return r.Job == job; });
}

void TReportPost::WaitDelivered(uint64_t batch, int32_t job) {
    // On the interface thread the reports are delivered here.
    if (IsMainThread()) {
        // Waiting on delivered_ here would block the thread that delivers, so the queue is drained
        // on this thread instead.
        deliver();
        return;
    }
    std::unique_lock guard(lock_);
    // busyLocked reads waiting_ and delivering_ under the lock; DropAll's notify lets waiters
    // whose entries it dropped go on.
    delivered_.wait(guard, [&] { return !busyLocked({batch, job}); });
}

void TReportPost::DropAll() {
    std::deque<TJobReports> dropped; // freed outside the lock
    {
        std::lock_guard guard(lock_);
        dropped.swap(waiting_);
        // Stored failures go too, so TakeFailure afterwards returns none; posted_ is left set, and
        // a pending deliver finds waiting_ empty and clears it.
        failures_.clear();
    }
    delivered_.notify_all();
}
