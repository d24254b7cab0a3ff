// The video filter chain of an encoded video stream: a buffer source, a deinterlacer when asked for, the
// crop and scale steps when needed, the user's filter text, and a sink that accepts exactly the
// encoder's pixel format.
#pragma once

#include "FFmpegHolders.h"

#include <string>

struct TVideoFilterParams {
    int InWidth = 0;
    int InHeight = 0;
    AVPixelFormat InFormat = AV_PIX_FMT_NONE;
    AVRational TimeBase{1, AV_TIME_BASE}; // of the pictures' presentation times
    AVRational SampleAspect{0, 1};
    int TopBand = 0;
    int BottomBand = 0;
    int LeftBand = 0;
    int RightBand = 0;
    int OutWidth = 0;
    int OutHeight = 0;
    AVPixelFormat OutFormat = AV_PIX_FMT_NONE;
    int ScalerFlags = SWS_BICUBIC;
    std::string UserText;
    const char* Deinterlacer = nullptr; // a filter of BetterDeinterlacer, for pictures flagged interlaced
    int Threads = 0;                    // for the filters' slices; 0: the library chooses
};

class TVideoFilterChain {
  public:
    // Throws FFmpegException "Error opening filters: " + reason, or "Error opening filters!".
    void Build(const TVideoFilterParams& params);
    bool Built() const { return graph_ != nullptr; }
    // Size of the pictures that leave the chain.
    int OutputWidth() const;
    int OutputHeight() const;
    AVRational OutputSampleAspect() const;
    // Whether a scaler of the chain makes the pictures shorter (and would mix the fields of interlaced ones).
    bool ScalesDownVertically() const;

    // Pushes one picture (referenced, not taken over); nullptr signals the end. Returns an AVERROR code.
    int Push(AVFrame* frame);
    // The next filtered picture into out (unreferenced first); false when none is ready.
    bool Pull(AVFrame* out);
    void Free();

    // The library's motion-adaptive deinterlacer when this build of it has one ("bwdif", else "yadif");
    // nullptr otherwise.
    static const char* BetterDeinterlacer();

  private:
    TFilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};
