// The video decoding thread: packets of the video queue to pictures in the picture queue.
#pragma once

struct TPlayback;

void VideoThread(TPlayback& pb);
