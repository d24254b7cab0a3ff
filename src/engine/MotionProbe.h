// Decides the motion of a video stream before it is converted: decodes a few stretches of the part to
// convert with a decoder of its own, reads the pictures' header flags and the libraries' interlace
// detection, and classifies them (TitleMotion.h).
#pragma once

#include "TitleMotion.h"

#include <cstdint>

struct TMotionProbeParams {
    AVFormatContext* Ctx = nullptr; // read from, seeking where it must; the caller puts it back
    int StreamIndex = -1;
    int64_t Start = 0;    // microseconds on the file's clock, where the part begins
    int64_t Length = 0;   // microseconds; 0 or less: to the file's end
    bool AtStart = false; // the file is positioned at Start (the first stretch needs no seek)
    int Threads = 0;      // for the decoder; 0: the library chooses
};

// Throws FFmpegException when the stream's decoder or the detection filter cannot be set up; a read
// error ends the probe with what was seen so far.
TMotionDecision ProbeMotion(const TMotionProbeParams& params);
