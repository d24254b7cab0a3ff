// How many times a decoded picture is encoded so that the output keeps pace with the input times.
#pragma once

#include <cstdint>

struct TVideoSyncResult {
    int FrameCount = 1;      // 0 drops the picture, above 1 duplicates it
    int64_t SyncCounter = 0; // the stream's sync counter after the decision
};

// method: the "vsync" value (-1 automatic, 0 pass time stamps, 1 constant rate, 2 variable rate);
// variableRateFormat: the output format allows a variable frame rate; inputTime: the picture's time in
// units of the encoder's time base; syncCounter: the next output time, in the same units.
TVideoSyncResult VideoSyncFrames(int method, bool variableRateFormat, double inputTime, int64_t syncCounter);
