#include "MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the body on a thread of its own and waits for it (the interface thread serves nothing meanwhile).
template <typename TBody> void onWorker(TBody body) {
    std::thread worker(body);
    worker.join();
}

TEST(MainThread, APostedCallRunsWhenTheQueueIsServedAndANewerOneOfItsKeyReplacesIt) {
    ASSERT_TRUE(IsMainThread());
    int picture = 0;
    std::vector<std::string> ran;
    int key = 0;
    onWorker([&] {
        PostMainThreadCall(&key, [&] { ran.push_back("picture 1"); });
        PostMainThreadCall(nullptr, [&] { ran.push_back("report 1"); });
        PostMainThreadCall(nullptr, [&] { ran.push_back("report 2"); });
        PostMainThreadCall(&key, [&] { ran.push_back("picture 2"); });
        PostMainThreadCall(&key, [&] {
            ran.push_back("picture 3");
            picture = 3;
        });
    });
    EXPECT_TRUE(ran.empty());
    PumpMainThreadCalls();
    // The newest picture takes the place of the first; calls without a key are all kept, in order.
    EXPECT_EQ(ran, (std::vector<std::string>{"picture 3", "report 1", "report 2"}));
    EXPECT_EQ(picture, 3);

    // Once the picture ran, the next one of the key is queued anew.
    ran.clear();
    PostMainThreadCall(&key, [&] { ran.push_back("picture 4"); });
    EXPECT_TRUE(ran.empty()); // also on the interface thread the post only queues
    PumpMainThreadCalls();
    EXPECT_EQ(ran, (std::vector<std::string>{"picture 4"}));
}

TEST(MainThread, CancellingDropsTheKeysQueuedCallsOnly) {
    int mine = 0, other = 0;
    std::vector<int> ran;
    onWorker([&] {
        PostMainThreadCall(&mine, [&] { ran.push_back(1); });
        PostMainThreadCall(&other, [&] { ran.push_back(2); });
        PostMainThreadCall(nullptr, [&] { ran.push_back(3); });
        CancelMainThreadCalls(&mine);
    });
    PumpMainThreadCalls();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST(MainThread, CancellingOffTheInterfaceThreadWaitsForTheRunningCall) {
    int key = 0;
    std::atomic<bool> inside{false}, leave{false}, cancelled{false};
    PostMainThreadCall(&key, [&] {
        inside = true;
        while (!leave)
            std::this_thread::yield();
    });
    std::thread canceller([&] {
        while (!inside)
            std::this_thread::yield();
        CancelMainThreadCalls(&key);
        cancelled = true;
    });
    std::thread releaser([&] {
        while (!inside)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(cancelled); // still inside the call
        leave = true;
    });
    PumpMainThreadCalls();
    canceller.join();
    releaser.join();
    EXPECT_TRUE(cancelled);
}

TEST(MainThread, AFailingPostedCallIsRaisedAfterTheOthersRan) {
    std::vector<int> ran;
    onWorker([&] {
        PostMainThreadCall(nullptr, [] { throw std::runtime_error("drawing failed"); });
        PostMainThreadCall(nullptr, [&] { ran.push_back(2); });
    });
    EXPECT_THROW(
        try { PumpMainThreadCalls(); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "drawing failed");
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST(MainThread, ABlockingCallIsNeverReplacedAndItsFailureGoesToItsCaller) {
    int key = 0;
    std::atomic<int> served{0};
    std::atomic<bool> done{false};
    std::string failure;
    std::thread worker([&] {
        PostMainThreadCall(&key, [&] { ++served; });
        try {
            CallInMainThread([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        CallInMainThread([&] { ++served; });
        done = true;
    });
    while (!done) {
        PumpMainThreadCalls();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(failure, "handler failed");
}

// A serving wait runs the calls of a thread that waits for the interface thread, and ends once that
// thread says its condition holds.
TEST(MainThread, AServingWaitRunsQueuedCallsUntilItsConditionHolds) {
    std::atomic<bool> finished{false};
    bool served = false;
    std::thread worker([&] {
        CallInMainThread([&] { served = true; });
        finished = true;
        WakeMainThreadWaits();
    });
    ServeMainThreadUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(served);
}

} // namespace
