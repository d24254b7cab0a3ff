// The main window's preview panel: the selected DVD title played by the player component in the black video
// panel, with Play, Pause and Stop, the seek bar, the time labels, volume and mute, and snapshots of the
// picture shown. Volume and mute are stored as they change.
#pragma once

#include "VUZivozo.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QToolButton;
class TSourceList;
class TTrackBar2;
class TVideoPanel;

class TPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // Where the panel sits in the main window; its controls are placed relative to its corner.
    static constexpr QRect Area{506, 130, 400, 330};
    static constexpr int VolumeMaximum = 128;

    explicit TPreviewPanel(QWidget* parent);
    ~TPreviewPanel() override;

    // What the panel previews, given by the main window: its rows, the disc, its DVD menu and hidden log.
    TSourceList* Sources = nullptr;
    std::function<std::string()> DriveRoot;
    std::function<void()> OpenDiscMenu;
    std::function<void(const std::string&)> AddToLog;

    TVUZivozo VUZivozo;
    TVideoPanel* pan1;  // the video panel, 370 x 240
    QLabel* imgPreview; // hidden picture the size of the video panel
    QLabel* lblTime;
    QLabel* lblPTS;
    TTrackBar2* trcPreview;
    QToolButton* imgbtnPrevious;
    QToolButton* imgbtnPlay;
    QToolButton* imgbtnPause;
    QToolButton* imgbtnStop;
    QToolButton* imgbtnNext;
    QToolButton* imgbtnSnap;
    QToolButton* imgbtnMute;
    TTrackBar2* trcVolume;

    // Loads the player's libraries (the main window's creation duty); false with the loader's text logged.
    bool LoadPlayerLibraries();
    // Stopped state, and volume and mute as the settings hold them (the main window's show duty).
    void FormShow();
    // Stops the preview and waits for the player, before another part takes over the source or the engine.
    void Stop();
    // The main window's closing duty: stops the player without waiting.
    void CloseDuty();

    bool Stopped() const { return stopped_; }
    bool PreviewPaused() const { return paused_; }
    bool Dragging() const { return dragging_; }
    int64_t Duration() const { return duration_; }

    void imgbtnPlayClick();
    // Space: Pause while playing, else Play.
    void PlayPause();
    void imgbtnPauseClick();
    void imgbtnStopClick();
    void imgbtnSnapClick();
    void trcVolumeChange();
    void imgbtnMuteClick();
    void VUZivozoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight, int& AScreenWidth,
                          int& AScreenHeight);
    void VUZivozoPosition(int64_t APTS);
    void VUZivozoState(TPlayState AState);

  private:
    void createControls();
    void configureTrackBar(TTrackBar2* bar, int trackSize, const QColor& tickColor, int thumbSize,
                           const QString& trackPicture, QPoint trackAt, int thumbRoom);
    void playSource(int titleIndex, int chapterCount, int audioStreamId, int subtitleStreamId);
    bool loadDvdPlugIn();
    // The buttons and the seek bar of the state (stopped, playing, paused).
    void setState(bool stopped, bool paused);
    void setStopped();
    void setSeekPosition(int position);
    void setMuteTag(int tag);
    void log(const std::string& text);

    bool stopped_ = true;
    // The display aspect of the title playing, as its title set states it (0 when unknown).
    double shownAspect_ = 0.0;
    bool paused_ = false;
    bool dragging_ = false;
    int64_t duration_ = 0;
};
