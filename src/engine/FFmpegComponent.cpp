/*
 * Runs a batch of conversion jobs. AddTask, AddTaskInput and SetOutputFile build each TFFmpeg job
 * from option records, and StartTask launches the jobs. With N of zero or less they run one after
 * another on the calling thread; with N above zero, up to N run at once on worker threads. Each
 * job calls back into DoProgress, DoPreviewBitmap, DoCustomHook and DoTerminate; when events must
 * reach the main thread, progress and pictures are posted through the TReportPost, and job ends
 * wait for those deliveries. DoTerminate holds end reports until every lower task index has
 * reported, so OnTerminate comes in task order, followed by one final report with task index -1.
 * terminateLock_ guards the job list and the batch counters that all these paths share.
 */
#include "FFmpegComponent.h"

#include "Bitmap.h"
#include "FFmpegJob.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "ReportPost.h"

#include <algorithm>
#include <set>
#include <shared_mutex>
#include <thread>

namespace {

// ExtOptions names that are not passed to ParseOption when an input is added.
const std::set<std::string> inputSkipped = {"newvideo", "newaudio", "newsubtitle", "apre",
                                            "vpre",     "spre",     "vfilters",    "vf"};
// For an output, the per-stream codec, preset, size and filter names are also skipped here,
// because applySetOutputFile applies them through TDefaultList, either as defaults or just before
// the stream-adding line they belong to.
const std::set<std::string> outputSkipped = {"newvideo", "newaudio", "newsubtitle", "apre",
                                             "vpre",     "spre",     "vfilters",    "vf",
                                             "acodec",   "vcodec",   "scodec",      "s"};
// The stream options an ExtOptions line may give per added stream ("vfilters" counts as "vf").
const std::set<std::string> streamDefaults = {"acodec", "vcodec", "scodec", "apre",
                                              "vpre",   "spre",   "s",      "vf"};

// The options applied before a stream-adding line, in order.
const std::vector<std::string>& optionsBefore(const std::string& line) {
    // Each stream-adding line gets these names in this order, one value each, taken from the
    // TDefaultList.
    static const std::vector<std::string> audio = {"acodec", "apre"};
    static const std::vector<std::string> video = {"vcodec", "vpre", "s", "vf"};
    static const std::vector<std::string> subtitle = {"scodec", "spre"};
    static const std::vector<std::string> none;
    if (line == "newaudio") return audio;
    if (line == "newvideo") return video;
    if (line == "newsubtitle") return subtitle;
    return none;
}

// The job's default list: "def_" entries first, then the stream lines of ExtOptions in their order.
class TDefaultList {
  public:
    // Appends without looking for an earlier entry of the same name, so repeated calls keep every
    // value in call order.
    void Set(const std::string& name, const std::string& value) { entries_.emplace_back(name, value); }
    // Returns a reference to the "def_" entry of the name, creating an empty one at the end when
    // none exists; callers both read and assign through it.
    std::string& Def(const std::string& name) {
        for (auto& [n, v] : entries_)
            if (n == "def_" + name) return v;
        entries_.emplace_back("def_" + name, "");
        return entries_.back().second;
    }
    // The first entry of the name, removed from the list; else the "def_" value.
    std::string Take(const std::string& name) {
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const TOptionPair& p) { return p.first == name; });
        // When no plain entry is left, the default is returned and kept, so every later stream
        // without a line of its own gets the same default.
        if (found == entries_.end()) return Def(name);
        std::string value = found->second;
        entries_.erase(found);
        return value;
    }

  private:
    // Name and value pairs in insertion order; names may repeat.
    std::vector<TOptionPair> entries_;
};

// An encoder of the job spreads its work over whole pictures on threads of its own (the automatic thread
// count gives it every core).
bool UsesEveryCore(const TFFmpeg& job) {
    for (const auto& file : job.State.OutputFiles)
        for (const auto& cs : file->Streams) {
            // Copied streams and streams without an encoder context do no encoding.
            if (cs->StreamCopy || !cs->Enc) continue;
            // Prefers the chosen encoder, else looks one up by the context's codec id.
            const AVCodec* codec = cs->Encoder ? cs->Encoder : ff::avcodec_find_encoder(cs->Enc->codec_id);
            if (codec && (codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS)))
                return true;
        }
    return false;
}

// An empty value means the option was not given, so nothing is parsed.
void applyWhenSet(TCustomFFmpeg& job, const std::string& name, const std::string& value) {
    if (!value.empty()) job.ParseOption(name, value);
}

} // namespace

// ---------------------------------------------------------------- TFFmpegList

TFFmpegList::TFFmpegList() = default;
TFFmpegList::~TFFmpegList() = default;

// Returns the new job's index, which is always the last one.
int TFFmpegList::Add(std::unique_ptr<TFFmpeg> job) {
    items_.push_back(std::move(job));
    return Count() - 1;
}

// The index must be in range; erasing frees that job and moves every later job down by one.
void TFFmpegList::Delete(int index) {
    items_.erase(items_.begin() + index);
}

void TFFmpegList::Clear() {
    items_.clear();
}

// Linear search by address; -1 when the job is not in the list, for example once TakeAll has
// emptied it.
int TFFmpegList::IndexOf(const TFFmpeg* job) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == job) return i;
    return -1;
}

// Hands over every job and leaves the list empty, so callers can free the jobs after releasing
// terminateLock_.
std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeAll() {
    return std::exchange(items_, {});
}

// ---------------------------------------------------------------- TCustomFFmpegComponent

TCustomFFmpegComponent::TCustomFFmpegComponent()
    : probe_(std::make_unique<TAVProbe>()),
      reports_(std::make_unique<TReportPost>(
          [this](TProgressInfo& info) {
              // The report poster calls these on delivery; each reads the handler set at that
              // moment and does nothing when none is set.
              if (const TProgressEvent handler = OnProgress.Get()) handler(this, &info);
          },
          [this](const TPreviewInfo& info) {
              if (const TPreviewBitmapEvent handler = OnPreviewBitmap.Get()) handler(this, info);
          })) {}

// Running jobs are collected under the lock but stopped outside it, because a stopping job's end
// goes through DoTerminate, which takes terminateLock_.
void TCustomFFmpegComponent::StopRunningJobs() {
    std::vector<TFFmpeg*> running;
    {
        std::lock_guard guard(terminateLock_);
        // With nothing pending, DoTerminate launches no further job while these stop.
        pendingCount_ = 0;
        for (int i = 0; i < list_.Count(); ++i)
            if (list_[i]->Running()) running.push_back(list_[i]);
    }
    for (TFFmpeg* job : running)
        job->Stop(true);
    // The host's reports of the jobs are not delivered any more; their ends still are.
    reports_->DropAll();
    // Joins every end-report thread, finished or not.
    reapDeliveries(true);
}

TCustomFFmpegComponent::~TCustomFFmpegComponent() {
    // Running jobs are stopped and waited for; jobs that never ran are freed without reports.
    StopRunningJobs();
    // No event delivery is still inside.
    { std::unique_lock g(hookLock_); }
    { std::lock_guard g(previewLock_); }
    { std::lock_guard g(progressLock_); }
    { std::lock_guard g(terminateLock_); }
    reports_.reset(); // reports posted and not delivered yet
    // The jobs leave list_ before they are freed, so list_ is already empty while each job's
    // destructor waits for its worker.
    std::vector<std::unique_ptr<TFFmpeg>> jobs = list_.TakeAll();
    jobs.clear();
    retired_.clear();
    probe_.reset(); // frees through the libraries only when they are loaded
}

bool TCustomFFmpegComponent::CodecLibsLoaded() const {
    return FFLoader().LibsLoaded(ConverterLibraries);
}

// Sets the loader's library folder before loading; on failure the loader's error text is copied
// into lastErrorText_.
bool TCustomFFmpegComponent::LoadCodecLibs(const std::string& Folder) {
    FFLoader().LibraryPath = Folder;
    if (FFLoader().LoadLibs(ConverterLibraries)) return true;
    std::lock_guard guard(errorLock_);
    lastErrorText_ = FFLoader().LastErrorText();
    return false;
}

std::string TCustomFFmpegComponent::LastErrorText() const {
    std::lock_guard guard(errorLock_);
    return lastErrorText_;
}

void TCustomFFmpegComponent::raiseWorking(const char* operation) const {
    // The operation name fills the message, for example "Cannot AddTask while working.".
    throw FFmpegException(FormatText("Cannot %s while working.", operation));
}

void TCustomFFmpegComponent::checkWorking(const char* operation) const {
    if (working_) raiseWorking(operation);
}

// Gives 0, PreviewWindowFlag, PreviewBitmapFlag or both combined.
int TCustomFFmpegComponent::previewFlags() const {
    return (preview_ ? PreviewWindowFlag : 0) | (previewBitmap_ ? PreviewBitmapFlag : 0);
}

// The new flags reach every job already in the list, running ones included.
void TCustomFFmpegComponent::SetPreview(bool value) {
    preview_ = value;
    std::lock_guard guard(terminateLock_);
    for (int i = 0; i < list_.Count(); ++i)
        list_[i]->SetPreviewFlags(previewFlags());
}

void TCustomFFmpegComponent::SetPreviewBitmap(bool value) {
    previewBitmap_ = value;
    std::lock_guard guard(terminateLock_);
    for (int i = 0; i < list_.Count(); ++i)
        list_[i]->SetPreviewFlags(previewFlags());
}

void TCustomFFmpegComponent::SetProgressInterval(int32_t milliseconds) {
    // Clamps to at least 100 ms: 50 becomes 100, 250 stays 250; LaunchNext scales it by 1000 for
    // each job.
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

// Returns the batch counters to idle; atOnce_, the settings and the handlers are kept.
void TCustomFFmpegComponent::resetState() {
    heldReports_.clear();
    nextReport_ = 0;
    finishedCount_ = 0;
    nextTask_ = -1;
    pendingCount_ = 0;
    allFinished_ = false;
    background_ = false;
    working_ = false;
}

void TCustomFFmpegComponent::freeRetiredJobs() {
    // Returns at once on a thread inside a job's run or termination, where that job's call has not
    // returned yet; otherwise the retired jobs are freed when jobs leaves scope, after the lock is
    // released.
    if (InsideJob()) return;
    std::vector<std::unique_ptr<TFFmpeg>> jobs;
    {
        std::lock_guard guard(terminateLock_);
        jobs = std::move(retired_);
        retired_.clear();
    }
}

void TCustomFFmpegComponent::ClearTasks() {
    std::vector<std::unique_ptr<TFFmpeg>> jobs;
    {
        std::lock_guard guard(terminateLock_);
        // Allowed while idle or once allFinished_ is set, so an OnTerminate handler receiving the
        // final report may clear the batch.
        if (working_ && !allFinished_) throw FFmpegException("Cannot ClearTasks while working.");
        jobs = list_.TakeAll();
        resetState();
        std::lock_guard errorGuard(errorLock_);
        lastErrorText_.clear();
        if (InsideJob()) {
            // Called from one of the jobs' own calls: that job is freed once the call has returned.
            for (auto& job : jobs)
                retired_.push_back(std::move(job));
            return;
        }
    }
    jobs.clear(); // each job waits for its worker to leave
    freeRetiredJobs();
}

TFFmpeg* TCustomFFmpegComponent::Task(int TaskIndex) const {
    std::lock_guard guard(terminateLock_);
    // nullptr for an index out of range; the pointer stays owned by the list.
    return TaskIndex >= 0 && TaskIndex < list_.Count() ? list_[TaskIndex] : nullptr;
}

int TCustomFFmpegComponent::TasksCount() const {
    std::lock_guard guard(terminateLock_);
    return list_.Count();
}

int TCustomFFmpegComponent::AutomaticTaskCount() const {
    std::lock_guard guard(terminateLock_);
    // One job at a time when there are fewer than two jobs or any job's encoder threads itself;
    // otherwise half the cores, at least 2, capped by the job count and MaxSimultaneousTasks.
    // Example: 5 jobs on 8 cores give min(5, MaxSimultaneousTasks, 4); a core count reported as 0
    // still gives 2.
    if (list_.Count() < 2) return 1;
    for (int i = 0; i < list_.Count(); ++i)
        if (UsesEveryCore(*list_[i])) return 1;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::min({list_.Count(), MaxSimultaneousTasks, std::max(2, cores / 2)});
}

TAVProbe* TCustomFFmpegComponent::InputProbe(int TaskIndex, int FileIndex) const {
    TFFmpeg* job = Task(TaskIndex);
    // nullptr for a bad task or file index; a slot whose input never opened holds no probe, so
    // get() gives nullptr too.
    if (!job || FileIndex < 0 || FileIndex >= MaxFiles) return nullptr;
    return job->Probes[FileIndex].get();
}

// The job joins the list only once its first input has opened; on any failure the job is freed,
// the error text is set and -1 is returned.
int TCustomFFmpegComponent::AddTask(const std::string& FileName, const TInputOptions* Options) {
    checkWorking("AddTask");
    freeRetiredJobs();
    if (!CodecLibsLoaded()) {
        setLastError("The codec libraries are not loaded.");
        return -1;
    }
    auto job = std::make_unique<TFFmpeg>();
    try {
        job->Reset();
        job->RefuseUnknownOptions = refuseUnknownOptions_;
        job->Options.Verbose = verbosity_;
        job->SetPreviewFlags(previewFlags());
        TFFmpeg* j = job.get();
        // The callbacks capture the job's address, which does not change when the unique_ptr moves
        // into the list.
        job->Hooks.PreviewCallback = [this, j](TBitmap& bitmap, int32_t frameNumber, int64_t pts) {
            DoPreviewBitmap(j, bitmap, frameNumber, pts);
        };
        if (!addInput(*job, FileName, Options)) return -1;
        job->State.OnProgress = [this, j](const TProgressReport& report) { DoProgress(j, report); };
        job->OnTerminateCallback = [this](TFFmpeg* ended) { DoTerminate(ended); };
        // The lock is taken only for the insertion, after the input has been opened.
        std::lock_guard guard(terminateLock_);
        return list_.Add(std::move(job));
    } catch (const std::exception& e) {
        setLastError(e);
        return -1;
    }
}

// Fills the next free input slot: the ExtOptions lines first, less the skipped names, then the
// record's own fields, then the file is opened and a probe is attached to its context.
bool TCustomFFmpegComponent::addInput(TFFmpeg& job, const std::string& fileName,
                                      const TInputOptions* options) {
    if (job.NbInputFiles >= MaxFiles) {
        setLastError(FormatText("max input files %d reached", MaxFiles));
        return false;
    }
    const int slot = job.NbInputFiles;
    if (options) {
        auto record = std::make_unique<TInputOptions>(*options);
        // An empty FileName in the copied record takes the path passed in.
        if (record->FileName.empty()) record->FileName = fileName;
        for (const auto& [name, value] : ReadExtOptions(record->ExtOptions))
            if (!inputSkipped.count(name)) job.ParseOption(name, value);
        for (const auto& [name, value] : InputOptionPairs(*record))
            job.ParseOption(name, value);
        job.InputOptions[slot] = std::move(record);
    }
    if (!job.OpenInput(fileName)) {
        setLastError(job.LastErrorText());
        return false;
    }
    // The probe looks at the opened input's context without owning it; freeConversionResources
    // closes it before the inputs go.
    job.Probes[slot] = std::make_unique<TAVProbe>();
    job.Probes[slot]->AttachContext(job.State.InputFiles[slot]->Ctx);
    return true;
}

bool TCustomFFmpegComponent::AddTaskInput(int TaskIndex, const std::string& FileName,
                                          const TInputOptions* Options) {
    checkWorking("AddTaskInput");
    TFFmpeg* job = Task(TaskIndex);
    if (!job) {
        setLastError(FormatText("Invalid task index %d", TaskIndex));
        return false;
    }
    try {
        return addInput(*job, FileName, Options);
    } catch (const std::exception& e) {
        setLastError(e);
        return false;
    }
}

void TCustomFFmpegComponent::setLastError(const std::string& text, bool fromOption) {
    std::lock_guard guard(errorLock_);
    lastErrorText_ = text;
    lastErrorIsOption_ = fromOption;
}

void TCustomFFmpegComponent::setLastError(const std::exception& e) {
    // Errors thrown as FFmpegOptionException are marked as coming from an option.
    setLastError(e.what(), dynamic_cast<const FFmpegOptionException*>(&e) != nullptr);
}

bool TCustomFFmpegComponent::SetOutputFile(int TaskIndex, const std::string& FileName,
                                           const TOutputOptions* Options) {
    checkWorking("SetOutputFile");
    TFFmpeg* job = Task(TaskIndex);
    if (!job) {
        setLastError(FormatText("Invalid task index %d", TaskIndex));
        return false;
    }
    if (job->NbOutputFiles >= MaxFiles) {
        setLastError(FormatText("max output files %d reached", MaxFiles));
        return false;
    }
    // The slot count is checked before any option is parsed.
    const int slot = job->NbOutputFiles;
    try {
        applySetOutputFile(*job, slot, FileName, Options);
        return true;
    } catch (const std::exception& e) {
        setLastError(e);
        return false;
    }
}

// Parses in a fixed order: target, codec and preset defaults, the remaining ExtOptions lines, the
// record's own fields, then frame size and filters. After the output opens, each stream-adding
// line gets its own codec, preset, size and filter values just before it is parsed.
void TCustomFFmpegComponent::applySetOutputFile(TFFmpeg& job, int slot, const std::string& fileName,
                                                const TOutputOptions* options) {
    TDefaultList defaults;
    std::vector<TOptionPair> ext;
    if (options) {
        auto record = std::make_unique<TOutputOptions>(*options);
        if (record->FileName.empty()) record->FileName = fileName;
        const TOutputOptions& o = *record;
        // The record moves into the slot here; o still refers to it there.
        job.OutputOptions[slot] = std::move(record);
        const TOptionPair defs[] = {{"acodec", o.AudioCodec},    {"vcodec", o.VideoCodec},
                                    {"scodec", o.SubtitleCodec}, {"apre", o.AudioPreset},
                                    {"vpre", o.VideoPreset},     {"spre", o.SubtitlePreset},
                                    {"s", o.FrameSize},          {"vf", o.VideoFilters}};
        // The record's fields become the "def_" entries.
        for (const auto& [name, value] : defs)
            defaults.Set("def_" + name, value);
        ext = ReadExtOptions(o.ExtOptions);
        for (const auto& [line, value] : ext) {
            const std::string name = line == "vfilters" ? "vf" : line;
            if (!streamDefaults.count(name) || value.empty()) continue;
            // A stream option whose record field is empty takes its first ExtOptions value as
            // default, and each value is also kept as a plain entry for one added stream. Example:
            // empty vcodec and lines vcodec=a, vcodec=b: the output's own video uses a, the first
            // newvideo takes a, the second b, and any further one falls back to a.
            if (defaults.Def(name).empty()) defaults.Def(name) = value;
            defaults.Set(name, value);
        }
        // A target is applied before the defaults and lines below are parsed.
        const std::string target = TargetTypeText(o.Target);
        if (!target.empty())
            job.ApplyTarget(target, TargetNormText(o.TargetNorm), DefaultNormText(o.DefaultNorm));
        for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
            applyWhenSet(job, name, defaults.Def(name));
        for (const auto& [name, value] : ext)
            if (!outputSkipped.count(name)) job.ParseOption(name, value);
        for (const auto& [name, value] : OutputOptionPairs(o))
            job.ParseOption(name, value);
        applyWhenSet(job, "s", defaults.Def("s"));
        applyWhenSet(job, "vf", defaults.Def("vf"));
        // The tracks come after the output's own streams, the video.
        if (!o.Tracks.empty()) job.Options.Audio.Disable = job.Options.Subtitle.Disable = true;
        if (o.CustomHook) {
            TFFmpeg* j = &job;
            job.Hooks.SetCustomHook(
                [this, j](TBitmap& bitmap, int32_t frameNumber, int64_t pts, bool& update, bool& stopHook) {
                    DoCustomHook(j, bitmap, frameNumber, pts, update, stopHook);
                });
            job.State.CustomHook = true;
        }
    } else {
        job.OutputOptions[slot] = std::make_unique<TOutputOptions>();
    }
    // On failure the slot's record is replaced by an empty one before the error is thrown.
    if (job.OpenOutput(fileName, options && options->Join) < 0) {
        job.OutputOptions[slot] = std::make_unique<TOutputOptions>();
        throw FFmpegException(job.LastErrorText());
    }
    // Without a record there are no ExtOptions lines or tracks to add.
    if (!options) return;
    // back() is the output just opened.
    job.State.OutputFiles.back()->IncompleteName = options->IncompleteName;
    for (const auto& [line, value] : ext) {
        // Only newaudio, newvideo and newsubtitle lines are parsed here; every other line was
        // parsed or skipped above.
        const auto& before = optionsBefore(line);
        if (before.empty()) continue;
        for (const std::string& name : before)
            applyWhenSet(job, name, defaults.Take(name));
        job.ParseOption(line, value);
    }
    if (!options->Tracks.empty()) job.AddOutputTracks(options->Tracks);
}

// Rebuilds the list without the task, so later indexes move down by one; an out-of-range index
// does nothing. The removed job is freed when job leaves scope, after the lock is released.
void TCustomFFmpegComponent::RemoveTask(int TaskIndex) {
    checkWorking("RemoveTask");
    std::unique_ptr<TFFmpeg> job;
    {
        std::lock_guard guard(terminateLock_);
        if (TaskIndex < 0 || TaskIndex >= list_.Count()) return;
        std::vector<std::unique_ptr<TFFmpeg>> all = list_.TakeAll();
        job = std::move(all[TaskIndex]);
        all.erase(all.begin() + TaskIndex);
        for (auto& j : all)
            list_.Add(std::move(j));
    }
}

// With N above zero, N jobs start on worker threads and StartTask returns, each job's end
// launching the next; with N of zero or less, every job runs on the calling thread before it
// returns.
void TCustomFFmpegComponent::StartTask(int N) {
    checkWorking("StartTask");
    freeRetiredJobs();
    int count;
    {
        std::lock_guard guard(terminateLock_);
        count = list_.Count();
        // Starts a new report batch; Batch() later names it when failures and deliveries are
        // looked up.
        reports_->NewBatch();
        heldReports_.clear();
        nextReport_ = 0;
        finishedCount_ = 0;
        nextTask_ = 0;
        pendingCount_ = count;
        allFinished_ = false;
        background_ = N > 0;
        atOnce_ = std::max(N, 1);
        working_ = true;
    }
    if (count == 0) {
        // Nothing to run: the batch has ended at once.
        working_ = false;
        // Even an empty batch sends its final report, under the lock as DoTerminate does.
        std::lock_guard guard(terminateLock_);
        finalNotification();
        return;
    }
    int left = N;
    // In the foreground each LaunchNext returns after its job has ended, so the loop runs the
    // whole batch; in the background it stops after N launches.
    while (pendingCount_ > 0) {
        LaunchNext();
        if (N > 0 && --left == 0) break;
    }
    freeRetiredJobs();
}

// Takes the next pending job under the lock. A background job is started inside the lock, while a
// foreground job runs outside it, because its DoTerminate takes the same lock.
void TCustomFFmpegComponent::LaunchNext() {
    TFFmpeg* job;
    bool background;
    {
        std::lock_guard guard(terminateLock_);
        if (pendingCount_ <= 0) return;
        --pendingCount_;
        job = list_[nextTask_++];
        background = background_;
        job->State.ProgressInterval = static_cast<int64_t>(progressInterval_) * 1000;
        // Jobs side by side keep the cores busy already: each encodes on its job thread.
        job->State.EncoderThreads = atOnce_ == 1;
        if (background) {
            // Start gives no worker when the job is already running or ended, or lacks an input or
            // output.
            if (TConvertThread* worker = job->Start(true, threadPriority_)) worker->Resume();
            return;
        }
    }
    job->Start(false, threadPriority_);
}

void TCustomFFmpegComponent::Pause() {
    std::lock_guard guard(terminateLock_);
    // TFFmpeg::Pause leaves jobs that are not running alone.
    for (int i = 0; i < list_.Count(); ++i)
        list_[i]->Pause();
}

void TCustomFFmpegComponent::Resume() {
    std::lock_guard guard(terminateLock_);
    for (int i = 0; i < list_.Count(); ++i)
        list_[i]->Resume();
}

void TCustomFFmpegComponent::Stop(bool Wait) {
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard guard(terminateLock_);
        // Pending jobs are dropped; every listed job then gets Stop, so jobs that never started
        // report their end too.
        pendingCount_ = 0;
        for (int i = 0; i < list_.Count(); ++i)
            jobs.push_back(list_[i]);
    }
    for (TFFmpeg* job : jobs)
        job->Stop(Wait);
}

void TCustomFFmpegComponent::DoCustomHook(TFFmpeg* job, TBitmap& bitmap, int32_t frameNumber, int64_t pts,
                                          bool& update, bool& stopHook) {
    TCustomHookEvent handler = OnCustomHook.Get();
    if (!handler) return;
    // Jobs that run side by side call the handler at the same time, each with its own record.
    std::shared_lock guard(hookLock_);
    THookInfo info{list_.IndexOf(job), &bitmap, frameNumber, pts, update, stopHook};
    {
        // The bitmap's canvas lock is held while the handler draws on it.
        std::lock_guard canvas(bitmap.CanvasLock());
        handler(this, &info);
    }
    // The handler's choices are copied back into the job's flags.
    update = info.Update;
    stopHook = info.StopHook;
}

void TCustomFFmpegComponent::DoPreviewBitmap(TFFmpeg* job, TBitmap& bitmap, int32_t frameNumber,
                                             int64_t pts) {
    TPreviewBitmapEvent handler = OnPreviewBitmap.Get();
    if (!handler) return;
    const TPreviewInfo info{list_.IndexOf(job), &bitmap, frameNumber, pts};
    if (triggerEventInMainThread_ && !IsMainThread()) {
        // A failure that the main-thread handler raised for this task is rethrown on the job's
        // thread, ending the job.
        if (std::exception_ptr failure = reports_->TakeFailure(reports_->Batch(), info.TaskIndex))
            std::rethrow_exception(failure);
        // The report takes a copy: the job reuses its bitmap at once.
        auto picture = std::make_shared<TBitmap>();
        picture->Assign(bitmap);
        reports_->PostPicture(info.TaskIndex, info, std::move(picture));
        return;
    }
    // Direct calls share one previewInfo_, so previewLock_ lets only one handler call at a time
    // use it.
    std::lock_guard guard(previewLock_);
    previewInfo_ = info;
    handler(this, previewInfo_);
}

void TCustomFFmpegComponent::DoProgress(TFFmpeg* job, const TProgressReport& r) {
    TProgressEvent handler = OnProgress.Get();
    if (!handler) return;
    const TProgressInfo info{list_.IndexOf(job), r.FileIndex,   r.FrameNumber,     r.FPS,           r.Quality,
                             r.BitRate,          r.CurrentSize, r.CurrentDuration, r.TotalDuration, r.Motion};
    if (triggerEventInMainThread_ && !IsMainThread()) {
        // A handler that raised on an earlier report ends the job here.
        if (std::exception_ptr failure = reports_->TakeFailure(reports_->Batch(), info.TaskIndex))
            std::rethrow_exception(failure);
        reports_->PostProgress(info.TaskIndex, info);
        return;
    }
    // Direct calls share one progressInfo_, so progressLock_ lets only one handler call at a time
    // use it.
    std::lock_guard guard(progressLock_);
    progressInfo_ = info;
    handler(this, &progressInfo_);
}

void TCustomFFmpegComponent::DoTerminate(TFFmpeg* job) {
    // A caller that runs the batch in its own thread (not the interface thread) reports the job's end
    // once its reports to the interface thread were delivered: the one wait for that thread, which the
    // caller chose.
    if (!background_ && triggerEventInMainThread_ && !IsMainThread())
        reports_->WaitDelivered(reports_->Batch(), list_.IndexOf(job));
    std::lock_guard guard(terminateLock_);
    const int32_t index = list_.IndexOf(job);
    // End reports are held by task index and sent in index order. Example: with tasks 0 to 2 and
    // task 1 ending first, its report waits until task 0 ends, then both go out, 0 then 1.
    heldReports_[index] = {
        index, job->Finished(), job->ExceptionRaised(), job->ExceptionMsg(), job->Shortfall(), job->KeptAs()};
    deliverHeldReports();
    ++finishedCount_;
    // With no job pending, the final report follows the last job's end; otherwise, in the
    // background, the freed place starts the next job.
    if (pendingCount_ < 1) {
        if (finishedCount_ >= list_.Count()) finalNotification();
    } else if (background_) {
        LaunchNext();
    }
}

void TCustomFFmpegComponent::deliverHeldReports() {
    // Sends consecutive held reports from nextReport_ on and stops at the first index not yet
    // ended.
    for (auto held = heldReports_.find(nextReport_); held != heldReports_.end();
         held = heldReports_.find(nextReport_)) {
        if (TTerminateEvent handler = OnTerminate.Get()) {
            terminateInfo_ = held->second;
            deliverTerminate(handler, terminateInfo_);
        }
        heldReports_.erase(held);
        ++nextReport_;
    }
}

void TCustomFFmpegComponent::finalNotification() {
    // allFinished_ is set before the handler runs, so the handler may call ClearTasks.
    allFinished_ = true;
    if (TTerminateEvent handler = OnTerminate.Get()) {
        terminateInfo_ = {-1, true, false, {}, {}, {}};
        deliverTerminate(handler, terminateInfo_);
    }
}

// In the foreground the handler runs at once on the calling thread. In the background each report
// gets a thread of its own, which waits for the previous delivery to keep the order while the
// job's thread moves on; finished delivery threads are joined first.
void TCustomFFmpegComponent::deliverTerminate(const TTerminateEvent& handler, const TTerminateInfo& info) {
    const uint64_t batch = reports_->Batch();
    if (!background_) {
        handler(this, settledReport(info, batch, false));
        return;
    }
    reapDeliveries(false);
    std::lock_guard guard(deliveriesLock_);
    auto thread =
        std::make_unique<TDoTerminateThread>([this, handler, copy = info, previous = lastDelivery_, batch] {
            if (previous) previous->Wait();
            handler(this, settledReport(copy, batch, true));
        });
    // lastDelivery_ makes the next report's thread wait for this one.
    lastDelivery_ = thread->Done();
    deliveries_.push_back(std::move(thread));
}

// With all false, only finished threads are taken out; with all true every thread is, and joining
// waits for the unfinished ones. stable_partition keeps the threads that remain in their order.
void TCustomFFmpegComponent::reapDeliveries(bool all) {
    std::vector<std::unique_ptr<TDoTerminateThread>> done;
    {
        std::lock_guard guard(deliveriesLock_);
        auto split = std::stable_partition(deliveries_.begin(), deliveries_.end(),
                                           [all](const auto& t) { return !all && !t->Finished(); });
        std::move(split, deliveries_.end(), std::back_inserter(done));
        deliveries_.erase(split, deliveries_.end());
    }
    for (auto& t : done)
        t->Join();
}

TTerminateInfo TCustomFFmpegComponent::settledReport(TTerminateInfo info, uint64_t batch, bool wait) {
    // The final report, task index -1, passes unchanged.
    if (info.TaskIndex < 0) return info;
    // A background delivery first waits until the task's posted reports have been delivered.
    if (wait) reports_->WaitDelivered(batch, info.TaskIndex);
    const std::exception_ptr failure = reports_->TakeFailure(batch, info.TaskIndex);
    // Only a task that did not fail itself is turned into a failure: the message comes from the
    // handler's exception, and Finished is cleared.
    if (!failure || info.ExceptionRaised) return info;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        info.ExceptionMsg = e.what();
    } catch (...) {
        info.ExceptionMsg = "unknown exception";
    }
    FFLogger()->Log(this, llQuiet, info.ExceptionMsg);
    info.Finished = false;
    info.ExceptionRaised = true;
    return info;
}
