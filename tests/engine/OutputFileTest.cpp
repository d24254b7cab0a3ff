// What a conversion may do to the file it writes: never remove a file it did not make, never write over
// one of its own inputs, never write into a file that another conversion is writing.
#include "OutputReservation.h"
#include "Programs.h"
#include "TranscodeTestSupport.h"

#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace transcode_test;
namespace fs = std::filesystem;

std::vector<std::string> cli(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {QUINTOR_CLI_PATH, "transcode"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// The command run in folder.
TProgramResult transcode(const std::vector<std::string>& arguments, const std::string& folder) {
    std::string line = "cd " + ::Quoted(folder) + " &&";
    for (const std::string& argument : cli(arguments))
        line += " " + ::Quoted(argument);
    return RunProgram(line);
}

std::string describe(const TProgramResult& r) {
    return "status " + std::to_string(r.ExitCode) + ", signal " + std::to_string(r.Signal) + "\n" + r.Err;
}

using OutputFileTest = TranscodeTest;

// A job that fails after its output file is open: it writes the header, but not one packet.
const std::vector<std::string> failingJob = {"-an", "-vcodec", "mpeg4", "-vframes", "0"};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TNotOursCase {
    const char* Name;
    // Makes the output at path (the test's folder is folder) and returns what must hold after the job.
    std::function<std::function<void()>(const std::string& path, const std::string& folder)> Prepare;
};

void PrintTo(const TNotOursCase& c, std::ostream* os) {
    *os << c.Name;
}

const std::vector<TNotOursCase> notOursCases = {
    {"Fifo",
     [](const std::string& path, const std::string&) {
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
         // Someone reads it, so that opening it for writing does not wait for ever.
         auto reader = std::make_shared<std::thread>([path] {
             std::ifstream in(path, std::ios::binary);
             std::string ignored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         });
         return [path, reader] {
             reader->join();
             struct stat info {};
             ASSERT_EQ(lstat(path.c_str(), &info), 0) << "the FIFO was removed";
             EXPECT_TRUE(S_ISFIFO(info.st_mode));
         };
     }},
    {"EmptyFileOfTheUser",
     [](const std::string& path, const std::string&) {
         std::ofstream{path};
         return [path] { EXPECT_TRUE(fs::is_regular_file(path)) << "the user's empty file was removed"; };
     }},
    {"LinkToAFileOfTheUser",
     [](const std::string& path, const std::string& folder) {
         std::ofstream{folder + "target.mp4"} << "user data";
         fs::create_symlink(folder + "target.mp4", path);
         return [path, folder] {
             EXPECT_TRUE(fs::is_symlink(path)) << "the link was removed";
             EXPECT_TRUE(fs::exists(folder + "target.mp4"));
         };
     }},
    {"FileOfTheUser",
     [](const std::string& path, const std::string&) {
         std::ofstream{path} << "user data";
         // The output replaces it only once finished: a failed job leaves it as it was.
         return [path] { EXPECT_EQ(readAll(path), "user data"); };
     }},
    {"NewFileOfTheJob",
     [](const std::string& path, const std::string&) {
         return [path] { EXPECT_FALSE(fs::exists(path)) << "a failed job left its empty file behind"; };
     }},
};

class NotOursTest : public OutputFileTest, public ::testing::WithParamInterface<TNotOursCase> {};

TEST_P(NotOursTest, AFailedJobRemovesOnlyAFileItCreated) {
    const std::string path = Out("out.mp4");
    const auto check = GetParam().Prepare(path, out_);
    std::vector<std::string> arguments = {"-i", Media("av.mpg"), "-f", "mp4"};
    arguments.insert(arguments.end(), failingJob.begin(), failingJob.end());
    arguments.push_back(path);
    const TProgramResult result = transcode(arguments, out_);
    EXPECT_TRUE(result.Signal == 0) << describe(result);
    EXPECT_EQ(result.ExitCode, 1) << describe(result);
    check();
}

INSTANTIATE_TEST_SUITE_P(Outputs, NotOursTest, ::testing::ValuesIn(notOursCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TSameAsInputCase {
    const char* Name;
    // The output name for the input at folder + "in.mpg" (or the disc at folder + "disc"), and the folder
    // to run in.
    std::function<std::string(const std::string& folder)> Output;
    bool Disc = false;
};

void PrintTo(const TSameAsInputCase& c, std::ostream* os) {
    *os << c.Name;
}

const std::vector<TSameAsInputCase> sameAsInputCases = {
    {"SameName", [](const std::string& folder) { return folder + "in.mpg"; }},
    {"ThroughDotSlash", [](const std::string&) { return "./in.mpg"; }},
    {"ThroughFileProtocol", [](const std::string& folder) { return "file:" + folder + "in.mpg"; }},
    {"ThroughALink",
     [](const std::string& folder) {
         fs::create_symlink(folder + "in.mpg", folder + "link.mpg");
         return folder + "link.mpg";
     }},
    {"ThroughAHardLink",
     [](const std::string& folder) {
         fs::create_hard_link(folder + "in.mpg", folder + "hard.mpg");
         return folder + "hard.mpg";
     }},
    {"AFileOfTheDisc", [](const std::string& folder) { return folder + "disc/VIDEO_TS/VTS_01_1.VOB"; }, true},
};

class SameAsInputTest : public OutputFileTest, public ::testing::WithParamInterface<TSameAsInputCase> {};

TEST_P(SameAsInputTest, IsRefusedBeforeAnythingIsWritten) {
    const TSameAsInputCase& c = GetParam();
    std::string input = Out("in.mpg");
    std::string guarded = input;
    if (c.Disc) {
        fs::create_directories(Out("disc"));
        fs::copy(std::string(QUINTOR_SAMPLE_DVD_DIR) + "/VIDEO_TS", Out("disc/VIDEO_TS"),
                 fs::copy_options::recursive);
        input = "opendvd:" + Out("disc");
        guarded = Out("disc/VIDEO_TS/VTS_01_1.VOB");
    } else {
        fs::copy_file(Media("av.mpg"), input);
    }
    const std::string before = readAll(guarded);
    const std::string output = c.Output(out_);
    const TProgramResult result =
        transcode({"-i", input, "-f", "vob", "-vcodec", "mpeg2video", "-acodec", "mp2", output}, out_);
    EXPECT_TRUE(result.Signal == 0) << describe(result);
    EXPECT_EQ(result.ExitCode, 1) << describe(result);
    EXPECT_NE(result.Err.find("Cannot write " + output + ": it is"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("input #0"), std::string::npos) << result.Err;
    EXPECT_TRUE(readAll(guarded) == before) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Outputs, SameAsInputTest, ::testing::ValuesIn(sameAsInputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OutputFileTest, AFileAnotherConversionWritesIsRefused) {
    const std::string path = Out("out.mp4");
    // The first conversion runs at the input's own pace (-re), so that it is still writing later.
    TChildProcess first(
        cli({"-re", "-i", Media("long.mpg"), "-t", "4", "-vcodec", "mpeg4", "-acodec", "aac", path}));
    // It writes under its partial name until it is finished.
    const std::string partial = PartialOutputName(path, 0);
    for (int i = 0; i < 3000 && !(fs::exists(partial) && fs::file_size(partial) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(path));

    const TProgramResult second =
        transcode({"-i", Media("av.mpg"), "-vcodec", "mpeg4", "-acodec", "aac", path}, out_);
    EXPECT_EQ(second.ExitCode, 1) << describe(second);
    EXPECT_NE(second.Err.find(path + " is in use by another conversion"), std::string::npos) << second.Err;

    const TProgramResult firstResult = first.Wait();
    EXPECT_EQ(firstResult.ExitCode, 0) << describe(firstResult);
    const TProbed out = Probe(path);
    EXPECT_EQ(out.CountOf("video"), 1);
    EXPECT_NEAR(out.Duration, 4.0, 0.2);
}

// The output's name appears only when the output is finished; a partial file that a killed conversion
// left is neither taken for the output nor replaced, and no partial file of the job is left behind.
TEST_F(OutputFileTest, TheNameIsGivenToAFinishedOutputOnly) {
    const std::string path = Out("out.mp4");
    std::ofstream(PartialOutputName(path, 0)) << "left by a killed conversion";
    std::ofstream{path} << "replaced when the new one is finished";
    ::chmod(path.c_str(), 0640);
    const TProgramResult result =
        transcode({"-i", Media("av.mpg"), "-vcodec", "mpeg4", "-acodec", "aac", path}, out_);
    EXPECT_EQ(result.ExitCode, 0) << describe(result);
    EXPECT_EQ(Probe(path).CountOf("video"), 1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file's permissions";
    EXPECT_EQ(readAll(PartialOutputName(path, 0)), "left by a killed conversion");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".out.mp4.partial", "out.mp4"}));
}

TEST_F(OutputFileTest, TheStatisticsFileCannotBeAnInput) {
    const std::string input = Out("in.mpg");
    fs::copy_file(Media("av.mpg"), input);
    const std::string before = readAll(input);
    const TProgramResult result =
        transcode({"-i", input, "-vstats_file", input, "-vcodec", "mpeg4", "-an", Out("out.avi")}, out_);
    EXPECT_EQ(result.ExitCode, 1) << describe(result);
    EXPECT_NE(result.Err.find("it is input #0"), std::string::npos) << result.Err;
    EXPECT_TRUE(readAll(input) == before);
    EXPECT_FALSE(fs::exists(Out("out.avi")));
}

} // namespace
