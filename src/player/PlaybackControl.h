// What the threads of one playback tell each other: the stop request, the pause, a pending seek and its
// progress, the end of the input. Every wait here ends at once when the playback is aborted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct TSeekRequest {
    int64_t Position = 0;
    int64_t Increment = 0; // bounds the search (see the reader)
    int Flags = 0;         // low 4 bits of the caller's
};

class TPlaybackControl {
  public:
    // Ends every thread of the playback: each wait below returns, the queues are aborted by their owners.
    void Abort();
    bool Aborted() const { return aborted_; }
    // Sleeps for the time; false when the playback was aborted meanwhile.
    bool SleepFor(std::chrono::milliseconds time);
    void WaitUntilAborted();

    // Reading starts once the host has seen the file's facts; false when aborted first.
    void OpenReadGate();
    bool WaitForReadGate();

    bool Paused() const { return paused_; }
    void SetPaused(bool paused);
    // Waits while paused; a seek's pictures (afterSeek) or a paused open's (afterOpen) still come while
    // paused. False when aborted.
    bool WaitWhilePaused(bool afterSeek, bool afterOpen);
    // Pictures are still produced while paused: after a seek and after opening paused.
    bool PausedAtSeek() const { return pausedAtSeek_; }
    void SetPausedAtSeek(bool value);
    // Counts the pictures of an open in the paused state: 1 at open, 0 once they were produced.
    int OpenPausedCounter() const { return openPausedCounter_; }
    void SetOpenPausedCounter(int value);

    // False while an earlier request is pending.
    bool RequestSeek(const TSeekRequest& request);
    bool SeekPending() const { return seekPending_; }
    TSeekRequest PendingSeek() const;
    // The reader has done the seek (or failed to): a seek may be requested again.
    void SeekHandled();
    // Set when a seek was done, cleared with the first picture after it.
    bool AfterSeek() const { return afterSeek_; }
    void SetAfterSeek(bool value) { afterSeek_ = value; }
    // The reader has done a seek (video: whose pictures are to come): the after-seek state starts, and
    // while paused the decoder runs until the seek's first picture. Returns the seek's number, which its
    // flush markers carry.
    int64_t BeginSeek(bool video);
    // The video decoder dropped what it held at the marker of the seek numbered.
    void VideoFlushedAt(int64_t seek);
    // A picture is put out: when it is the first after the latest seek's marker, the after-seek state
    // (and the decoding while paused for it) ends.
    void PictureAfterFlush();

    // Signalled when no seek is pending.
    void SetSeekDone(bool done);
    // False when the time ran out first (or the playback was aborted).
    bool WaitSeekDone(std::chrono::milliseconds timeout);
    bool WaitSeekDone();
    // Signalled when the first picture after a seek was queued (or none will come).
    void SetPictureAfterSeek(bool shown);
    bool WaitPictureAfterSeek(std::chrono::milliseconds timeout);
    bool WaitPictureAfterSeek();

    // The input was read to its end and every queue drained.
    bool EndReached() const { return endReached_; }
    void SetEndReached(bool value) { endReached_ = value; }
    // The end was reported to the host (with video; cleared by the next picture).
    bool EndReported() const { return endReported_; }
    void SetEndReported(bool value) { endReported_ = value; }

  private:
    // Waits until the condition holds or the playback is aborted; false on a time-out or abort.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void notify();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<bool> aborted_{false};
    bool readGate_ = false;
    std::atomic<bool> paused_{false};
    std::atomic<bool> pausedAtSeek_{false};
    std::atomic<int> openPausedCounter_{0};
    std::atomic<bool> seekPending_{false};
    TSeekRequest seek_;
    std::atomic<bool> afterSeek_{false};
    bool videoFlushed_ = false;
    int64_t seekNumber_ = 0;
    bool seekDone_ = true;
    bool pictureAfterSeek_ = true;
    std::atomic<bool> endReached_{false};
    std::atomic<bool> endReported_{false};
};
