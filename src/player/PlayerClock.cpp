/*
 * Computes the clocks of a TPlayback in seconds (sound, picture and the master between them) and
 * the wall-clock time at which each picture is due. The sound clocks read the audio fields under
 * AudioLock; the video clock and ComputeTargetTime read the picture fields, so their callers hold
 * PictQLock. With sound, the master clock takes AudioLock while PictQLock is held.
 * ComputeTargetTime keeps FrameLastPts, FrameLastDelay and FrameTimer between calls, so it expects
 * one call per picture in display order.
 */
#include "PlayerClock.h"

#include "FFPlay.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double SyncThreshold = 0.01;
constexpr double NoSyncThreshold = 10.0;
} // namespace

double NowSeconds() {
    // av_gettime counts microseconds.
    return ff::av_gettime() / 1000000.0;
}

double SoundSeconds(const TPlayback& pb, int64_t bytes) {
    // Two bytes per 16-bit sample: stereo at 44100 Hz gives 176400 bytes per second, so 17640
    // bytes is 0.1 s.
    const int bytesPerSecond = 2 * pb.AudioChannels * pb.AudioSampleRate;
    return bytesPerSecond > 0 ? static_cast<double>(bytes) / bytesPerSecond : 0;
}

double HandedAudioClockLocked(const TPlayback& pb) {
    double pts = pb.AudioClockValue;
    // AudioClockValue marks the end of the decoded sound, so the bytes not yet handed to the
    // device are taken off.
    if (pb.AudioSt) pts -= SoundSeconds(pb, pb.AudioBufSize - pb.AudioBufIndex);
    return pts;
}

double AudioClock(const TPlayback& pb) {
    std::lock_guard guard(pb.AudioLock);
    // With no stream, or before the first callback (AudioHandedAt 0), there is no block to
    // interpolate through.
    if (!pb.AudioSt || pb.AudioHandedAt == 0) return HandedAudioClockLocked(pb);
    // The device plays the last block it was handed from the callback's return on, so the clock runs on
    // with the wall clock through that block instead of jumping a whole block at each callback.
    const double played =
        std::clamp((ff::av_gettime() - pb.AudioHandedAt) / 1000000.0, 0.0, pb.AudioHandedSpan);
    // With handed clock 5.0, span 0.023 and 0.010 s since the return, this gives 4.987; after the
    // span the clamp holds it at 5.0.
    return pb.AudioHandedClock - pb.AudioHandedSpan + played;
}

double VideoClockLocked(const TPlayback& pb) {
    if (pb.Paused) return pb.VideoCurrentPts;
    // A drift of exactly 0 counts as unset, and the start time, which is in microseconds, is used
    // instead.
    if (pb.VideoCurrentPtsDrift != 0) return NowSeconds() + pb.VideoCurrentPtsDrift;
    return pb.StartTime / 1000000.0;
}

double VideoClock(TPlayback& pb) {
    std::lock_guard guard(pb.PictQLock);
    return VideoClockLocked(pb);
}

double MasterClockLocked(const TPlayback& pb) {
    return pb.AudioSt ? AudioClock(pb) : VideoClockLocked(pb);
}

double ComputeTargetTime(TPlayback& pb, double pts) {
    double delay = pts - pb.FrameLastPts;
    // A step of zero or less, or of 10 s or more (a seek or a broken pts), reuses the last good
    // delay instead.
    if (delay <= 0 || delay >= NoSyncThreshold)
        delay = pb.FrameLastDelay;
    else
        pb.FrameLastDelay = delay;
    pb.FrameLastPts = pts;

    if (pb.AudioSt) {
        // With a delay of 0.04, a video 0.05 behind the sound drops the wait to 0, and a video
        // 0.05 ahead doubles it to 0.08; gaps of 10 s or more are left alone.
        const double diff = VideoClockLocked(pb) - MasterClockLocked(pb);
        const double threshold = std::max(SyncThreshold, delay);
        if (std::fabs(diff) < NoSyncThreshold) {
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    // The target builds on the previous target rather than on now, so late refreshes do not push
    // later pictures back.
    pb.FrameTimer += delay;
    return pb.FrameTimer;
}
