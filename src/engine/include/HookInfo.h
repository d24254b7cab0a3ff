// The record handed to the host's per-frame hook of a conversion job.
#pragma once

#include <cstdint>

class TBitmap;

struct THookInfo {
    int32_t TaskIndex = 0;
    TBitmap* Bitmap = nullptr; // the frame as 24-bit BGR; valid during the call; draw on it, keep its size
    int32_t FrameNumber = 0;   // decoded video frames of the job so far, from 1
    int64_t PTS = 0;           // presentation time, microseconds
    bool Update = true;        // in/out: copy the bitmap back into the frame
    bool StopHook = false;     // in/out: no further hook call for this job
};
using PHookInfo = THookInfo*;
