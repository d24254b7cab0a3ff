// The main window's preview panel: the black video panel the player draws into, the time labels, the
// seek bar, the play buttons, snapshot, volume and mute. Volume and mute are stored as they change.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QSlider;
class QToolButton;

class TPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // Where the panel sits in the main window; its controls are placed relative to its corner.
    static constexpr QRect Area{506, 130, 400, 330};
    static constexpr int VolumeMaximum = 128;

    explicit TPreviewPanel(QWidget* parent);

    QFrame* pan1;       // the video panel, 370 x 240
    QLabel* imgPreview; // hidden picture the size of the video panel
    QLabel* lblTime;
    QLabel* lblPTS;
    QSlider* trcPreview;
    QToolButton* imgbtnPrevious;
    QToolButton* imgbtnPlay;
    QToolButton* imgbtnPause;
    QToolButton* imgbtnStop;
    QToolButton* imgbtnNext;
    QToolButton* imgbtnSnap;
    QToolButton* imgbtnMute;
    QSlider* trcVolume;

    // Stopped state, and volume and mute as the settings hold them (the main window's show duty).
    void FormShow();
    // Stops the preview before another part takes over the source.
    void Stop();

    void imgbtnPlayClick();
    void imgbtnPauseClick();
    void imgbtnStopClick();
    void imgbtnSnapClick();
    void trcVolumeChange(int position);
    void imgbtnMuteClick();

  private:
    void createControls();
    void setStopped();
    void setMuteTag(int tag);
};
