// One playback of one source: the reader, the packet queues, the decoders, the picture and subpicture
// queues, and the state the clocks, the sound output and the display work on.
#pragma once

#include "ConvertThread.h"
#include "FFmpegApi.h"
#include "FFmpegHolders.h"
#include "PacketQueue.h"
#include "PlayerDisplay.h"
#include "PlayerEvents.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TPlayerCore;
struct TPlaySession;

constexpr int VideoPictureQueueSize = 2;
constexpr int SubpictureQueueSize = 4;
constexpr int SampleArraySize = 131072;
constexpr int AudioBufferSize = 288000;

// One decoded picture waiting for display, in planar YUV 4:2:0 (the "overlay").
struct TVideoPicture {
    double Pts = 0;         // seconds
    double TargetClock = 0; // seconds
    int64_t Pos = -1;
    int Width = 0;
    int Height = 0;
    int PixFmt = AV_PIX_FMT_YUV420P;
    AVRational SampleAspectRatio{0, 1};
    bool Allocated = false;
    bool SubtitleBlended = false;
    // The overlay: its planes are Y, U, V; held locked while written or read.
    std::vector<uint8_t> Buffer;
    uint8_t* Planes[3] = {};
    int Pitches[3] = {};
    std::mutex OverlayLock;
    bool HasOverlay() const { return !Buffer.empty(); }
};

struct TSubPicture {
    double Pts = 0; // seconds
    AVSubtitle Sub{};
};

struct TPlayback {
    TPlayback(TPlayerCore& core, TPlaySession& session) : Core(core), Session(session) {}
    ~TPlayback();
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

    TPlayerCore& Core;
    TPlaySession& Session;
    TPlayerDisplay* Display = nullptr;

    // input
    AVFormatContext* FormatContext = nullptr;
    std::string FileName;
    int64_t StartTime = 0; // microseconds
    int64_t Duration = -1; // microseconds
    bool PictureSequence = false;
    bool CaptureInput = false;
    int SeekByBytes = -1;
    int64_t BitRate = 0;
    // The video stream's facts as opened (the demuxer may change the stream's own fields while it reads).
    int CodedWidth = 0;
    int CodedHeight = 0;
    AVRational StreamSampleAspect{0, 1};
    AVRational StreamFrameRate{0, 1};

    std::atomic<int> OpenResult{0};    // 0 opening, 1 opened, -1 failed, -2 failed and cleaned up
    TManualResetEvent ReadGate{false}; // opened once the host has seen the file's facts
    std::atomic<int64_t> InputBytePosition{0};

    std::thread ReaderThread;
    std::thread RefreshThread;
    std::thread VideoThread;
    std::thread SubtitleThread;

    // control
    std::atomic<bool> AbortRequest{false};
    std::atomic<bool> Paused{false};
    bool LastPaused = false;
    std::atomic<int> ReadPauseResult{0};
    std::mutex SeekLock;
    std::atomic<bool> SeekRequest{false};
    int64_t SeekPos = 0;
    int64_t SeekIncrement = 0;
    int SeekFlags = 0;
    std::atomic<bool> PausedAtSeek{false};
    std::atomic<bool> AfterSeek{false};
    std::atomic<bool> VideoFlushed{false};
    std::atomic<int> OpenPausedCounter{0};
    std::atomic<bool> EndReached{false};
    std::atomic<bool> EndReported{false};
    std::atomic<bool> Reading{false};
    bool EndOrErrorReported = false;

    // streams
    int AudioStream = -1;
    int VideoStream = -1;
    int SubtitleStream = -1;
    AVStream* AudioSt = nullptr;
    AVStream* VideoSt = nullptr;
    AVStream* SubtitleSt = nullptr;
    TCodecContextPtr AudioCodec;
    TCodecContextPtr VideoCodec;
    TCodecContextPtr SubtitleCodec;
    TPacketQueue AudioQ;
    TPacketQueue VideoQ;
    TPacketQueue SubtitleQ;

    // audio decoding (sound thread) and its clock
    TPacketPtr AudioPacket;
    TFramePtr AudioFrame;
    bool AudioPacketPending = false;
    std::vector<uint8_t> AudioBuf1;
    std::vector<uint8_t> AudioBuf2;
    TSwrPtr AudioConvert;
    int AudioSourceFormat = AV_SAMPLE_FMT_S16;
    int AudioSourceRate = 0;
    AVChannelLayout AudioSourceLayout{};
    int AudioChannels = 0;   // output channels (1 or 2)
    int AudioSampleRate = 0; // output rate
    SDL_AudioDeviceID AudioDevice = 0;
    int AudioHwBufSize = 0;
    int64_t AudioDuration = -1;   // microseconds
    mutable std::mutex AudioLock; // the clock, the output buffer position and the sample ring
    double AudioClockValue = 0;
    // Packet times that disagree a little with the samples decoded so far, in a row; -1 until the clock
    // has a time (after the start or a seek).
    int AudioPtsDisagreements = -1;
    const uint8_t* AudioBuf = nullptr;
    int AudioBufSize = 0;
    int AudioBufIndex = 0;
    std::vector<int16_t> SampleArray = std::vector<int16_t>(SampleArraySize);
    int SampleArrayIndex = 0;
    int LastWaveStart = 0;
    std::atomic<int64_t> AudioCallbackTime{0};
    // What the last sound callback handed to the device: the audio clock after it, the seconds of real
    // sound in it (silence does not count) and when it returned (microseconds; 0 before the first one).
    double AudioHandedClock = 0;
    double AudioHandedSpan = 0;
    int64_t AudioHandedAt = 0;

    // pictures
    std::array<TVideoPicture, VideoPictureQueueSize> PictQ;
    int PictQSize = 0;
    int PictQRIndex = 0;
    int PictQWIndex = 0;
    int LastShownIndex = -1;
    std::mutex PictQLock; // also guards the video timing below
    std::condition_variable PictQCond;
    SwsContext* ImgConvert = nullptr; // decoded picture to the overlay's format
    int OutputWidth = 0;              // the decoded pictures' size, even
    int OutputHeight = 0;

    // video timing
    double FrameTimer = 0;
    double FrameLastPts = 0;
    double FrameLastDelay = 0;
    double VideoClockValue = 0; // time of the next picture the decoder puts out
    double VideoCurrentPts = 0;
    double VideoCurrentPtsDrift = 0;
    int64_t VideoCurrentPos = -1;
    float SkipFrames = 1;
    float SkipFramesIndex = 0;
    int64_t FaultyDts = 0;
    int64_t FaultyPts = 0;
    int64_t LastDtsForFaultDetection = 0;
    int64_t LastPtsForFaultDetection = 0;
    bool DrainRequested = false; // the decoder was asked to give out what it holds
    bool DecoderDrained = false;

    // subpictures
    std::array<TSubPicture, SubpictureQueueSize> SubpQ;
    int SubpQSize = 0;
    int SubpQRIndex = 0;
    int SubpQWIndex = 0;
    std::mutex SubpQLock;
    std::condition_variable SubpQCond;
    bool SubtitleStreamChanged = false;

    // display
    int Width = 0; // the display area
    int Height = 0;
    int XLeft = 0;
    int YTop = 0;
    std::atomic<int> ShowAudio{0}; // 1: waveform
    std::atomic<bool> RefreshPending{false};
    std::atomic<int64_t> ShownPictures{0};
    std::atomic<int64_t> DroppedPictures{0}; // late at the display
    std::atomic<int64_t> SkippedPictures{0}; // not put out by the decoder
    bool DisplayOpened = false;
};

// Opens the source on the reader thread and waits for the result; nullptr when it failed (the reason is the
// player's LastErrorText).
std::shared_ptr<TPlayback> OpenPlayback(TPlayerCore& core, TPlaySession& session, const std::string& fileName,
                                        bool startPaused);
void ClosePlayback(TPlayback& pb);
void TogglePause(TPlayback& pb);
void RequestSeek(TPlayback& pb, int flags, bool wait, int64_t increment, int64_t position);
// Picture times in seconds of a stream's time stamp.
double StreamSeconds(const AVStream* stream, int64_t timestamp);
