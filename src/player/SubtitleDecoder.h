// The subtitle decoding thread and its queue of subpictures (four): packets of the subtitle queue become
// bitmap subpictures with YUVA palettes, which the display blends into the pictures of their time.
#pragma once

#include "FFmpegHolders.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

class TPacketQueue;
class TPlaybackControl;
struct TVideoPicture;

constexpr int SubpictureQueueSize = 4;

class TSubtitleDecoder {
  public:
    TSubtitleDecoder(TPlaybackControl& control, TPacketQueue& packets);
    ~TSubtitleDecoder();
    TSubtitleDecoder(const TSubtitleDecoder&) = delete;
    TSubtitleDecoder& operator=(const TSubtitleDecoder&) = delete;

    // Decodes the stream's packets on a thread of its own.
    void Start(AVStream* stream, TCodecContextPtr codec);
    // Ends the thread (the packet queue is aborted) and drops the queued subpictures.
    void Stop();
    bool Opened() const { return stream_ != nullptr; }

    // Frees the subpictures whose time is over at a picture of time pts.
    void Retire(double pts);
    // Blends the subpicture due at pts into the picture (locked by the caller), once per picture.
    void BlendInto(TVideoPicture& picture, double pts);

  private:
    struct TSubPicture {
        double Pts = 0; // seconds
        AVSubtitle Sub{};
    };

    void run();
    void freeFirstLocked();

    TPlaybackControl& control_;
    TPacketQueue& packets_;
    AVStream* stream_ = nullptr;
    TCodecContextPtr codec_;
    std::thread thread_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::array<TSubPicture, SubpictureQueueSize> queue_;
    int size_ = 0;
    int readIndex_ = 0;
    int writeIndex_ = 0;
    bool streamChanged_ = false; // the display drops what is queued
    bool stopped_ = false;
};
