// One playback of one source, the pipeline behind the player: the reader with its packet queues, the
// decoders, the sound output and the display, each a part of its own, and the play thread whose event
// loop drives the display. The player opens it, starts it once the host has seen the file's facts, and
// stops it; stopping aborts every part and joins its threads.
#pragma once

#include "PlaybackControl.h"
#include "PlaybackReader.h"
#include "PlayerEvents.h"
#include "SoundOutput.h"
#include "SubtitleDecoder.h"
#include "VideoDecoder.h"
#include "VideoDisplay.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TCustomPlayer;
class TPlaybackHost;
struct TPictureZizaziror;

class TFFPlay {
  public:
    // display: where the pictures go (none: sound and reports only).
    TFFPlay(TPlaybackHost& host, TPlayerDisplay* display);
    ~TFFPlay();
    TFFPlay(const TFFPlay&) = delete;
    TFFPlay& operator=(const TFFPlay&) = delete;

    // Starts the sound system for this playback; false with its error text.
    bool StartSound(std::string& error);
    // Opens the source on the reader thread and waits for the result; false when it failed (the reason is
    // the player's LastErrorText). startPaused: the first pictures are shown, then the playback pauses.
    bool Open(const std::string& fileName, bool startPaused);
    // Reading and the play thread start (after the host saw the file's facts).
    void Start();
    // Asks every thread to end; Join waits for them (not on one of the playback's own threads).
    void Stop();
    void Join();
    // The play thread has closed the playback.
    bool Closed() const { return closed_; }

    // Notices of the host's display, for the play thread.
    void PostDisplayNotice(TDisplayNotice notice, int width, int height);
    // The aspect ratio changed.
    void Relayout();

    void TogglePause();
    bool Paused() const { return control_.Paused(); }
    bool SeekPending() const { return control_.SeekPending(); }
    // Asks the reader to seek (ignored while an earlier seek is pending); wait: until the picture after the
    // seek was queued.
    void RequestSeek(int flags, bool wait, int64_t increment, int64_t position);

    const TInputFacts& Facts() const { return reader_.Facts(); }
    AVFormatContext* FormatContext() const { return reader_.FormatContext(); }
    int64_t BytePosition() const { return reader_.BytePosition(); }
    bool HasVideo() const { return video_ != nullptr; }
    bool HasAudio() const { return sound_.Opened(); }
    int64_t AudioDuration() const { return sound_.Duration(); }
    TPlaybackControl& Control() { return control_; }

    // Clocks, seconds.
    double AudioClock() const { return sound_.Clock(); }
    double VideoClock() const;
    // The sound's when there is sound, else the pictures'.
    double MasterClock() const;
    // The time of the picture on screen.
    double ShownPts() const;

    // A copy of the picture on screen (or next on screen) into the converter's bitmap, and its time in
    // microseconds from the start of the file; false when the picture cannot be converted.
    bool CopyCurrentPicture(TPictureZizaziror& converter, int64_t& pts);

    int64_t ShownPictures() const;
    // Late at the display / not put out by the decoder.
    int64_t DroppedPictures() const;
    int64_t SkippedPictures() const;

  private:
    void readerThread(std::string fileName);
    bool openStreams();
    void closeStreams();
    void playThread();
    void close();
    void abortAll();
    void endSound();

    TPlaybackHost& host_;
    TPlayerDisplay* const hostDisplay_;
    TPlaybackControl control_;
    TPlayerEventQueue events_;
    TPlaybackReader reader_;
    TSoundOutput sound_;
    TSubtitleDecoder subtitles_;
    // Made once the input is open: the video decoder when there is a video stream to show.
    std::unique_ptr<TVideoDecoder> video_;
    std::unique_ptr<TVideoDisplay> display_;

    std::thread readerThread_;
    std::thread playThread_;
    std::mutex openLock_;
    std::condition_variable opened_;
    int openResult_ = 0; // 0 opening, 1 opened, -1 failed
    std::atomic<bool> soundStarted_{false};
    std::atomic<bool> closed_{false};
};

// The playback a player runs now; nullptr when nothing is open (for measurements from inside).
std::shared_ptr<TFFPlay> CurrentPlayback(TCustomPlayer& player);
