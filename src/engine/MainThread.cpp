#include "MainThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct TQueuedCall {
    std::function<void()> Routine;
    std::exception_ptr Error;
    bool Done = false;
};

struct TCallQueue {
    std::mutex Lock;
    std::condition_variable Finished;
    std::deque<std::shared_ptr<TQueuedCall>> Calls;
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

// The thread that runs static initialisation is the interface thread unless told otherwise.
[[maybe_unused]] const bool mainThreadRecorded = (mainThreadId(), true);

} // namespace

void SetMainThread() { mainThreadId() = std::this_thread::get_id(); }

bool IsMainThread() { return std::this_thread::get_id() == mainThreadId(); }

void CallInMainThread(const std::function<void()>& routine) {
    if (IsMainThread()) {
        routine();
        return;
    }
    auto call = std::make_shared<TQueuedCall>();
    call->Routine = routine;
    TCallQueue& q = queue();
    std::function<void()> wake;
    {
        std::lock_guard guard(q.Lock);
        q.Calls.push_back(call);
        wake = q.WakeHook;
    }
    if (wake) wake();
    std::unique_lock guard(q.Lock);
    q.Finished.wait(guard, [&] { return call->Done; });
    if (call->Error) std::rethrow_exception(call->Error);
}

void PumpMainThreadCalls() {
    TCallQueue& q = queue();
    for (;;) {
        std::shared_ptr<TQueuedCall> call;
        {
            std::lock_guard guard(q.Lock);
            if (q.Calls.empty()) return;
            call = q.Calls.front();
            q.Calls.pop_front();
        }
        try {
            call->Routine();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard guard(q.Lock);
            call->Done = true;
        }
        q.Finished.notify_all();
    }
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
