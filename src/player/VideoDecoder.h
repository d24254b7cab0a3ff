// The video decoding thread and its picture queue: packets of the video queue become pictures in planar
// YUV 4:2:0 with their times, passed to the picture hook and queued for the display.
#pragma once

#include "FFmpegHolders.h"
#include "PictureQueue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

class TPacketQueue;
class TPlaybackControl;
class TPlaybackHost;

// What the decoder asks of the rest of the playback.
struct TVideoDecoderLinks {
    std::function<void()> RequestAllocation;           // the display makes the overlay of the slot waited for
    std::function<std::optional<double>()> AudioClock; // the sound clock, when there is sound
    std::function<void()> EndOfInput;                  // nothing more comes out: the position update
    std::function<bool()> RefreshPending;              // a refresh of the display is on its way
};

class TVideoDecoder {
  public:
    // startTime: the container's start time, microseconds; dropLate: late pictures may be dropped.
    TVideoDecoder(TPlaybackHost& host, TPlaybackControl& control, TPacketQueue& packets, int64_t startTime,
                  bool dropLate, TVideoDecoderLinks links);
    ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    // Decodes the stream's packets on a thread of its own. frameRate: the stream's guessed rate, for
    // pictures whose decoder gives none.
    void Start(AVStream* stream, TCodecContextPtr codec, AVRational sampleAspectRatio, AVRational frameRate);
    // Ends the thread (the packet queue and the picture queue are aborted).
    void Stop();
    bool Opened() const { return stream_ != nullptr; }

    TPictureQueue& Pictures() { return pictures_; }

  private:
    enum TGetResult { grAborted = -1, grNothing = 0, grPicture = 1 };

    void run();
    void flush(int64_t seek);
    TGetResult takePicture(AVFrame* frame, int64_t& pts);
    TGetResult decode(AVFrame* frame, AVPacket* pkt, int64_t& pts);
    double frameDuration(const AVFrame* frame) const;
    // The picture path: the decoded frame becomes the slot's picture (size and format of the overlay);
    // false when it cannot be converted. A filter of the pictures belongs here, before the copy.
    bool writePicture(const AVFrame* frame, TVideoPicture& slot);
    // Interlaced pictures with their lines blended, as the conversion deinterlaces them; others as they are.
    const AVFrame* deinterlace(const AVFrame* frame);
    bool outputPicture(const AVFrame* frame, double pts);

    TPlaybackHost& host_;
    TPlaybackControl& control_;
    TPacketQueue& packets_;
    const int64_t startTime_;
    TVideoDecoderLinks links_;
    TPictureQueue pictures_;
    AVStream* stream_ = nullptr;
    TCodecContextPtr codec_;
    AVRational sampleAspectRatio_{0, 1};
    AVRational frameRate_{0, 1};
    std::thread thread_;

    // The decoding thread's own.
    TSwsPtr convert_;        // decoded pictures of another format or size to the overlay's
    TFramePtr deinterlaced_; // the last interlaced picture with its lines blended
    int64_t faultyDts_ = 0;
    int64_t faultyPts_ = 0;
    int64_t lastDts_ = 0;
    int64_t lastPts_ = 0;
    bool drainRequested_ = false; // the decoder was asked to give out what it holds
    bool drained_ = false;
};
