// Volume of decoded audio: 256 leaves the samples unchanged, 512 doubles them, 128 halves them.
#pragma once

#include <cstdint>

struct AVFrame;

// One 16-bit sample: (sample * volume + 128) >> 8, clipped to the 16-bit range.
int16_t ScaleSample16(int16_t sample, int volume);

// Scales every sample of the frame in place (the frame must be writable). 16-bit samples follow
// ScaleSample16; other sample formats are scaled by volume / 256 and clipped to their range.
void ApplyVolume(AVFrame* frame, int volume);
