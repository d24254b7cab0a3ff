// The display side of a playback: the display area in the host's display, the refresh thread that paces
// the play thread, the refresh that shows each picture at its time and drops late ones, the placement by
// aspect ratio, subtitles, and the waveform of sound without video. Everything but the refresh thread runs
// on the play thread, which alone touches the area.
#pragma once

#include "PlayerDisplay.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct AVRational;
class TPictureQueue;
class TPlaybackControl;
class TPlaybackHost;
class TPlayerEventQueue;
class TSoundOutput;
class TSubtitleDecoder;
struct TPictureToDraw;

class TVideoDisplay {
  public:
    // pictures: nullptr without video. updatePosition: the player's position update, after each refresh.
    TVideoDisplay(TPlaybackHost& host, TPlaybackControl& control, TPlayerDisplay* display,
                  TPlayerEventQueue& events, TPictureQueue* pictures, TSubtitleDecoder& subtitles,
                  TSoundOutput& sound, std::function<void()> updatePosition);
    ~TVideoDisplay();
    TVideoDisplay(const TVideoDisplay&) = delete;
    TVideoDisplay& operator=(const TVideoDisplay&) = delete;

    // Posts a refresh every 5 ms (the waveform's period while it is shown) until the playback is aborted.
    void StartRefresh(int waveformPeriodMs);
    void JoinRefresh();
    bool RefreshPending() const { return refreshPending_; }
    void RefreshDone() { refreshPending_ = false; }

    // The play thread's events.
    // Gives the area its size (the player's screen size, else the pictures' size, else 640 x 480). Unless
    // forced nothing happens when the area has that size already. -1 when the display refuses it.
    int OpenDisplay(bool force);
    // Makes the overlay of the picture queue entry the decoder waits for.
    void AllocatePicture();
    // Shows the pictures that are due; consume: takes the shown picture off the queue. Then the position
    // update.
    void Refresh(bool consume);
    void Resize(int width, int height);
    void Expose();
    // The aspect ratio changed.
    void Relayout();

    int64_t ShownPictures() const { return shown_; }

  private:
    // Draws the waveform (sound without video) or the picture on screen again.
    void showPicture();
    void drawPicture(TPictureToDraw& draw);
    void drawWaveform();
    bool showsWaveform() const;

    TPlaybackHost& host_;
    TPlaybackControl& control_;
    TPlayerDisplay* const display_;
    TPlayerEventQueue& events_;
    TPictureQueue* const pictures_;
    TSubtitleDecoder& subtitles_;
    TSoundOutput& sound_;
    const std::function<void()> updatePosition_;
    std::thread refreshThread_;
    std::atomic<bool> refreshPending_{false};
    std::atomic<int64_t> shown_{0};

    // The area (the play thread's).
    int width_ = 0;
    int height_ = 0;
    bool opened_ = false;
};

// Where a picture of the size and sample aspect ratio goes in the area. aspectRatio: the player's property
// (0 from the picture, > 0 forced width / height, < 0 the whole area).
TDisplayRect PicturePlacement(float aspectRatio, AVRational sampleAspectRatio, int pictureWidth,
                              int pictureHeight, int areaWidth, int areaHeight);
