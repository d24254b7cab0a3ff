/*
 * Both waits work in steps. Between steps, only the interface thread runs the queued main-thread
 * calls.
 */
#include "PlayerWait.h"

#include "MainThread.h"

#include <thread>

bool WaitServing(const TManualResetEvent& event, std::chrono::milliseconds step,
                 const std::function<bool()>& giveUp) {
    for (;;) {
        if (event.WaitFor(step)) return true;
        if (IsMainThread()) PumpMainThreadCalls();
        // Having given up, it still reports true if the event was set in the meantime.
        if (giveUp && giveUp()) return event.IsSet();
    }
}

void SleepServing(const std::function<bool()>& done, std::chrono::milliseconds step) {
    while (!done()) {
        std::this_thread::sleep_for(step);
        if (IsMainThread()) PumpMainThreadCalls();
    }
}
