/*
 * Wraps a player: it turns the player's callbacks into host state and passes them on through its
 * own OnFileOpen, OnPosition, OnState and OnEnd. Only one seek is sent at a time. A newer request
 * waits in queuedSeek_, which holds only the latest one, and is sent once the sent seek lands
 * within seekLanding of its target or seekPatienceMs passes. While the player itself has a seek
 * pending, the waiting one is retried every seekRetryMs. At the end the source rewinds and pauses,
 * and position reports far from the start are dropped until one near it arrives.
 */
#include "PlayerHost.h"

#include "FFmpegLoader.h"
#include "VideoPanel.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace {

// Reports this close to the start come after the end's rewind.
constexpr int64_t rewoundWindow = 1000000;
// A seek to a chapter may land a little before its start, on the key picture before it.
constexpr int64_t chapterLanding = 500000;
// A seek counts as arrived when a report comes this close to its place (key pictures lie apart)...
constexpr int64_t seekLanding = 1000000;
// ... or after this long.
constexpr int seekPatienceMs = 1000;
constexpr int seekRetryMs = 20;

} // namespace

// The single-shot timers use timers_ as their context, so they are cancelled when the host is
// destroyed.
TPlayerHost::TPlayerHost(TVideoPanel* panel) : panel_(panel), timers_(std::make_unique<QObject>()) {
    connectPlayer();
}

// The callbacks are cleared first, so stopping cannot call into a host being destroyed.
TPlayerHost::~TPlayerHost() {
    player_.OnFileOpen = nullptr;
    player_.OnPosition = nullptr;
    player_.OnState = nullptr;
    player_.OnHook = nullptr;
    player_.Stop(true);
}

void TPlayerHost::connectPlayer() {
    player_.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth,
                                int& screenHeight) {
        fileOpened(duration, width, height, screenWidth, screenHeight);
    };
    player_.OnPosition = [this](TCustomPlayer*, int64_t position) { positionReported(position); };
    player_.OnState = [this](TCustomPlayer*, TPlayState state) { stateReported(state); };
}

bool TPlayerHost::LoadLibraries(std::string& error) {
    if (player_.CodecLibsLoaded() || player_.LoadCodecLibs(DefaultLibraryPath())) return true;
    error = player_.LastErrorText();
    return false;
}

bool TPlayerHost::Open(const std::string& source, std::string& error, bool startPaused) {
    opened_ = false;
    rewound_ = false;
    forgetSeeks();
    // A position of -1 means the player has reported none yet.
    position_ = -1;
    duration_ = 0;
    frameSize_ = QSize();
    if (!LoadLibraries(error)) {
        transport_ = htStopped;
        return false;
    }
    if (!player_.Open(source, panel_, startPaused)) {
        error = player_.LastErrorText();
        transport_ = htStopped;
        if (panel_) panel_->Clear();
        return false;
    }
    opened_ = true;
    transport_ = startPaused ? htPaused : htPlaying;
    return true;
}

void TPlayerHost::fileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                             int& screenHeight) {
    if (panel_) {
        // The player is told the panel's size as its screen size.
        screenWidth = panel_->width();
        screenHeight = panel_->height();
    }
    duration_ = duration;
    frameSize_ = frameWidth > 0 && frameHeight > 0 ? QSize(frameWidth, frameHeight) : QSize();
    if (OnFileOpen) OnFileOpen(duration, frameWidth, frameHeight);
}

void TPlayerHost::positionReported(int64_t position) {
    if (rewound_) {
        // A report past rewoundWindow after the end still comes from before the rewind.
        if (position > rewoundWindow) return;
        rewound_ = false;
    }
    position_ = position;
    // A report within seekLanding of the target ends the wait, and any queued seek goes next.
    if (seekPending_ && std::abs(position - seekTarget_) <= seekLanding) {
        seekPending_ = false;
        sendQueuedSeek();
    }
    if (OnPosition) OnPosition(position);
}

void TPlayerHost::stateReported(TPlayState state) {
    if (state == psEnd) {
        // The source stays open, paused at its start.
        rewound_ = true;
        forgetSeeks();
        player_.Seek(0, false, 0);
        player_.Pause();
        transport_ = htPaused;
    }
    if (OnState) OnState(state);
    // OnEnd comes after OnState, by which time the source is already rewound and paused.
    if (state == psEnd && OnEnd) OnEnd();
}

void TPlayerHost::Play() {
    if (!opened_) return;
    if (player_.Paused()) player_.Resume();
    transport_ = htPlaying;
}

void TPlayerHost::Pause() {
    if (!opened_) return;
    if (!player_.Paused()) player_.Pause();
    transport_ = htPaused;
}

void TPlayerHost::Stop(bool wait) {
    // Also after the end, when the source stays open and paused.
    if (player_.Paused()) player_.Resume();
    player_.Stop(wait);
    opened_ = false;
    rewound_ = false;
    forgetSeeks();
    transport_ = htStopped;
    if (panel_) panel_->Clear();
}

void TPlayerHost::Seek(int64_t time, uint8_t flags) {
    if (!opened_) return;
    // The time is held between 0 and the duration, when the duration is known.
    if (duration_ > 0) time = std::min(time, duration_);
    time = std::max<int64_t>(time, 0);
    rewound_ = false;
    // The player would drop a request that comes while it is still on its way.
    if (player_.SeekPending() || (seekPending_ && seekSent_.elapsed() < seekPatienceMs)) {
        queuedSeek_ = {time, flags};
        retryQueuedSeek();
        return;
    }
    sendSeek(time, flags);
}

void TPlayerHost::sendSeek(int64_t time, uint8_t flags) {
    player_.Seek(flags, false, time);
    seekPending_ = true;
    seekTarget_ = time;
    seekSent_.start();
    QTimer::singleShot(seekPatienceMs, timers_.get(), [this] {
        // elapsed is checked again because a later seek may have restarted seekSent_ since this
        // timer was armed.
        if (seekPending_ && seekSent_.elapsed() >= seekPatienceMs) {
            seekPending_ = false;
            sendQueuedSeek();
        }
    });
}

void TPlayerHost::sendQueuedSeek() {
    if (!queuedSeek_ || !opened_) return;
    if (player_.SeekPending()) {
        retryQueuedSeek();
        return;
    }
    const auto [time, flags] = *queuedSeek_;
    queuedSeek_.reset();
    sendSeek(time, flags);
}

// The player is still on an earlier seek (its position may already be near the target): the waiting one
// is sent once the player is done.
void TPlayerHost::retryQueuedSeek() {
    // At most one retry timer is armed at a time.
    if (retryArmed_) return;
    retryArmed_ = true;
    QTimer::singleShot(seekRetryMs, timers_.get(), [this] {
        retryArmed_ = false;
        sendQueuedSeek();
    });
}

void TPlayerHost::forgetSeeks() {
    seekPending_ = false;
    queuedSeek_.reset();
}

// Chapter steps start from where playback is headed: the queued seek, then the pending target,
// then the current position.
int64_t TPlayerHost::stepBase() const {
    if (queuedSeek_) return queuedSeek_->first;
    if (seekPending_) return seekTarget_;
    return std::max<int64_t>(player_.CurrentPosition(), 0);
}

int TPlayerHost::BarPosition(int64_t time, int maximum) const {
    if (duration_ <= 0) return 0;
    // Multiplying in 64 bits keeps the product from overflowing: with a maximum of 1000, a
    // duration of 600 s and a time of 150 s, the result is 250.
    return static_cast<int>(int64_t{maximum} * std::clamp<int64_t>(time, 0, duration_) / duration_);
}

int64_t TPlayerHost::BarTime(int position, int maximum) const {
    if (maximum <= 0 || duration_ <= 0) return 0;
    // This is the inverse of BarPosition: a position of 250 of 1000 over 600 s gives 150 s.
    return static_cast<int64_t>(static_cast<double>(position) / maximum * duration_);
}

void TPlayerHost::SeekToBar(int position, int maximum, uint8_t flags) {
    if (maximum <= 0 || duration_ <= 0) return;
    Seek(BarTime(position, maximum), flags);
}

void TPlayerHost::SetVolume(int volume) {
    // The volume is held between 0 and 128.
    player_.SetAudioVolume(std::clamp(volume, 0, 128));
}

int TPlayerHost::Volume() const {
    return player_.AudioVolume();
}

void TPlayerHost::SetMute(bool mute) {
    player_.SetMute(mute);
}

bool TPlayerHost::Muted() const {
    return player_.Mute();
}

void TPlayerHost::SetChapters(std::vector<int64_t> starts) {
    chapters_ = std::move(starts);
}

int64_t TPlayerHost::PreviousChapterTime(const std::vector<int64_t>& starts, int64_t position) {
    // The chapter playing is the last one that starts at or before the position (a landing a little
    // before a start counts as that chapter).
    int playing = -1;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] <= position + chapterLanding) playing = static_cast<int>(i);
    return playing > 0 ? starts[playing - 1] : 0;
}

int64_t TPlayerHost::NextChapterTime(const std::vector<int64_t>& starts, int64_t position, int64_t duration) {
    for (int64_t start : starts)
        if (start > position + chapterLanding) return start;
    // With no later chapter, the step goes to the end, or to 0 when the duration is unknown.
    return std::max<int64_t>(duration, 0);
}

void TPlayerHost::PreviousChapter() {
    if (!opened_) return;
    Seek(PreviousChapterTime(chapters_, stepBase()));
}

void TPlayerHost::NextChapter() {
    if (!opened_) return;
    Seek(NextChapterTime(chapters_, stepBase(), duration_));
}

QRect TPlayerHost::ShownRect() const {
    return panel_ ? panel_->PictureRect() : QRect();
}

// Unlike Stop, it turns the hook off and does not resume the player or wait for it.
void TPlayerHost::Close() {
    player_.SetHook(false);
    player_.OnHook = nullptr;
    player_.Stop(false);
    opened_ = false;
    rewound_ = false;
    forgetSeeks();
    transport_ = htStopped;
    if (panel_) panel_->Clear();
}
