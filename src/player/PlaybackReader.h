// The reader of a playback: the open input, the choice of its streams, the three packet queues it fills on
// its thread (audio, video, subtitles), seeks, the pause of network inputs and the end of the input.
#pragma once

#include "FFmpegHolders.h"
#include "FFmpegLogger.h"
#include "PacketQueue.h"

#include <atomic>
#include <cstdint>
#include <string>

class TPlaybackControl;
class TPlaybackHost;

// What the input says of itself, fixed once it is open.
struct TInputFacts {
    std::string FileName;
    int64_t StartTime = 0; // microseconds
    int64_t Duration = -1; // microseconds
    bool PictureSequence = false;
    bool CaptureInput = false;
    int64_t BitRate = 0;
    // The video stream's as opened (the demuxer may change the stream's own fields while it reads).
    int CodedWidth = 0;
    int CodedHeight = 0;
    AVRational SampleAspectRatio{0, 1};
    AVRational FrameRate{0, 1};
};

class TPlaybackReader {
  public:
    TPlaybackReader(TPlaybackHost& host, TPlaybackControl& control);
    ~TPlaybackReader();
    TPlaybackReader(const TPlaybackReader&) = delete;
    TPlaybackReader& operator=(const TPlaybackReader&) = delete;

    // Opens the input and reads its streams' parameters; false with the reason stored in the player.
    bool OpenInput(const std::string& fileName);
    // The streams to play: the wanted one of each type, else the libraries' choice; -1 for none. A source
    // that knows the subtitle to show names it.
    int ChooseStream(AVMediaType type) const;
    AVStream* Stream(int index) const;
    // A decoder for the stream, opened with the player's options; nullptr (logged) when it cannot be.
    TCodecContextPtr OpenDecoder(int index) const;
    // The stream's packets go to its queue from now on (before its decoder starts).
    void UseStream(int index);
    void ReleaseStreams();
    int AudioStream() const { return audioStream_; }
    int VideoStream() const { return videoStream_; }
    int SubtitleStream() const { return subtitleStream_; }

    TPacketQueue& AudioPackets() { return audioQ_; }
    TPacketQueue& VideoPackets() { return videoQ_; }
    TPacketQueue& SubtitlePackets() { return subtitleQ_; }
    void AbortQueues();

    // Reads until the playback is aborted: pauses and plays the input with the playback, does the seeks,
    // and marks the end once the input is read and every queue drained.
    void ReadLoop();
    void CloseInput();

    AVFormatContext* FormatContext() const { return ic_; }
    const TInputFacts& Facts() const { return facts_; }
    // Where in the input the last packet ended, bytes.
    int64_t BytePosition() const { return bytePosition_; }
    // What pausing the input answered (AVERROR(ENOSYS) when it cannot pause).
    int ReadPauseResult() const { return readPauseResult_; }

  private:
    void doSeek(bool& endOfInput);
    bool queuesFull() const;
    void log(TLogLevel level, const std::string& text) const;

    TPlaybackHost& host_;
    TPlaybackControl& control_;
    AVFormatContext* ic_ = nullptr;
    TInputFacts facts_;
    int seekByBytes_ = -1;
    int shownSubtitle_ = -1;
    int audioStream_ = -1;
    int videoStream_ = -1;
    int subtitleStream_ = -1;
    TPacketQueue audioQ_;
    TPacketQueue videoQ_;
    TPacketQueue subtitleQ_;
    std::atomic<int64_t> bytePosition_{0};
    std::atomic<int> readPauseResult_{0};
    bool lastPaused_ = false;
    bool endOrErrorReported_ = false; // the end or a read error was logged (until the next seek)
};
