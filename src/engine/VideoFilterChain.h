// The video filter chain of an encoded video stream: a buffer source, the motion step (inverse telecine,
// or a deinterlacer) when asked for, the crop and scale steps when needed, the user's filter text, and a
// sink that accepts exactly the encoder's pixel format.
#pragma once

#include "FFmpegHolders.h"

#include <string>

// What the chain does to the motion of the pictures.
enum TMotionFilter {
    mfNone,
    mfDeinterlaceFlagged, // the pictures flagged interlaced, by Deinterlacer
    mfDeinterlaceAll,     // every picture, by Deinterlacer
    mfInverseTelecine     // field matching, Deinterlacer for pictures left combed, then one in five dropped
};

struct TVideoFilterParams {
    int InWidth = 0;
    int InHeight = 0;
    AVPixelFormat InFormat = AV_PIX_FMT_NONE;
    AVRational TimeBase{1, AV_TIME_BASE}; // of the pictures' presentation times
    AVRational SampleAspect{0, 1};
    AVRational FrameRate{0, 1}; // of the pictures pushed in; 0 when unknown
    int TopBand = 0;
    int BottomBand = 0;
    int LeftBand = 0;
    int RightBand = 0;
    int OutWidth = 0;
    int OutHeight = 0;
    AVPixelFormat OutFormat = AV_PIX_FMT_NONE;
    int ScalerFlags = SWS_BICUBIC;
    std::string UserText;
    const char* Deinterlacer = nullptr; // a filter of BetterDeinterlacer
    TMotionFilter Motion = mfDeinterlaceFlagged;
    bool FieldRate = false;    // the deinterlacer makes a picture of every field
    bool TopFieldFirst = true; // field order for the field matching and the deinterlacer
    bool OrderKnown = false;   // the title's order was found; else the deinterlacer takes each picture's
    int Threads = 0;           // for the filters' slices; 0: the library chooses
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
    // The time base of the pictures that leave the chain.
    AVRational OutputTimeBase() const;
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
