/*
 * Tests RunProgram, which starts a program from an argument list and waits up to a given time for
 * it to end, and SplitCommandLine, which splits a command line into words. RunProgram reports
 * success only for exit code 0, or for a program still running when the wait ends, and puts the
 * cause of any failure in the error text: the exit code, the signal, an unrunnable program or no
 * program at all. The started program gets empty standard input and no inherited open descriptors.
 */
#include "RunProgram.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Long enough for any of these programs to end, so the exit status always decides.
constexpr auto untilItEnds = 120s;

TEST(RunProgramTest, ReportsHowTheProgramEnded) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool expected;
        const char* errorPart;
    } cases[] = {
        {"success", {"/bin/true"}, true, ""},
        {"found in PATH", {"true"}, true, ""},
        {"failure", {"/bin/false"}, false, "exit code 1"},
        {"exit code", {"sh", "-c", "exit 3"}, false, "sh ended with exit code 3"},
        {"arguments kept whole", {"sh", "-c", "[ \"$1\" = 'a b' ]", "sh", "a b"}, true, ""},
        {"signal", {"sh", "-c", "kill -TERM $$"}, false, "signal 15"},
        {"missing program", {"/nonexistent/program"}, false, "Cannot run /nonexistent/program"},
        {"no program", {}, false, "No program"},
        {"empty name", {""}, false, "No program"},
        {"standard input is empty", {"sh", "-c", "! read -r line"}, true, ""},
    };
    for (const Case& c : cases) {
        std::string errorText;
        EXPECT_EQ(RunProgram(c.arguments, untilItEnds, &errorText), c.expected) << c.what;
        EXPECT_NE(errorText.find(c.errorPart), std::string::npos) << c.what << ": " << errorText;
    }
}

TEST(RunProgramTest, OpenDescriptorsAreNotInherited) {
    int fd = open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(fd, 3);
    // $$ is the shell's own process id, so the check fails if the descriptor number is open in the
    // child.
    std::string check = "[ ! -e /proc/$$/fd/" + std::to_string(fd) + " ]";
    EXPECT_TRUE(RunProgram({"sh", "-c", check}, untilItEnds));
    close(fd);
}

TEST(RunProgramTest, ProgramStillRunningAfterTheWaitCountsAsStarted) {
    // The program waits on a named pipe that gets its line only after the call has returned.
    TScratchFolder folder;
    std::string fifo = folder / "line";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(RunProgram({"sh", "-c", "read -r line < \"$1\"", "sh", fifo}, 0ms));
    // open blocks until a reader has the pipe open; the newline then lets the program's read
    // finish so it ends.
    int fd = open(fifo.c_str(), O_WRONLY); // returns once the program has opened its end
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "\n", 1), 1);
    close(fd);
}

TEST(SplitCommandLineTest, SplitsOnBlanksAndTabs) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"systemctl poweroff", {"systemctl", "poweroff"}},
        {"  a \t b\tc  ", {"a", "b", "c"}},
        {"single", {"single"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

} // namespace
