// The sound output: the sound device a playback opens, and the callback that feeds it.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct TPlayback;

// Opens the device for the decoder's rate and at most two channels of signed 16-bit samples; false (logged)
// when it cannot. The device starts paused.
bool OpenSoundDevice(TPlayback& pb, AVCodecContext* codec);
void CloseSoundDevice(TPlayback& pb);

// Fills the device's buffer, on the sound thread: decoded blocks at the player's volume, or silence when
// muted, paused or starved.
void SoundCallback(void* opaque, uint8_t* stream, int length);
