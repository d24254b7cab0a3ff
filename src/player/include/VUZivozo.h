// The player component: plays one media source into a display of the host, with its sound through the
// sound device, and reports the file's facts, the play position and its state changes through events.
// One playback at a time per process: a host opens a second player only after the first one stopped.
//
// Names the program's files keep, and what they are:
//   VUZivozo             this player component (TVUZivozo, all of whose behaviour is TCustomPlayer's);
//                        a host's handlers of its events are VUZivozoFileOpen, VUZivozoPosition,
//                        VUZivozoState and VUZivozoHook
//   FFPlay               one playback inside the player: reader, decoders, sound output, display
//   Zizaziror            a converter of decoded pictures to 24-bit bitmaps and back (TPictureZizaziror)
//   Tracker2             the self-drawn track bar (TTrackBar2): seek bar, volume, a mark's time range
//   pan1                 the main window's video panel, which the preview's player draws into
//   edt1, imgbtn1, lst1  the format picker: caption edit, drop button, list (in the watermark editor
//                        edt1 is the in-place editor of a text entry)
//   tmr1, Timer1         a window's timer (splash, progress window, shutdown count-down)
//   devurezorev          the splash picture (skin/devurezorev.jpg)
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
class TFFPlay;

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

// OnPosition and OnState are posted to the interface thread (with TriggerEventInMainThread, the default;
// without it they run on the player's own threads): no thread of the player waits for the interface
// thread. A Stop(true) on the interface thread delivers what is still queued, psStop last, before it
// returns.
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
    // Ends the playback: its threads are asked to end, and with Wait joined.
    void Stop(bool Wait);
    void Pause();
    void Resume();
    // True when nothing is open or the playback is paused.
    bool Paused() const;
    // Flags: bit 1 (2) = Position is a byte position, bit 2 (4) = any frame, not only key frames.
    void Seek(uint8_t Flags, bool Wait, int64_t Position);
    // True from a seek's request until the player has done it; a seek asked for meanwhile is dropped.
    bool SeekPending() const;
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
    class TPrivate;
    // The playback running now (for measurements from inside the player's folder).
    friend std::shared_ptr<TFFPlay> CurrentPlayback(TCustomPlayer& player);
    std::unique_ptr<TPrivate> private_;
};

// The class hosts place on their windows.
class TVUZivozo : public TCustomPlayer {
  public:
    using TCustomPlayer::TCustomPlayer;
};
