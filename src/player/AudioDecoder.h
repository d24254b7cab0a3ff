// The audio decoding the sound output pulls: packets of the audio queue to signed 16-bit samples.
#pragma once

struct TPlayback;

// Bytes of interleaved signed 16-bit samples, or -1 (paused, nothing queued, or aborted). The block becomes
// the output buffer (pb.AudioBuf, read from its start) and the audio clock advances by it. Sound thread.
int DecodeAudioFrame(TPlayback& pb);
