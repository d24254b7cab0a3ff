// The subtitle drawn into the pictures of one input file: its decoded subpictures in the order they
// appear, each shown from its start to its end display time, or until the next one starts.
#pragma once

#include "FFmpegHolders.h"

#include <cstdint>
#include <deque>

struct TSubpictureTimes {
    int64_t Start = 0; // microseconds, on the clock of the file's pictures
    int64_t End = 0;   // INT64_MAX: until the next subpicture
};

// When the decoded subtitle is shown; time is that of its packet (microseconds).
TSubpictureTimes SubpictureTimes(const AVSubtitle& subtitle, int64_t time);

class TSubtitleBurnIn {
  public:
    // Takes the subtitle over (it is left empty); its palettes are still RGBA. A second subpicture with
    // the start of one already queued is dropped (the same packet read again after a seek).
    void Add(AVSubtitle& subtitle, const TSubpictureTimes& times);
    // Draws the subpicture shown at pts into the planar YUV 4:2:0 picture, which is made writable first.
    // False when that failed.
    bool Draw(AVFrame* picture, int64_t pts);
    // Moves the queued subpictures along the clock (a joined file's place in the output).
    void Shift(int64_t by);
    size_t Queued() const { return queue_.size(); }

  private:
    struct TQueued {
        TSubtitlePtr Subtitle;
        TSubpictureTimes Times;
    };
    // The picture in a buffer of its own (decoders keep drawing on theirs); false when out of memory.
    bool makeWritable(AVFrame* picture);

    std::deque<TQueued> queue_;
    TBufferPoolPtr pool_; // picture buffers, used again once the encoders let go of them
    int poolSize_ = 0;
    TFramePtr copy_;
};
