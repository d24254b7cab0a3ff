// The interface thread and the engine's queue of calls onto it: the one way from any other thread to
// the interface thread. The engine's workers and the player post their calls and go on at once
// (PostMainThreadCall); a caller that needs the answer (a host's own thread) may queue a call and block
// until it has run (CallInMainThread). The interface thread runs queued calls whenever its host pumps
// them (PumpMainThreadCalls or ProcessMessages, or the host's own event loop after a wake-up).
#pragma once

#include <functional>
#include <mutex>

// Marks the calling thread as the interface thread. The thread that starts the process is it by default.
void SetMainThread();
bool IsMainThread();

// Runs the routine on the interface thread and waits for it; on the interface thread it runs at once.
// An exception thrown by the routine is raised again in the caller.
void CallInMainThread(const std::function<void()>& routine);

// Queues the routine for the interface thread and returns at once (also on the interface thread). While
// a call posted with the same non-null key still waits in the queue, the new routine takes its place:
// the newest picture replaces one not drawn yet. Calls with a null key are never replaced.
void PostMainThreadCall(const void* key, std::function<void()> routine);

// Drops the queued calls posted with the key. Off the interface thread it also waits until a call of the
// key that the interface thread is running has returned, so the key's owner may go away afterwards.
void CancelMainThreadCalls(const void* key);

// Runs every call queued so far. Interface thread only. An exception of a posted call is raised here once
// the other queued calls have run.
void PumpMainThreadCalls();

// Called (on the queuing thread) whenever a call is queued, so that a host event loop can wake up.
void SetMainThreadWakeHook(std::function<void()> hook);

// The host's own message processing (for example Qt's processEvents), run by ProcessMessages.
void SetProcessMessagesHook(std::function<void()> hook);

// Dispatches pending host messages and queued calls.
void ProcessMessages();

// On the interface thread: serves the queued calls (and nothing else) until done() holds, sleeping in
// between until a call is queued or WakeMainThreadWaits is called. Whoever makes done() true calls
// WakeMainThreadWaits after.
void ServeMainThreadUntil(const std::function<bool()>& done);
void WakeMainThreadWaits();
