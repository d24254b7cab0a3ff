// The audio decoding the sound output pulls: packets of the audio queue to interleaved signed 16-bit
// samples of the output's channels and rate, and the sound clock they carry.
#pragma once

#include "FFmpegHolders.h"
#include "FFmpegLogger.h"

#include <cstdint>
#include <string>
#include <vector>

class TPacketQueue;
class TPlaybackControl;
class TPlaybackHost;

struct TAudioBlock {
    const uint8_t* Data = nullptr; // the decoder's buffer, valid until the next Decode
    int Size = -1;                 // bytes; -1: nothing (paused, nothing queued, or aborted)
    double Clock = 0;              // the sound clock where the block ends
};

class TAudioDecoder {
  public:
    TAudioDecoder(TPlaybackHost& host, const TPlaybackControl& control, TPacketQueue& packets);
    ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    // Decodes the stream into the output's channels (1 or 2) and rate.
    void Open(AVStream* stream, TCodecContextPtr codec, int channels, int sampleRate);
    void Close();

    // The next block, on the sound thread. clock: the sound clock where the samples decoded so far end;
    // a packet's time may set it anew.
    TAudioBlock Decode(double clock);
    // Seconds of output sound in a number of bytes.
    double Seconds(int64_t bytes) const;

  private:
    bool prepareConverter(const AVFrame* frame);
    int convertFrame(const AVFrame* frame, const uint8_t*& decoded);
    void log(TLogLevel level, const std::string& text);

    TPlaybackHost& host_;
    const TPlaybackControl& control_;
    TPacketQueue& packets_;
    AVStream* stream_ = nullptr;
    TCodecContextPtr codec_;
    int channels_ = 0;
    int sampleRate_ = 0;
    TPacketPtr packet_;
    TFramePtr frame_;
    bool packetPending_ = false;
    TSwrPtr convert_;
    int sourceFormat_ = AV_SAMPLE_FMT_S16;
    int sourceRate_ = 0;
    AVChannelLayout sourceLayout_{};
    std::vector<uint8_t> plain_;     // blocks that need no conversion
    std::vector<uint8_t> converted_; // blocks converted
    // Packet times that disagree a little with the samples decoded so far, in a row; -1 until the clock
    // has a time (after the start or a seek).
    int ptsDisagreements_ = -1;
};

// Whether the sound clock takes a packet's time, given the clock where the decoded samples end. A time
// off by a little (under 0.1 s) is taken only when the next packet agrees; disagreements counts them in a
// row, and -1 (no time yet) takes any time.
bool TakePacketTime(double clock, double pts, int& disagreements);
