/*
 * Drives the conversion component through whole batches and checks what each batch reports and
 * writes. Each test gets a fresh output directory and a component whose OnTerminate feeds a
 * thread-safe log. A test adds jobs with AddTask and SetOutputFile, then starts them with
 * StartTask: 0 runs the batch on the calling thread, while 1 or 2 runs it in the background with
 * that many jobs at once. Background tests keep the interface thread serving queued calls with
 * serveUntil until the log holds the batch's closing report, which has a negative TaskIndex.
 * Outputs are then judged by the duration a probe reads from them.
 */
#include "ComponentTestSupport.h"
#include "Bitmap.h"
#include "FFmpegComponent.h"
#include "FFmpegException.h"
#include "FFmpegJob.h"
#include "MainThread.h"

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Both directories come from build-time macros. media() builds input paths from the first, and the
// vhook cases load modules from the second.
const std::string mediaDir = QUINTOR_COMPONENT_MEDIA_DIR;
const std::string vhookDir = QUINTOR_VHOOK_DIR;

// What OnTerminate reported, from whichever thread it came.
class TTerminateLog {
  public:
    // Called from whichever thread the component reports on. Records the report and the calling
    // thread's id, so tests can tell which thread delivered it. A negative TaskIndex marks the
    // batch's closing report, which latches Final().
    void Add(const TTerminateInfo& info) {
        std::lock_guard guard(lock_);
        infos_.push_back(info);
        threads_.insert(std::this_thread::get_id());
        if (info.TaskIndex < 0) final_ = true;
    }
    // Reads the atomic without the lock, because serveUntil polls this every millisecond while
    // workers may be inside Add.
    bool Final() const { return final_; }
    // Tests that run several batches call this between them. Otherwise Final() stays true from the
    // earlier batch, and the next serveUntil returns at once.
    void Clear() {
        std::lock_guard guard(lock_);
        infos_.clear();
        threads_.clear();
        final_ = false;
    }
    // Returns a copy taken under the lock, so the caller can index it while worker threads keep
    // appending.
    std::vector<TTerminateInfo> Infos() const {
        std::lock_guard guard(lock_);
        return infos_;
    }
    // Returns a copy for the same reason. A foreground run should yield just the test thread's id,
    // and a background run should yield none of it.
    std::set<std::thread::id> Threads() const {
        std::lock_guard guard(lock_);
        return threads_;
    }

  private:
    // Mutable so the const getters can lock it.
    mutable std::mutex lock_;
    std::vector<TTerminateInfo> infos_;
    std::set<std::thread::id> threads_;
    // Atomic so Final() can be read without taking the mutex.
    std::atomic<bool> final_{false};
};

// Keeps the interface thread serving the workers until the condition holds.
void serveUntil(const std::function<bool()>& done) {
    // ProcessMessages runs the calls workers have queued for this thread, such as progress and
    // terminate reports. Without it, those reports never arrive and the condition may never become
    // true. The 1 ms sleep keeps the loop from spinning. There is no time limit, so a condition
    // that never holds keeps the test here.
    while (!done()) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Mean of the bitmap's bytes.
double meanOf(const TBitmap& bitmap) {
    // Treats each row as Width()*3 bytes, three per pixel, and averages every byte. An all-white
    // picture gives 255 and an all-black one gives 0. The hook tests take a mean above 240 as
    // painted white.
    double sum = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width() * 3; ++x)
            sum += bitmap.ScanLine(y)[x];
    return sum / (bitmap.Width() * 3.0 * bitmap.Height());
}

// Each test gets its own component and log, because the fixture is rebuilt per test. Members are
// destroyed in reverse order, so out, terminated and component go after TearDown.
class ComponentTest : public ::testing::Test {
  protected:
    // Loads the codec libraries before anything touches the component. Logger events are kept off
    // the interface thread, so log lines need no serving. The directory is named after the test so
    // tests never share files, and it is wiped first to drop leftovers from an earlier run. Tests
    // that replace OnTerminate stop feeding the log.
    void SetUp() override {
        LoadConverterLibraries();
        FFLogger()->TriggerEventInMainThread = false;
        out = fs::path(::testing::TempDir()) /
              ("component_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(out);
        fs::create_directories(out);
        component.OnTerminate = [this](TCustomFFmpegComponent*, const TTerminateInfo& info) {
            terminated.Add(info);
        };
    }
    // Removes every output the test wrote, whether it passed or failed.
    void TearDown() override { fs::remove_all(out); }

    // Joins with a plain slash, so name may itself contain subfolders.
    static std::string media(const std::string& name) { return mediaDir + "/" + name; }
    // Returns a full path inside this test's directory. The component writes there, and durationOf
    // reads from there.
    std::string output(const std::string& name) const { return (out / name).string(); }

    // MPEG-4 video at 300000 bit/s with MP2 audio in an AVI container. addJob uses this by
    // default, and tests copy it when they need a hook or Join.
    static TOutputOptions aviOptions() {
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        o.VideoBitrate = 300000;
        return o;
    }

    // One job from the input to an AVI output; returns its index.
    int addJob(const std::string& input, const std::string& name,
               const TOutputOptions& options = aviOptions()) {
        // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. A
        // failed AddTask is recorded, but the caller still gets -1 and goes on.
        const int index = component.AddTask(media(input));
        EXPECT_GE(index, 0) << component.LastErrorText();
        EXPECT_TRUE(component.SetOutputFile(index, output(name), &options)) << component.LastErrorText();
        return index;
    }

    // Duration in microseconds of a media file, -1 when it cannot be read.
    static int64_t durationOf(const std::string& file) {
        TAVProbe probe;
        if (!probe.LoadFile(file)) return -1;
        TFileStreamInfo info;
        return probe.GetFileStreamInfo(info) ? info.Duration : -1;
    }

    TFFmpegComponent component;
    TTerminateLog terminated;
    fs::path out;
};

// Checks the values a fresh component starts with before any setter runs. CodecLibsLoaded holds
// because SetUp loaded the libraries.
TEST_F(ComponentTest, PublishedPropertyDefaults) {
    EXPECT_EQ(component.Version(), "3.3");
    EXPECT_TRUE(component.About.empty());
    EXPECT_FALSE(component.Preview());
    EXPECT_FALSE(component.PreviewBitmap());
    EXPECT_EQ(component.ProgressInterval(), 500);
    EXPECT_EQ(component.ThreadPriority(), tpNormal);
    EXPECT_TRUE(component.TriggerEventInMainThread());
    EXPECT_EQ(component.NextTask(), -1);
    EXPECT_FALSE(component.Working());
    EXPECT_TRUE(component.CodecLibsLoaded());
}

TEST_F(ComponentTest, ProgressIntervalHasAFloorOf100) {
    // Pairs of value set and value read back. Anything below 100, including negatives, reads back
    // as 100: 50 gives 100 and -7 gives 100, while 101 and 2000 are kept.
    const std::pair<int, int> cases[] = {{50, 100}, {100, 100}, {101, 101}, {-7, 100}, {2000, 2000}};
    for (auto [set, read] : cases) {
        component.SetProgressInterval(set);
        EXPECT_EQ(component.ProgressInterval(), read) << set;
    }
}

// The flags a job reports follow the component's settings even after the job was added. Preview
// alone gives 1 and PreviewBitmap alone gives 2, so both give 3.
TEST_F(ComponentTest, PreviewSettersUpdateTheJobsAlreadyListed) {
    const int index = component.AddTask(media("clip.mpg"));
    ASSERT_GE(index, 0);
    const std::tuple<bool, bool, int> cases[] = {
        {false, true, 2}, {true, true, 3}, {true, false, 1}, {false, false, 0}};
    for (auto [preview, bitmap, flags] : cases) {
        component.SetPreview(preview);
        component.SetPreviewBitmap(bitmap);
        EXPECT_EQ(component.Task(index)->PreviewFlags(), flags);
    }
}

// The list holds one good job first, so a failing AddTask can be seen not to add or drop anything.
// One input is not media and one does not exist. Each must return -1, set an error text and leave
// the count at 1.
TEST_F(ComponentTest, AddTaskFailureLeavesTheListUnchanged) {
    ASSERT_GE(component.AddTask(media("clip.mpg")), 0);
    for (const std::string& name : {media("noise.bin"), media("missing.mpg")}) {
        EXPECT_EQ(component.AddTask(name), -1) << name;
        EXPECT_FALSE(component.LastErrorText().empty()) << name;
        EXPECT_EQ(component.TasksCount(), 1) << name;
    }
}

// InputProbe takes a task index and an input index. clip.mpg holds one video and one audio stream.
// A second input of the same job, or a task past the end, gives null.
TEST_F(ComponentTest, InputProbeDescribesTheOpenedInput) {
    const int index = component.AddTask(media("clip.mpg"));
    ASSERT_GE(index, 0);
    TAVProbe* probe = component.InputProbe(index, 0);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->VideoStreamCount(), 1);
    EXPECT_EQ(probe->AudioStreamCount(), 1);
    EXPECT_EQ(component.InputProbe(index, 1), nullptr);
    EXPECT_EQ(component.InputProbe(index + 1, 0), nullptr);
}

// A bad task index is refused with a message naming that index. A missing file is refused with a
// message naming the file. After those refusals, a second good input is added.
TEST_F(ComponentTest, MoreInputsOfAJob) {
    const int index = component.AddTask(media("clip.mpg"));
    ASSERT_GE(index, 0);
    EXPECT_FALSE(component.AddTaskInput(index + 1, media("clip.mpg")));
    EXPECT_EQ(component.LastErrorText(), "Invalid task index 1");
    EXPECT_FALSE(component.AddTaskInput(index, media("missing.mpg")));
    EXPECT_NE(component.LastErrorText().find("missing.mpg"), std::string::npos) << component.LastErrorText();

    ASSERT_TRUE(component.AddTaskInput(index, media("clip.mpg"))) << component.LastErrorText();
    EXPECT_NE(component.InputProbe(index, 1), nullptr);
    TOutputOptions joined = aviOptions();
    // Join makes the job write both inputs one after the other into a single output. Two copies of
    // the 2 s clip should give about 4 s.
    joined.Join = true;
    ASSERT_TRUE(component.SetOutputFile(index, output("joined.avi"), &joined)) << component.LastErrorText();
    component.StartTask(1);
    serveUntil([&] { return terminated.Final(); });
    // One report for the job plus the batch's closing report.
    ASSERT_EQ(terminated.Infos().size(), 2u);
    EXPECT_TRUE(terminated.Infos()[0].Finished) << terminated.Infos()[0].ExceptionMsg;
    EXPECT_NEAR(durationOf(output("joined.avi")) / 1e6, 4.0, 0.2); // 2 s and 2 s more
}

// A job takes at most MaxFiles outputs, and the refusal text gives that limit as 20. The null
// format writes no file, so the loop only fills the list. Indices 0 to 19 are accepted, and the
// next call is refused.
TEST_F(ComponentTest, TheTwentyFirstOutputIsRefused) {
    const int index = component.AddTask(media("clip.mpg"));
    ASSERT_GE(index, 0);
    TOutputOptions options;
    options.FileFormat = "null";
    for (int i = 0; i < MaxFiles; ++i)
        ASSERT_TRUE(component.SetOutputFile(index, output("null" + std::to_string(i)), &options))
            << i << ": " << component.LastErrorText();
    EXPECT_FALSE(component.SetOutputFile(index, output("null20"), &options));
    EXPECT_EQ(component.LastErrorText(), "max output files 20 reached");
}

TEST_F(ComponentTest, StartingAnEmptyListEndsTheBatchAtOnce) {
    // First a background start with 1, then a foreground start with 0, on an empty list. Each ends
    // with nothing but the closing report. The log is not cleared between the two, so the second
    // pass finds two entries.
    for (int n : {1, 0}) {
        component.StartTask(n);
        serveUntil([&] { return terminated.Final(); });
        EXPECT_FALSE(component.Working()) << n;
        ASSERT_EQ(terminated.Infos().size(), n == 1 ? 1u : 2u);
        EXPECT_EQ(terminated.Infos().back().TaskIndex, -1);
    }
}

// StartTask(1) runs the three jobs one at a time in the background.
TEST_F(ComponentTest, ThreeJobsOneAtATimeInTheBackground) {
    for (int i = 0; i < 3; ++i)
        addJob("clip.mpg", "out" + std::to_string(i) + ".avi");
    int mostRunning = 0;
    std::atomic<int> progressEvents{0};
    component.SetProgressInterval(100);
    // Runs on the interface thread, as its first check asserts, so the plain int mostRunning is
    // only touched there. It counts the tasks marked Running at each report, to show no two
    // overlap.
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo info) {
        EXPECT_TRUE(IsMainThread());
        int running = 0;
        for (int i = 0; i < component.TasksCount(); ++i)
            running += component.Task(i)->Running();
        mostRunning = std::max(mostRunning, running);
        EXPECT_GE(info->TaskIndex, 0);
        ++progressEvents;
    };
    component.StartTask(1);
    EXPECT_TRUE(component.Background());
    serveUntil([&] { return terminated.Final(); });

    const auto infos = terminated.Infos();
    // Three job reports in job order, then the closing report, which carries Finished and no
    // exception.
    ASSERT_EQ(infos.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i].TaskIndex, i);
        EXPECT_TRUE(infos[i].Finished) << infos[i].ExceptionMsg;
        EXPECT_FALSE(infos[i].ExceptionRaised);
        EXPECT_GT(durationOf(output("out" + std::to_string(i) + ".avi")), 0);
    }
    EXPECT_EQ(infos[3].TaskIndex, -1);
    EXPECT_TRUE(infos[3].Finished);
    EXPECT_FALSE(infos[3].ExceptionRaised);
    EXPECT_TRUE(infos[3].ExceptionMsg.empty());
    EXPECT_LE(mostRunning, 1);
    // In a background batch, no terminate report ran on the test thread itself.
    EXPECT_EQ(terminated.Threads().count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(component.AllFinished());
    // Working stays true after the batch has ended and drops only when ClearTasks empties the
    // list.
    EXPECT_TRUE(component.Working());
    component.ClearTasks();
    EXPECT_EQ(component.TasksCount(), 0);
    EXPECT_FALSE(component.Working());
}

// Two of three jobs at once. The first is held in its hook until the other two have ended, so the reports'
// order cannot come from the order the jobs end in; the second job's hook runs meanwhile.
TEST_F(ComponentTest, ThreeJobsTwoAtATimeReportInJobOrder) {
    // Only jobs 0 and 1 get the hook. Job 2 runs without it, so its end does not depend on hook
    // calls.
    TOutputOptions hooked = aviOptions();
    hooked.CustomHook = true;
    for (int i = 0; i < 3; ++i)
        addJob("clip.mpg", "pair" + std::to_string(i) + ".avi", i < 2 ? hooked : aviOptions());
    std::atomic<bool> othersEnded{false};
    std::atomic<bool> reportedWhileHeld{false};
    std::atomic<int> secondHooks{0};
    // Update false leaves each frame as decoded. At its first frame, job 0 waits up to two minutes
    // for jobs 1 and 2 to be Terminated. While it waits, job 1 runs its hook, and job 2 takes the
    // freed slot. It then records whether they ended and whether any report reached the log during
    // the wait.
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        if (info->TaskIndex == 1) ++secondHooks;
        if (info->TaskIndex != 0 || info->FrameNumber != 1) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!(component.Task(1)->Terminated() && component.Task(2)->Terminated()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        othersEnded = component.Task(1)->Terminated() && component.Task(2)->Terminated();
        reportedWhileHeld = !terminated.Infos().empty();
    };
    // Two jobs at a time: jobs 0 and 1 start, and job 2 waits for a free slot.
    component.StartTask(2);
    serveUntil([&] { return terminated.Final(); });

    EXPECT_TRUE(othersEnded) << "the second and third jobs did not run while the first was held";
    // A report reaching the log while job 0 was held would mean reports follow end order. They
    // must instead be held back until job 0 ends, and then arrive as 0, 1, 2.
    EXPECT_FALSE(reportedWhileHeld) << "a later job was reported before the first";
    EXPECT_GT(secondHooks.load(), 0);
    const auto infos = terminated.Infos();
    ASSERT_EQ(infos.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i].TaskIndex, i);
        EXPECT_TRUE(infos[i].Finished) << infos[i].ExceptionMsg;
        EXPECT_NEAR(durationOf(output("pair" + std::to_string(i) + ".avi")) / 1e6, 2.0, 0.2) << i;
    }
    EXPECT_EQ(infos[3].TaskIndex, -1);
}

// StartTask(0) returns only after the whole batch. No serveUntil is needed: Final already holds,
// and every terminate and progress report ran on the calling thread. There are three reports: two
// jobs plus the closing one.
TEST_F(ComponentTest, ForegroundRunDeliversEverythingOnTheCallingThread) {
    for (int i = 0; i < 2; ++i)
        addJob("clip.mpg", "fg" + std::to_string(i) + ".avi");
    std::set<std::thread::id> progressThreads;
    component.SetProgressInterval(100);
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo) {
        progressThreads.insert(std::this_thread::get_id());
    };
    component.StartTask(0);
    EXPECT_FALSE(component.Background());
    EXPECT_TRUE(terminated.Final());
    ASSERT_EQ(terminated.Infos().size(), 3u);
    EXPECT_EQ(terminated.Threads(), std::set{std::this_thread::get_id()});
    for (auto id : progressThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_GT(durationOf(output("fg1.avi")), 0);
}

TEST_F(ComponentTest, StopDuringTheFirstOfThreeJobs) {
    for (int i = 0; i < 3; ++i)
        addJob(i == 0 ? "long.mpg" : "clip.mpg", "stop" + std::to_string(i) + ".avi");
    // Job 0 gets a second output with the hook on. The lambda at the SetOutputFile call sets
    // CustomHook before handing over the pointer.
    TOutputOptions hooked = aviOptions();
    std::atomic<bool> reached{false};
    // At frame 5 the hook flags that it got there. It then keeps job 0's worker in place until the
    // stop request is visible on that task.
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        if (info->FrameNumber != 5) return;
        reached = true;
        // Hold the job until the stop request has reached it.
        while (!component.Task(0)->BreakRequested())
            std::this_thread::yield();
    };
    ASSERT_TRUE(component.SetOutputFile(0, output("stop0_hooked.avi"), [&] {
        hooked.CustomHook = true;
        return &hooked;
    }()));
    // Progress reports wait for this thread, which the stop keeps serving.
    std::atomic<int> progress{0};
    component.SetProgressInterval(100);
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo) { ++progress; };
    component.StartTask(1);
    serveUntil([&] { return reached.load(); });
    // Stop(true) returns only once job 0 is no longer Running, as the check below expects. The
    // progress reports installed above still get served meanwhile.
    component.Stop(true);
    EXPECT_FALSE(component.Task(0)->Running());
    serveUntil([&] { return terminated.Final(); });

    const auto infos = terminated.Infos();
    // All three jobs are reported, in any order, as not Finished and with no exception. The
    // closing report comes last.
    ASSERT_EQ(infos.size(), 4u);
    std::set<int> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.insert(infos[i].TaskIndex);
        EXPECT_FALSE(infos[i].Finished) << i;
        EXPECT_FALSE(infos[i].ExceptionRaised) << infos[i].ExceptionMsg;
    }
    EXPECT_EQ(jobs, (std::set{0, 1, 2}));
    EXPECT_EQ(infos[3].TaskIndex, -1);
    const int64_t stopped = durationOf(output("stop0.avi"));
    EXPECT_GT(stopped, 0);
    // long.mpg runs about 8 s, so a stopped output is shorter than 7 s but still readable.
    // stop1.avi must not be left behind as an empty file.
    EXPECT_LT(stopped, 7000000);
    EXPECT_FALSE(fs::exists(output("stop1.avi")) && fs::file_size(output("stop1.avi")) == 0);
}

// A paused batch can still be stopped. The job ends unfinished, and its output is still readable.
TEST_F(ComponentTest, StopWhilePausedLetsTheJobsEnd) {
    addJob("long.mpg", "paused.avi");
    addJob("clip.mpg", "never.avi");
    std::atomic<bool> reached{false};
    // At frame 3 the hook keeps the worker until the task is paused or a stop has been requested,
    // so the pause lands mid-job.
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        if (info->FrameNumber != 3) return;
        reached = true;
        while (!component.Task(0)->Paused() && !component.Task(0)->BreakRequested())
            std::this_thread::yield();
    };
    TOutputOptions hooked = aviOptions();
    hooked.CustomHook = true;
    ASSERT_TRUE(component.SetOutputFile(0, output("paused_hooked.avi"), &hooked));
    component.StartTask(1);
    serveUntil([&] { return reached.load(); });
    component.Pause();
    EXPECT_TRUE(component.Task(0)->Paused());
    component.Stop(true);
    EXPECT_FALSE(component.Task(0)->Running());
    serveUntil([&] { return terminated.Final(); });
    // Two job reports plus the closing report. Job 1 never ran but is still reported.
    ASSERT_EQ(terminated.Infos().size(), 3u);
    EXPECT_FALSE(terminated.Infos()[0].Finished);
    EXPECT_GT(durationOf(output("paused.avi")), 0);
}

TEST_F(ComponentTest, OperationsAreRefusedWhileWorking) {
    addJob("long.mpg", "busy.avi");
    std::atomic<bool> release{false};
    std::atomic<bool> reached{false};
    // Holds the worker at the first hook call until released. StopHook then ends the hook calls
    // for the rest of the job, so the job can finish.
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        reached = true;
        while (!release)
            std::this_thread::yield();
        info->StopHook = true;
    };
    TOutputOptions hooked = aviOptions();
    hooked.CustomHook = true;
    ASSERT_TRUE(component.SetOutputFile(0, output("busy_hooked.avi"), &hooked));
    TOutputOptions options = aviOptions();
    // Each call is made while the component is working. Each must throw FFmpegException with the
    // text "Cannot <name> while working.", where name is the operation's name.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"AddTask", [&] { component.AddTask(media("clip.mpg")); }},
        {"SetOutputFile", [&] { component.SetOutputFile(0, output("more.avi"), &options); }},
        {"RemoveTask", [&] { component.RemoveTask(0); }},
        {"StartTask", [&] { component.StartTask(1); }},
    };
    auto expectRefused = [&](const char* stage) {
        for (const auto& [name, call] : operations) {
            try {
                call();
                ADD_FAILURE() << name << " was allowed " << stage;
            } catch (const FFmpegException& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Cannot ") + name + " while working.") << stage;
            }
        }
    };
    // StartTask(1) here sits inside the refused list too. While the batch runs, a further start is
    // refused.
    component.StartTask(1);
    serveUntil([&] { return reached.load(); });
    expectRefused("while running");
    // ClearTasks is refused while a job is running, but allowed once the batch has ended.
    try {
        component.ClearTasks();
        ADD_FAILURE() << "ClearTasks was allowed while running";
    } catch (const FFmpegException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot ClearTasks while working.");
    }
    release = true;
    serveUntil([&] { return terminated.Final(); });
    // After the batch, Working stays true until ClearTasks, so the same calls are still refused
    // and the list keeps its one job.
    expectRefused("after the batch");
    EXPECT_EQ(component.TasksCount(), 1);
    component.ClearTasks();
    EXPECT_EQ(component.TasksCount(), 0);
    EXPECT_GE(component.AddTask(media("clip.mpg")), 0);
}

TEST_F(ComponentTest, JobFailuresAreReportedAndTheBatchGoesOn) {
    // A job without an output, one whose progress handler raises, and a good one.
    ASSERT_GE(component.AddTask(media("clip.mpg")), 0);
    addJob("clip.mpg", "raising.avi");
    addJob("clip.mpg", "good.avi");
    component.SetProgressInterval(100);
    // It raises at the job's final report, after the trailer (a job failing mid-way leaves no output).
    component.OnProgress = [](TCustomFFmpegComponent*, PProgressInfo info) {
        // A negative FileIndex marks the job's last report.
        if (info->TaskIndex == 1 && info->FileIndex < 0) throw FFmpegException("progress handler failed");
    };
    component.StartTask(1);
    serveUntil([&] { return terminated.Final(); });
    const auto infos = terminated.Infos();
    ASSERT_EQ(infos.size(), 4u);
    // For each job: Finished, ExceptionRaised and ExceptionMsg. A failing job does not stop the
    // batch, so job 2 still finishes.
    const std::tuple<bool, bool, std::string> expected[] = {
        {false, true, "At least one output file must be specified"},
        {false, true, "progress handler failed"},
        {true, false, ""},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i].TaskIndex, i);
        EXPECT_EQ(infos[i].Finished, std::get<0>(expected[i])) << i;
        EXPECT_EQ(infos[i].ExceptionRaised, std::get<1>(expected[i])) << i;
        EXPECT_EQ(infos[i].ExceptionMsg, std::get<2>(expected[i])) << i;
    }
    EXPECT_GT(durationOf(output("raising.avi")), 0); // the failed job's output is still closed properly
}

TEST_F(ComponentTest, DestroyingTheComponentStopsItsRunningJobs) {
    // Owned here, not by the fixture, so the test can destroy it while a job is running.
    auto owned = std::make_unique<TFFmpegComponent>();
    std::atomic<bool> reached{false};
    owned->OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        reached = true;
    };
    owned->SetProgressInterval(100);
    owned->OnProgress = [](TCustomFFmpegComponent*, PProgressInfo) {}; // reports wait for this thread
    TOutputOptions hooked = aviOptions();
    hooked.CustomHook = true;
    const int index = owned->AddTask(media("long.mpg"));
    ASSERT_TRUE(owned->SetOutputFile(index, output("destroyed.avi"), &hooked));
    ASSERT_GE(owned->AddTask(media("clip.mpg")), 0); // never started, never reported
    // At least one hook call is waited for before the component is destroyed. At that point the
    // long job is running and the second job has not started.
    owned->StartTask(1);
    serveUntil([&] { return reached.load(); });
    // Destruction happens on this thread, which is not serving pending reports meanwhile. The
    // output must still come out as a readable file.
    owned.reset();
    EXPECT_GT(durationOf(output("destroyed.avi")), 0);
}

TEST_F(ComponentTest, ClearTasksFromTheFinalNotification) {
    // Runs once in the background (1) and once in the foreground (0). Two jobs are added each
    // time, because the list is emptied at the end.
    for (int n : {1, 0}) {
        for (int i = 0; i < 2; ++i)
            addJob("clip.mpg", "clear" + std::to_string(i) + ".avi");
        std::atomic<bool> cleared{false};
        // This replaces the fixture's handler, so the log is no longer fed. The flag set after
        // ClearTasks is what the wait loop watches. Job reports are ignored, and only the closing
        // report clears the list from inside the handler.
        component.OnTerminate = [&](TCustomFFmpegComponent* sender, const TTerminateInfo& info) {
            if (info.TaskIndex >= 0) return;
            sender->ClearTasks();
            cleared = true;
        };
        component.StartTask(n);
        serveUntil([&] { return cleared.load(); });
        EXPECT_EQ(component.TasksCount(), 0) << n;
        EXPECT_FALSE(component.Working()) << n;
    }
}

// ExtOptions lines are separated by the "<CRLF>" token. Each newaudio= adds an audio stream, and
// an acodec= line sets the codec of the stream added last. The first audio stream takes the
// output's AudioCodec, aac, and so does a trailing newaudio= with no acodec after it. The expected
// lists are aac, mp2, ac3 and aac, mp2, ac3, aac.
TEST_F(ComponentTest, StreamsAddedByExtOptionsTakeTheListedCodecsInTurn) {
    struct Case {
        std::string Ext;
        std::vector<AVCodecID> Audio;
    };
    const Case cases[] = {
        {"newaudio=<CRLF>acodec=mp2<CRLF>newaudio=<CRLF>acodec=ac3",
         {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3}},
        {"newaudio=<CRLF>acodec=mp2<CRLF>newaudio=<CRLF>acodec=ac3<CRLF>newaudio=",
         {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3, AV_CODEC_ID_AAC}},
    };
    int n = 0;
    for (const Case& c : cases) {
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "aac";
        o.ExtOptions = c.Ext;
        const std::string name = output("streams" + std::to_string(n++) + ".mkv");
        const int index = component.AddTask(media("clip.mpg"));
        ASSERT_TRUE(component.SetOutputFile(index, name, &o)) << component.LastErrorText();
        // Foreground start, so the file is complete when ClearTasks runs and the probe opens it.
        component.StartTask(0);
        component.ClearTasks();
        TAVProbe probe;
        ASSERT_TRUE(probe.LoadFile(name));
        std::vector<AVCodecID> audio;
        const AVFormatContext* ctx = probe.FormatContext();
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                audio.push_back(ctx->streams[i]->codecpar->codec_id);
        EXPECT_EQ(audio, c.Audio) << c.Ext;
    }
}

// The hook's scripts run on real conversions; a second job reads the output back through its own hook.
TEST_F(ComponentTest, CustomHookScriptsOnARealConversion) {
    // StopAt 0 and RaiseAt 0 never match, since hook frames are counted from 1. Frames is a prefix
    // the hook calls must match. Painted gives read-back frames counted from 0, so read-back index
    // i is hook frame i+1.
    struct Case {
        const char* Name;
        int StopAt;
        int RaiseAt;
        bool Update;
        std::vector<int> Frames;                   // hook calls expected (prefix)
        std::vector<std::pair<int, bool>> Painted; // frame read back (from 0), painted white
    };
    // Painting is written out only when Update is true. Stopping at 10 paints frames 1 to 10,
    // which are read-back indices 0 to 9, but not index 12. Raising at 5 leaves hook frame 5,
    // index 4, unpainted, and the hook goes on with frame 6, index 5.
    const Case cases[] = {
        {"paints", 0, 0, true, {1, 2, 3}, {{0, true}, {12, true}}},
        {"update false", 0, 0, false, {1, 2, 3}, {{0, false}, {12, false}}},
        {"stops at 10", 10, 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{0, true}, {9, true}, {12, false}}},
        {"raises at 5", 0, 5, true, {1, 2, 3, 4, 5, 6}, {{0, true}, {4, false}, {5, true}}},
    };
    for (const Case& c : cases) {
        TLogCapture log;
        std::vector<int> frames;
        // The hook runs on a worker and not the interface thread. It paints every byte white
        // before deciding on Update and StopHook. The throw comes before painting, so that frame
        // stays as decoded.
        component.OnCustomHook = [&](TCustomFFmpegComponent* sender, PHookInfo info) {
            EXPECT_EQ(sender, &component);
            EXPECT_EQ(info->TaskIndex, 0);
            EXPECT_FALSE(IsMainThread());
            frames.push_back(info->FrameNumber);
            if (info->FrameNumber == c.RaiseAt) throw std::runtime_error("hook failed");
            TBitmap& b = *info->Bitmap;
            for (int y = 0; y < b.Height(); ++y)
                std::fill_n(b.ScanLine(y), b.Width() * 3, 255);
            info->Update = c.Update;
            if (info->FrameNumber == c.StopAt) info->StopHook = true;
        };
        TOutputOptions hooked = aviOptions();
        hooked.CustomHook = true;
        const std::string name = output(std::string("hook_") + c.Name + ".avi");
        const int index = component.AddTask(media("clip.mpg"));
        ASSERT_TRUE(component.SetOutputFile(index, name, &hooked)) << component.LastErrorText();
        component.StartTask(1);
        serveUntil([&] { return terminated.Final(); });
        component.ClearTasks();
        ASSERT_GE(frames.size(), c.Frames.size()) << c.Name;
        EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + c.Frames.size()), c.Frames) << c.Name;
        // Once StopHook is set, the hook is never called again, so the call count equals the
        // prefix length.
        if (c.StopAt) {
            EXPECT_EQ(frames.size(), c.Frames.size()) << c.Name;
        }
        // A hook exception does not end the job: it is logged, and hook calls go on.
        if (c.RaiseAt) {
            EXPECT_TRUE(log.Contains("Error occurs OnCustomHook: hook failed")) << c.Name;
        }

        // Read the first frames back.
        std::vector<double> means;
        // A second, foreground job decodes the output to the null format and records each frame's
        // mean. RecordingTime limits how far it reads.
        component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
            means.push_back(meanOf(*info->Bitmap));
            info->Update = false;
        };
        TOutputOptions check;
        check.FileFormat = "null";
        check.CustomHook = true;
        check.RecordingTime = 1000000;
        const int reader = component.AddTask(name);
        ASSERT_TRUE(component.SetOutputFile(reader, output("check"), &check)) << component.LastErrorText();
        component.StartTask(0);
        component.ClearTasks();
        // The foreground reader also reports to the log. Clearing it lets the next case's
        // serveUntil wait for a fresh closing report.
        terminated.Clear();
        for (auto [frame, painted] : c.Painted) {
            ASSERT_LT(frame, static_cast<int>(means.size())) << c.Name;
            EXPECT_EQ(means[frame] > 240, painted)
                << c.Name << " frame " << frame << " mean " << means[frame];
        }
    }
}

TEST_F(ComponentTest, BothPreviewFlagsDeliverOnlyBitmaps) {
    int created = 0;
    // The factory counts requests and returns null. A count of 0 shows that, with both flags set,
    // no previewer is ever built.
    SetPreviewerFactory([&]() -> std::unique_ptr<TCustomPreviewer> {
        ++created;
        return nullptr;
    });
    component.SetPreview(true);
    component.SetPreviewBitmap(true);
    addJob("clip.mpg", "preview.avi");
    std::vector<int> frames;
    // Pictures are delivered on the interface thread at 160 pixels wide, with frame numbers that
    // never go down.
    component.OnPreviewBitmap = [&](TCustomFFmpegComponent*, const TPreviewInfo& info) {
        EXPECT_TRUE(IsMainThread());
        EXPECT_EQ(info.Bitmap->Width(), 160);
        EXPECT_EQ(info.TaskIndex, 0);
        frames.push_back(info.FrameNumber);
    };
    component.StartTask(1);
    serveUntil([&] { return terminated.Final(); });
    // The factory is reset so later tests build previewers as usual.
    SetPreviewerFactory(nullptr);
    EXPECT_FALSE(frames.empty());
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(created, 0);
}

TEST_F(ComponentTest, PreviewPicturesNeverHoldTheWorker) {
    // The interface thread serves nothing while the job runs: the job still ends, and of its pictures
    // only the newest one waits to be drawn, a copy that outlives the job's own bitmap. The job's end is
    // reported after its picture.
    component.SetPreviewBitmap(true);
    TOutputOptions options = aviOptions();
    options.CustomHook = true;
    addJob("clip.mpg", "unserved.avi", options);
    // A slow hook on the worker: the 2 s clip takes long enough for several pictures.
    component.OnCustomHook = [](TCustomFFmpegComponent*, PHookInfo) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    std::vector<TPreviewInfo> shown;
    std::vector<double> means;
    // Each picture must come before the batch's closing report. The mean is taken here, while the
    // picture is being handed over.
    component.OnPreviewBitmap = [&](TCustomFFmpegComponent*, const TPreviewInfo& info) {
        EXPECT_TRUE(IsMainThread());
        EXPECT_FALSE(terminated.Final());
        shown.push_back(info);
        means.push_back(meanOf(*info.Bitmap));
    };
    component.StartTask(1);
    // Only sleeps, never serves, for up to 60 s. Workers that waited on this thread would never
    // finish.
    for (int waited = 0; !component.AllFinished() && waited < 60000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(component.AllFinished());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(terminated.Infos().empty());
    // ClearTasks runs before the queued calls are pumped, so the single picture delivered
    // afterwards must be its own copy. Its frame number above 1 shows it is the newest and not the
    // first.
    component.ClearTasks();
    PumpMainThreadCalls();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].TaskIndex, 0);
    EXPECT_GT(shown[0].FrameNumber, 1);
    EXPECT_GT(means[0], 0.0);
    // The two terminate reports come only after the picture.
    serveUntil([&] { return terminated.Final(); });
    EXPECT_EQ(terminated.Infos().size(), 2u);
}

// An interface thread busy in a handler holds no job back: the job's progress reports, pictures and log
// lines wait for it, merged, while the job runs to its end. Then the newest report of the job and every
// log line arrive, in order, and the job's end after them.
TEST_F(ComponentTest, ABusyInterfaceThreadHoldsNoJobBack) {
    struct TLoggerSettings {
        // Restores the logger's handler, main-thread flag and level when the test leaves scope,
        // even when an ASSERT ends it early. Without this, later tests would inherit debug
        // logging.
        TLoggerSettings() : Level(FFLogger()->LogLevel()) {}
        ~TLoggerSettings() {
            FFLogger()->OnLog = nullptr;
            FFLogger()->TriggerEventInMainThread = false;
            FFLogger()->SetLogLevel(Level);
        }
        TLogLevel Level;
    } restore;
    std::vector<std::string> lines;
    FFLogger()->SetLogLevel(llDebug); // the libraries log many lines on the worker
    FFLogger()->TriggerEventInMainThread = true;
    FFLogger()->OnLog = [&](TFFBaseComponent*, uint32_t, TLogLevel, const std::string& line) {
        EXPECT_TRUE(IsMainThread());
        lines.push_back(line);
    };
    component.SetPreviewBitmap(true);
    component.SetProgressInterval(100);
    TOutputOptions options = aviOptions();
    options.CustomHook = true;
    addJob("long.mpg", "busy_window.avi", options);
    // 5 ms a picture: the job reports several times.
    component.OnCustomHook = [](TCustomFFmpegComponent*, PHookInfo info) {
        info->Update = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::vector<TProgressInfo> reports;
    bool ranWhileBlocked = false;
    // The first report keeps the interface thread busy for at least 2 s, and on until job 0 is
    // Terminated, with a 2-minute cap. Reports, pictures and log lines pile up meanwhile. No
    // terminate report may come before a progress report.
    component.OnProgress = [&](TCustomFFmpegComponent*, PProgressInfo info) {
        EXPECT_TRUE(terminated.Infos().empty());
        reports.push_back(*info);
        if (reports.size() > 1) return;
        // The window is busy for 2 s, and longer if the job needs it: only a job that never waits for
        // this thread gets to its end meanwhile.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ||
               (!component.Task(0)->Terminated() &&
                std::chrono::steady_clock::now() - start < std::chrono::minutes(2)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ranWhileBlocked = component.Task(0)->Terminated();
    };
    int pictures = 0;
    component.OnPreviewBitmap = [&](TCustomFFmpegComponent*, const TPreviewInfo&) { ++pictures; };
    component.StartTask(1);
    serveUntil([&] { return terminated.Final(); });

    EXPECT_TRUE(ranWhileBlocked);
    // Only the newest of the reports that piled up is delivered. It is the job's last report,
    // shown by FileIndex -1, at the full 8 s of long.mpg.
    ASSERT_EQ(reports.size(), 2u); // the first, and the newest of those that piled up meanwhile
    EXPECT_EQ(reports[1].FileIndex, -1);
    EXPECT_NEAR(reports[1].CurrentDuration / 1e6, 8.0, 0.2);
    EXPECT_GE(pictures, 1);
    // Log lines are not merged away: more than ten reach the handler, all on the interface thread.
    EXPECT_GT(lines.size(), 10u);
    ASSERT_EQ(terminated.Infos().size(), 2u);
    EXPECT_TRUE(terminated.Infos()[0].Finished) << terminated.Infos()[0].ExceptionMsg;
}

// A progress handler may still end its job, by raising or by stopping the batch: the job, which did not
// wait for the handler, ends at its next report, long before its end.
TEST_F(ComponentTest, AProgressHandlerStillEndsItsJob) {
    // The handler is tried two ways: it raises, or it calls Stop(false) from inside the handler.
    for (const bool raise : {true, false}) {
        SCOPED_TRACE(raise ? "raises" : "stops");
        TOutputOptions options = aviOptions();
        options.CustomHook = true;
        const std::string name = raise ? "raised.avi" : "stopped.avi";
        addJob("long.mpg", name, options);
        // 5 ms a picture: the 8 s input takes at least a second.
        component.OnCustomHook = [](TCustomFFmpegComponent*, PHookInfo info) {
            info->Update = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        component.SetProgressInterval(100);
        // Acts on the first report it gets. The job should then end at its next report.
        component.OnProgress = [&, raise](TCustomFFmpegComponent* sender, PProgressInfo) {
            if (raise) throw FFmpegException("enough");
            sender->Stop(false);
        };
        component.StartTask(1);
        serveUntil([&] { return terminated.Final(); });
        ASSERT_EQ(terminated.Infos().size(), 2u);
        const TTerminateInfo info = terminated.Infos()[0];
        EXPECT_FALSE(info.Finished);
        EXPECT_EQ(info.ExceptionRaised, raise);
        EXPECT_EQ(info.ExceptionMsg, raise ? "enough" : "");
        // The input is 8 s, so an output below 6 s shows the job ended early. Raising sets
        // ExceptionRaised and the message, while a stop leaves both empty.
        EXPECT_LT(durationOf(output(name)), 6000000);
        component.ClearTasks();
        terminated.Clear();
    }
}

TEST_F(ComponentTest, FrameHookModulesFromTheVhookOption) {
    using TArguments = const char* (*)();
    struct Case {
        std::string Value;
        std::string Arguments;
    };
    // The module path and its arguments may be split by '|' or by spaces. Either way, each
    // argument arrives as one line, and "my box" stays a single argument.
    const Case cases[] = {
        {vhookDir + "/drawbox.so|-c|255|-l|my box", "-c\n255\n-l\nmy box\n"},
        {vhookDir + "/drawbox.so -c 255 -w 8", "-c\n255\n-w\n8\n"},
    };
    for (const Case& c : cases) {
        TOutputOptions o = aviOptions();
        o.ExtOptions = "vhook=" + c.Value;
        const int index = component.AddTask(media("clip.mpg"));
        ASSERT_TRUE(component.SetOutputFile(index, output("vhook.avi"), &o)) << component.LastErrorText();
        // RTLD_NOLOAD returns a handle only if the module is already loaded, which proves
        // SetOutputFile loaded it. The test then checks what the module's DrawBoxLastArguments
        // returns.
        void* module = dlopen((vhookDir + "/drawbox.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(reinterpret_cast<TArguments>(dlsym(module, "DrawBoxLastArguments"))(), c.Arguments);
        component.StartTask(0);
        component.ClearTasks();
        // A foreground run, so the report is already in the log. Clearing it lets the next case
        // start empty.
        EXPECT_TRUE(terminated.Infos().front().Finished) << terminated.Infos().front().ExceptionMsg;
        terminated.Clear();
    }
    TOutputOptions bad = aviOptions();
    bad.ExtOptions = "vhook=" + vhookDir + "/missing.so";
    const int index = component.AddTask(media("clip.mpg"));
    // A module that cannot be loaded makes SetOutputFile fail, with a message naming the path.
    EXPECT_FALSE(component.SetOutputFile(index, output("bad.avi"), &bad));
    EXPECT_EQ(component.LastErrorText(), "Failed to add video hook function: " + vhookDir + "/missing.so");
}

} // namespace
