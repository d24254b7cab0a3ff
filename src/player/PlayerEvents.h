// The play thread's own queue of events: what the display, the decoders, the refresh thread and the
// player ask the event loop to do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

enum TPlayerEventKind {
    pePlayerQuit = 12,
    peVideoResize = 16,
    peVideoExpose = 17,
    peAllocatePicture = 24,
    peRefresh = 25,
    peQuitRequest = 26,
    peRelayout = 27,
};

struct TPlayerEvent {
    TPlayerEventKind Kind = pePlayerQuit;
    int Width = 0; // of a resize
    int Height = 0;
};

class TPlayerEventQueue {
  public:
    void Push(TPlayerEvent event);
    void Push(TPlayerEventKind kind) { Push(TPlayerEvent{kind, 0, 0}); }
    // Waits for the next event.
    TPlayerEvent Wait();

  private:
    std::mutex lock_;
    std::condition_variable added_;
    std::deque<TPlayerEvent> events_;
};
