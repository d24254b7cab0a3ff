// The audio decoding the sound output pulls: packets of the audio queue to signed 16-bit samples.
#pragma once

struct TPlayback;

// Bytes of interleaved signed 16-bit samples, or -1 (paused, nothing queued, or aborted). The block becomes
// the output buffer (pb.AudioBuf, read from its start) and the audio clock advances by it. Sound thread.
int DecodeAudioFrame(TPlayback& pb);

// Whether the sound clock takes a packet's time, given the clock where the decoded samples end. A time
// off by a little (under 0.1 s) is taken only when the next packet agrees; disagreements counts them in a
// row, and -1 (no time yet) takes any time.
bool TakePacketTime(double clock, double pts, int& disagreements);
