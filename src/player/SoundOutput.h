// The sound output of a playback: the sound device, the audio decoder it pulls blocks from, the sound
// clock (the master clock of the playback), volume and mute, and the ring of recent samples that the
// waveform shows.
#pragma once

#include "AudioDecoder.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TPlaybackControl;
class TPlaybackHost;
class TPacketQueue;

constexpr int SampleArraySize = 131072;

class TSoundOutput {
  public:
    TSoundOutput(TPlaybackHost& host, TPlaybackControl& control, TPacketQueue& packets);
    ~TSoundOutput();
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    // Opens the device for the decoder's rate and at most two channels of signed 16-bit samples; false
    // (logged) when it cannot. The device starts paused.
    bool Open(AVStream* stream, TCodecContextPtr codec);
    // The device starts pulling.
    void Start();
    // Ends the pulls (the packet queue is aborted) and closes the device.
    void Close();
    bool Opened() const { return device_ != 0; }

    // The time of the sound the device plays now, seconds.
    double Clock() const;
    // The stream's own duration, microseconds; -1 when it has none.
    int64_t Duration() const { return duration_; }

    // The waveform is shown: decoded blocks go into the sample ring.
    void SetShowWaveform(bool show) { showWaveform_ = show; }
    bool ShowsWaveform() const { return showWaveform_; }
    int Channels() const { return channels_; }
    // Columns x channels samples for a waveform of the width, from a rising zero crossing near what the
    // device plays now (while paused, from where the last one started).
    std::vector<int16_t> WaveformSamples(int width);

  private:
    static void callback(void* opaque, uint8_t* stream, int length);
    void fill(uint8_t* stream, int length);
    double handedClockLocked() const;
    void copyToSampleArrayLocked(const uint8_t* data, int bytes);
    int waveformStartLocked(int width);

    TPlaybackHost& host_;
    TPlaybackControl& control_;
    TPacketQueue& packets_;
    TAudioDecoder decoder_;
    std::atomic<SDL_AudioDeviceID> device_{0};
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t duration_ = -1;
    std::atomic<bool> showWaveform_{false};
    std::atomic<int64_t> callbackTime_{0};

    // The clock, the block being played and the sample ring.
    mutable std::mutex lock_;
    double clock_ = 0; // where the decoded samples end
    const uint8_t* buffer_ = nullptr;
    int bufferSize_ = 0;
    int bufferIndex_ = 0;
    std::vector<int16_t> sampleArray_ = std::vector<int16_t>(SampleArraySize);
    int sampleArrayIndex_ = 0;
    int lastWaveStart_ = 0;
    // What the last callback handed to the device: the clock after it, the seconds of real sound in it
    // (silence does not count) and when it returned (microseconds; 0 before the first one).
    double handedClock_ = 0;
    double handedSpan_ = 0;
    int64_t handedAt_ = 0;
};
