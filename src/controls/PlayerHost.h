// What every window that plays a source holds: the player, the video panel it shows its pictures in, and
// the transport (open, play, pause, stop, seek, volume and mute, steps through chapters). The player's
// events reach the owner on the interface thread. At the end of the source the host rewinds: the source
// stays open, paused at its start, and position reports from before the rewind are dropped. Closing
// detaches the events and stops the player; the host's end waits for it.
#pragma once

#include "VUZivozo.h"

#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class TVideoPanel;

class TPlayerHost {
  public:
    enum TTransport { htStopped, htPlaying, htPaused };
    // Seek flag of the player: any picture, not only key pictures.
    static constexpr uint8_t SeekAnyFrame = 4;

    // The panel stays the window's (Qt parent ownership); it must outlive the host.
    explicit TPlayerHost(TVideoPanel* panel);
    ~TPlayerHost();
    TPlayerHost(const TPlayerHost&) = delete;
    TPlayerHost& operator=(const TPlayerHost&) = delete;

    TVUZivozo& Player() { return player_; }
    const TVUZivozo& Player() const { return player_; }
    TVideoPanel* Panel() const { return panel_; }

    // Loads the player's libraries from the program's library folder when they are not loaded; false with
    // the loader's text in error.
    bool LoadLibraries(std::string& error);
    // Opens the source into the panel, playing (or paused); false with the player's text in error, the
    // panel black and the transport stopped.
    bool Open(const std::string& source, std::string& error, bool startPaused = false);

    // Resumes a paused source.
    void Play();
    void Pause();
    // Stops the player (waiting for it when asked) and blacks the panel.
    void Stop(bool wait);
    // Seeks to a time in microseconds from the start, within the source's duration. While the player is
    // still on its way to an earlier place, the newest request waits until it has arrived.
    void Seek(int64_t time, uint8_t flags = 0);

    // The seek bar's place of a time, for a bar of 0..maximum; 0 while the duration is not known.
    int BarPosition(int64_t time, int maximum) const;
    // The time a bar place stands for.
    int64_t BarTime(int position, int maximum) const;
    // Seeks to where the bar's thumb stands; nothing while the duration is not known.
    void SeekToBar(int position, int maximum, uint8_t flags = 0);

    // Volume 0..128 and mute; both take effect at once and are kept for the next source.
    void SetVolume(int volume);
    int Volume() const;
    void SetMute(bool mute);
    bool Muted() const;

    // The starts of the source's chapters in microseconds, in order (the first one at 0 or none).
    void SetChapters(std::vector<int64_t> starts);
    const std::vector<int64_t>& Chapters() const { return chapters_; }
    // The start of the chapter before the one playing (the source's start in the first chapter) and of
    // the one after it (the source's end in the last chapter).
    static int64_t PreviousChapterTime(const std::vector<int64_t>& starts, int64_t position);
    static int64_t NextChapterTime(const std::vector<int64_t>& starts, int64_t position, int64_t duration);
    // Seek there; nothing while no source is open.
    void PreviousChapter();
    void NextChapter();

    TTransport Transport() const { return transport_; }
    bool Opened() const { return opened_; }
    // Microseconds, as the player reported them when the source opened (0 before).
    int64_t Duration() const { return duration_; }
    // The frame size the source reported (0 x 0 without video).
    QSize FrameSize() const { return frameSize_; }
    // The last position reported to the owner, -1 before any.
    int64_t Position() const { return position_; }
    // Where the panel shows the picture, and so the shape it is shown in; empty before the first picture.
    QRect ShownRect() const;

    // The owner's duties when its window closes: events off, the player stopped without waiting, the
    // panel black. The host can open again afterwards only when the owner gives its events again.
    void Close();

    // The player's events for the owner, on the interface thread. OnFileOpen comes before Open returns.
    std::function<void(int64_t duration, int frameWidth, int frameHeight)> OnFileOpen;
    std::function<void(int64_t position)> OnPosition;
    std::function<void(TPlayState state)> OnState;
    // The source came to its end and was rewound: open, paused at its start.
    std::function<void()> OnEnd;

  private:
    void fileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
    void positionReported(int64_t position);
    void stateReported(TPlayState state);
    void connectPlayer();
    void sendSeek(int64_t time, uint8_t flags);
    void sendQueuedSeek();
    // Where the player is, or is on its way to.
    int64_t stepBase() const;
    void retryQueuedSeek();
    void forgetSeeks();

    TVideoPanel* panel_;
    TVUZivozo player_;
    std::vector<int64_t> chapters_;
    TTransport transport_ = htStopped;
    bool opened_ = false;
    int64_t duration_ = 0;
    QSize frameSize_;
    int64_t position_ = -1;
    // After the end's rewind: reports from before it are dropped until one from the start arrives.
    bool rewound_ = false;
    // The seek the player is on its way to, and the one that waits for it.
    bool seekPending_ = false;
    int64_t seekTarget_ = 0;
    QElapsedTimer seekSent_;
    std::optional<std::pair<int64_t, uint8_t>> queuedSeek_;
    bool retryArmed_ = false;
    std::unique_ptr<QObject> timers_; // the context of the host's timers, gone with it
};
