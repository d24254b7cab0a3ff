// TfrmCrop: plays the selected row's title (with its audio and subtitle, in its shape on screen) with a
// rectangle tracker over the picture and four margin spin edits in the title's own pixels. Detect sets them
// to the title's black bars, which a row without a crop gets at show; the player is closed while the bars
// are looked for (the two never read the disc at once) and plays on where it was. Ok stores the margins in
// the row in even source pixels (and as the preview shows them). Created anew for each use.
#pragma once

#include "VUZivozo.h"

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TPlayerHost;
class TRectTracker;
class TSourceRows;
class TTrackBar;
class TVideoPanel;
struct TCropDetection;

class TfrmCrop : public QDialog {
  public:
    static constexpr int ClientWidth = 597;
    static constexpr int ClientHeight = 404;
    static constexpr int PreviewWidth = 370;
    static constexpr int PreviewHeight = 253;

    TfrmCrop(TSourceRows& rows, std::string driveRoot, QWidget* parent = nullptr);
    ~TfrmCrop() override;

    TVideoPanel* imgPreview; // the player's display, sky blue around the picture
    TRectTracker* RectTracker;
    QTabWidget* pageEdit;
    QWidget* tabCrop;
    QGroupBox* grpCropSize;
    QSpinBox* spedUp;
    QSpinBox* spedLeft;
    QSpinBox* spedDown;
    QSpinBox* spedRight;
    QPushButton* btnReset;
    QPushButton* btnDetect;
    QComboBox* cmbZoom;
    QLabel* lblSourceName;
    QLabel* lblPTS;
    QLabel* lblLength;
    TTrackBar* trcPreview;
    QToolButton* imgbtnPlay;
    QToolButton* imgbtnpause;
    QPushButton* btnDefault;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    TVUZivozo& VUZivozo() const;
    TPlayerHost& Host() const { return *host_; }
    // The picture area the tracker covers when nothing is cropped, in the dialog's coordinates.
    QRect PictureArea() const { return {pictureLeft_, pictureTop_, pictureWidth_, pictureHeight_}; }
    int32_t SourceWidth() const { return sourceWidth_; }
    int32_t SourceHeight() const { return sourceHeight_; }
    int64_t SourceDuration() const { return sourceDuration_; }
    // Whether the show opened the row's source.
    bool SourceOpened() const { return opened_; }
    // Places the picture area (the show does this from the title's shape); the tracker follows the margins.
    void SetPictureArea(const QRect& area);
    // While the black bars are being looked for.
    bool Detecting() const { return detector_.joinable(); }

    void FormShow();
    void VUZivozoFileOpen(int64_t duration);
    void VUZivozoPosition(int64_t position);
    void VUZivozoState(TPlayState state);
    void trcPreviewChange();
    void RectTrackerMouseDown();
    void RectTrackerMouseMove(int32_t x, int32_t y);
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void btnResetClick();
    void btnDetectClick();
    void btnOkClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing ends here.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum TMarginEdge { meUp, meLeft, meDown, meRight };

    void createControls();
    // Opens the row's title (playing or paused); a failure is shown.
    bool openSource(bool startPaused);
    // Opens the title and shows it: the picture area, the margins the row has (at the first open), the
    // length.
    void showSource(bool startPaused, int64_t position);
    void marginChanged(TMarginEdge edge);
    void placeTracker();
    void setMargins(int up, int left, int down, int right);
    void recordMargins();
    QSpinBox* spinOf(TMarginEdge edge) const;
    void setVideoControls(bool enabled);
    void closeDuties();
    // A spin value (source pixels) in pixels of the picture area.
    int32_t previewMargin(TMarginEdge edge) const;
    // Looks for the row's black bars on a thread of its own; the result comes back through detected.
    void startDetection(bool byUser);
    void detected(const TCropDetection& detection, bool byUser);

    TSourceRows& rows_;
    std::string driveRoot_;
    std::unique_ptr<TPlayerHost> host_;
    int row_ = -1;
    bool opened_ = false;
    bool closed_ = false;
    // How the title played when a detection stopped it.
    bool resumeOpened_ = false;
    bool resumePaused_ = false;
    int64_t resumePosition_ = 0;

    int32_t pictureLeft_ = 0;
    int32_t pictureTop_ = 0;
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int64_t sourceDuration_ = 0;
    int32_t savedLeft_ = 0;
    int32_t savedTop_ = 0;
    int32_t previous_[4] = {}; // by TMarginEdge
    bool marginSync_ = false;
    bool seekUpdating_ = false;
    std::thread detector_;
};
