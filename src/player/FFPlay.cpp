/*
 * Runs one playback over three threads: the caller opens and starts it, a reader thread opens the
 * input and streams and then reads packets, and a play thread turns queued player events into
 * display calls. Open blocks on openLock_ and opened_ until the reader thread sets openResult_ to
 * 1 or -1. Start then opens the read gate, so reading begins only after the host has seen the
 * facts. Stopping aborts the control, the packet queues and the picture queue so blocked waits
 * return, then pushes a quit event; close, guarded by closed_, joins the reader and the refresh
 * thread once.
 */
#include "FFPlay.h"

#include "FFmpegUtils.h"
#include "PictureConverter.h"
#include "PlaybackHost.h"

#include <cmath>
#include <system_error>

namespace {

using namespace std::chrono_literals;

// How long TogglePause waits for a pending seek, or for the first picture after it, before it
// forces the flag and goes on.
constexpr auto PauseWait = 250ms;

} // namespace

TFFPlay::TFFPlay(TPlaybackHost& host, TPlayerDisplay* display)
    : host_(host), hostDisplay_(display), reader_(host, control_),
      sound_(host, control_, reader_.AudioPackets()), subtitles_(control_, reader_.SubtitlePackets()) {}

// Stop ends the play thread's loop and Join waits for it. If the play thread already ran close,
// the closed_ flag makes this close return at once; endSound is idempotent for the same reason.
TFFPlay::~TFFPlay() {
    Stop();
    Join();
    close();
    endSound();
}

void TFFPlay::endSound() {
    // The exchange makes SDL_QuitSubSystem run at most once per successful StartSound, although
    // both close and the destructor call this.
    if (soundStarted_.exchange(false)) ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TFFPlay::StartSound(std::string& error) {
    // SDL would take SIGINT and SIGTERM for its event queue, which nobody reads here: the program must
    // still end on them.
    ff::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (ff::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = ff::SDL_GetError();
        return false;
    }
    soundStarted_ = true;
    return true;
}

bool TFFPlay::Open(const std::string& fileName, bool startPaused) {
    if (startPaused) {
        control_.SetPaused(true);
        control_.SetOpenPausedCounter(1);
    }
    try {
        readerThread_ = std::thread(&TFFPlay::readerThread, this, fileName);
    } catch (const std::system_error&) {
        host_.ReportError("SDL_CreateThread() failed.", true);
        return false;
    }
    // The predicate covers both a spurious wakeup and a result written before this wait began.
    std::unique_lock guard(openLock_);
    opened_.wait(guard, [&] { return openResult_ != 0; });
    if (openResult_ == 1) return true;
    // On failure the reader thread skips reading and only closes the streams, so this join returns
    // once that cleanup is done.
    guard.unlock();
    readerThread_.join();
    return false;
}

// Audio is skipped with DisableAudio; video and subtitles are both skipped with DisableVideo. A
// stream is marked used only once its decoder opened. Subtitles alone do not count: this fails
// only when neither sound nor video opened.
bool TFFPlay::openStreams() {
    const TPlayerSettings& settings = host_.Settings();
    const TPlayOptions& options = host_.Options();
    const bool video = !settings.DisableVideo;
    const int audioIndex = settings.DisableAudio ? -1 : reader_.ChooseStream(AVMEDIA_TYPE_AUDIO);
    const int videoIndex = video ? reader_.ChooseStream(AVMEDIA_TYPE_VIDEO) : -1;
    const int subtitleIndex = video ? reader_.ChooseStream(AVMEDIA_TYPE_SUBTITLE) : -1;

    // The audio stream stays unused, and HasAudio stays false, unless both the decoder and the
    // sound output accept it.
    if (audioIndex >= 0)
        if (TCodecContextPtr codec = reader_.OpenDecoder(audioIndex))
            if (sound_.Open(reader_.Stream(audioIndex), std::move(codec))) reader_.UseStream(audioIndex);
    TCodecContextPtr videoCodec = videoIndex >= 0 ? reader_.OpenDecoder(videoIndex) : TCodecContextPtr();
    if (videoCodec) {
        reader_.UseStream(videoIndex);
        const TInputFacts& facts = reader_.Facts();
        TVideoDecoderLinks links;
        // Allocation is requested through the event queue, so AllocatePicture runs on the play
        // thread rather than the decoder's.
        links.RequestAllocation = [this] { events_.Push(peAllocatePicture); };
        // No sound gives nullopt, and the pictures then time themselves without an audio
        // reference.
        links.AudioClock = [this]() -> std::optional<double> {
            if (!sound_.Opened()) return std::nullopt;
            return sound_.Clock();
        };
        links.EndOfInput = [this] { host_.UpdatePosition(*this); };
        // display_ is created below, before video_->Start is called.
        links.RefreshPending = [this] { return display_->RefreshPending(); };
        // Late frames are dropped only when the option is on and the input is not a capture.
        video_ = std::make_unique<TVideoDecoder>(host_, control_, reader_.VideoPackets(), facts.StartTime,
                                                 options.FrameDrop && !facts.CaptureInput, std::move(links));
    }
    TCodecContextPtr subtitleCodec =
        subtitleIndex >= 0 ? reader_.OpenDecoder(subtitleIndex) : TCodecContextPtr();
    if (subtitleCodec) reader_.UseStream(subtitleIndex);
    // The display exists even without video; it then gets no picture queue.
    display_ = std::make_unique<TVideoDisplay>(host_, control_, hostDisplay_, events_,
                                               video_ ? &video_->Pictures() : nullptr, subtitles_, sound_,
                                               [this] { host_.UpdatePosition(*this); });

    // The decoders start only after display_ exists, because the video links call into it.
    sound_.Start();
    if (video_) {
        const TInputFacts& facts = reader_.Facts();
        video_->Start(reader_.Stream(videoIndex), std::move(videoCodec), facts.SampleAspectRatio,
                      facts.FrameRate);
    }
    if (subtitleCodec) subtitles_.Start(reader_.Stream(subtitleIndex), std::move(subtitleCodec));
    if (!sound_.Opened() && !video_) {
        host_.ReportError(
            FormatText("%s: could not open codecs, no stream to play.", reader_.Facts().FileName.c_str()),
            true);
        return false;
    }
    // Sound without pictures shows its waveform.
    if (!video_ && !settings.DisableDisplay) sound_.SetShowWaveform(options.AudioDisplayMode != 0);
    return true;
}

void TFFPlay::closeStreams() {
    // Aborting first makes blocked queue reads return, so each decoder can end while its part is
    // closed. The host hears InputClosing before the input is closed.
    control_.Abort();
    reader_.AbortQueues();
    sound_.Close();
    if (video_) video_->Stop();
    subtitles_.Stop();
    reader_.ReleaseStreams();
    host_.InputClosing();
    reader_.CloseInput();
}

void TFFPlay::readerThread(std::string fileName) {
    const bool opened = reader_.OpenInput(fileName) && openStreams();
    {
        std::lock_guard guard(openLock_);
        openResult_ = opened ? 1 : -1;
    }
    opened_.notify_all();
    // The host learns the file's facts (and reads the streams) before reading starts.
    if (opened && control_.WaitForReadGate()) reader_.ReadLoop();
    closeStreams();
}

void TFFPlay::Start() {
    // The refresh starts before the gate opens, and the play thread starts last.
    display_->StartRefresh(host_.Options().AudioDisplayPeriodMs);
    control_.OpenReadGate();
    playThread_ = std::thread(&TFFPlay::playThread, this);
}

void TFFPlay::abortAll() {
    control_.Abort();
    reader_.AbortQueues();
    if (video_) video_->Pictures().Abort();
}

void TFFPlay::Stop() {
    abortAll();
    events_.Push(peQuitRequest);
}

void TFFPlay::Join() {
    // A thread cannot join itself, so Join called from the play thread is skipped.
    if (playThread_.joinable() && playThread_.get_id() != std::this_thread::get_id()) playThread_.join();
}

void TFFPlay::close() {
    // This is reached from the end of the play thread and from the destructor; only the first
    // caller does the work. The reader thread has run closeStreams by the time its join returns.
    if (closed_.exchange(true)) return;
    abortAll();
    if (readerThread_.joinable()) readerThread_.join();
    if (display_) display_->JoinRefresh();
    endSound();
}

void TFFPlay::playThread() {
    host_.ReportState(psPlay);
    try {
        // Only the two quit events end the loop. An exception is logged as fatal and ends it too;
        // close still runs after it.
        for (bool quit = false; !quit;) {
            const TPlayerEvent event = events_.Wait();
            switch (event.Kind) {
            case pePlayerQuit:
            case peQuitRequest:
                quit = true;
                break;
            case peVideoResize:
                display_->Resize(event.Width, event.Height);
                break;
            case peVideoExpose:
                display_->Expose();
                break;
            case peAllocatePicture:
                display_->AllocatePicture();
                break;
            case peRefresh:
                display_->Refresh(true);
                display_->RefreshDone();
                break;
            case peRelayout:
                display_->Relayout();
                break;
            }
        }
    } catch (const std::exception& e) {
        host_.Log(llFatal, std::string("PlayThread Exception: ") + e.what());
    }
    close();
    host_.ReportState(psStop);
}

void TFFPlay::PostDisplayNotice(TDisplayNotice notice, int width, int height) {
    // Any notice other than dnResize is treated as an expose.
    if (notice == dnResize)
        events_.Push(TPlayerEvent{peVideoResize, width, height});
    else
        events_.Push(peVideoExpose);
}

void TFFPlay::Relayout() {
    events_.Push(peRelayout);
}

void TFFPlay::TogglePause() {
    // If the seek does not finish within PauseWait, seek-done is forced to true, unless the
    // playback was aborted.
    if (!control_.WaitSeekDone(PauseWait)) {
        if (control_.Aborted()) return;
        control_.SetSeekDone(true);
    }
    if (control_.Paused()) {
        // The picture queue shifts its timers by the paused time. Reading pause counts as
        // supported unless ReadPauseResult is AVERROR(ENOSYS).
        if (video_) video_->Pictures().Resume(NowSeconds(), reader_.ReadPauseResult() != AVERROR(ENOSYS));
        control_.SetPaused(false);
        return;
    }
    if (video_) {
        if (!control_.WaitPictureAfterSeek(PauseWait)) {
            if (control_.Aborted()) return;
            control_.SetPictureAfterSeek(true);
        }
        // A seek whose first picture has not come yet still shows it while paused.
        if (control_.SeekPending() || control_.AfterSeek()) control_.SetPausedAtSeek(true);
    }
    control_.SetPaused(true);
}

void TFFPlay::RequestSeek(int flags, bool wait, int64_t increment, int64_t position) {
    if (control_.SeekPending()) return;
    // Whether the seek began paused is recorded, and only the low four bits of flags are passed
    // on.
    control_.SetPausedAtSeek(control_.Paused());
    if (!control_.RequestSeek({position, increment, flags & 15})) return;
    if (!wait) return;
    control_.WaitSeekDone();
    if (video_) control_.WaitPictureAfterSeek();
}

double TFFPlay::MasterClock() const {
    return HasAudio() ? AudioClock() : VideoClock();
}

double TFFPlay::VideoClock() const {
    return video_ ? video_->Pictures().VideoClock() : 0;
}

double TFFPlay::ShownPts() const {
    return video_ ? video_->Pictures().ShownPts() : 0;
}

int64_t TFFPlay::ShownPictures() const {
    return display_ ? display_->ShownPictures() : 0;
}

int64_t TFFPlay::DroppedPictures() const {
    return video_ ? video_->Pictures().DroppedPictures() : 0;
}

int64_t TFFPlay::SkippedPictures() const {
    return video_ ? video_->Pictures().SkippedPictures() : 0;
}

bool TFFPlay::CopyCurrentPicture(TPictureZizaziror& converter, int64_t& pts) {
    if (!video_) return false;
    TPictureToDraw draw = video_->Pictures().CurrentPicture();
    const TVideoPicture& picture = *draw.Picture;
    // Seconds are converted to rounded microseconds from the file start, e.g. Pts 2.5 with
    // StartTime 500000 gives 2000000. The draw holds the slot's overlay lock while converting.
    pts = std::llround(draw.Pts * 1000000.0) - reader_.Facts().StartTime;
    // A slot without an overlay still reports true with pts set, and leaves the bitmap untouched.
    if (!picture.HasOverlay()) return true;
    const uint8_t* const data[4] = {picture.Planes[0], picture.Planes[1], picture.Planes[2], nullptr};
    const int lines[4] = {picture.Pitches[0], picture.Pitches[1], picture.Pitches[2], 0};
    return ConvertToBitmap(converter, data, lines, AV_PIX_FMT_YUV420P, picture.Height, picture.Width);
}
