#include "MainThread.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct TQueuedCall {
    std::function<void()> Routine;
    const void* Key = nullptr; // posted calls of a key replace each other while queued
    bool Blocking = false;     // a caller waits for it
    std::exception_ptr Error;
    bool Done = false;
};

struct TCallQueue {
    std::mutex Lock;
    std::condition_variable Finished;
    std::condition_variable Changed; // a call was queued, or a serving wait woken
    uint64_t Wakes = 0;              // of serving waits
    std::deque<std::shared_ptr<TQueuedCall>> Calls;
    std::vector<const void*> Running; // keys of the posted calls the interface thread is inside
    std::function<void()> WakeHook;
    std::function<void()> MessagesHook;
};

TCallQueue& queue() {
    static TCallQueue q;
    return q;
}

std::thread::id& mainThreadId() {
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// The thread that runs static initialisation is the interface thread unless told otherwise. The queue is
// made here too, so that it outlives the objects made later that cancel their calls when they go.
[[maybe_unused]] const bool mainThreadRecorded = (mainThreadId(), queue(), true);

// Queues the call unless a posted call of its key is queued already (then that one takes the routine).
void enqueue(const std::shared_ptr<TQueuedCall>& call) {
    TCallQueue& q = queue();
    std::function<void()> wake;
    std::function<void()> replaced; // freed outside the lock
    {
        std::lock_guard guard(q.Lock);
        const auto waiting = call->Key
                                 ? std::find_if(q.Calls.begin(), q.Calls.end(),
                                                [&](const auto& queued) {
                                                    return !queued->Blocking && queued->Key == call->Key;
                                                })
                                 : q.Calls.end();
        if (waiting != q.Calls.end()) {
            // Already queued, and the host already woken for it.
            replaced = std::exchange((*waiting)->Routine, std::move(call->Routine));
        } else {
            q.Calls.push_back(call);
            wake = q.WakeHook;
        }
    }
    q.Changed.notify_all();
    if (wake) wake();
}

} // namespace

void SetMainThread() {
    mainThreadId() = std::this_thread::get_id();
}

bool IsMainThread() {
    return std::this_thread::get_id() == mainThreadId();
}

void CallInMainThread(const std::function<void()>& routine) {
    if (IsMainThread()) {
        routine();
        return;
    }
    auto call = std::make_shared<TQueuedCall>();
    call->Routine = routine;
    call->Blocking = true;
    enqueue(call);
    TCallQueue& q = queue();
    std::unique_lock guard(q.Lock);
    q.Finished.wait(guard, [&] { return call->Done; });
    if (call->Error) std::rethrow_exception(call->Error);
}

void PostMainThreadCall(const void* key, std::function<void()> routine) {
    auto call = std::make_shared<TQueuedCall>();
    call->Routine = std::move(routine);
    call->Key = key;
    enqueue(call);
}

void CancelMainThreadCalls(const void* key) {
    if (!key) return;
    TCallQueue& q = queue();
    std::vector<std::shared_ptr<TQueuedCall>> dropped; // freed outside the lock
    std::unique_lock guard(q.Lock);
    const auto kept = std::stable_partition(q.Calls.begin(), q.Calls.end(), [key](const auto& call) {
        return call->Blocking || call->Key != key;
    });
    std::move(kept, q.Calls.end(), std::back_inserter(dropped));
    q.Calls.erase(kept, q.Calls.end());
    if (!IsMainThread())
        q.Finished.wait(
            guard, [&] { return std::find(q.Running.begin(), q.Running.end(), key) == q.Running.end(); });
    guard.unlock();
}

void PumpMainThreadCalls() {
    TCallQueue& q = queue();
    std::exception_ptr postedError;
    for (;;) {
        std::shared_ptr<TQueuedCall> call;
        {
            std::lock_guard guard(q.Lock);
            if (q.Calls.empty()) break;
            call = q.Calls.front();
            q.Calls.pop_front();
            if (call->Key) q.Running.push_back(call->Key);
        }
        try {
            call->Routine();
        } catch (...) {
            if (call->Blocking)
                call->Error = std::current_exception();
            else if (!postedError)
                postedError = std::current_exception();
        }
        {
            std::lock_guard guard(q.Lock);
            call->Done = true;
            if (call->Key) q.Running.erase(std::find(q.Running.begin(), q.Running.end(), call->Key));
        }
        q.Finished.notify_all();
    }
    if (postedError) std::rethrow_exception(postedError);
}

void SetMainThreadWakeHook(std::function<void()> hook) {
    std::lock_guard guard(queue().Lock);
    queue().WakeHook = std::move(hook);
}

void SetProcessMessagesHook(std::function<void()> hook) {
    std::lock_guard guard(queue().Lock);
    queue().MessagesHook = std::move(hook);
}

void ProcessMessages() {
    std::function<void()> hook;
    {
        std::lock_guard guard(queue().Lock);
        hook = queue().MessagesHook;
    }
    if (hook) hook();
    PumpMainThreadCalls();
}

void ServeMainThreadUntil(const std::function<bool()>& done) {
    TCallQueue& q = queue();
    for (;;) {
        uint64_t wakes = 0;
        {
            std::lock_guard guard(q.Lock);
            wakes = q.Wakes;
        }
        if (done()) return;
        PumpMainThreadCalls();
        std::unique_lock guard(q.Lock);
        q.Changed.wait(guard, [&] { return q.Wakes != wakes || !q.Calls.empty(); });
    }
}

void WakeMainThreadWaits() {
    TCallQueue& q = queue();
    {
        std::lock_guard guard(q.Lock);
        ++q.Wakes;
    }
    q.Changed.notify_all();
}
