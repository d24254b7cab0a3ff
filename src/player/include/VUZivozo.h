// The player component: plays one media source into a display of the host, with its sound through the
// sound device, and reports the file's facts, the play position and its state changes through events.
// One playback at a time per process: a host opens a second player only after the first one stopped.
#pragma once

#include "Bitmap.h"
#include "EventProperty.h"
#include "FFmpegLogger.h"
#include "PlayerDisplay.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAVProbe;
class TCustomPlayer;
class TPlayerCore;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };
using TAudioVolume = int; // 0..128

// Once per successful Open, before playback starts. ADuration: microseconds, -1 when the container has none,
// 0 for a picture sequence. Frame size -1 x -1 without video. The handler may set the display area's size.
using TFileOpenEvent =
    std::function<void(TCustomPlayer* Sender, const int64_t ADuration, const int AFrameWidth,
                       const int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
// Every decoded picture as 24-bit BGR before it is shown, on the video decoding thread; what the handler
// draws on the bitmap is shown.
using THookEvent = std::function<void(TCustomPlayer* Sender, TBitmap* ABitmap, const int64_t APTS)>;
// The play position, microseconds from the start of the file.
using TPositionEvent = std::function<void(TCustomPlayer* Sender, const int64_t APTS)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, const TPlayState AState)>;

class TCustomPlayer : public TFFBaseComponent {
  public:
    TCustomPlayer();
    ~TCustomPlayer() override;
    TCustomPlayer(const TCustomPlayer&) = delete;
    TCustomPlayer& operator=(const TCustomPlayer&) = delete;

    // The player's library set: avcodec, avfilter, avformat, avutil, swscale, swresample and SDL.
    bool CodecLibsLoaded() const;
    bool LoadCodecLibs(const std::string& Folder);

    // Opens the source and starts playing it into the display (none: sound and events only).
    bool Open(const std::string& FileName, TPlayerDisplay* Display, bool StartPaused);
    void Stop(bool Wait);
    void Pause();
    void Resume();
    // True when nothing is open or the playback is paused.
    bool Paused() const;
    // Flags: bit 1 (2) = Position is a byte position, bit 2 (4) = any frame, not only key frames.
    void Seek(uint8_t Flags, bool Wait, int64_t Position);
    // Increment in seconds (bytes in byte mode) from the current position.
    void SeekBy(uint8_t Flags, bool Wait, double Increment);
    // A copy of the picture on screen (or next on screen), 24-bit BGR; 0 x 0 without video. The bitmap stays
    // the player's and is overwritten by the next call.
    TBitmap* CurrentFrame();
    TBitmap* GetCurrentFrame(int64_t& APTS);

    TAVProbe& AVProbe();
    std::string LastErrorText() const;
    // Microseconds from the start of the file, -1 before the first position update.
    int64_t CurrentPosition() const;
    std::string FileName() const;
    TPlayerDisplay* Display() const;

    // Properties
    std::string About;
    std::string Version() const { return "2.3"; }
    // 0: from the video; > 0: forced width / height; < 0: stretched to the display area.
    float AspectRatio() const;
    void SetAspectRatio(float Value);
    TAudioDriver AudioDriver() const;
    void SetAudioDriver(TAudioDriver Value);
    TAudioVolume AudioVolume() const;
    void SetAudioVolume(TAudioVolume Value);
    bool DisableAudio() const;
    void SetDisableAudio(bool Value);
    bool DisableVideo() const;
    void SetDisableVideo(bool Value);
    bool DisableDisplay() const;
    void SetDisableDisplay(bool Value);
    bool Mute() const;
    void SetMute(bool Value);
    int FrameWidth() const;
    void SetFrameWidth(int Value);
    int FrameHeight() const;
    void SetFrameHeight(int Value);
    bool Hook() const;
    void SetHook(bool Value);
    int ScreenWidth() const;
    void SetScreenWidth(int Value);
    int ScreenHeight() const;
    void SetScreenHeight(int Value);
    bool TriggerEventInMainThread() const;
    void SetTriggerEventInMainThread(bool Value);
    TVideoDriver VideoDriver() const;
    void SetVideoDriver(TVideoDriver Value);

    TEventProperty<TFileOpenEvent> OnFileOpen;
    TEventProperty<THookEvent> OnHook;
    TEventProperty<TPositionEvent> OnPosition;
    TEventProperty<TPlayStateEvent> OnState;

  private:
    friend class TPlayerCore;
    std::unique_ptr<TPlayerCore> core_;
};

// The class hosts place on their windows.
class TVUZivozo : public TCustomPlayer {
  public:
    using TCustomPlayer::TCustomPlayer;
};
