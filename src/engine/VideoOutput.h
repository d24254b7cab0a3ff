// The video side of an encoded output stream: cropping, scaling or the filter chain, frame-rate sync,
// and handing pictures to the encoder.
#pragma once

#include "FFmpegHolders.h"
#include "VideoFilterChain.h"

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

    // Scaler and cropping state, or the input stream's filter chain when a filter text is set or a
    // deinterlacer of the library is needed; the encoder's final size, sample aspect and, for DV, rate.
    void Prepare(const TCropBands& bands, const std::string& filterText);
    // Whether a decoded picture of this time (microseconds) is wanted when the output's frame rate is
    // lower than its source's: pictures are picked evenly, each nearest to its output frame, before they
    // are filtered or scaled. Counts a dropped picture.
    bool Wanted(int64_t pts);
    // Syncs, crops, scales and encodes one decoded (or filtered) picture whose time is given in microseconds.
    void DoVideoOut(TRunInputStream& ist, AVFrame* picture, int64_t pts);
    bool UsesFilters() const { return usesFilters_; }
    // The picture the encoder takes: a cropped picture scaled to the encoder's size and format. Runs
    // where the stream is encoded; the picture stays valid until the next call.
    AVFrame* ScaledPicture(AVFrame* source);

  private:
    // With "motion": the filter the source's motion needs and, unless a rate was asked for, the rate it
    // converts at; the status line's text.
    void applyMotion();
    void setRate(AVRational rate);
    void buildFilters(const TCropBands& bands, const std::string& filterText, const char* deinterlacer,
                      bool interlaced);
    // The source is flagged interlaced and the encoder codes progressive pictures.
    bool interlacedToProgressive() const;
    void useOwnDeinterlacer();
    void logDeinterlacer(const char* name);
    // DV's pixel format and rate for the size; true when the pixel format changed.
    bool fitDvProfile(int width, int height);
    // The sample aspect that shows the final frame at the display aspect asked for, else the filters'.
    void fitSampleAspect();
    void chooseSelection();
    void countDrop();
    // A new reference to the picture with the crop bands applied; nullptr to skip it.
    TFramePtr cropPicture(TRunInputStream& ist, AVFrame* picture);
    void replaceScaler();
    // A picture of the encoder's size and format for the scaler to write into.
    AVFrame* scaledPicture();

    TTranscodeRun& run_;
    TOutputStream& ost_;
    bool usesFilters_ = false;
    TMotionFilter motionFilter_ = mfNone;
    bool fieldRate_ = false;
    AVRational motionRate_{0, 1}; // pictures per second after the motion filter; 0 when not decided
    bool selecting_ = false;
    bool hasSlot_ = false;
    double lastSlot_ = 0.0; // output frame of the last wanted picture
    bool crop_ = false;
    bool resample_ = false;
    TCropBands bands_;
    TCropBands firstBands_;
    int firstWidth_ = 0;
    int firstHeight_ = 0;
    int resampleWidth_ = 0;
    int resampleHeight_ = 0;
    AVPixelFormat resampleFormat_ = AV_PIX_FMT_NONE;
    // The scaler and its pictures belong to the thread that encodes the stream.
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    AVPixelFormat scalerFormat_ = AV_PIX_FMT_NONE;
    TSwsPtr scaler_;
    std::vector<TFramePtr> scaled_;
};
