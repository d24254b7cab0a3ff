/*
 * Shared flags of one playback, each written under a single mutex and followed by notify_all on
 * one condition variable, so a thread in waitUntil cannot miss a change between testing its
 * predicate and sleeping. Every wait also tests aborted_, so Abort releases them all. Seeks are
 * numbered: BeginSeek hands out the number, and VideoFlushedAt and PictureAfterFlush compare
 * against it, so the after-seek state ends only for the latest seek.
 */
#include "PlaybackControl.h"

namespace {
// Used as the timeout of the waits that have none.
constexpr std::chrono::hours Forever(24 * 365);
}

void TPlaybackControl::notify() {
    changed_.notify_all();
}

bool TPlaybackControl::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return aborted_ || condition(); });
    // Tested again after the wait, so a time-out returns false unless the condition happens to
    // hold at that moment, and an abort returns false even when it holds.
    return !aborted_ && condition();
}

void TPlaybackControl::Abort() {
    {
        std::lock_guard guard(lock_);
        aborted_ = true;
    }
    notify();
}

bool TPlaybackControl::SleepFor(std::chrono::milliseconds time) {
    std::unique_lock guard(lock_);
    // wait_for with a predicate returns the predicate's value, so this is true when the full time
    // passed without an abort.
    return !changed_.wait_for(guard, time, [&] { return aborted_.load(); });
}

void TPlaybackControl::WaitUntilAborted() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return aborted_.load(); });
}

void TPlaybackControl::OpenReadGate() {
    {
        std::lock_guard guard(lock_);
        readGate_ = true;
    }
    notify();
}

bool TPlaybackControl::WaitForReadGate() {
    return waitUntil([&] { return readGate_; }, Forever);
}

void TPlaybackControl::SetPaused(bool paused) {
    {
        std::lock_guard guard(lock_);
        paused_ = paused;
    }
    notify();
}

bool TPlaybackControl::WaitWhilePaused(bool afterSeek, bool afterOpen) {
    return waitUntil(
        [&] { return !paused_ || (afterSeek && pausedAtSeek_) || (afterOpen && openPausedCounter_ != 0); },
        Forever);
}

void TPlaybackControl::SetPausedAtSeek(bool value) {
    {
        std::lock_guard guard(lock_);
        pausedAtSeek_ = value;
    }
    notify();
}

void TPlaybackControl::SetOpenPausedCounter(int value) {
    {
        std::lock_guard guard(lock_);
        openPausedCounter_ = value;
    }
    notify();
}

bool TPlaybackControl::RequestSeek(const TSeekRequest& request) {
    std::lock_guard guard(lock_);
    // No notify here: the reader polls SeekPending on each turn of its loop. seekDone_ goes false
    // so WaitSeekDone blocks until SeekHandled.
    if (seekPending_) return false;
    seek_ = request;
    seekDone_ = false;
    seekPending_ = true;
    return true;
}

TSeekRequest TPlaybackControl::PendingSeek() const {
    std::lock_guard guard(lock_);
    return seek_;
}

void TPlaybackControl::SeekHandled() {
    {
        std::lock_guard guard(lock_);
        seekPending_ = false;
        seekDone_ = true;
    }
    notify();
}

int64_t TPlaybackControl::BeginSeek(bool video) {
    int64_t number = 0;
    {
        std::lock_guard guard(lock_);
        number = ++seekNumber_;
        if (video) {
            videoFlushed_ = false;
            pictureAfterSeek_ = false;
            // A seek made while paused still shows its picture, also when an earlier seek's picture
            // ended the state meanwhile.
            if (paused_) pausedAtSeek_ = true;
        }
        afterSeek_ = true;
    }
    notify();
    return number;
}

void TPlaybackControl::VideoFlushedAt(int64_t seek) {
    std::lock_guard guard(lock_);
    // A marker of an earlier seek does not end the state of a later one.
    if (seek == seekNumber_) videoFlushed_ = true;
}

void TPlaybackControl::PictureAfterFlush() {
    {
        std::lock_guard guard(lock_);
        // Example: seek 1 began, then seek 2 before the decoder met seek 1's marker;
        // VideoFlushedAt(1) left videoFlushed_ false, so a picture from before seek 2's marker
        // does not end its state.
        if (!afterSeek_ || !videoFlushed_) return;
        afterSeek_ = false;
        pausedAtSeek_ = false;
    }
    notify();
}

void TPlaybackControl::SetSeekDone(bool done) {
    {
        std::lock_guard guard(lock_);
        seekDone_ = done;
    }
    notify();
}

bool TPlaybackControl::WaitSeekDone(std::chrono::milliseconds timeout) {
    return waitUntil([&] { return seekDone_; }, timeout);
}

bool TPlaybackControl::WaitSeekDone() {
    return WaitSeekDone(Forever);
}

void TPlaybackControl::SetPictureAfterSeek(bool shown) {
    {
        std::lock_guard guard(lock_);
        pictureAfterSeek_ = shown;
    }
    notify();
}

bool TPlaybackControl::WaitPictureAfterSeek(std::chrono::milliseconds timeout) {
    return waitUntil([&] { return pictureAfterSeek_; }, timeout);
}

bool TPlaybackControl::WaitPictureAfterSeek() {
    return WaitPictureAfterSeek(Forever);
}
