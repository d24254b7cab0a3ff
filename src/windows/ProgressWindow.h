// The modal "Progress" window of a batch: showing it starts the conversion component's jobs; it shows
// the running job's progress and a live preview, offers Pause, Resume and Cancel, saves snapshots of the
// preview, and holds the two after-conversion choices.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TBitmap;
class TCustomFFmpegComponent;

class TfrmProgress : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 408;
    static constexpr int ClientHeight = 453;
    static constexpr int PreviewWidth = 372;
    static constexpr int PreviewHeight = 210;
    static const QColor PreviewBack; // sky blue

    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    // The component whose jobs the window starts and controls.
    void SetComponent(TCustomFFmpegComponent* component) { component_ = component; }
    // The bitmap the preview shows (kept up to date by the batch's preview event); may be null.
    void SetPreviewBitmap(const TBitmap* bitmap) { previewBitmap_ = bitmap; }
    // The main window's batch buttons, switched together with this window's.
    void SetBatchButtons(QAbstractButton* pause, QAbstractButton* resume);
    // How many of the component's jobs run at once (at least one).
    void SetSimultaneousTasks(int count) { simultaneousTasks_ = count < 1 ? 1 : count; }
    // The user settings file (snapshot folder and variants).
    void SetSettingsFile(const std::string& fileName) { settingsFile_ = fileName; }
    // The question asked before Cancel or closing the window stops the batch.
    std::function<std::string()> StopQuestion;
    // True from the start of the batch until EndBatch.
    bool Running() const { return running_; }
    // The batch has ended: closes the window without asking.
    void EndBatch();

    QLabel* imgPreview;
    QLabel* lblTime;
    QLabel* lblLength;
    QLabel* lblSize;
    QLabel* lblProgress;
    QLabel* lblOutput;
    QLabel* lblStreams; // the running title's audio and subtitle by name
    QProgressBar* progbarFile;
    QCheckBox* ckShutDown;
    QCheckBox* ckOpen;
    QToolButton* imgbtnSnap;
    QPushButton* btnPause;
    QPushButton* btnResume;
    QPushButton* btnCancel;
    QTimer* Timer1;

    void btnPauseClick();
    void btnResumeClick();
    void btnCancelClick();
    void imgbtnSnapClick();
    void Timer1Timer();

    // Where a bitmapSize picture is drawn in an imageSize image: the largest rectangle of its shape,
    // centred.
    static QRect FitRect(QSize bitmapSize, QSize imageSize);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void createControls();
    void FormShow();
    void stopBatch();
    bool confirmStop();
    void setPaused(bool paused);
    void clearPreview();

    QPointer<QAbstractButton> mainPause_;
    QPointer<QAbstractButton> mainResume_;
    TCustomFFmpegComponent* component_ = nullptr;
    const TBitmap* previewBitmap_ = nullptr;
    std::string settingsFile_;
    bool running_ = false;
    int simultaneousTasks_ = 1;
};
