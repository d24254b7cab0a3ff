// The decoded pictures waiting for display (two), and the timing that goes with them: when each one is due,
// which one is on screen, the video clock, and the ratio by which the decoder skips pictures while the
// display runs late. The video decoder fills it; the display refresh empties it.
#pragma once

#include "FFmpegApi.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class TPlaybackControl;

constexpr int VideoPictureQueueSize = 2;

// One decoded picture in planar YUV 4:2:0 (the "overlay"). The queue's lock guards the fields; OverlayLock
// guards the planes while they are written or read.
struct TVideoPicture {
    double Pts = 0;         // seconds
    double TargetClock = 0; // seconds of the wall clock
    int64_t Pos = -1;
    int Width = 0;
    int Height = 0;
    AVRational SampleAspectRatio{0, 1};
    bool Allocated = false;
    bool SubtitleBlended = false;
    std::vector<uint8_t> Buffer;
    uint8_t* Planes[3] = {};
    int Pitches[3] = {};
    std::mutex OverlayLock;
    bool HasOverlay() const { return !Buffer.empty(); }
};

// A picture to draw, with its overlay locked.
struct TPictureToDraw {
    TVideoPicture* Picture = nullptr;
    int Index = -1;
    double Pts = 0;
    AVRational SampleAspectRatio{0, 1};
    std::unique_lock<std::mutex> Overlay;
    explicit operator bool() const { return Picture != nullptr; }
};

class TPictureQueue {
  public:
    // dropLate: late pictures may be dropped (not for a capture device); refreshPending: whether a refresh
    // of the display is on its way; startSeconds: the container's start time, the video clock before any
    // picture.
    TPictureQueue(const TPlaybackControl& control, bool dropLate, std::function<bool()> refreshPending,
                  double startSeconds);
    ~TPictureQueue();
    TPictureQueue(const TPictureQueue&) = delete;
    TPictureQueue& operator=(const TPictureQueue&) = delete;

    // Wakes the decoder and the display; waits on the queue end at once from then on.
    void Abort();

    // --- the decoder's side
    // After a seek: forgets the due times, waits until the display took what was queued, restarts timing.
    void Flush();
    // Counts a decoded picture against the skip ratio: true when it is to be shown.
    bool CountPicture();
    // The picture's time (0: none, then the video clock's), advancing the video clock past its duration.
    double StampPicture(double pts, double duration);
    // Sets the size of the pictures to come (before the display area is first opened).
    void SetOutputSize(int width, int height);
    // The free slot for the next picture of the size, its overlay made by the display on request
    // (requestAllocation); nullptr when aborted. The caller fills it under its OverlayLock.
    TVideoPicture* WaitForSlot(int width, int height, const std::function<void()>& requestAllocation);
    // The filled slot goes on the queue, due by the video clock kept in step with the sound's (audioClock,
    // when there is sound).
    void Publish(TVideoPicture& slot, double pts, int64_t pos, AVRational sampleAspectRatio,
                 std::optional<double> audioClock);

    // --- the display's side
    // Makes the overlay of the slot the decoder waits for, at the pictures' size.
    void AllocateSlot();
    // The size of the pictures (even); 0 x 0 before the first.
    void OutputSize(int& width, int& height) const;

    enum TDueKind { dkNone, dkNotDue, dkDue };
    struct TDue {
        TDueKind Kind = dkNone;
        TPictureToDraw Draw;  // dkDue: the picture to show
        bool Dropped = false; // late pictures were dropped on the way
    };
    // The picture due now: late ones are dropped (and always the first ones after a seek); the one due
    // becomes the picture on screen. dkNone when the queue is empty, dkNotDue when its first one is not due.
    TDue TakeDue();
    // The shown picture leaves the queue (it stays the one a redraw shows).
    void Consume(int index);
    // The picture to draw again: the first queued, else the one last shown while its slot holds it.
    TPictureToDraw PictureOnScreen();
    // The picture on screen or next on screen, for a copy.
    TPictureToDraw CurrentPicture();

    // The time of the picture on screen, running on with the wall clock while playing.
    double VideoClock() const;
    double ShownPts() const;
    // Playing again after a pause: the due times move on by the time paused.
    void Resume(double now, bool readPauseSupported);

    int64_t DroppedPictures() const { return dropped_; }
    int64_t SkippedPictures() const { return skipped_; }

  private:
    double videoClockLocked() const;
    double targetTimeLocked(double pts, std::optional<double> audioClock);
    void advanceReadIndexLocked();
    TPictureToDraw drawLocked(int index, std::unique_lock<std::mutex>& queue);

    const TPlaybackControl& control_;
    const bool dropLate_;
    const std::function<bool()> refreshPending_;
    const double startSeconds_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool aborted_ = false;
    std::array<TVideoPicture, VideoPictureQueueSize> pictures_;
    int size_ = 0;
    int readIndex_ = 0;
    int writeIndex_ = 0;
    int lastShown_ = -1;
    int outputWidth_ = 0;
    int outputHeight_ = 0;

    double frameTimer_ = 0;
    double frameLastPts_ = 0;
    double frameLastDelay_ = 0;
    double videoClock_ = 0; // the time of the next picture the decoder puts out
    double shownPts_ = 0;
    double shownPtsDrift_ = 0;
    float skipFrames_ = 1;
    float skipFramesIndex_ = 0;
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> skipped_{0};
};

// The wall clock, seconds.
double NowSeconds();
