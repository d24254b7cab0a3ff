// The main window's preview panel: the selected DVD title played with its chosen audio and subtitle in the
// black video panel, with Play, Pause and Stop, the previous and next chapter, the seek bar, the time labels,
// volume and mute, and snapshots of the picture shown. Volume and mute are stored as they change.
#pragma once

#include "VUZivozo.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

class QLabel;
class QToolButton;
class TPlayerHost;
class TSourceList;
class TTrackBar2;
struct TlvFilesRecord;
class TVideoPanel;

class TPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // Where the panel sits in the main window; its controls are placed relative to its corner.
    static constexpr QRect Area{506, 130, 400, 330};
    static constexpr int VolumeMaximum = 128;
    // A fresh user hears the preview: 70 % of the maximum.
    static constexpr int VolumeFresh = 90;

    explicit TPreviewPanel(QWidget* parent);
    ~TPreviewPanel() override;

    // What the panel previews, given by the main window: its rows, the disc, its DVD menu and hidden log.
    TSourceList* Sources = nullptr;
    std::function<std::string()> DriveRoot;
    std::function<void()> OpenDiscMenu;
    std::function<void(const std::string&)> AddToLog;

    TVideoPanel* pan1; // the video panel, 370 x 240

  private:
    std::unique_ptr<TPlayerHost> host_; // made before the player it holds is named below

  public:
    TPlayerHost& Host() const { return *host_; }
    TVUZivozo& VUZivozo; // the host's player
    QLabel* imgPreview;  // hidden picture the size of the video panel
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

    // The selected row, or its audio or subtitle, changed: a running preview plays what is selected now.
    void RowChanged();
    // The row left the list: its preview stops.
    void RowRemoved(int row);

    bool Stopped() const { return stopped_; }
    // The row the preview plays (-1 while stopped).
    int PreviewRow() const { return stopped_ ? -1 : previewRow_; }
    bool PreviewPaused() const { return paused_; }
    bool Dragging() const { return dragging_; }
    int64_t Duration() const { return duration_; }

    void imgbtnPlayClick();
    // Space: Pause while playing, else Play.
    void PlayPause();
    void imgbtnPauseClick();
    void imgbtnStopClick();
    void imgbtnPreviousClick();
    void imgbtnNextClick();
    void imgbtnSnapClick();
    void trcVolumeChange();
    void imgbtnMuteClick();
    void VUZivozoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight);
    void VUZivozoPosition(int64_t APTS);
    void VUZivozoEnd();

  private:
    void createControls();
    void configureTrackBar(TTrackBar2* bar, int trackSize, const QColor& tickColor, int thumbSize,
                           const QString& trackPicture, QPoint trackAt, int thumbRoom);
    void playRow(int row);
    // The DVD parameters the preview plays a row with.
    static std::tuple<int, int, int> streamsOf(const TlvFilesRecord& record);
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
    int previewRow_ = -1;
    std::tuple<int, int, int> previewStreams_{-1, -1, -1};
    bool dragging_ = false;
    int64_t duration_ = 0;
};
