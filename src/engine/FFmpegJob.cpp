/*
 * Runs one conversion job and reports its end. Start runs execute either on the calling thread or
 * on a TConvertThread worker; execute transcodes, records the outputs' outcome, frees the job's
 * resources, then calls DoTerminate, which hands the job to OnTerminateCallback. Stop breaks a
 * running job through State.BreakRequested and the pause gate, and waits on IdleEvent while
 * serving the main thread; a job that never started has its end reported on a thread of its own.
 * runLock_ guards the running and terminated flags, the messages and the callback read.
 */
#include "FFmpegJob.h"

#include "FFmpegLoader.h"
#include "MainThread.h"

#include <memory>

namespace {

// How deep the calling thread is inside a job's own run or termination.
thread_local int insideJob = 0;

} // namespace

// The counter counts nesting, so a termination inside a run keeps InsideJob true until both have
// left.
TInsideJob::TInsideJob() {
    ++insideJob;
}

TInsideJob::~TInsideJob() {
    --insideJob;
}

bool InsideJob() {
    return insideJob > 0;
}

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
    // A job that never ran is freed without a termination report.
    if (running_) Stop(true);
    worker_.reset(); // waits for the worker to leave
    // The thread that reports a never-started job's end is joined before the resources are freed.
    if (terminateThread_) terminateThread_->Join();
    terminateThread_.reset();
    freeConversionResources();
}

void TFFmpeg::Reset() {
    // Frees what an earlier run held and clears every slot, record and flag, so the job can be
    // filled again.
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
    shortfall_.clear();
    keptAs_.clear();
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
    // Deinterlaces when either the job's option or the caller asks for it.
    Hooks.PreProcessInPlace(frame, pts, Options.DoDeinterlace || deinterlace);
}

void TFFmpeg::PreviewFrame(const AVFrame* picture, int64_t pts) {
    Hooks.Preview(picture, pts);
}

void TFFmpeg::WaitIfPaused() {
    // State.BreakRequested is passed so that a stop can end the wait.
    PauseGate.Wait(State.BreakRequested);
}

int TFFmpeg::PreviewFlags() const {
    return Hooks.PreviewFlags();
}

void TFFmpeg::freeConversionResources() {
    // The probes look at the inputs without owning them.
    for (auto& p : Probes)
        if (p) p->CloseFile();
    // Files and hooks are released only while the library entry points are loaded, which a
    // resolved av_free stands for.
    if (ff::av_free) {
        ReleaseFiles();
        Hooks.Free();
    }
}

// Ends a job that cannot start: the message is logged and stored, and the end is reported through
// DoTerminate without a run.
void TFFmpeg::fail(const std::string& message) {
    FFLogger()->Log(this, llQuiet, message);
    exceptionRaised_ = true;
    {
        std::lock_guard guard(runLock_);
        exceptionMsg_ = message;
    }
    DoTerminate();
}

// Returns nullptr when the job is running or already ended, when it lacks inputs or outputs (after
// reporting its end), and after a synchronous run, which has ended by then; only an asynchronous
// start returns the worker, which the caller resumes.
TConvertThread* TFFmpeg::Start(bool Async, TThreadPriority Priority) {
    std::unique_lock guard(runLock_);
    if (running_ || terminated_) return nullptr;
    if (NbOutputFiles == 0 || NbInputFiles == 0) {
        // The lock is released before fail, because DoTerminate takes runLock_.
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
    // IdleEvent is reset so that a waiting Stop blocks until execute sets it at the very end.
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
    // Each step's exception is logged and stored instead of passing on, so freeing and DoTerminate
    // still run after a failed transcode.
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
        // finished_ takes the transcoder's verdict only when Transcode returns without throwing.
        finished_ = State.Finished;
    });
    takeOutputsEnd();
    guarded([this] { freeConversionResources(); });
    guarded([this] { DoTerminate(); });
    runThread_ = std::thread::id{};
    // IdleEvent is set last, after the end was reported, releasing a waiting Stop.
    IdleEvent.Set();
}

void TFFmpeg::takeOutputsEnd() {
    const TOutputsEnd& end = State.OutputsEnd;
    std::lock_guard guard(runLock_);
    keptAs_ = end.KeptAs;
    // A non-empty Shortfall turns the run into a failure with the outputs' text as its message,
    // even when Transcode finished.
    if (end.Shortfall.empty()) return;
    // Not what was asked for: the job is not done.
    FFLogger()->Log(this, llQuiet, end.Text);
    finished_ = false;
    exceptionRaised_ = true;
    exceptionMsg_ = end.Text;
    shortfall_ = end.Shortfall;
}

std::string TFFmpeg::Shortfall() const {
    std::lock_guard guard(runLock_);
    return shortfall_;
}

std::string TFFmpeg::KeptAs() const {
    std::lock_guard guard(runLock_);
    return keptAs_;
}

bool TFFmpeg::onRunThread() const {
    // Lets Stop skip waiting when it is called on the job's own run thread, which would otherwise
    // wait for itself.
    return runThread_.load() == std::this_thread::get_id();
}

// The callback is copied under the lock and called outside it, because the component's handler
// calls back into this job, for example ExceptionMsg, which takes runLock_.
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
        // The flag, the opened pause gate and a resumed suspended worker let the run notice the
        // stop.
        State.BreakRequested = true;
        PauseGate.Resume();
        if (worker_ && worker_->Suspended()) worker_->Resume();
        guard.unlock();
        // Waits for IdleEvent while serving main-thread calls, unless called on the job's own run
        // thread.
        if (Wait && !onRunThread()) WaitServingMainThread(IdleEvent);
    } else if (!terminated_) {
        // Never started: its end is reported on a thread of its own.
        terminated_ = true;
        TerminateEvent.Reset();
        // The waiter's own event: a call it serves meanwhile may delete this job (its end reported, the
        // batch cleared).
        auto ended = std::make_shared<TManualResetEvent>(false);
        terminateThread_ = std::make_unique<TDoTerminateThread>([this, ended] {
            {
                TInsideJob inside;
                freeConversionResources(); // an output never written to is not left behind
                DoTerminate();
            }
            TerminateEvent.Set();
            ended->Set();
        });
        guard.unlock();
        if (Wait) WaitServingMainThread(*ended);
    }
}

void TFFmpeg::Pause() {
    // Only a running job is paused; Resume opens the gate in any state.
    if (running_) PauseGate.Pause();
}

void TFFmpeg::Resume() {
    PauseGate.Resume();
}
