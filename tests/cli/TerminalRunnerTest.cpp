// The command line's conversions as a user runs them: stop signals at every moment of a run, the exit
// status of every command, and each error said once.
#include "MediaFacts.h"
#include "Programs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The moments a stop signal arrives at.
enum TMoment {
    tmBeforeFirstFrame, // as soon as the command listens for signals, before any picture is converted
    tmMidWay,           // once the first title reported progress
    tmEndOfFirst,       // once the first title has written its trailer ("done")
    tmSecondSignal,     // mid-way, and a second signal while stopping
};

struct TStopCase {
    const char* Name;
    bool Convert; // two titles of the sample disc; else transcode of one 8-second clip
    TMoment Moment;
    int Signal;
};

void PrintTo(const TStopCase& c, std::ostream* out) {
    *out << c.Name;
}

const TStopCase stopCases[] = {
    {"ConvertBeforeTheFirstFrame", true, tmBeforeFirstFrame, SIGTERM},
    {"ConvertMidWayTerm", true, tmMidWay, SIGTERM},
    {"ConvertMidWayInterrupt", true, tmMidWay, SIGINT},
    {"ConvertAtTheEndOfTheFirstTitle", true, tmEndOfFirst, SIGHUP},
    {"ConvertSecondSignal", true, tmSecondSignal, SIGINT},
    {"TranscodeBeforeTheFirstFrame", false, tmBeforeFirstFrame, SIGINT},
    {"TranscodeMidWayTerm", false, tmMidWay, SIGTERM},
    {"TranscodeMidWayHangUp", false, tmMidWay, SIGHUP},
    {"TranscodeAtTheEnd", false, tmEndOfFirst, SIGTERM},
    {"TranscodeSecondSignal", false, tmSecondSignal, SIGTERM},
};

constexpr double firstTitleSeconds = 5.97; // title 1 of the sample disc
constexpr double longClipSeconds = 7.97;   // long.mpg of the component media
constexpr double tolerance = 0.3;

class StopSignalTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(StopSignalTest, ExitsWith130KeepingWhatWasConvertedAndCreatingNothingElse) {
    const TStopCase& c = GetParam();
    const TScratchFolder folder("quintor-cli-stop");
    const std::string out = folder / "out";
    std::vector<std::string> arguments = {QUINTOR_CLI};
    std::string first, second;
    std::string incomplete; // a stopped title of convert is kept under this name
    double fullSeconds = 0;
    if (c.Convert) {
        arguments.insert(arguments.end(),
                         {"convert", QUINTOR_SAMPLE_DVD_DIR, "--format", "103", "--out", out});
        first = out + "/DVD Title 1_(new).mp4";
        second = out + "/DVD Title 2_(new).mp4";
        incomplete = out + "/DVD Title 1_(new)_(incomplete).mp4";
        fullSeconds = firstTitleSeconds;
    } else {
        std::filesystem::create_directories(out);
        // Read at its own pace ("-re"): the small clip would convert before a signal could meet it mid-way.
        arguments.insert(arguments.end(), {"transcode", "-re", "-i", QUINTOR_COMPONENT_MEDIA_DIR "/long.mpg",
                                           "-vcodec", "mpeg4", "-acodec", "mp2", out + "/long.avi"});
        first = out + "/long.avi";
        fullSeconds = longClipSeconds;
    }
    TChildProcess child(arguments, folder.HomeEnvironment());

    const auto firstReport = [](const std::string& line) { return line.rfind("[1/", 0) == 0; };
    const auto firstDone = [](const std::string& line) {
        return line.rfind("[1/", 0) == 0 && line.size() >= 4 && line.compare(line.size() - 4, 4, "done") == 0;
    };
    if (c.Moment == tmBeforeFirstFrame) {
        ASSERT_TRUE(child.WaitUntilCatching(c.Signal));
        child.Send(c.Signal);
    } else {
        ASSERT_TRUE(child.WaitForErrLine(c.Moment == tmEndOfFirst ? firstDone : firstReport));
        // Held still while the signals arrive, so they meet the run where it was seen.
        child.Send(SIGSTOP);
        child.Send(c.Signal);
        if (c.Moment == tmSecondSignal) child.Send(c.Signal == SIGINT ? SIGTERM : SIGINT);
        child.Send(SIGCONT);
    }
    const TProgramResult result = child.Wait();
    EXPECT_EQ(result.ExitCode, 130) << result.Err;
    EXPECT_FALSE(second.empty() ? false : std::filesystem::exists(second))
        << "a title that never started left a file";

    switch (c.Moment) {
    case tmBeforeFirstFrame:
    case tmSecondSignal:
        EXPECT_FALSE(std::filesystem::exists(first)) << result.Err;
        if (c.Moment == tmSecondSignal) {
            EXPECT_NE(result.Err.find("Stopped at once; the unfinished output was removed."),
                      std::string::npos)
                << result.Err;
        }
        break;
    case tmMidWay: {
        // convert names its outputs itself and renames what a stopped title wrote; transcode keeps the
        // user's name.
        const std::string kept = incomplete.empty() ? first : incomplete;
        const double seconds = ProbeDuration(kept);
        EXPECT_GT(seconds, 0.0) << result.Err;
        EXPECT_LT(seconds, fullSeconds - tolerance) << result.Err;
        if (!incomplete.empty()) {
            EXPECT_FALSE(std::filesystem::exists(first)) << result.Err;
            EXPECT_NE(result.Err.find("DVD Title 1: stopped, kept as " + incomplete), std::string::npos)
                << result.Err;
        }
        break;
    }
    case tmEndOfFirst:
        EXPECT_NEAR(ProbeDuration(first), fullSeconds, tolerance) << result.Err;
        break;
    }
    if (c.Moment != tmMidWay && !incomplete.empty()) {
        EXPECT_FALSE(std::filesystem::exists(incomplete)) << result.Err;
    }
    // The second title is said to be left out (at the end of the first one it may have just started).
    if (c.Convert && c.Moment == tmMidWay) {
        EXPECT_NE(result.Err.find("DVD Title 2: not started"), std::string::npos) << result.Err;
    }
    if (c.Convert && c.Moment == tmEndOfFirst) {
        EXPECT_NE(result.Err.find("DVD Title 2: "), std::string::npos) << result.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, StopSignalTest, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A second signal removes only an output the job made: a file of the user's that the job wrote into stays.
TEST(StopSignalTest, SecondSignalLeavesAFileThatWasThereBefore) {
    const TScratchFolder folder("quintor-cli-stop");
    const std::string out = folder / "long.avi";
    std::ofstream(out) << "the user's";
    TChildProcess child({QUINTOR_CLI, "transcode", "-re", "-i", QUINTOR_COMPONENT_MEDIA_DIR "/long.mpg",
                         "-vcodec", "mpeg4", "-acodec", "mp2", out},
                        folder.HomeEnvironment());
    ASSERT_TRUE(child.WaitForErrLine([](const std::string& line) { return line.rfind("[1/", 0) == 0; }));
    child.Send(SIGSTOP);
    child.Send(SIGTERM);
    child.Send(SIGINT);
    child.Send(SIGCONT);
    const TProgramResult result = child.Wait();
    EXPECT_EQ(result.ExitCode, 130) << result.Err;
    EXPECT_TRUE(std::filesystem::exists(out)) << result.Err;
}

// Waits until the process holds the file open; false after a minute.
bool waitUntilOpen(pid_t pid, const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::filesystem::path wanted = std::filesystem::canonical(file);
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A FIFO whose other side never comes (an input or a marks picture nobody writes, an output nobody reads,
// a file to probe) holds the command only until the first stop signal.
TEST(StopSignalTest, AFifoWithNobodyOnTheOtherSideEndsOnTheFirstSignal) {
    const struct {
        const char* Name;
        std::vector<std::string> Arguments; // "$FIFO" and "$FOLDER" stand for the FIFO and the folder
        bool Handled;                       // the command stops by itself (130); else the signal ends it
        bool Reads;                         // the command reads the FIFO; else it writes it
    } cases[] = {
        {"TranscodeInput", {"transcode", "-i", "$FIFO", "$FOLDER/out.avi"}, true, true},
        {"TranscodeOutput",
         {"transcode", "-i", QUINTOR_COMPONENT_MEDIA_DIR "/clip.mpg", "-f", "avi", "$FIFO"},
         true,
         false},
        {"MarksPicture",
         {"convert", QUINTOR_SAMPLE_DVD_DIR, "--marks", "$FOLDER/marks.txt", "--out", "$FOLDER"},
         true,
         true},
        {"Probe", {"probe", "$FIFO"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TScratchFolder folder("quintor-cli-fifo");
        const std::string fifo = folder / "picture.png";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::ofstream(folder / "marks.txt") << "1 2 10 10 image picture.png\n";
        std::vector<std::string> arguments = {QUINTOR_CLI};
        for (std::string argument : c.Arguments) {
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"$FIFO", fifo}, {"$FOLDER", folder.Path().string()}})
                if (argument.rfind(name, 0) == 0) argument = value + argument.substr(name.size());
            arguments.push_back(argument);
        }
        TChildProcess child(arguments, folder.HomeEnvironment());
        int writer = -1;
        if (c.Reads) {
            // Once the command has the FIFO open for reading, a writer that writes nothing gets in at once.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_GE(writer, 0) << "the command never opened the FIFO";
        } else {
            // The output is opened after the input: once the command holds the input, it is at the output.
            ASSERT_TRUE(child.WaitUntilCatching(SIGINT));
            ASSERT_TRUE(waitUntilOpen(child.Pid(), QUINTOR_COMPONENT_MEDIA_DIR "/clip.mpg"))
                << "the command never opened its input";
        }
        child.Send(SIGINT);
        const TProgramResult result = child.Wait(std::chrono::seconds(20));
        if (writer >= 0) ::close(writer);
        if (c.Handled) {
            EXPECT_EQ(result.ExitCode, 130) << result.Err;
        } else {
            EXPECT_EQ(result.Signal, SIGINT) << result.Err;
        }
        for (const std::string& name : folder.Entries())
            EXPECT_TRUE(name == "marks.txt" || name == "picture.png" || name == "home") << "left " << name;
    }
}

// Killed at any moment (SIGKILL cannot be caught: as a power cut or a crash of a library would end it),
// a conversion leaves no file under an output's name that does not play to its end; what it was writing
// is in a hidden partial file.
TEST(KillTest, NoFileUnderAnOutputNameFailsToDecode) {
    const struct {
        const char* Name;
        std::function<bool(const std::string&)> Seen; // the moment: a line of standard error; none at once
    } moments[] = {
        {"at once", nullptr},
        {"at the first report", [](const std::string& line) { return line.rfind("[1/2]", 0) == 0; }},
        {"as the first title ends",
         [](const std::string& line) {
             return line.rfind("[1/2]", 0) == 0 && line.find("done") != std::string::npos;
         }},
        {"in the second title", [](const std::string& line) { return line.rfind("[2/2]", 0) == 0; }},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.Name);
        const TScratchFolder folder("quintor-cli-kill");
        const std::string out = folder / "out";
        TChildProcess child(
            {QUINTOR_CLI, "convert", QUINTOR_SAMPLE_DVD_DIR, "--format", "102", "--jobs", "1", "--out", out},
            folder.HomeEnvironment());
        if (moment.Seen) {
            ASSERT_TRUE(child.WaitForErrLine(moment.Seen));
        } else {
            ASSERT_TRUE(child.WaitUntilCatching(SIGTERM));
        }
        child.Send(SIGKILL);
        EXPECT_EQ(child.Wait().Signal, SIGKILL);
        if (!std::filesystem::exists(out)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.') {
                EXPECT_NE(name.find(".partial"), std::string::npos) << name;
                continue;
            }
            const TProgramResult decoded =
                RunProgram("ffmpeg -nostdin -v error -i " + Quoted(entry.path().string()) + " -f null -");
            EXPECT_EQ(decoded.ExitCode, 0) << name << ": " << decoded.Err;
            EXPECT_EQ(decoded.Err, "") << name;
        }
    }
}

// One exit status table for every command; an error is said once.
struct TExitCase {
    const char* Name;
    std::vector<std::string> Arguments; // after the program; "$MEDIA" and "$OUT" stand for the folders
    int ExitCode;
    const char* Said; // a text standard error holds exactly once; empty: nothing checked
};

void PrintTo(const TExitCase& c, std::ostream* out) {
    *out << c.Name;
}

const TExitCase exitCases[] = {
    {"NoCommand", {}, 2, "exit status: 0 done, 1 failed, 2 wrong usage, 130 stopped by a signal"},
    {"UnknownCommand", {"nosuch"}, 2, "unknown command: nosuch"},
    {"ProbeWithoutFile", {"probe"}, 2, "usage: quintordvd-cli probe FILE"},
    {"TitlesWithoutDisc", {"titles"}, 2, ""},
    {"ConvertWithoutDisc", {"convert"}, 2, "no disc given"},
    {"TranscodeWithoutOutput", {"transcode", "-i", "$MEDIA/clip.mpg"}, 2, "no output file given"},
    {"ConvertOfAMissingDisc", {"convert", "$OUT/missing"}, 1, "Can't find a DVD Disk!"},
    {"TranscodeOfNoMedia", {"transcode", "-i", "$MEDIA/noise.bin", "$OUT/bad.avi"}, 1, "Invalid data found"},
    {"TranscodeToAnUnknownEncoder",
     {"transcode", "-i", "$MEDIA/clip.mpg", "-vcodec", "nosuch", "$OUT/bad.avi"},
     1,
     "Unknown encoder 'nosuch'"},
    {"TranscodeToItsEnd", {"transcode", "-i", "$MEDIA/clip.mpg", "-vcodec", "mpeg4", "$OUT/good.avi"}, 0, ""},
    {"TranscodeWithAValueThatIsNoNumber",
     {"transcode", "-i", "$MEDIA/clip.mpg", "-ab", "abc", "$OUT/bad.avi"},
     2,
     "Invalid value \"abc\" for option \"ab\""},
    {"TranscodeWithAnUnknownOption",
     {"transcode", "-i", "$MEDIA/clip.mpg", "-bogusopt", "1", "$OUT/bad.avi"},
     2,
     "Unrecognized option \"bogusopt\""},
    {"TranscodeWithAnInputOptionAfterTheInput",
     {"transcode", "-i", "$MEDIA/clip.mpg", "-burn_subtitle", "0", "$OUT/bad.avi"},
     2,
     "-burn_subtitle is an option of the input: give it before -i INPUT"},
    {"TranscodeWithAnUnreadableNumber",
     {"transcode", "-i", "$MEDIA/clip.mpg", "-ar", "xyz", "$OUT/bad.avi"},
     2,
     "Option \"ar\": \"xyz\" is not a valid integer"},
};

class ExitStatusTest : public ::testing::TestWithParam<TExitCase> {};

TEST_P(ExitStatusTest, FollowsTheTableAndSaysAnErrorOnce) {
    const TExitCase& c = GetParam();
    const TScratchFolder folder("quintor-cli-exit");
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    std::vector<std::string> arguments = {QUINTOR_CLI};
    for (std::string argument : c.Arguments) {
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"$MEDIA", QUINTOR_COMPONENT_MEDIA_DIR}, {"$OUT", out}})
            if (argument.rfind(name, 0) == 0) argument = value + argument.substr(name.size());
        arguments.push_back(argument);
    }
    TChildProcess child(arguments, folder.HomeEnvironment());
    const TProgramResult result = child.Wait();
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
    if (c.ExitCode == 2) {
        EXPECT_NE(result.Err.find("usage: quintordvd-cli"), std::string::npos) << result.Err;
    }
    const std::string said = c.Said;
    if (!said.empty()) {
        const size_t at = result.Err.find(said);
        EXPECT_NE(at, std::string::npos) << result.Err;
        EXPECT_EQ(result.Err.find(said, at + 1), std::string::npos) << "said twice:\n" << result.Err;
    }
    for (const std::string& name : folder.Entries()) {
        if (name != "out") continue;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (c.ExitCode != 0) {
                ADD_FAILURE() << "a failed command left " << entry.path();
            } else {
                EXPECT_GT(ProbeDuration(entry.path().string()), 0.0) << entry.path();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ExitStatusTest, ::testing::ValuesIn(exitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Asking for help is no mistake: the usage goes to standard output, with exit status 0.
TEST(HelpTest, UsageOnStandardOutputWithSuccess) {
    const struct {
        std::vector<std::string> Arguments;
        const char* Said;
    } cases[] = {
        {{"--help"}, "usage: quintordvd-cli COMMAND"},
        {{"-h"}, "usage: quintordvd-cli COMMAND"},
        {{"convert", "--help"}, "--jobs N"},
        {{"titles", "-h"}, "usage: quintordvd-cli titles [--json] DVD"},
        {{"transcode", "--help"}, "usage: quintordvd-cli transcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        std::vector<std::string> arguments = {QUINTOR_CLI};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const TProgramResult result = TChildProcess(arguments).Wait();
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Out.find(c.Said), std::string::npos) << result.Out;
        EXPECT_EQ(result.Err, "");
    }
}

} // namespace
