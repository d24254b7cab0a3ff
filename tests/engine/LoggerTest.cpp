/*
 * Exercises FFLogger, which takes text from the library log callback through LibraryMessage and
 * from the program through Log and LogFmt, filters both by one level, and hands each finished line
 * to OnLog. Library text is collected until a line feed and prefixed with the object's class name
 * and address. Lines logged off the main thread are posted to it and delivered ahead of the main
 * thread's next line. The fixture records every OnLog call in events and afterwards resets the
 * handler and the Info level, since the logger is shared by all tests.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "MainThread.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Event {
    TFFBaseComponent* Sender;
    TLogLevel Level;
    std::string Msg;
};

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
        // The handler ignores the uint32_t argument and records sender, level and text of each
        // line.
        FFLogger()->OnLog = [this](TFFBaseComponent* s, uint32_t, TLogLevel l, const std::string& m) {
            events.push_back({s, l, m});
        };
        FFLogger()->SetLogLevel(llDebug);
    }
    void TearDown() override {
        FFLogger()->OnLog = nullptr;
        FFLogger()->SetLogLevel(llInfo);
    }
    // Passes the arguments on as a va_list, in the same form the library's log callback receives
    // them.
    void library(void* obj, int level, const char* fmt, ...) {
        va_list vl;
        va_start(vl, fmt);
        FFLogger()->LibraryMessage(obj, level, fmt, vl);
        va_end(vl);
    }
    std::vector<Event> events;
};

// The object's first member is a pointer to an AVClass, whose class_name appears in the line
// prefix.
struct FakeLibraryObject {
    const AVClass* Class;
};
const AVClass fakeClass = [] {
    AVClass c{};
    c.class_name = "fakeobj";
    return c;
}();

TEST_F(LoggerTest, LibraryLinesAreAssembledAcrossCallsOfOneThread) {
    FakeLibraryObject first{&fakeClass};
    FakeLibraryObject second{&fakeClass};
    // No event yet, because the text has no line feed. The prefix later comes from this first
    // object, not from the one whose call ends the line.
    library(&first, AV_LOG_INFO, "%s", "abc");
    EXPECT_TRUE(events.empty());
    library(&second, AV_LOG_INFO, "def\n");
    ASSERT_EQ(events.size(), 1u);
    char prefix[64];
    // The address is printed as 16 uppercase hex digits, padded with zeros.
    std::snprintf(prefix, sizeof prefix, "[fakeobj @ %016" PRIXPTR "] ", reinterpret_cast<uintptr_t>(&first));
    EXPECT_EQ(events[0].Msg, std::string(prefix) + "abcdef");
    // The event's sender is the logger itself, not the library object.
    EXPECT_EQ(events[0].Sender, FFLogger());
    EXPECT_EQ(events[0].Level, llInfo);
}

TEST_F(LoggerTest, OneCallWithSeveralLineFeedsGivesSeveralEventsAndKeepsTheRest) {
    // The two finished lines come out at once, while "c" is held until a later line feed ends it.
    library(nullptr, AV_LOG_WARNING, "a\nb\nc");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Msg, "a");
    EXPECT_EQ(events[1].Msg, "b");
    EXPECT_EQ(events[1].Level, llWarning);
    library(nullptr, AV_LOG_WARNING, "\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].Msg, "c");
}

// 5000 characters of text give a line of exactly 2047 characters.
TEST_F(LoggerTest, LongLibraryMessagesAreCutAt2047Characters) {
    const std::string longText(5000, 'x');
    library(nullptr, AV_LOG_ERROR, "%s", longText.c_str());
    library(nullptr, AV_LOG_ERROR, "\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Msg.size(), 2047u);
}

TEST_F(LoggerTest, LevelsFilterBothSources) {
    // At llWarning, Info text from either source is dropped while llVerbose and llError lines
    // pass. At llQuiet nothing passes, not even llPanic.
    FFLogger()->SetLogLevel(llWarning);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_WARNING);
    library(nullptr, AV_LOG_INFO, "dropped\n");
    FFLogger()->Log(nullptr, llInfo, "dropped too");
    FFLogger()->Log(nullptr, llVerbose, "verbose passes");
    FFLogger()->LogFmt(nullptr, llError, "%s %d", "error", 7);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Msg, "verbose passes");
    EXPECT_EQ(events[1].Msg, "error 7");

    FFLogger()->SetLogLevel(llQuiet);
    FFLogger()->Log(nullptr, llVerbose, "not even verbose");
    FFLogger()->Log(nullptr, llPanic, "nor panic");
    EXPECT_EQ(events.size(), 2u);
}

// A thread's lines reach the interface thread without its waiting for them: they are posted, in order,
// and a line the interface thread logs itself comes after them.
TEST_F(LoggerTest, LinesOfOtherThreadsArePostedInOrder) {
    // After join the events are still empty, so the worker neither called OnLog itself nor waited
    // for the main thread. Logging "here" delivers the queued lines first, and the later
    // PumpMainThreadCalls adds nothing, so no line is delivered twice.
    ASSERT_TRUE(IsMainThread());
    ASSERT_TRUE(FFLogger()->TriggerEventInMainThread);
    std::thread worker([] {
        for (int i = 0; i < 3; ++i)
            FFLogger()->Log(nullptr, llInfo, "line " + std::to_string(i));
    });
    worker.join(); // it never waited for this thread
    EXPECT_TRUE(events.empty());
    FFLogger()->Log(nullptr, llInfo, "here");
    std::vector<std::string> messages;
    for (const Event& e : events)
        messages.push_back(e.Msg);
    EXPECT_EQ(messages, (std::vector<std::string>{"line 0", "line 1", "line 2", "here"}));
    PumpMainThreadCalls();
    EXPECT_EQ(events.size(), 4u);
}

// Values between the library's steps map to the level below (20 gives llError), values above 48
// give llDebug, and values below -8 give llQuiet.
TEST(LogLevelMapping, BothDirections) {
    EXPECT_EQ(LogLevelToLibrary(llQuiet), -8);
    EXPECT_EQ(LogLevelToLibrary(llInfo), 32);
    EXPECT_EQ(LogLevelToLibrary(llDebug), 48);
    const std::pair<int, TLogLevel> cases[] = {{-8, llQuiet}, {0, llPanic},   {20, llError}, {32, llInfo},
                                               {48, llDebug}, {400, llDebug}, {-16, llQuiet}};
    for (auto [value, level] : cases)
        EXPECT_EQ(LibraryToLogLevel(value), level) << value;
}

// Names are matched regardless of case, and numbers map as in LibraryToLogLevel. Any other text
// throws invalid_argument, including a number with trailing characters such as "12x".
TEST_F(LoggerTest, SetLogLevelTextTakesNamesAndNumbers) {
    const std::pair<const char*, TLogLevel> cases[] = {{"Verbose", llVerbose}, {"QUIET", llQuiet},
                                                       {"20", llError},        {"100", llDebug},
                                                       {"-16", llQuiet},       {"info", llInfo}};
    for (auto [text, level] : cases) {
        FFLogger()->SetLogLevelText(text);
        EXPECT_EQ(FFLogger()->LogLevel(), level) << text;
    }
    EXPECT_THROW(FFLogger()->SetLogLevelText("loud"), std::invalid_argument);
    EXPECT_THROW(FFLogger()->SetLogLevelText("12x"), std::invalid_argument);
}

} // namespace
