// What a playback takes from its player: the options it opens with, the property values it reads while it
// plays, and the reports it makes.
#pragma once

#include "FFmpegLogger.h"
#include "VUZivozo.h"

#include <atomic>
#include <cstdint>
#include <string>

struct AVFrame;
class TFFPlay;
struct TVideoPicture;

// The playback's fixed options.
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

// The player's property values; a running playback reads them when it uses them.
struct TPlayerSettings {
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
};

class TPlaybackHost {
  public:
    virtual ~TPlaybackHost() = default;

    virtual const TPlayOptions& Options() const = 0;
    virtual TPlayerSettings& Settings() = 0;
    // Logs with the player as sender.
    virtual void Log(TLogLevel level, const std::string& text) = 0;
    // Logs at llError; stored: the text also becomes the player's LastErrorText.
    virtual void ReportError(const std::string& text, bool store) = 0;
    virtual void ReportState(TPlayState state) = 0;
    // After each refresh, and when the video decoder met the end of its input.
    virtual void UpdatePosition(TFFPlay& playback) = 0;
    // The picture hook, on the video decoding thread: the frame as decoded, and the picture it was copied
    // into (locked), which the hook may draw on; pts in microseconds from the start of the file.
    virtual void RunHook(const AVFrame* frame, TVideoPicture& picture, int64_t pts) = 0;
    // The input is about to be closed: nothing may use its format context any more.
    virtual void InputClosing() = 0;
};
