/*
 * Decides how often one picture is encoded: passthrough follows the input time, variable rate
 * drops or jumps the counter, constant rate drops or duplicates.
 */
#include "VideoSync.h"

#include <cmath>

TVideoSyncResult VideoSyncFrames(int method, bool variableRateFormat, double inputTime, int64_t syncCounter) {
    TVideoSyncResult r{1, syncCounter};
    if (method == 0) {
        r.SyncCounter = std::llrint(inputTime);
        return r;
    }
    const double vdelta = inputTime - static_cast<double>(syncCounter);
    if (vdelta < -1.1) {
        r.FrameCount = 0;
    } else if (method == 2 || (method == -1 && variableRateFormat)) {
        if (vdelta <= -0.6)
            r.FrameCount = 0;
        else if (vdelta > 0.6)
            r.SyncCounter = std::llrint(inputTime);
    } else if (vdelta > 1.1) {
        // Rounded lag gives the copies, e.g. vdelta 2.4 gives 2.
        r.FrameCount = static_cast<int>(std::lrint(vdelta));
    }
    return r;
}
