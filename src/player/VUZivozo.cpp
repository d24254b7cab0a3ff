/*
 * Implements the player component: TCustomPlayer forwards its methods and property accessors to
 * TPrivate, which holds the property values (Values), the probe, the running TFFPlay and the
 * report ring. Open stops any earlier playback, starts sound, opens the file, publishes the
 * playback under playbackLock_, raises OnFileOpen, connects the display and only then starts the
 * playback's threads. Those threads call back through the TPlaybackHost methods; position and
 * state reports are queued in the ring and delivered either through a posted main-thread call or
 * on the reporting thread itself. Stop moves the playback into ended_, and reapEnded later joins
 * it, keeping for another pass any playback that is not yet Closed after its Join.
 */
#include "VUZivozo.h"

#include "AVProbe.h"
#include "FFPlay.h"
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PictureConverter.h"
#include "PlaybackHost.h"
#include "PlayerEventRing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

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

// Rounds to the nearest microsecond, so 2.0000004 s becomes 2000000.
int64_t microseconds(double seconds) {
    return std::llround(seconds * 1000000.0);
}

} // namespace

// The component's working state: its property values and options, the playback running now and those
// still ending, the reports on their way to the host, and the picture converters.
class TCustomPlayer::TPrivate final : public TPlaybackHost {
  public:
    // The owner holds this object through private_, so owner_ stays valid for as long as this
    // object exists.
    explicit TPrivate(TCustomPlayer& owner) : owner_(owner) {}
    ~TPrivate() override;

    bool Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused);
    void Stop(bool wait);
    void Pause();
    void Resume();
    bool Paused() const;
    bool SeekPending() const;
    void Seek(uint8_t flags, bool wait, int64_t position);
    void SeekBy(uint8_t flags, bool wait, double increment);
    TBitmap* GetCurrentFrame(int64_t& pts);
    void SetAspectRatio(float value);
    std::string LastErrorText() const;
    void SetLastErrorText(const std::string& text);
    std::string FileName() const;
    TPlayerDisplay* Display() const;
    // The running playback; nullptr when nothing is open.
    std::shared_ptr<TFFPlay> Playback() const;
    // Clears OnHook once no hook call runs.
    void ClearHook();

    // Playbacks read these through Settings(); Open itself may change DisableVideo, and
    // raiseFileOpen writes ScreenWidth and ScreenHeight back.
    TPlayerSettings Values;
    TAVProbe Probe;
    // Microseconds from the input's start time; resetPlaybackValues sets it back to -1 when no
    // position is known.
    std::atomic<int64_t> CurrentPosition{-1};

    // TPlaybackHost
    const TPlayOptions& Options() const override { return options_; }
    TPlayerSettings& Settings() override { return Values; }
    void Log(TLogLevel level, const std::string& text) override;
    void ReportError(const std::string& text, bool store) override;
    void ReportState(TPlayState state) override;
    void UpdatePosition(TFFPlay& playback) override;
    void RunHook(const AVFrame* frame, TVideoPicture& picture, int64_t pts) override;
    void InputClosing() override;

  private:
    void raiseFileOpen(const TFFPlay& playback, TPlayerDisplay* display);
    void queueReport(const TRingEvent& event);
    // Delivers the queued reports, in order, until the ring is empty.
    static void deliverReports(const std::shared_ptr<TPlayerEventRing>& ring, TPrivate* self);
    void deliver(const TRingEvent& event);
    // Joins the playbacks that were stopped.
    void reapEnded();
    void resetPlaybackValues();

    TCustomPlayer& owner_;
    const TPlayOptions options_;

    // Guards playback_ and ended_; UpdatePosition takes it on playback threads to check that its
    // caller is still the current playback.
    mutable std::mutex playbackLock_;
    std::shared_ptr<TFFPlay> playback_;
    std::vector<std::shared_ptr<TFFPlay>> ended_; // stopped; their threads may still run

    // Guards lastErrorText_, fileName_, display_ and state_, which both the interface thread and
    // the playback threads read and write.
    mutable std::mutex stateLock_;
    std::string lastErrorText_;
    std::string fileName_;
    TPlayerDisplay* display_ = nullptr;
    TPlayState state_ = psStop;

    // Guards the throttling state that UpdatePosition uses to decide whether a position is worth
    // reporting.
    std::mutex positionLock_;
    bool positionReported_ = false;
    int64_t lastReportedPosition_ = 0;

    // Held through a shared_ptr so that a posted delivery call keeps its own copy and can still
    // reach the ring while or after this object is destroyed.
    const std::shared_ptr<TPlayerEventRing> reports_ = std::make_shared<TPlayerEventRing>();

    TPictureZizaziror frameConverter_; // CurrentFrame (interface thread)
    TPictureZizaziror hookConverter_;  // OnHook (video thread)
    // Makes RunHook and ClearHook exclude each other, so a cleared OnHook is never called
    // afterwards.
    std::mutex hookLock_;
};

// Closes the ring and cancels the posted calls keyed by its address before joining the stopped
// playbacks, so no queued report is delivered through this object once it is gone.
TCustomPlayer::TPrivate::~TPrivate() {
    reports_->Close();
    CancelMainThreadCalls(reports_.get());
    reapEnded();
}

// A playback that reports Closed counts as nothing open, even while it is still stored in
// playback_.
std::shared_ptr<TFFPlay> TCustomPlayer::TPrivate::Playback() const {
    std::lock_guard guard(playbackLock_);
    return playback_ && !playback_->Closed() ? playback_ : nullptr;
}

void TCustomPlayer::TPrivate::SetLastErrorText(const std::string& text) {
    std::lock_guard guard(stateLock_);
    lastErrorText_ = text;
}

std::string TCustomPlayer::TPrivate::LastErrorText() const {
    std::lock_guard guard(stateLock_);
    return lastErrorText_;
}

std::string TCustomPlayer::TPrivate::FileName() const {
    std::lock_guard guard(stateLock_);
    return fileName_;
}

TPlayerDisplay* TCustomPlayer::TPrivate::Display() const {
    std::lock_guard guard(stateLock_);
    return display_;
}

void TCustomPlayer::TPrivate::Log(TLogLevel level, const std::string& text) {
    FFLogger()->Log(&owner_, level, text);
}

// Handler exceptions pass store = false, so they are logged without replacing the text that
// LastErrorText returns.
void TCustomPlayer::TPrivate::ReportError(const std::string& text, bool store) {
    Log(llError, text);
    if (store) SetLastErrorText(text);
}

// Detaches the probe from the format context before the input that owns that context closes.
void TCustomPlayer::TPrivate::InputClosing() {
    Probe.AttachContext(nullptr);
}

bool TCustomPlayer::TPrivate::Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused) {
    if (!owner_.CodecLibsLoaded()) {
        ReportError("libav or libsdl not loaded.", true);
        return false;
    }
    // Joins any earlier playback first, so at most one playback is opened here at a time.
    Stop(true);

    // Set before StartSound so that SDL sees the chosen driver; the default choice leaves the
    // environment untouched.
    if (const char* driver = audioDriverName(Values.AudioDriver); *driver)
        setenv("SDL_AUDIODRIVER", driver, 1);
    auto playback = std::make_shared<TFFPlay>(*this, Values.DisableDisplay ? nullptr : display);
    std::string sdlError;
    if (!playback->StartSound(sdlError)) {
        ReportError(FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                               display ? display->Handle() : 0, sdlError.c_str()),
                    true);
        return false;
    }
    if (display) {
        const char* driver = ff::SDL_GetCurrentAudioDriver();
        FFLogger()->LogFmt(&owner_, llDebug, "using audio driver: %s\n", driver ? driver : "");
    }
    // The property stays set after this playback, so later opens also run without video.
    if (Values.DisableDisplay) Values.DisableVideo = true;

    // On failure the playback is never published, and it is destroyed when the local pointer goes
    // out of scope.
    if (!playback->Open(fileName, startPaused)) {
        resetPlaybackValues();
        return false;
    }
    {
        // Published only after Open succeeds, so Playback() and UpdatePosition never see a
        // playback that is only half opened.
        std::lock_guard guard(playbackLock_);
        playback_ = playback;
    }
    {
        std::lock_guard guard(stateLock_);
        fileName_ = fileName;
        display_ = display;
    }
    Probe.AttachContext(playback->FormatContext());
    // Raised before Start, so the handler runs before any picture or report comes from the new
    // playback.
    raiseFileOpen(*playback, display);
    if (display && !Values.DisableDisplay) {
        // The listener holds only a weak_ptr, so the display does not keep a stopped playback
        // alive; notices that arrive after the playback is freed are dropped.
        display->SetListener([weak = std::weak_ptr(playback)](TDisplayNotice notice, int width, int height) {
            if (std::shared_ptr<TFFPlay> playing = weak.lock())
                playing->PostDisplayNotice(notice, width, height);
        });
    }
    playback->Start();
    return true;
}

void TCustomPlayer::TPrivate::raiseFileOpen(const TFFPlay& playback, TPlayerDisplay* display) {
    const TInputFacts& facts = playback.Facts();
    // A picture sequence reports duration 0, and the frame size stays -1 by -1 when there is no
    // video or no coded width.
    const int64_t duration = facts.PictureSequence ? 0 : facts.Duration;
    int frameWidth = -1;
    int frameHeight = -1;
    if (playback.HasVideo() && facts.CodedWidth > 0) {
        frameWidth = facts.CodedWidth;
        frameHeight = facts.CodedHeight;
    }
    int screenWidth = Values.ScreenWidth;
    int screenHeight = Values.ScreenHeight;
    const auto raise = [&] {
        if (const TFileOpenEvent handler = owner_.OnFileOpen.Get())
            handler(&owner_, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    };
    try {
        // The caller waits for its own event.
        if (Values.TriggerEventInMainThread && !IsMainThread())
            CallInMainThread(raise);
        else
            raise();
    } catch (const std::exception& e) {
        ReportError(e.what(), false);
    }
    // A zero screen dimension falls back to the display's client size; for example, ScreenWidth 0
    // with a 640 by 480 display stores 640 and 480.
    if ((screenWidth == 0 || screenHeight == 0) && display) display->GetClientSize(screenWidth, screenHeight);
    Values.ScreenWidth = screenWidth;
    Values.ScreenHeight = screenHeight;
}

void TCustomPlayer::TPrivate::Stop(bool wait) {
    std::shared_ptr<TFFPlay> playback;
    {
        std::lock_guard guard(playbackLock_);
        // The exchange happens under the lock, so only one concurrent caller takes the playback;
        // it is pushed to ended_ before it is stopped so that reapEnded can join it.
        playback = std::exchange(playback_, nullptr);
        if (playback) ended_.push_back(playback);
    }
    if (playback) {
        // Clearing the listener first keeps display notices from reaching a playback that is
        // stopping.
        if (TPlayerDisplay* display = Display()) display->SetListener({});
        playback->Stop();
        resetPlaybackValues();
    }
    // Without waiting, the playback stays in ended_ until a later Stop(true) or the destructor
    // reaps it.
    if (!wait) return;
    reapEnded();
    // What the playback reported before it ended reaches the host before Stop returns (psStop last).
    if (IsMainThread() && Values.TriggerEventInMainThread) deliverReports(reports_, this);
}

// Swaps the list out under the lock and joins outside it, because UpdatePosition takes
// playbackLock_ on the very threads being joined.
void TCustomPlayer::TPrivate::reapEnded() {
    std::vector<std::shared_ptr<TFFPlay>> ended;
    {
        std::lock_guard guard(playbackLock_);
        ended.swap(ended_);
    }
    std::vector<std::shared_ptr<TFFPlay>> running; // a handler on the playback's own thread stopped it
    for (std::shared_ptr<TFFPlay>& playback : ended) {
        playback->Join();
        if (!playback->Closed()) running.push_back(std::move(playback));
    }
    std::lock_guard guard(playbackLock_);
    ended_.insert(ended_.end(), running.begin(), running.end());
}

void TCustomPlayer::TPrivate::resetPlaybackValues() {
    {
        std::lock_guard guard(positionLock_);
        positionReported_ = false;
        lastReportedPosition_ = 0;
    }
    CurrentPosition = -1;
}

void TCustomPlayer::TPrivate::queueReport(const TRingEvent& event) {
    // A delivery is posted or run only when Queue returns true; a false return posts nothing.
    if (!reports_->Queue(event)) return;
    if (Values.TriggerEventInMainThread)
        PostMainThreadCall(reports_.get(), [ring = reports_, self = this] { deliverReports(ring, self); });
    else
        deliverReports(reports_, this);
}

void TCustomPlayer::TPrivate::deliverReports(const std::shared_ptr<TPlayerEventRing>& ring, TPrivate* self) {
    // A handler may free the player: the ring, shared with the call, is closed then.
    for (TRingEvent event = ring->Take(); event.Kind != rkNone; event = ring->Take())
        self->deliver(event);
}

// Exceptions from a handler are logged but not stored; event kinds other than position and state
// are ignored.
void TCustomPlayer::TPrivate::deliver(const TRingEvent& event) {
    try {
        if (event.Kind == rkPosition) {
            if (const TPositionEvent handler = owner_.OnPosition.Get()) handler(&owner_, event.Position);
        } else if (event.Kind == rkState) {
            if (const TPlayStateEvent handler = owner_.OnState.Get()) handler(&owner_, event.State);
        }
    } catch (const std::exception& e) {
        ReportError(e.what(), false);
    }
}

// state_ is recorded even when no OnState handler is set; the report itself is queued only when
// there is one.
void TCustomPlayer::TPrivate::ReportState(TPlayState state) {
    {
        std::lock_guard guard(stateLock_);
        state_ = state;
    }
    if (owner_.OnState) queueReport({rkState, state, 0});
}

// Does nothing when nothing is open or the playback is already paused, so psPause is never
// reported twice in a row.
void TCustomPlayer::TPrivate::Pause() {
    std::shared_ptr<TFFPlay> playback = Playback();
    if (!playback || playback->Paused()) return;
    playback->TogglePause();
    ReportState(psPause);
}

void TCustomPlayer::TPrivate::Resume() {
    std::shared_ptr<TFFPlay> playback = Playback();
    if (!playback || !playback->Paused()) return;
    playback->TogglePause();
    ReportState(psResume);
}

// Reports true when nothing is open.
bool TCustomPlayer::TPrivate::Paused() const {
    std::shared_ptr<TFFPlay> playback = Playback();
    return !playback || playback->Paused();
}

bool TCustomPlayer::TPrivate::SeekPending() const {
    std::shared_ptr<TFFPlay> playback = Playback();
    return playback && playback->SeekPending();
}

void TCustomPlayer::TPrivate::Seek(uint8_t flags, bool wait, int64_t position) {
    std::shared_ptr<TFFPlay> playback = Playback();
    if (!playback) return;
    // Byte seeks pass the position through unchanged, with no clamping and no start-time offset.
    if (flags & AVSEEK_FLAG_BYTE) {
        playback->RequestSeek(flags, wait, 0, position);
        return;
    }
    const TInputFacts& facts = playback->Facts();
    // A container without a duration sets no bound.
    if (facts.Duration >= 0 && position > facts.Duration) position = facts.Duration;
    // To the start: the key frame at or before it (a forward search lands on the second group of pictures).
    const int64_t increment = position <= 0 ? 1 : 0;
    if (position <= 0) flags |= AVSEEK_FLAG_BACKWARD;
    // For example, with Duration 60000000, StartTime 1000000 and position 90000000, the request
    // goes to 61000000 with increment 0.
    playback->RequestSeek(flags, wait, increment, position + facts.StartTime);
}

void TCustomPlayer::TPrivate::SeekBy(uint8_t flags, bool wait, double increment) {
    std::shared_ptr<TFFPlay> playback = Playback();
    if (!playback) return;
    int64_t target = 0;
    int64_t step = 0;
    // With a bit rate of 1000000 bits per second, an increment of 10 gives a step of 1250000
    // bytes; with no bit rate, each unit of increment is 180000 bytes.
    if (flags & AVSEEK_FLAG_BYTE) {
        const int64_t bitRate = playback->Facts().BitRate;
        step = bitRate ? std::llround(increment * bitRate / 8.0) : std::llround(increment * 180000.0);
        target = playback->BytePosition() + step;
    } else {
        // In time mode, a master clock of 12.5 s with an increment of -5 gives a step of -5000000
        // and a target of 7500000.
        step = microseconds(increment);
        target = microseconds(playback->MasterClock() + increment);
    }
    playback->RequestSeek(flags, wait, step, target);
}

void TCustomPlayer::TPrivate::SetAspectRatio(float value) {
    // Lays the picture out again only when the value actually changes.
    if (Values.AspectRatio.exchange(value) == value) return;
    if (std::shared_ptr<TFFPlay> playback = Playback()) playback->Relayout();
}

// The bitmap is created on first use and reused, so each call overwrites the picture that the last
// call returned; it is sized 0 by 0, with pts -1, when there is no video or the copy fails.
TBitmap* TCustomPlayer::TPrivate::GetCurrentFrame(int64_t& pts) {
    if (!frameConverter_.Bitmap) frameConverter_.Bitmap = std::make_unique<TBitmap>();
    TBitmap& bitmap = *frameConverter_.Bitmap;
    pts = -1;
    std::shared_ptr<TFFPlay> playback = Playback();
    if (!playback || !playback->HasVideo()) {
        bitmap.SetSize(0, 0);
        return &bitmap;
    }
    bitmap.SetSize(playback->Facts().CodedWidth, playback->Facts().CodedHeight);
    if (!playback->CopyCurrentPicture(frameConverter_, pts)) bitmap.SetSize(0, 0);
    return &bitmap;
}

// Runs on a playback thread, which uses it to publish CurrentPosition, queue throttled position
// reports and report the end once it is reached.
void TCustomPlayer::TPrivate::UpdatePosition(TFFPlay& playback) {
    {
        // A playback being stopped reports no more positions.
        std::lock_guard guard(playbackLock_);
        if (playback_.get() != &playback) return;
    }
    const TInputFacts& facts = playback.Facts();
    TPlaybackControl& control = playback.Control();
    if (facts.PictureSequence) return;
    double clock = 0;
    if (playback.HasVideo())
        clock = playback.VideoClock();
    else if (playback.HasAudio())
        clock = playback.AudioClock();
    else
        return;
    // Position is the chosen clock in microseconds minus the input's start time; video takes
    // precedence over audio.
    int64_t position = microseconds(clock) - facts.StartTime;
    const bool video = playback.HasVideo();
    const int64_t audioDuration = playback.AudioDuration();
    if (!video && audioDuration > 0 && position >= audioDuration && facts.Duration > position)
        position = facts.Duration;
    // Decoders drop the encoder's padding, so the sound clock stops short of the container's duration:
    // sound that was played to its end is at the end.
    if (!video && control.EndReached() && facts.Duration > position) position = facts.Duration;
    CurrentPosition = position;

    bool report = false;
    {
        std::lock_guard guard(positionLock_);
        if (facts.Duration > 0 && position >= facts.Duration) {
            position = facts.Duration;
            // Resetting to 0 forces a final report of the exact duration: with Duration 60000000
            // and a last report of 59995000, the 5000 µs gap would fall below the threshold
            // otherwise.
            if (lastReportedPosition_ != position) lastReportedPosition_ = 0;
        }
        // Reports the first position and then any move of more than 10000 µs (10 ms).
        if (!positionReported_ || std::llabs(position - lastReportedPosition_) > 10000) {
            positionReported_ = true;
            lastReportedPosition_ = position;
            report = true;
        }
    }
    if (report && owner_.OnPosition) queueReport({rkPosition, psPlay, position});
    // No end is reported for capture input; here only a video playback marks the end as reported.
    if (!facts.CaptureInput && !control.EndReported() && control.EndReached()) {
        if (video) control.SetEndReported(true);
        ReportState(psEnd);
    }
}

// Runs on the video thread, with the picture's overlay lock held by the caller.
void TCustomPlayer::TPrivate::RunHook(const AVFrame* frame, TVideoPicture& picture, int64_t pts) {
    if (!Values.Hook) return;
    std::lock_guard guard(hookLock_);
    const THookEvent handler = owner_.OnHook.Get();
    if (!handler) return;
    // The frame is converted to the bitmap, the handler may change it under the canvas lock, and
    // the bitmap is then converted back into the picture's YUV420P planes, so the handler's
    // drawing is what gets shown.
    if (!ConvertToBitmap(hookConverter_, frame)) {
        ReportError("Cannot initialize the toRGB conversion context", false);
        return;
    }
    TBitmap* bitmap = hookConverter_.Bitmap.get();
    try {
        std::lock_guard canvas(bitmap->CanvasLock());
        handler(&owner_, bitmap, pts);
    } catch (const std::exception& e) {
        ReportError(std::string("Error occurs OnHook: ") + e.what(), false);
        // After a handler exception, the picture keeps its decoded content.
        return;
    } catch (...) {
        ReportError("Error occurs OnHook: unknown exception", false);
        return;
    }
    uint8_t* const data[4] = {picture.Planes[0], picture.Planes[1], picture.Planes[2], nullptr};
    const int lines[4] = {picture.Pitches[0], picture.Pitches[1], picture.Pitches[2], 0};
    if (!ConvertFromBitmap(hookConverter_, *bitmap, data, lines, AV_PIX_FMT_YUV420P, picture.Height,
                           picture.Width))
        ReportError("Cannot initialize the fromRGB conversion context", false);
}

// Taking hookLock_ makes this wait for a hook call that is running.
void TCustomPlayer::TPrivate::ClearHook() {
    std::lock_guard guard(hookLock_);
    owner_.OnHook = nullptr;
}

std::shared_ptr<TFFPlay> CurrentPlayback(TCustomPlayer& player) {
    return player.private_->Playback();
}

// --- TCustomPlayer ---

TCustomPlayer::TCustomPlayer() : private_(std::make_unique<TPrivate>(*this)) {}

// The handlers are cleared before stopping, so reports raised while the playback ends find none to
// call.
TCustomPlayer::~TCustomPlayer() {
    OnPosition = nullptr;
    OnState = nullptr;
    private_->ClearHook();
    private_->Stop(true);
}

bool TCustomPlayer::CodecLibsLoaded() const {
    return FFLoader().LibsLoaded(PlayerLibraries);
}

bool TCustomPlayer::LoadCodecLibs(const std::string& Folder) {
    TFFmpegLoader& loader = FFLoader();
    // Sets the path on the loader that FFLoader returns; on failure, the loader's error text
    // becomes this player's LastErrorText.
    loader.LibraryPath = Folder;
    if (loader.LoadLibs(PlayerLibraries)) return true;
    private_->SetLastErrorText(loader.LastErrorText());
    return false;
}

bool TCustomPlayer::Open(const std::string& FileName, TPlayerDisplay* Display, bool StartPaused) {
    return private_->Open(FileName, Display, StartPaused);
}
void TCustomPlayer::Stop(bool Wait) {
    private_->Stop(Wait);
}
void TCustomPlayer::Pause() {
    private_->Pause();
}
void TCustomPlayer::Resume() {
    private_->Resume();
}
bool TCustomPlayer::Paused() const {
    return private_->Paused();
}
bool TCustomPlayer::SeekPending() const {
    return private_->SeekPending();
}
void TCustomPlayer::Seek(uint8_t Flags, bool Wait, int64_t Position) {
    private_->Seek(Flags, Wait, Position);
}
void TCustomPlayer::SeekBy(uint8_t Flags, bool Wait, double Increment) {
    private_->SeekBy(Flags, Wait, Increment);
}
// Same as GetCurrentFrame, with the time stamp discarded.
TBitmap* TCustomPlayer::CurrentFrame() {
    int64_t pts = 0;
    return private_->GetCurrentFrame(pts);
}
TBitmap* TCustomPlayer::GetCurrentFrame(int64_t& APTS) {
    return private_->GetCurrentFrame(APTS);
}

TAVProbe& TCustomPlayer::AVProbe() {
    return private_->Probe;
}
std::string TCustomPlayer::LastErrorText() const {
    return private_->LastErrorText();
}
// -1 while no position is known.
int64_t TCustomPlayer::CurrentPosition() const {
    return private_->CurrentPosition;
}
std::string TCustomPlayer::FileName() const {
    return private_->FileName();
}
TPlayerDisplay* TCustomPlayer::Display() const {
    return private_->Display();
}

float TCustomPlayer::AspectRatio() const {
    return private_->Values.AspectRatio;
}
void TCustomPlayer::SetAspectRatio(float Value) {
    private_->SetAspectRatio(Value);
}
TAudioDriver TCustomPlayer::AudioDriver() const {
    return private_->Values.AudioDriver;
}
void TCustomPlayer::SetAudioDriver(TAudioDriver Value) {
    private_->Values.AudioDriver = Value;
}
TAudioVolume TCustomPlayer::AudioVolume() const {
    return private_->Values.AudioVolume;
}
void TCustomPlayer::SetAudioVolume(TAudioVolume Value) {
    // For example, 200 becomes 128 and -3 becomes 0.
    private_->Values.AudioVolume = std::clamp(Value, 0, 128);
}
bool TCustomPlayer::DisableAudio() const {
    return private_->Values.DisableAudio;
}
void TCustomPlayer::SetDisableAudio(bool Value) {
    private_->Values.DisableAudio = Value;
}
bool TCustomPlayer::DisableVideo() const {
    return private_->Values.DisableVideo;
}
void TCustomPlayer::SetDisableVideo(bool Value) {
    // Open also sets this itself whenever DisableDisplay is on.
    private_->Values.DisableVideo = Value;
}
bool TCustomPlayer::DisableDisplay() const {
    return private_->Values.DisableDisplay;
}
void TCustomPlayer::SetDisableDisplay(bool Value) {
    private_->Values.DisableDisplay = Value;
}
bool TCustomPlayer::Mute() const {
    return private_->Values.Mute;
}
void TCustomPlayer::SetMute(bool Value) {
    private_->Values.Mute = Value;
}
int TCustomPlayer::FrameWidth() const {
    return private_->Values.FrameWidth;
}
void TCustomPlayer::SetFrameWidth(int Value) {
    private_->Values.FrameWidth = Value;
}
int TCustomPlayer::FrameHeight() const {
    return private_->Values.FrameHeight;
}
void TCustomPlayer::SetFrameHeight(int Value) {
    private_->Values.FrameHeight = Value;
}
bool TCustomPlayer::Hook() const {
    return private_->Values.Hook;
}
void TCustomPlayer::SetHook(bool Value) {
    private_->Values.Hook = Value;
}
int TCustomPlayer::ScreenWidth() const {
    return private_->Values.ScreenWidth;
}
void TCustomPlayer::SetScreenWidth(int Value) {
    private_->Values.ScreenWidth = Value;
}
int TCustomPlayer::ScreenHeight() const {
    return private_->Values.ScreenHeight;
}
void TCustomPlayer::SetScreenHeight(int Value) {
    private_->Values.ScreenHeight = Value;
}
bool TCustomPlayer::TriggerEventInMainThread() const {
    return private_->Values.TriggerEventInMainThread;
}
void TCustomPlayer::SetTriggerEventInMainThread(bool Value) {
    // Decides whether OnFileOpen, OnPosition and OnState run on the main thread or on the thread
    // that raised them.
    private_->Values.TriggerEventInMainThread = Value;
}
TVideoDriver TCustomPlayer::VideoDriver() const {
    return private_->Values.VideoDriver;
}
void TCustomPlayer::SetVideoDriver(TVideoDriver Value) {
    private_->Values.VideoDriver = Value;
}
