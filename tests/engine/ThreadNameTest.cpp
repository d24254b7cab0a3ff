// Thread names the system lists, for telling the engine's stages apart.
#include "ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

namespace {

std::string currentName() {
    // Linux keeps at most 15 characters plus the terminating null, so 16 bytes hold any name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ThreadNameTest, NamesTheThreadForItsScopeOnly) {
    const std::string before = currentName();
    {
        const TThreadName outer("qd-job");
        EXPECT_EQ(currentName(), "qd-job");
        {
            const TThreadName inner("a name longer than the system keeps");
            // A longer name is cut to its first 15 characters.
            EXPECT_EQ(currentName(), "a name longer t");
        }
        // Leaving a scope restores the name the thread had before.
        EXPECT_EQ(currentName(), "qd-job");
    }
    EXPECT_EQ(currentName(), before);
}

} // namespace
