// The play thread's event loop and the refresh thread that paces it.
#pragma once

class TPlayerCore;
struct TPlaySession;
struct TPlayback;

// Posts a refresh every 5 ms (20 ms while the waveform is shown) until the playback is aborted.
void RefreshThread(TPlayback& pb);
// Handles the session's events until a quit, or until its playback is gone.
void PlayerEventLoop(TPlayerCore& core, TPlaySession& session);
