/*
 * Tests the thread tools the conversion engine runs on: a manual-reset event, a wait on the
 * interface thread that serves calls queued for it, a pause gate that a job waits at, a worker
 * thread created suspended with a chosen priority, and a thread that starts at once. Each test
 * drives the tool from a second std::thread and checks state only after joining, so every check
 * sees that thread's finished writes. The priority test reads the thread's nice value and policy
 * from /proc, so it relies on Linux.
 */
#include "ConvertThread.h"
#include "MainThread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A default-constructed event starts set, and Wait on a set event returns at once without clearing
// it, so both waits pass; after Reset a zero WaitFor returns false instead of blocking.
TEST(ManualResetEvent, StaysSignalledUntilReset) {
    TManualResetEvent event;
    EXPECT_TRUE(event.IsSet());
    event.Wait();
    event.Wait();
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(0)));
    std::thread setter([&] { event.Set(); });
    event.Wait();
    setter.join();
    EXPECT_TRUE(event.IsSet());
}

// CallInMainThread on the worker blocks until the main thread runs the call, so the worker can
// reach Set only if WaitServingMainThread runs queued calls while it waits; otherwise the join
// below would hang.
TEST(ManualResetEvent, WaitOnTheInterfaceThreadServesQueuedCallsOnly) {
    ASSERT_TRUE(IsMainThread());
    // The host's own messages are not dispatched inside the wait (no re-entrant event loop).
    int hostMessages = 0;
    SetProcessMessagesHook([&] { ++hostMessages; });
    TManualResetEvent event(false);
    bool served = false;
    std::thread worker([&] {
        CallInMainThread([&] { served = true; }); // would never return without the waiter's help
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        event.Set();
    });
    WaitServingMainThread(event);
    worker.join();
    // The hook captures hostMessages by reference, so it is cleared before the test returns and
    // the local goes away.
    SetProcessMessagesHook({});
    EXPECT_TRUE(served);
    EXPECT_EQ(hostMessages, 0);
}

TEST(PauseGate, HoldsUntilResumedOrStopped) {
    struct Case {
        const char* Name;
        bool Stop; // else resume
    };
    // In the stop case breakRequested is set before Resume, so the woken Wait already sees the
    // flag; both cases must let the job pass.
    for (const Case c : {Case{"resume", false}, Case{"stop", true}}) {
        TPauseGate gate;
        std::atomic<bool> breakRequested{false};
        gate.Pause();
        std::atomic<bool> passed{false};
        std::thread job([&] {
            gate.Wait(breakRequested);
            passed = true;
        });
        EXPECT_TRUE(gate.Paused());
        if (c.Stop) {
            breakRequested = true;
            gate.Resume(); // the stop wakes the gate
        } else {
            gate.Resume();
        }
        job.join();
        EXPECT_TRUE(passed) << c.Name;
        EXPECT_FALSE(gate.Paused()) << c.Name;
    }
}

// The body runs only after Resume, and exactly once; a worker destroyed while still suspended
// never runs it, which is why runs stays at 1.
TEST(ConvertThread, RunsOnlyOnceResumed) {
    std::atomic<int> runs{0};
    {
        TConvertThread worker([&] { ++runs; }, tpNormal);
        EXPECT_TRUE(worker.Suspended());
        EXPECT_EQ(runs, 0);
        worker.Resume();
        worker.Join();
        EXPECT_FALSE(worker.Suspended());
    }
    EXPECT_EQ(runs, 1);
    {
        TConvertThread never([&] { ++runs; }, tpNormal);
    }
    EXPECT_EQ(runs, 1);
}

// The calling thread's nice value and scheduling policy as /proc shows them (fields 19 and 41).
std::pair<int, int> threadNiceAndPolicy() {
    std::ifstream stat("/proc/thread-self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in field 2 sits in parentheses and may itself hold blanks or ')', so
    // parsing starts two characters past the last ')', at field 3; field n is then index n - 3,
    // giving 16 for field 19 and 38 for field 41.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    return {std::stoi(values.at(16)), std::stoi(values.at(38))};
}

TEST(ConvertThread, TakesALowerPriority) {
    struct TCase {
        const char* Name;
        TThreadPriority Priority;
        int Nice;
        int Policy;
    };
    const TCase cases[] = {
        {"Idle", tpIdle, 19, SCHED_IDLE},
        {"Lowest", tpLowest, 19, SCHED_OTHER},
        {"Lower", tpLower, 10, SCHED_OTHER},
        {"Normal", tpNormal, 0, SCHED_OTHER},
    };
    // The expected values are absolute, so a process that is already niced or on another policy
    // cannot be checked.
    if (threadNiceAndPolicy() != std::pair(0, int(SCHED_OTHER)))
        GTEST_SKIP() << "the test process runs with a priority of its own";
    for (const TCase& c : cases) {
        std::pair<int, int> taken;
        // The lambda runs on the worker, so /proc/thread-self reports the worker's settings; taken
        // is read only after Join.
        TConvertThread worker([&] { taken = threadNiceAndPolicy(); }, c.Priority);
        worker.Resume();
        worker.Join();
        EXPECT_EQ(taken, std::pair(c.Nice, c.Policy)) << c.Name;
    }
}

// Unlike TConvertThread, this thread needs no Resume, and Finished is true once Join returns.
TEST(DoTerminateThread, RunsAtOnceAndSignalsItsEnd) {
    std::atomic<bool> ran{false};
    TDoTerminateThread thread([&] { ran = true; });
    thread.Join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(thread.Finished());
}

} // namespace
