// The player component's working state behind TCustomPlayer: options, the current playback, the threads of
// a playback, the event ring, the picture converters and the synchronisation between them.
#pragma once

#include "AVProbe.h"
#include "ConvertThread.h"
#include "PictureConverter.h"
#include "PlayerEventRing.h"
#include "PlayerEvents.h"
#include "VUZivozo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVFrame;
struct TPlayback;
struct TVideoPicture;

// The options a playback reads from its player.
struct TPlayOptions {
    int SwsFlags = 4; // bicubic
    int FramePixFmt = -1;
    int WantedStream[5] = {-1, -1, -1, -1, -1};
    int SeekByBytes = -1;
    bool GeneratePts = false;
    int Debug = 0;
    int WorkaroundBugs = 1;
    bool Fast = false;
    int Lowres = 0;
    int IdctAlgo = 0;
    int SkipFrame = 0;
    int SkipIdct = 0;
    int SkipLoopFilter = 0;
    int ErrorRecognition = 1;
    int ErrorConcealment = 3;
    int DecoderReorderPts = -1;
    int FrameDrop = 1;
    int AudioDisplayPeriodMs = 20;
    int AudioDisplayMode = 1; // waveform
    int ThreadCount = 0;      // chosen by the codec library
};

// What one Open starts: the playback, the play thread with its event queue, and the event thread with
// its ring. A session outlives its playback until both threads have ended.
struct TPlaySession {
    std::shared_ptr<TPlayback> Playback; // guarded by the core's playback lock
    std::shared_ptr<TPlayerEventQueue> Events = std::make_shared<TPlayerEventQueue>();
    TPlayerEventRing Ring;
    TPlayerDisplay* Display = nullptr;
    std::thread PlayThread;
    std::thread EventThread;
    TManualResetEvent PlayThreadFinished{false};
    TManualResetEvent EventThreadFinished{false};
    std::atomic<bool> InHandler{false};    // the interface thread runs one of the session's handlers
    std::atomic<bool> SoundStarted{false}; // the session holds SDL's sound
};

class TPlayerCore {
  public:
    explicit TPlayerCore(TCustomPlayer& owner);
    // The core of a player (for measurements inside the engine).
    static TPlayerCore& Of(TCustomPlayer& player) { return *player.core_; }
    ~TPlayerCore();
    TPlayerCore(const TPlayerCore&) = delete;
    TPlayerCore& operator=(const TPlayerCore&) = delete;

    TCustomPlayer& Owner;
    TPlayOptions Options;

    // Property values
    std::atomic<float> AspectRatio{0};
    std::atomic<TAudioDriver> AudioDriver{adDefault};
    std::atomic<int> AudioVolume{128};
    std::atomic<bool> DisableAudio{false};
    std::atomic<bool> DisableVideo{false};
    std::atomic<bool> DisableDisplay{false};
    std::atomic<bool> Mute{false};
    std::atomic<int> FrameWidth{0};
    std::atomic<int> FrameHeight{0};
    std::atomic<bool> Hook{false};
    std::atomic<int> ScreenWidth{0};
    std::atomic<int> ScreenHeight{0};
    std::atomic<bool> TriggerEventInMainThread{true};
    std::atomic<TVideoDriver> VideoDriver{vdDefault};

    TAVProbe Probe;
    std::atomic<int64_t> CurrentPosition{-1};
    std::atomic<bool> SeekInProgress{false};
    std::atomic<bool> StepFlag{false};

    // Held by the play thread while it handles one event, and by a forced teardown.
    std::mutex EventLoopLock;
    TManualResetEvent SeekDone{true};
    TManualResetEvent PictureAfterSeekShown{true};

    // Operations of the component
    bool Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused);
    void Stop(bool wait);
    void Pause();
    void Resume();
    bool Paused() const;
    void Seek(uint8_t flags, bool wait, int64_t position);
    void SeekBy(uint8_t flags, bool wait, double increment);
    TBitmap* GetCurrentFrame(int64_t& pts);
    void SetAspectRatio(float value);
    std::string LastErrorText() const;
    std::string FileName() const;
    TPlayerDisplay* Display() const;

    // Used by the playback
    // The current playback; nullptr when nothing is open.
    std::shared_ptr<TPlayback> Playback() const;
    std::shared_ptr<TPlayback> PlaybackOf(const TPlaySession& session) const;
    // Logs the text at llError with the player as sender; store: also keep it as LastErrorText.
    void ReportError(const std::string& text, bool store);
    void SetLastErrorText(const std::string& text);
    // Reports to the current session's host / to the session's host.
    void ReportState(TPlayState state);
    void ReportState(TPlaySession& session, TPlayState state);
    void PositionUpdate(TPlayback& pb);
    // The picture hook on the video thread: the decoded frame as a bitmap to OnHook, and back into vp.
    void RunHook(TPlayback& pb, const AVFrame* frame, TVideoPicture& vp, double pts);
    // Closes and frees the session's playback (the caller holds the event-loop lock).
    void Teardown(TPlaySession& session);
    // Clears OnHook once no hook call runs.
    void ClearHook();

  private:
    void raiseFileOpen(TPlayback& pb, TPlayerDisplay* display);
    void playThread(TPlaySession* session);
    void eventThread(TPlaySession* session);
    void deliver(TPlaySession& session, const std::function<void()>& routine);
    // Joins the threads of the sessions that ended.
    void reapSessions();
    void resetPlaybackValues();

    mutable std::mutex playbackLock_; // the current session and the playbacks of the sessions
    std::shared_ptr<TPlaySession> session_;
    std::vector<std::shared_ptr<TPlaySession>> ended_; // sessions whose threads may still run
    mutable std::mutex stateLock_;
    std::string lastErrorText_;
    std::string fileName_;
    TPlayerDisplay* display_ = nullptr;
    TPlayState state_ = psStop;
    std::mutex positionLock_;
    bool positionReported_ = false;
    int64_t lastReportedPosition_ = 0;
    TPictureZizaziror frameConverter_; // CurrentFrame (interface thread)
    TPictureZizaziror hookConverter_;  // OnHook (video thread)
    std::mutex hookLock_;
};
