/*
 * Holds a ring of VideoPictureQueueSize picture slots between the video decoder, which writes, and
 * the display, which reads, together with the frame timing. The decoder calls CountPicture to thin
 * pictures, StampPicture to time them and WaitForSlot to get a slot; the play thread sizes that
 * slot through AllocateSlot. Publish then sets the slot's target clock and counts it in. The
 * display calls TakeDue, which drops late pictures and hands over a due one with its overlay lock
 * held, then Consume. Queue state is guarded by lock_, and each slot's pixels by its own
 * OverlayLock.
 */
#include "PictureQueue.h"

#include "PlaybackControl.h"

#include <algorithm>
#include <cmath>

namespace {

// Seconds: the smallest gap that counts as out of sync. Delays or differences of 10 s or more are
// ignored, a lone late picture is kept for 0.5 s, and the skip ratio changes by 5% steps.
constexpr double SyncThreshold = 0.01;
constexpr double NoSyncThreshold = 10.0;
constexpr double LateDropMargin = 0.5;
constexpr float SkipGrowth = 1.05f;
constexpr float SkipShrink = 0.95f;

} // namespace

double NowSeconds() {
    return ff::av_gettime() / 1000000.0;
}

TPictureQueue::TPictureQueue(const TPlaybackControl& control, bool dropLate,
                             std::function<bool()> refreshPending, double startSeconds)
    : control_(control), dropLate_(dropLate), refreshPending_(std::move(refreshPending)),
      startSeconds_(startSeconds) {}

TPictureQueue::~TPictureQueue() = default;

void TPictureQueue::Abort() {
    {
        std::lock_guard guard(lock_);
        aborted_ = true;
    }
    changed_.notify_all();
}

void TPictureQueue::Flush() {
    std::unique_lock guard(lock_);
    // Target clocks of 0 make every queued picture due, so the display drains the queue while this
    // waits.
    for (TVideoPicture& picture : pictures_)
        picture.TargetClock = 0;
    changed_.wait(guard, [&] { return size_ == 0 || aborted_; });
    // As a double, AV_NOPTS_VALUE makes the next pts difference huge, so the first picture reuses
    // frameLastDelay_, which is 0 here.
    frameLastPts_ = static_cast<double>(AV_NOPTS_VALUE);
    frameLastDelay_ = 0;
    frameTimer_ = NowSeconds();
    skipFrames_ = 1;
    skipFramesIndex_ = 0;
}

bool TPictureQueue::CountPicture() {
    std::lock_guard guard(lock_);
    skipFramesIndex_ += 1;
    // Thins by a fractional ratio. With skipFrames_ 1.5 the index goes 1 (skip), 2 (show, down to
    // 0.5), 1.5 (show, down to 0), so 2 of every 3 pictures pass.
    if (skipFramesIndex_ >= skipFrames_) {
        skipFramesIndex_ -= std::max(skipFrames_, 1.0f);
        return true;
    }
    ++skipped_;
    return false;
}

double TPictureQueue::StampPicture(double pts, double duration) {
    std::lock_guard guard(lock_);
    // A pts of 0 counts as missing and takes the running clock. With the clock at 4.0 and a
    // duration of 0.04, the result is 4.0 and the clock becomes 4.04.
    if (pts != 0)
        videoClock_ = pts;
    else
        pts = videoClock_;
    videoClock_ += duration;
    return pts;
}

void TPictureQueue::SetOutputSize(int width, int height) {
    std::lock_guard guard(lock_);
    // Rounds down to even, e.g. 641 becomes 640.
    outputWidth_ = width & ~1;
    outputHeight_ = height & ~1;
}

TVideoPicture* TPictureQueue::WaitForSlot(int width, int height,
                                          const std::function<void()>& requestAllocation) {
    std::unique_lock guard(lock_);
    // A full queue with no refresh pending lowers the skip ratio toward its 0.95 floor, so fewer
    // pictures are skipped.
    if (size_ >= VideoPictureQueueSize && !refreshPending_())
        skipFrames_ = std::max(SkipShrink, skipFrames_ * SkipShrink);
    changed_.wait(guard, [&] { return size_ < VideoPictureQueueSize || aborted_; });
    if (aborted_) return nullptr;
    TVideoPicture& slot = pictures_[writeIndex_];
    // The picture on screen is about to be replaced in its slot: a redraw must not show the new one early.
    if (lastShown_ == writeIndex_) lastShown_ = -1;
    outputWidth_ = width & ~1;
    outputHeight_ = height & ~1;
    // Allocation runs on the play thread through AllocateSlot; this waits until the slot is marked
    // allocated or the queue is aborted.
    if (!slot.HasOverlay() || slot.Width != outputWidth_ || slot.Height != outputHeight_) {
        slot.Allocated = false;
        requestAllocation();
        changed_.wait(guard, [&] { return slot.Allocated || aborted_; });
        if (aborted_) return nullptr;
    }
    return &slot;
}

double TPictureQueue::videoClockLocked() const {
    // While playing, the clock is the last shown pts advanced by the time since then. Before any
    // picture is shown the drift is 0, and the clock gives startSeconds_.
    if (control_.Paused()) return shownPts_;
    if (shownPtsDrift_ != 0) return NowSeconds() + shownPtsDrift_;
    return startSeconds_;
}

double TPictureQueue::targetTimeLocked(double pts, std::optional<double> audioClock) {
    // The delay is the pts step from the previous picture. A step that is not positive, or is 10 s
    // or more, reuses the last good step.
    double delay = pts - frameLastPts_;
    if (delay <= 0 || delay >= NoSyncThreshold)
        delay = frameLastDelay_;
    else
        frameLastDelay_ = delay;
    frameLastPts_ = pts;

    if (audioClock) {
        const double diff = videoClockLocked() - *audioClock;
        const double threshold = std::max(SyncThreshold, delay);
        // With video behind by the threshold the picture shows at once; with it ahead, it waits
        // twice as long. For example, delay 0.04 and diff 0.05 give 0.08.
        if (std::fabs(diff) < NoSyncThreshold) {
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    frameTimer_ += delay;
    return frameTimer_;
}

void TPictureQueue::Publish(TVideoPicture& slot, double pts, int64_t pos, AVRational sampleAspectRatio,
                            std::optional<double> audioClock) {
    std::lock_guard guard(lock_);
    slot.Pts = pts;
    slot.Pos = pos;
    slot.SampleAspectRatio = sampleAspectRatio;
    // The size grows last, so the display never sees a slot before its target clock is set.
    writeIndex_ = (writeIndex_ + 1) % VideoPictureQueueSize;
    slot.TargetClock = targetTimeLocked(pts, audioClock);
    ++size_;
}

void TPictureQueue::AllocateSlot() {
    {
        std::lock_guard guard(lock_);
        TVideoPicture& slot = pictures_[writeIndex_];
        {
            std::lock_guard overlay(slot.OverlayLock);
            const int width = outputWidth_;
            const int height = outputHeight_;
            // The YUV 4:2:0 layout is a luma plane followed by two chroma planes of half the size,
            // rounded up. For 640x360 that is 230400 + 2*57600 = 345600 bytes.
            const int chromaWidth = (width + 1) / 2;
            const int chromaHeight = (height + 1) / 2;
            slot.Buffer.assign(
                static_cast<size_t>(width) * height + 2 * static_cast<size_t>(chromaWidth) * chromaHeight, 0);
            slot.Planes[0] = slot.Buffer.data();
            slot.Planes[1] = slot.Planes[0] + static_cast<size_t>(width) * height;
            slot.Planes[2] = slot.Planes[1] + static_cast<size_t>(chromaWidth) * chromaHeight;
            slot.Pitches[0] = width;
            slot.Pitches[1] = chromaWidth;
            slot.Pitches[2] = chromaWidth;
            slot.Width = width;
            slot.Height = height;
            slot.SubtitleBlended = false;
        }
        slot.Allocated = true;
    }
    changed_.notify_all();
}

void TPictureQueue::OutputSize(int& width, int& height) const {
    std::lock_guard guard(lock_);
    width = outputWidth_;
    height = outputHeight_;
}

void TPictureQueue::advanceReadIndexLocked() {
    readIndex_ = (readIndex_ + 1) % VideoPictureQueueSize;
    --size_;
    // This wakes the decoder waiting for a slot and a Flush waiting for the queue to empty.
    changed_.notify_all();
}

TPictureToDraw TPictureQueue::drawLocked(int index, std::unique_lock<std::mutex>& queue) {
    TVideoPicture& picture = pictures_[index];
    // The overlay lock is taken while the queue lock is still held, so the lock order is always
    // queue, then overlay.
    TPictureToDraw draw{&picture, index, picture.Pts, picture.SampleAspectRatio,
                        std::unique_lock(picture.OverlayLock)};
    // The slot stays the display's while it is drawn: the decoder writes into it only under its overlay
    // lock.
    queue.unlock();
    return draw;
}

TPictureQueue::TDue TPictureQueue::TakeDue() {
    TDue due;
    std::unique_lock guard(lock_);
    for (;;) {
        // Read for each picture: the decoder ends the after-seek state before it queues the first picture
        // after the seek, which must not be dropped.
        const bool afterSeek = control_.AfterSeek();
        if (size_ == 0) {
            due.Kind = dkNone;
            return due;
        }
        const double now = NowSeconds();
        TVideoPicture& picture = pictures_[readIndex_];
        if (now < picture.TargetClock) {
            due.Kind = dkNotDue;
            return due;
        }
        shownPts_ = picture.Pts;
        shownPtsDrift_ = picture.Pts - now;
        // A lone picture's next target is its own target plus the gap the decoder stamped past it.
        // With target 10.0, pts 3.0 and videoClock_ 3.04, it is 10.04.
        const double nextTarget =
            size_ > 1 ? std::max(pictures_[(readIndex_ + 1) % VideoPictureQueueSize].TargetClock,
                                 picture.TargetClock)
                      : picture.TargetClock + videoClock_ - picture.Pts;
        // Late pictures are dropped while the clock runs; while paused each one is shown as it comes.
        const bool late = dropLate_ && now > nextTarget && !control_.Paused();
        if (late || afterSeek) {
            skipFrames_ *= SkipGrowth;
            // A late picture is kept only if it is the last one queued and is under 0.5 s late.
            // Any picture after a seek is dropped, and drops raise the skip ratio.
            if (size_ > 1 || now > nextTarget + LateDropMargin || afterSeek) {
                advanceReadIndexLocked();
                due.Dropped = true;
                ++dropped_;
                continue;
            }
        }
        due.Kind = dkDue;
        due.Draw = drawLocked(readIndex_, guard);
        return due;
    }
}

void TPictureQueue::Consume(int index) {
    std::lock_guard guard(lock_);
    // This is remembered so that redraws can show this slot once the queue is empty.
    lastShown_ = index;
    advanceReadIndexLocked();
}

TPictureToDraw TPictureQueue::PictureOnScreen() {
    std::unique_lock guard(lock_);
    const int index = size_ > 0 ? readIndex_ : lastShown_;
    // An empty queue with nothing shown yet gives an empty draw.
    if (index < 0) return {};
    return drawLocked(index, guard);
}

TPictureToDraw TPictureQueue::CurrentPicture() {
    std::unique_lock guard(lock_);
    // This always gives a slot: readIndex_ is used when nothing has been shown, even if the queue
    // is empty.
    const int index = size_ == 0 && lastShown_ >= 0 ? lastShown_ : readIndex_;
    return drawLocked(index, guard);
}

double TPictureQueue::VideoClock() const {
    std::lock_guard guard(lock_);
    return videoClockLocked();
}

double TPictureQueue::ShownPts() const {
    std::lock_guard guard(lock_);
    return shownPts_;
}

void TPictureQueue::Resume(double now, bool readPauseSupported) {
    std::lock_guard guard(lock_);
    // This moves the frame timer by the time since the last picture was shown. For a picture shown
    // at 100.0 with pts 5, so drift -95, resuming at 103 adds 3. With read pause supported the
    // clock resumes from 8; otherwise it resumes from 5, with drift -98.
    frameTimer_ += now + shownPtsDrift_ - shownPts_;
    if (readPauseSupported) shownPts_ = shownPtsDrift_ + now;
    shownPtsDrift_ = shownPts_ - now;
}
