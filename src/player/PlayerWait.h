// Waits of the player. On the interface thread they serve the engine's queued calls between steps, so that
// a player thread waiting for the interface thread can go on; they never run the host's event loop.
#pragma once

#include "ConvertThread.h"

#include <chrono>
#include <functional>

// True when the event was signalled; false when giveUp said so first.
bool WaitServing(const TManualResetEvent& event, std::chrono::milliseconds step,
                 const std::function<bool()>& giveUp = {});
// Sleeps in steps until done.
void SleepServing(const std::function<bool()>& done, std::chrono::milliseconds step);
