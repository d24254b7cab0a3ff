// The video side of an encoded output stream: cropping, scaling or the filter chain, frame-rate sync,
// and handing pictures to the encoder.
#pragma once

#include "FFmpegHolders.h"

#include <string>
#include <vector>

class TTranscodeRun;
struct TOutputStream;
struct TRunInputStream;

struct TCropBands {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
    bool Any() const { return Top || Bottom || Left || Right; }
};

class TVideoOutput {
  public:
    TVideoOutput(TTranscodeRun& run, TOutputStream& ost);

    // Scaler and cropping state, or the input stream's filter chain when a filter text is set.
    void Prepare(const TCropBands& bands, const std::string& filterText);
    // Syncs, crops, scales and encodes one decoded (or filtered) picture whose time is given in microseconds.
    void DoVideoOut(TRunInputStream& ist, AVFrame* picture, int64_t pts);
    bool UsesFilters() const { return usesFilters_; }

  private:
    // The picture the encoder receives, before sync and picture settings; nullptr to skip it.
    AVFrame* finalPicture(TRunInputStream& ist, AVFrame* picture);
    void replaceScaler();
    // A picture of the encoder's size and format for the scaler to write into.
    AVFrame* scaledPicture();

    TTranscodeRun& run_;
    TOutputStream& ost_;
    bool usesFilters_ = false;
    bool crop_ = false;
    bool resample_ = false;
    TCropBands bands_;
    TCropBands firstBands_;
    int firstWidth_ = 0;
    int firstHeight_ = 0;
    int resampleWidth_ = 0;
    int resampleHeight_ = 0;
    AVPixelFormat resampleFormat_ = AV_PIX_FMT_NONE;
    TSwsPtr scaler_;
    std::vector<TFramePtr> scaled_;
    TFramePtr cropped_;
    TFramePtr encoderInput_;
};
