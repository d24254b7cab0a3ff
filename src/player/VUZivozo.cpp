#include "VUZivozo.h"

#include "FFPlay.h"
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PlayerClock.h"
#include "PlayerCore.h"
#include "PlayerEventLoop.h"
#include "PlayerWait.h"

#include <cmath>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// Sound drivers by property value; the default leaves the choice (and SDL_AUDIODRIVER) to SDL.
const char* audioDriverName(TAudioDriver driver) {
    switch (driver) {
    case adDirectSound:
        return "dsound";
    case adWaveOut:
        return "waveout";
    default:
        return "";
    }
}

int64_t microseconds(double seconds) {
    return std::llround(seconds * 1000000.0);
}

// Tries to take the lock for up to the time given.
bool tryLockFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// SDL's sound is started once for each session and ended once.
bool startSound(TPlaySession& session, std::string& error) {
    // SDL would take SIGINT and SIGTERM for its event queue, which nobody reads here: the program must
    // still end on them.
    ff::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (ff::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = ff::SDL_GetError();
        return false;
    }
    session.SoundStarted = true;
    return true;
}

void endSound(TPlaySession& session) {
    if (session.SoundStarted.exchange(false)) ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

// --- TPlayerCore ---

TPlayerCore::TPlayerCore(TCustomPlayer& owner) : Owner(owner) {}

TPlayerCore::~TPlayerCore() {
    reapSessions();
}

std::shared_ptr<TPlayback> TPlayerCore::Playback() const {
    std::lock_guard guard(playbackLock_);
    return session_ ? session_->Playback : nullptr;
}

std::shared_ptr<TPlayback> TPlayerCore::PlaybackOf(const TPlaySession& session) const {
    std::lock_guard guard(playbackLock_);
    return session.Playback;
}

void TPlayerCore::SetLastErrorText(const std::string& text) {
    std::lock_guard guard(stateLock_);
    lastErrorText_ = text;
}

std::string TPlayerCore::LastErrorText() const {
    std::lock_guard guard(stateLock_);
    return lastErrorText_;
}

std::string TPlayerCore::FileName() const {
    std::lock_guard guard(stateLock_);
    return fileName_;
}

TPlayerDisplay* TPlayerCore::Display() const {
    std::lock_guard guard(stateLock_);
    return display_;
}

void TPlayerCore::ReportError(const std::string& text, bool store) {
    FFLogger()->Log(&Owner, llError, text);
    if (store) SetLastErrorText(text);
}

bool TPlayerCore::Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused) {
    if (!Owner.CodecLibsLoaded()) {
        ReportError("libav or libsdl not loaded.", true);
        return false;
    }
    Stop(true);

    if (const char* driver = audioDriverName(AudioDriver); *driver) setenv("SDL_AUDIODRIVER", driver, 1);
    auto session = std::make_shared<TPlaySession>();
    std::string sdlError;
    if (!startSound(*session, sdlError)) {
        ReportError(FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                               display ? display->Handle() : 0, sdlError.c_str()),
                    true);
        return false;
    }
    if (display) {
        FFLogger()->LogFmt(&Owner, llDebug, "using audio driver: %s\n",
                           ff::SDL_GetCurrentAudioDriver() ? ff::SDL_GetCurrentAudioDriver() : "");
    }
    if (DisableDisplay) DisableVideo = true;
    session->Display = DisableDisplay ? nullptr : display;

    std::shared_ptr<TPlayback> pb = OpenPlayback(*this, *session, fileName, startPaused);
    if (!pb) {
        endSound(*session);
        resetPlaybackValues();
        return false;
    }
    {
        std::lock_guard guard(playbackLock_);
        if (session_) ended_.push_back(session_);
        session->Playback = pb;
        session_ = session;
    }
    {
        std::lock_guard guard(stateLock_);
        fileName_ = fileName;
        display_ = display;
    }
    Probe.AttachContext(pb->FormatContext);
    raiseFileOpen(*pb, display);
    if (session->Display) {
        session->Display->SetListener(
            [events = session->Events](TDisplayNotice notice, int width, int height) {
                if (notice == dnResize)
                    events->Push(TPlayerEvent{peVideoResize, width, height});
                else
                    events->Push(peVideoExpose);
            });
    }
    pb->ReadGate.Set();
    session->EventThread = std::thread(&TPlayerCore::eventThread, this, session.get());
    session->PlayThread = std::thread(&TPlayerCore::playThread, this, session.get());
    return true;
}

void TPlayerCore::raiseFileOpen(TPlayback& pb, TPlayerDisplay* display) {
    const int64_t duration = pb.PictureSequence ? 0 : pb.Duration;
    int frameWidth = -1;
    int frameHeight = -1;
    if (pb.VideoSt && pb.CodedWidth > 0) {
        frameWidth = pb.CodedWidth;
        frameHeight = pb.CodedHeight;
    }
    int screenWidth = ScreenWidth;
    int screenHeight = ScreenHeight;
    const auto raise = [&] {
        if (const TFileOpenEvent handler = Owner.OnFileOpen.Get())
            handler(&Owner, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    };
    try {
        if (TriggerEventInMainThread && !IsMainThread())
            CallInMainThread(raise);
        else
            raise();
    } catch (const std::exception& e) {
        ReportError(e.what(), false);
    }
    if ((screenWidth == 0 || screenHeight == 0) && display) display->GetClientSize(screenWidth, screenHeight);
    ScreenWidth = screenWidth;
    ScreenHeight = screenHeight;
}

void TPlayerCore::Stop(bool wait) {
    std::shared_ptr<TPlaySession> session;
    {
        std::lock_guard guard(playbackLock_);
        session = session_;
    }
    std::shared_ptr<TPlayback> pb = session ? PlaybackOf(*session) : nullptr;
    if (pb) {
        if (pb->Paused) {
            TogglePause(*pb);
            StepFlag = false;
        }
        session->Events->Push(peQuitRequest);
    }
    if (wait && pb) {
        for (int counter = 1;;) {
            if (WaitServing(session->PlayThreadFinished, 100ms, [] { return true; })) break;
            if (!PlaybackOf(*session)) break;
            std::unique_lock lock(EventLoopLock, std::defer_lock);
            if (!tryLockFor(lock, 100ms)) continue;
            if (!PlaybackOf(*session)) break;
            ++counter;
            if ((counter > 10 && pb->Reading) || counter > 20) {
                Teardown(*session);
                break;
            }
            session->Events->Push(peQuitRequest);
        }
    }
    if (wait) reapSessions();
}

void TPlayerCore::Teardown(TPlaySession& session) {
    std::shared_ptr<TPlayback> pb = PlaybackOf(session);
    if (!pb) return;
    if (session.Display) session.Display->SetListener({});
    ClosePlayback(*pb);
    {
        std::lock_guard guard(playbackLock_);
        session.Playback.reset();
    }
    resetPlaybackValues();
    endSound(session);
}

void TPlayerCore::resetPlaybackValues() {
    {
        std::lock_guard guard(positionLock_);
        positionReported_ = false;
        lastReportedPosition_ = 0;
    }
    CurrentPosition = -1;
    SeekInProgress = false;
    SeekDone.Set();
}

void TPlayerCore::reapSessions() {
    std::vector<std::shared_ptr<TPlaySession>> sessions;
    {
        std::lock_guard guard(playbackLock_);
        sessions = ended_;
        if (session_) sessions.push_back(session_);
    }
    const auto self = std::this_thread::get_id();
    for (const std::shared_ptr<TPlaySession>& s : sessions) {
        if (s->PlayThread.joinable() && s->PlayThread.get_id() != self) {
            WaitServing(s->PlayThreadFinished, 20ms);
            s->PlayThread.join();
        }
        // A handler that stops the player runs while the event thread waits for it: that thread ends later.
        const bool inHandler = s->InHandler && IsMainThread();
        if (s->EventThread.joinable() && s->EventThread.get_id() != self && !inHandler) {
            WaitServing(s->EventThreadFinished, 20ms);
            s->EventThread.join();
        }
        endSound(*s);
    }
    std::lock_guard guard(playbackLock_);
    std::erase_if(ended_, [](const std::shared_ptr<TPlaySession>& s) {
        return !s->PlayThread.joinable() && !s->EventThread.joinable();
    });
}

void TPlayerCore::playThread(TPlaySession* session) {
    ReportState(*session, psPlay);
    try {
        PlayerEventLoop(*this, *session);
    } catch (const std::exception& e) {
        FFLogger()->Log(&Owner, llFatal, std::string("PlayThread Exception: ") + e.what());
        std::lock_guard lock(EventLoopLock);
        Teardown(*session);
    }
    endSound(*session);
    ReportState(*session, psStop);
    session->PlayThreadFinished.Set();
}

void TPlayerCore::deliver(TPlaySession& session, const std::function<void()>& routine) {
    const auto guarded = [&] {
        session.InHandler = true;
        try {
            routine();
        } catch (...) {
            session.InHandler = false;
            throw;
        }
        session.InHandler = false;
    };
    try {
        if (TriggerEventInMainThread)
            CallInMainThread(guarded);
        else
            guarded();
    } catch (const std::exception& e) {
        ReportError(e.what(), false);
    }
}

void TPlayerCore::eventThread(TPlaySession* session) {
    for (;;) {
        const TRingEvent event = session->Ring.Take();
        if (event.Kind == rkPosition) {
            deliver(*session, [&] {
                if (const TPositionEvent handler = Owner.OnPosition.Get()) handler(&Owner, event.Position);
            });
        } else if (event.Kind == rkState) {
            deliver(*session, [&] {
                if (const TPlayStateEvent handler = Owner.OnState.Get()) handler(&Owner, event.State);
            });
            if (event.State == psStop) break;
        } else if (event.Kind == rkQuit) {
            break;
        }
        session->Ring.WaitNotEmpty();
    }
    session->EventThreadFinished.Set();
}

void TPlayerCore::ReportState(TPlayState state) {
    std::shared_ptr<TPlaySession> session;
    {
        std::lock_guard guard(playbackLock_);
        session = session_;
    }
    if (session) ReportState(*session, state);
}

void TPlayerCore::ReportState(TPlaySession& session, TPlayState state) {
    {
        std::lock_guard guard(stateLock_);
        state_ = state;
    }
    if (Owner.OnState)
        session.Ring.Queue({rkState, state, 0});
    else if (state == psStop)
        session.Ring.Queue({rkQuit, state, 0});
}

void TPlayerCore::Pause() {
    std::shared_ptr<TPlayback> pb = Playback();
    if (!pb || pb->Paused) return;
    TogglePause(*pb);
    StepFlag = false;
    ReportState(pb->Session, psPause);
}

void TPlayerCore::Resume() {
    std::shared_ptr<TPlayback> pb = Playback();
    if (!pb || !pb->Paused) return;
    TogglePause(*pb);
    StepFlag = false;
    ReportState(pb->Session, psResume);
}

bool TPlayerCore::Paused() const {
    std::shared_ptr<TPlayback> pb = Playback();
    return !pb || pb->Paused;
}

void TPlayerCore::Seek(uint8_t flags, bool wait, int64_t position) {
    std::shared_ptr<TPlayback> pb = Playback();
    if (!pb) return;
    if (flags & AVSEEK_FLAG_BYTE) {
        RequestSeek(*pb, flags, wait, 0, position);
        return;
    }
    // A container without a duration sets no bound.
    if (pb->Duration >= 0 && position > pb->Duration) position = pb->Duration;
    // To the start: the key frame at or before it (a forward search lands on the second group of pictures).
    const int64_t increment = position <= 0 ? 1 : 0;
    if (position <= 0) flags |= AVSEEK_FLAG_BACKWARD;
    RequestSeek(*pb, flags, wait, increment, position + pb->StartTime);
}

void TPlayerCore::SeekBy(uint8_t flags, bool wait, double increment) {
    std::shared_ptr<TPlayback> pb = Playback();
    if (!pb) return;
    int64_t target = 0;
    int64_t step = 0;
    if (flags & AVSEEK_FLAG_BYTE) {
        const int64_t bitRate = pb->BitRate;
        step = bitRate ? std::llround(increment * bitRate / 8.0) : std::llround(increment * 180000.0);
        target = pb->InputBytePosition + step;
    } else {
        double master = 0;
        {
            std::lock_guard lock(pb->PictQLock);
            master = MasterClockLocked(*pb);
        }
        step = microseconds(increment);
        target = microseconds(master + increment);
    }
    RequestSeek(*pb, flags, wait, step, target);
}

void TPlayerCore::SetAspectRatio(float value) {
    if (AspectRatio.exchange(value) == value) return;
    if (std::shared_ptr<TPlayback> pb = Playback()) pb->Session.Events->Push(peRelayout);
}

TBitmap* TPlayerCore::GetCurrentFrame(int64_t& pts) {
    if (!frameConverter_.Bitmap) frameConverter_.Bitmap = std::make_unique<TBitmap>();
    TBitmap& bitmap = *frameConverter_.Bitmap;
    pts = -1;
    std::lock_guard loop(EventLoopLock);
    std::shared_ptr<TPlayback> pb = Playback();
    if (!pb || !pb->VideoSt) {
        bitmap.SetSize(0, 0);
        return &bitmap;
    }
    bitmap.SetSize(pb->CodedWidth, pb->CodedHeight);
    std::lock_guard lock(pb->PictQLock);
    const int index = pb->PictQSize == 0 && pb->LastShownIndex >= 0 ? pb->LastShownIndex : pb->PictQRIndex;
    TVideoPicture& vp = pb->PictQ[index];
    pts = microseconds(vp.Pts) - pb->StartTime;
    std::lock_guard overlay(vp.OverlayLock);
    if (vp.HasOverlay()) {
        const uint8_t* const data[4] = {vp.Planes[0], vp.Planes[1], vp.Planes[2], nullptr};
        const int lines[4] = {vp.Pitches[0], vp.Pitches[1], vp.Pitches[2], 0};
        if (!ConvertToBitmap(frameConverter_, data, lines, AV_PIX_FMT_YUV420P, vp.Height, vp.Width))
            bitmap.SetSize(0, 0);
    }
    return &bitmap;
}

void TPlayerCore::PositionUpdate(TPlayback& pb) {
    if (pb.PictureSequence) return;
    double clock = 0;
    if (pb.VideoSt)
        clock = VideoClock(pb);
    else if (pb.AudioSt)
        clock = AudioClock(pb);
    else
        return;
    int64_t position = microseconds(clock) - pb.StartTime;
    if (!pb.VideoSt && pb.AudioDuration > 0 && position >= pb.AudioDuration && pb.Duration > position)
        position = pb.Duration;
    // Decoders drop the encoder's padding, so the sound clock stops short of the container's duration:
    // sound that was played to its end is at the end.
    if (!pb.VideoSt && pb.EndReached && pb.Duration > position) position = pb.Duration;
    CurrentPosition = position;

    std::lock_guard guard(positionLock_);
    if (pb.Duration > 0 && position >= pb.Duration) {
        position = pb.Duration;
        if (lastReportedPosition_ != position) lastReportedPosition_ = 0;
    }
    if (!positionReported_ || std::llabs(position - lastReportedPosition_) > 10000) {
        positionReported_ = true;
        lastReportedPosition_ = position;
        if (Owner.OnPosition) pb.Session.Ring.Queue({rkPosition, psPlay, position});
    }
    if (!pb.CaptureInput && !pb.EndReported && pb.EndReached) {
        if (pb.VideoSt) pb.EndReported = true;
        ReportState(pb.Session, psEnd);
    }
}

void TPlayerCore::RunHook(TPlayback& pb, const AVFrame* frame, TVideoPicture& vp, double pts) {
    if (!Hook) return;
    std::lock_guard guard(hookLock_);
    const THookEvent handler = Owner.OnHook.Get();
    if (!handler) return;
    if (!ConvertToBitmap(hookConverter_, frame)) {
        ReportError("Cannot initialize the toRGB conversion context", false);
        return;
    }
    TBitmap* bitmap = hookConverter_.Bitmap.get();
    try {
        std::lock_guard canvas(bitmap->CanvasLock());
        handler(&Owner, bitmap, microseconds(pts) - pb.StartTime);
    } catch (const std::exception& e) {
        ReportError(std::string("Error occurs OnHook: ") + e.what(), false);
        return;
    } catch (...) {
        ReportError("Error occurs OnHook: unknown exception", false);
        return;
    }
    uint8_t* const data[4] = {vp.Planes[0], vp.Planes[1], vp.Planes[2], nullptr};
    const int lines[4] = {vp.Pitches[0], vp.Pitches[1], vp.Pitches[2], 0};
    if (!ConvertFromBitmap(hookConverter_, *bitmap, data, lines, AV_PIX_FMT_YUV420P, vp.Height, vp.Width))
        ReportError("Cannot initialize the fromRGB conversion context", false);
}

void TPlayerCore::ClearHook() {
    std::lock_guard guard(hookLock_);
    Owner.OnHook = nullptr;
}

// --- TCustomPlayer ---

TCustomPlayer::TCustomPlayer() : core_(std::make_unique<TPlayerCore>(*this)) {}

TCustomPlayer::~TCustomPlayer() {
    OnPosition = nullptr;
    OnState = nullptr;
    core_->ClearHook();
    core_->Stop(true);
}

bool TCustomPlayer::CodecLibsLoaded() const {
    return FFLoader().LibsLoaded(PlayerLibraries);
}

bool TCustomPlayer::LoadCodecLibs(const std::string& Folder) {
    TFFmpegLoader& loader = FFLoader();
    loader.LibraryPath = Folder;
    if (loader.LoadLibs(PlayerLibraries)) return true;
    core_->SetLastErrorText(loader.LastErrorText());
    return false;
}

bool TCustomPlayer::Open(const std::string& FileName, TPlayerDisplay* Display, bool StartPaused) {
    return core_->Open(FileName, Display, StartPaused);
}
void TCustomPlayer::Stop(bool Wait) {
    core_->Stop(Wait);
}
void TCustomPlayer::Pause() {
    core_->Pause();
}
void TCustomPlayer::Resume() {
    core_->Resume();
}
bool TCustomPlayer::Paused() const {
    return core_->Paused();
}
void TCustomPlayer::Seek(uint8_t Flags, bool Wait, int64_t Position) {
    core_->Seek(Flags, Wait, Position);
}
void TCustomPlayer::SeekBy(uint8_t Flags, bool Wait, double Increment) {
    core_->SeekBy(Flags, Wait, Increment);
}
TBitmap* TCustomPlayer::CurrentFrame() {
    int64_t pts = 0;
    return core_->GetCurrentFrame(pts);
}
TBitmap* TCustomPlayer::GetCurrentFrame(int64_t& APTS) {
    return core_->GetCurrentFrame(APTS);
}

TAVProbe& TCustomPlayer::AVProbe() {
    return core_->Probe;
}
std::string TCustomPlayer::LastErrorText() const {
    return core_->LastErrorText();
}
int64_t TCustomPlayer::CurrentPosition() const {
    return core_->CurrentPosition;
}
std::string TCustomPlayer::FileName() const {
    return core_->FileName();
}
TPlayerDisplay* TCustomPlayer::Display() const {
    return core_->Display();
}

float TCustomPlayer::AspectRatio() const {
    return core_->AspectRatio;
}
void TCustomPlayer::SetAspectRatio(float Value) {
    core_->SetAspectRatio(Value);
}
TAudioDriver TCustomPlayer::AudioDriver() const {
    return core_->AudioDriver;
}
void TCustomPlayer::SetAudioDriver(TAudioDriver Value) {
    core_->AudioDriver = Value;
}
TAudioVolume TCustomPlayer::AudioVolume() const {
    return core_->AudioVolume;
}
void TCustomPlayer::SetAudioVolume(TAudioVolume Value) {
    core_->AudioVolume = std::clamp(Value, 0, 128);
}
bool TCustomPlayer::DisableAudio() const {
    return core_->DisableAudio;
}
void TCustomPlayer::SetDisableAudio(bool Value) {
    core_->DisableAudio = Value;
}
bool TCustomPlayer::DisableVideo() const {
    return core_->DisableVideo;
}
void TCustomPlayer::SetDisableVideo(bool Value) {
    core_->DisableVideo = Value;
}
bool TCustomPlayer::DisableDisplay() const {
    return core_->DisableDisplay;
}
void TCustomPlayer::SetDisableDisplay(bool Value) {
    core_->DisableDisplay = Value;
}
bool TCustomPlayer::Mute() const {
    return core_->Mute;
}
void TCustomPlayer::SetMute(bool Value) {
    core_->Mute = Value;
}
int TCustomPlayer::FrameWidth() const {
    return core_->FrameWidth;
}
void TCustomPlayer::SetFrameWidth(int Value) {
    core_->FrameWidth = Value;
}
int TCustomPlayer::FrameHeight() const {
    return core_->FrameHeight;
}
void TCustomPlayer::SetFrameHeight(int Value) {
    core_->FrameHeight = Value;
}
bool TCustomPlayer::Hook() const {
    return core_->Hook;
}
void TCustomPlayer::SetHook(bool Value) {
    core_->Hook = Value;
}
int TCustomPlayer::ScreenWidth() const {
    return core_->ScreenWidth;
}
void TCustomPlayer::SetScreenWidth(int Value) {
    core_->ScreenWidth = Value;
}
int TCustomPlayer::ScreenHeight() const {
    return core_->ScreenHeight;
}
void TCustomPlayer::SetScreenHeight(int Value) {
    core_->ScreenHeight = Value;
}
bool TCustomPlayer::TriggerEventInMainThread() const {
    return core_->TriggerEventInMainThread;
}
void TCustomPlayer::SetTriggerEventInMainThread(bool Value) {
    core_->TriggerEventInMainThread = Value;
}
TVideoDriver TCustomPlayer::VideoDriver() const {
    return core_->VideoDriver;
}
void TCustomPlayer::SetVideoDriver(TVideoDriver Value) {
    core_->VideoDriver = Value;
}
