// The audio side of an encoded output stream: sync by silence, dropping or drift compensation,
// resampling and sample-format conversion, and cutting the samples into encoder frames.
#pragma once

#include "FFmpegHolders.h"

#include <vector>

class TTranscodeRun;
struct TOutputStream;
struct TRunInputStream;

// Samples of one format in one av_malloc block; grows only.
class TSampleBuffer {
  public:
    TSampleBuffer() = default;
    ~TSampleBuffer();
    TSampleBuffer(const TSampleBuffer&) = delete;
    TSampleBuffer& operator=(const TSampleBuffer&) = delete;
    // Room for at least samples; raises "Out of memory in do_audio_out".
    void Reserve(int samples, int channels, AVSampleFormat format);
    uint8_t** Planes() { return planes_.data(); }
    int Capacity() const { return capacity_; }

  private:
    std::vector<uint8_t*> planes_;
    int capacity_ = 0;
    int channels_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
};

class TAudioOutput {
  public:
    TAudioOutput(TTranscodeRun& run, TOutputStream& ost);
    ~TAudioOutput();

    // Decides on resampling and asks the decoder for the output's channel count.
    void Prepare();
    // One decoded frame of samples; inputTime is the sync stream's time in seconds.
    void DoAudioOut(TRunInputStream& ist, AVFrame* samples, double inputTime);
    // Encodes what is left (the last frame padded when the encoder needs whole frames) and drains the
    // encoder. With soundUntil (seconds) above the end of the sound, silence fills the gap first.
    void Flush(double soundUntil = 0);
    int BufferedSamples() const;
    // Joining: the samples the previous segment's stream still holds come first.
    void TakeOver(TAudioOutput& previous);

  private:
    void makeResampler(const AVFrame* in);
    void makeConverter(const AVFrame* in);
    // Converts count input samples into the FIFO.
    bool convert(SwrContext* swr, const uint8_t* const* data, int count, int inRate);
    void writeFifo(uint8_t* const* data, int count);
    void encodeFrames(bool all);
    void encodeSamples(int count);

    TTranscodeRun& run_;
    TOutputStream& ost_;
    // The container takes a fixed number of samples with every picture (DV): the samples are counted
    // without gaps and follow their time stamps, stretched or squeezed a little where those drift.
    bool perPicture_ = false;
    int syncMethod_ = 0;
    bool resample_ = false;
    bool started_ = false;
    TSwrPtr resampler_;
    int resamplerRate_ = 0; // the input the resampler was made for
    int resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    int resamplerChannels_ = 0;
    TSwrPtr converter_;
    int converterIn_ = AV_SAMPLE_FMT_NONE;
    int converterOut_ = AV_SAMPLE_FMT_NONE;
    TAudioFifoPtr fifo_;
    TFramePtr frame_;
    // Converted samples, and input samples behind prepended silence.
    TSampleBuffer work_;
    TSampleBuffer padded_;
};
