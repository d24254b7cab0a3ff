// The subtitle decoding thread: packets of the subtitle queue to subpictures with YUVA palettes.
#pragma once

struct TPlayback;

void SubtitleThread(TPlayback& pb);
