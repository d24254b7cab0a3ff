// The interface thread and the engine's queue of synchronous calls onto it.
// A worker queues a call and blocks; the interface thread runs queued calls whenever
// its host pumps them (ProcessMessages, or the host's own event loop after a wake-up).
#pragma once

#include <functional>

// Marks the calling thread as the interface thread. The thread that starts the process is it by default.
void SetMainThread();
bool IsMainThread();

// Runs the routine on the interface thread and waits for it; on the interface thread it runs at once.
// An exception thrown by the routine is raised again in the caller.
void CallInMainThread(const std::function<void()>& routine);

// Runs every call queued so far. Interface thread only.
void PumpMainThreadCalls();

// Called (on the queuing thread) whenever a call is queued, so that a host event loop can wake up.
void SetMainThreadWakeHook(std::function<void()> hook);

// The host's own message processing (for example Qt's processEvents), run by ProcessMessages.
void SetProcessMessagesHook(std::function<void()> hook);

// Dispatches pending host messages and queued calls.
void ProcessMessages();
