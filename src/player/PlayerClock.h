// The clocks of a playback (seconds) and the time at which each picture is due. The sound is the master.
#pragma once

#include <cstdint>

struct TPlayback;

// Seconds of output sound in a number of bytes (signed 16-bit samples; 0 before the device is open).
double SoundSeconds(const TPlayback& pb, int64_t bytes);
// The time of the sound handed to the device so far: the audio clock less what is still buffered (the
// caller holds the audio lock).
double HandedAudioClockLocked(const TPlayback& pb);
// The time of the sound the device plays now.
double AudioClock(const TPlayback& pb);
// The time of the picture on screen, running on with the wall clock (the caller holds the picture queue
// lock).
double VideoClockLocked(const TPlayback& pb);
double VideoClock(TPlayback& pb);
// The sound clock when there is sound, else the video clock (the caller holds the picture queue lock).
double MasterClockLocked(const TPlayback& pb);
// The wall-clock time at which a picture of time pts is due, kept in step with the master clock
// (the caller holds the picture queue lock).
double ComputeTargetTime(TPlayback& pb, double pts);
// The wall clock, seconds.
double NowSeconds();
