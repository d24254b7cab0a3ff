#include "FFmpegComponent.h"

#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "MainThread.h"

#include <algorithm>
#include <set>

namespace {

// How deep the calling thread is inside a job's own run or termination.
thread_local int insideJob = 0;

struct TInsideJob {
    TInsideJob() { ++insideJob; }
    ~TInsideJob() { --insideJob; }
};

const std::set<std::string> inputSkipped = {"newvideo", "newaudio", "newsubtitle", "apre",
                                            "vpre",     "spre",     "vfilters",    "vf"};
const std::set<std::string> outputSkipped = {"newvideo", "newaudio", "newsubtitle", "apre",
                                             "vpre",     "spre",     "vfilters",    "vf",
                                             "acodec",   "vcodec",   "scodec",      "s"};
// The stream options an ExtOptions line may give per added stream ("vfilters" counts as "vf").
const std::set<std::string> streamDefaults = {"acodec", "vcodec", "scodec", "apre",
                                              "vpre",   "spre",   "s",      "vf"};

// The options applied before a stream-adding line, in order.
const std::vector<std::string>& optionsBefore(const std::string& line) {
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
    void Set(const std::string& name, const std::string& value) { entries_.emplace_back(name, value); }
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
        if (found == entries_.end()) return Def(name);
        std::string value = found->second;
        entries_.erase(found);
        return value;
    }

  private:
    std::vector<TOptionPair> entries_;
};

void applyWhenSet(TCustomFFmpeg& job, const std::string& name, const std::string& value) {
    if (!value.empty()) job.ParseOption(name, value);
}

} // namespace

// ---------------------------------------------------------------- TFFmpeg

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
    // A job that never ran is freed without a termination report.
    if (running_) Stop(true);
    worker_.reset(); // waits for the worker to leave
    if (terminateThread_) terminateThread_->Join();
    terminateThread_.reset();
    freeConversionResources();
}

void TFFmpeg::Reset() {
    freeConversionResources();
    for (auto& p : Probes)
        p.reset();
    for (auto& r : InputOptions)
        r.reset();
    for (auto& r : OutputOptions)
        r.reset();
    TCustomFFmpeg::Reset();
    Hooks.Reset();
    running_ = false;
    terminated_ = false;
    finished_ = false;
    exceptionRaised_ = false;
    std::lock_guard guard(runLock_);
    exceptionMsg_.clear();
}

std::string TFFmpeg::ExceptionMsg() const {
    std::lock_guard guard(runLock_);
    return exceptionMsg_;
}

bool TFFmpeg::Paused() const {
    return PauseGate.Paused();
}

void TFFmpeg::SetPreviewFlags(int flags) {
    Hooks.SetPreviewFlags(flags);
    State.PreviewFlags = flags;
}

bool TFFmpeg::AddFrameHook(const std::string& Args) {
    return Hooks.Modules.Add(Args);
}

void TFFmpeg::PreProcessFrame(AVFrame* frame, int64_t pts, bool deinterlace) {
    Hooks.PreProcessInPlace(frame, pts, Options.DoDeinterlace || deinterlace);
}

void TFFmpeg::PreviewFrame(const AVFrame* picture, int64_t pts) {
    Hooks.Preview(picture, pts);
}

void TFFmpeg::WaitIfPaused() {
    PauseGate.Wait(State.BreakRequested);
}

int TFFmpeg::PreviewFlags() const {
    return Hooks.PreviewFlags();
}

void TFFmpeg::freeConversionResources() {
    // The probes look at the inputs without owning them.
    for (auto& p : Probes)
        if (p) p->CloseFile();
    if (ff::av_free) {
        ReleaseFiles();
        Hooks.Free();
    }
}

void TFFmpeg::fail(const std::string& message) {
    FFLogger()->Log(this, llQuiet, message);
    exceptionRaised_ = true;
    {
        std::lock_guard guard(runLock_);
        exceptionMsg_ = message;
    }
    DoTerminate();
}

TConvertThread* TFFmpeg::Start(bool Async, TThreadPriority Priority) {
    std::unique_lock guard(runLock_);
    if (running_ || terminated_) return nullptr;
    if (NbOutputFiles == 0 || NbInputFiles == 0) {
        guard.unlock();
        if (NbOutputFiles == 0) {
            freeConversionResources();
            fail("At least one output file must be specified");
        } else {
            fail("At least one input file must be specified");
        }
        return nullptr;
    }
    running_ = true;
    State.BreakRequested = false;
    finished_ = false;
    terminated_ = false;
    IdleEvent.Reset();
    if (!Async) {
        guard.unlock();
        execute();
        return nullptr;
    }
    worker_ = std::make_unique<TConvertThread>([this] { execute(); }, Priority);
    return worker_.get();
}

void TFFmpeg::execute() {
    TInsideJob inside;
    runThread_ = std::this_thread::get_id();
    auto guarded = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            FFLogger()->Log(this, llQuiet, e.what());
            exceptionRaised_ = true;
            std::lock_guard guard(runLock_);
            exceptionMsg_ = e.what();
        }
    };
    guarded([this] {
        finished_ = false;
        Transcode();
        finished_ = State.Finished && !State.BreakRequested;
    });
    guarded([this] { freeConversionResources(); });
    guarded([this] { DoTerminate(); });
    runThread_ = std::thread::id{};
    IdleEvent.Set();
}

bool TFFmpeg::onRunThread() const {
    return runThread_.load() == std::this_thread::get_id();
}

void TFFmpeg::DoTerminate() {
    std::function<void(TFFmpeg*)> callback;
    {
        std::lock_guard guard(runLock_);
        running_ = false;
        terminated_ = true;
        callback = OnTerminateCallback;
    }
    if (callback) callback(this);
}

void TFFmpeg::Stop(bool Wait) {
    std::unique_lock guard(runLock_);
    if (running_) {
        State.BreakRequested = true;
        PauseGate.Resume();
        if (worker_ && worker_->Suspended()) worker_->Resume();
        guard.unlock();
        if (Wait && !onRunThread()) WaitServingMainThread(IdleEvent);
    } else if (!terminated_) {
        // Never started: its end is reported on a thread of its own.
        terminated_ = true;
        TerminateEvent.Reset();
        terminateThread_ = std::make_unique<TDoTerminateThread>([this] {
            {
                TInsideJob inside;
                freeConversionResources(); // an output never written to is not left behind
                DoTerminate();
            }
            TerminateEvent.Set();
        });
        guard.unlock();
        if (Wait) WaitServingMainThread(TerminateEvent);
    }
}

void TFFmpeg::Pause() {
    if (running_) PauseGate.Pause();
}

void TFFmpeg::Resume() {
    PauseGate.Resume();
}

// ---------------------------------------------------------------- TFFmpegList

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> job) {
    items_.push_back(std::move(job));
    return Count() - 1;
}

void TFFmpegList::Delete(int index) {
    items_.erase(items_.begin() + index);
}

void TFFmpegList::Clear() {
    items_.clear();
}

int TFFmpegList::IndexOf(const TFFmpeg* job) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == job) return i;
    return -1;
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeAll() {
    return std::exchange(items_, {});
}

// ---------------------------------------------------------------- TCustomFFmpegComponent

TCustomFFmpegComponent::TCustomFFmpegComponent() : probe_(std::make_unique<TAVProbe>()) {}

TCustomFFmpegComponent::~TCustomFFmpegComponent() {
    // Running jobs are stopped and waited for; jobs that never ran are freed without reports.
    std::vector<TFFmpeg*> running;
    {
        std::lock_guard guard(terminateLock_);
        pendingCount_ = 0;
        for (int i = 0; i < list_.Count(); ++i)
            if (list_[i]->Running()) running.push_back(list_[i]);
    }
    for (TFFmpeg* job : running)
        job->Stop(true);
    reapDeliveries(true);
    // No event delivery is still inside.
    { auto g = LockServingMainThread(hookLock_); }
    { auto g = LockServingMainThread(previewLock_); }
    { auto g = LockServingMainThread(progressLock_); }
    { auto g = LockServingMainThread(terminateLock_); }
    std::vector<std::unique_ptr<TFFmpeg>> jobs = list_.TakeAll();
    jobs.clear();
    retired_.clear();
    if (ff::av_free)
        probe_.reset();
    else
        probe_.release(); // nothing was opened without the libraries
}

bool TCustomFFmpegComponent::CodecLibsLoaded() const {
    return FFLoader().LibsLoaded(ConverterLibraries);
}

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
    throw FFmpegException(FormatText("Cannot %s while working.", operation));
}

void TCustomFFmpegComponent::checkWorking(const char* operation) const {
    if (working_) raiseWorking(operation);
}

int TCustomFFmpegComponent::previewFlags() const {
    return (preview_ ? PreviewWindowFlag : 0) | (previewBitmap_ ? PreviewBitmapFlag : 0);
}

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
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

void TCustomFFmpegComponent::resetState() {
    finishedCount_ = 0;
    nextTask_ = -1;
    pendingCount_ = 0;
    allFinished_ = false;
    background_ = false;
    working_ = false;
}

void TCustomFFmpegComponent::freeRetiredJobs() {
    if (insideJob > 0) return;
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
        if (working_ && !allFinished_) throw FFmpegException("Cannot ClearTasks while working.");
        jobs = list_.TakeAll();
        resetState();
        std::lock_guard errorGuard(errorLock_);
        lastErrorText_.clear();
        if (insideJob > 0) {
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
    return TaskIndex >= 0 && TaskIndex < list_.Count() ? list_[TaskIndex] : nullptr;
}

int TCustomFFmpegComponent::TasksCount() const {
    std::lock_guard guard(terminateLock_);
    return list_.Count();
}

TAVProbe* TCustomFFmpegComponent::InputProbe(int TaskIndex, int FileIndex) const {
    TFFmpeg* job = Task(TaskIndex);
    if (!job || FileIndex < 0 || FileIndex >= MaxFiles) return nullptr;
    return job->Probes[FileIndex].get();
}

int TCustomFFmpegComponent::AddTask(const std::string& FileName, const TInputOptions* Options) {
    checkWorking("AddTask");
    freeRetiredJobs();
    auto setError = [this](const std::string& text) {
        std::lock_guard guard(errorLock_);
        lastErrorText_ = text;
    };
    if (!CodecLibsLoaded()) {
        setError("The codec libraries are not loaded.");
        return -1;
    }
    auto job = std::make_unique<TFFmpeg>();
    try {
        job->Reset();
        job->Options.Verbose = verbosity_;
        job->SetPreviewFlags(previewFlags());
        TFFmpeg* j = job.get();
        job->Hooks.PreviewCallback = [this, j](TBitmap& bitmap, int32_t frameNumber, int64_t pts) {
            DoPreviewBitmap(j, bitmap, frameNumber, pts);
        };
        const int slot = job->NbInputFiles;
        if (Options) {
            auto record = std::make_unique<TInputOptions>(*Options);
            if (record->FileName.empty()) record->FileName = FileName;
            for (const auto& [name, value] : ReadExtOptions(record->ExtOptions))
                if (!inputSkipped.count(name)) job->ParseOption(name, value);
            for (const auto& [name, value] : InputOptionPairs(*record))
                job->ParseOption(name, value);
            job->InputOptions[slot] = std::move(record);
        }
        if (!job->OpenInput(FileName)) {
            setError(job->LastErrorText());
            return -1;
        }
        job->Probes[slot] = std::make_unique<TAVProbe>();
        job->Probes[slot]->AttachContext(job->State.InputFiles[slot]->Ctx);
        job->State.OnProgress = [this, j](const TProgressReport& report) { DoProgress(j, report); };
        job->OnTerminateCallback = [this](TFFmpeg* ended) { DoTerminate(ended); };
        std::lock_guard guard(terminateLock_);
        return list_.Add(std::move(job));
    } catch (const std::exception& e) {
        setError(e.what());
        return -1;
    }
}

bool TCustomFFmpegComponent::SetOutputFile(int TaskIndex, const std::string& FileName,
                                           const TOutputOptions* Options) {
    checkWorking("SetOutputFile");
    TFFmpeg* job = Task(TaskIndex);
    auto setError = [this](const std::string& text) {
        std::lock_guard guard(errorLock_);
        lastErrorText_ = text;
    };
    if (!job) {
        setError(FormatText("Invalid task index %d", TaskIndex));
        return false;
    }
    if (job->NbOutputFiles >= MaxFiles) {
        setError(FormatText("max output files %d reached", MaxFiles));
        return false;
    }
    const int slot = job->NbOutputFiles;
    try {
        applySetOutputFile(*job, slot, FileName, Options);
        return true;
    } catch (const std::exception& e) {
        setError(e.what());
        return false;
    }
}

void TCustomFFmpegComponent::applySetOutputFile(TFFmpeg& job, int slot, const std::string& fileName,
                                                const TOutputOptions* options) {
    TDefaultList defaults;
    std::vector<TOptionPair> ext;
    if (options) {
        auto record = std::make_unique<TOutputOptions>(*options);
        if (record->FileName.empty()) record->FileName = fileName;
        const TOutputOptions& o = *record;
        job.OutputOptions[slot] = std::move(record);
        const TOptionPair defs[] = {{"acodec", o.AudioCodec},    {"vcodec", o.VideoCodec},
                                    {"scodec", o.SubtitleCodec}, {"apre", o.AudioPreset},
                                    {"vpre", o.VideoPreset},     {"spre", o.SubtitlePreset},
                                    {"s", o.FrameSize},          {"vf", o.VideoFilters}};
        for (const auto& [name, value] : defs)
            defaults.Set("def_" + name, value);
        ext = ReadExtOptions(o.ExtOptions);
        for (const auto& [line, value] : ext) {
            const std::string name = line == "vfilters" ? "vf" : line;
            if (!streamDefaults.count(name) || value.empty()) continue;
            if (defaults.Def(name).empty()) defaults.Def(name) = value;
            defaults.Set(name, value);
        }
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
    if (job.OpenOutput(fileName, options && options->Join) < 0) {
        job.OutputOptions[slot] = std::make_unique<TOutputOptions>();
        throw FFmpegException(job.LastErrorText());
    }
    if (!options) return;
    for (const auto& [line, value] : ext) {
        const auto& before = optionsBefore(line);
        if (before.empty()) continue;
        for (const std::string& name : before)
            applyWhenSet(job, name, defaults.Take(name));
        job.ParseOption(line, value);
    }
}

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

void TCustomFFmpegComponent::StartTask(int N) {
    checkWorking("StartTask");
    freeRetiredJobs();
    int count;
    {
        std::lock_guard guard(terminateLock_);
        count = list_.Count();
        finishedCount_ = 0;
        nextTask_ = 0;
        pendingCount_ = count;
        allFinished_ = false;
        background_ = N > 0;
        working_ = true;
    }
    if (count == 0) {
        // Nothing to run: the batch has ended at once.
        working_ = false;
        std::lock_guard guard(terminateLock_);
        finalNotification();
        return;
    }
    int left = N;
    while (pendingCount_ > 0) {
        LaunchNext();
        if (N > 0 && --left == 0) break;
    }
    freeRetiredJobs();
}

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
        if (background) {
            if (TConvertThread* worker = job->Start(true, threadPriority_)) worker->Resume();
            return;
        }
    }
    job->Start(false, threadPriority_);
}

void TCustomFFmpegComponent::Pause() {
    std::lock_guard guard(terminateLock_);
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
    std::lock_guard guard(hookLock_);
    hookInfo_ = {list_.IndexOf(job), &bitmap, frameNumber, pts, update, stopHook};
    {
        std::lock_guard canvas(bitmap.CanvasLock());
        handler(this, &hookInfo_);
    }
    update = hookInfo_.Update;
    stopHook = hookInfo_.StopHook;
}

void TCustomFFmpegComponent::DoPreviewBitmap(TFFmpeg* job, TBitmap& bitmap, int32_t frameNumber,
                                             int64_t pts) {
    TPreviewBitmapEvent handler = OnPreviewBitmap.Get();
    if (!handler) return;
    auto guard = LockServingMainThread(previewLock_);
    previewInfo_ = {list_.IndexOf(job), &bitmap, frameNumber, pts};
    if (triggerEventInMainThread_ && !IsMainThread())
        CallInMainThread([&] { handler(this, previewInfo_); });
    else
        handler(this, previewInfo_);
}

void TCustomFFmpegComponent::DoProgress(TFFmpeg* job, const TProgressReport& r) {
    TProgressEvent handler = OnProgress.Get();
    if (!handler) return;
    auto guard = LockServingMainThread(progressLock_);
    progressInfo_ = {list_.IndexOf(job), r.FileIndex,   r.FrameNumber,     r.FPS,          r.Quality,
                     r.BitRate,          r.CurrentSize, r.CurrentDuration, r.TotalDuration};
    if (triggerEventInMainThread_ && !IsMainThread())
        CallInMainThread([&] { handler(this, &progressInfo_); });
    else
        handler(this, &progressInfo_);
}

void TCustomFFmpegComponent::DoTerminate(TFFmpeg* job) {
    std::lock_guard guard(terminateLock_);
    if (TTerminateEvent handler = OnTerminate.Get()) {
        terminateInfo_ = {list_.IndexOf(job), job->Finished(), job->ExceptionRaised(), job->ExceptionMsg()};
        deliverTerminate(handler, terminateInfo_);
    }
    ++finishedCount_;
    if (pendingCount_ < 1) {
        if (finishedCount_ >= list_.Count()) finalNotification();
    } else if (background_) {
        LaunchNext();
    }
}

void TCustomFFmpegComponent::finalNotification() {
    allFinished_ = true;
    if (TTerminateEvent handler = OnTerminate.Get()) {
        terminateInfo_ = {-1, true, false, {}};
        deliverTerminate(handler, terminateInfo_);
    }
}

void TCustomFFmpegComponent::deliverTerminate(const TTerminateEvent& handler, const TTerminateInfo& info) {
    if (!background_) {
        handler(this, info);
        return;
    }
    reapDeliveries(false);
    std::lock_guard guard(deliveriesLock_);
    auto thread =
        std::make_unique<TDoTerminateThread>([this, handler, copy = info, previous = lastDelivery_] {
            if (previous) previous->Wait();
            handler(this, copy);
        });
    lastDelivery_ = thread->Done();
    deliveries_.push_back(std::move(thread));
}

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
