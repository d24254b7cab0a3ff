/*
 * Builds the fixed-size modal progress dialog and drives it while a conversion batch runs. Showing
 * it resets the labels, the pause state and the preview, then starts the component's task. A 100
 * ms timer then redraws the preview from a shared bitmap under its lock. While the batch runs,
 * Cancel, Escape and closing the window all take one stop path, and EndBatch is what finally
 * closes the dialog. The pause state is mirrored onto the main window's batch buttons when these
 * are given.
 */
#include "ProgressWindow.h"

#include "Bitmap.h"
#include "FFmpegComponent.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "SnapshotFiles.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <mutex>

// The fill of the preview before a frame arrives, and of the bars around a letterboxed frame.
const QColor TfrmProgress::PreviewBack(166, 202, 240);

namespace {

// The preview redraw period, in milliseconds.
constexpr int timerInterval = 100;

struct TLabelPlace {
    // A pointer to the TfrmProgress member that receives the created value label.
    QLabel* TfrmProgress::*Member;
    const char* Name;
    const char* Caption;
    int Left, Top, Width;
};

// Each entry makes a caption label and a value label on the same row.
constexpr TLabelPlace labelPlaces[] = {
    {&TfrmProgress::lblTime, "lblTime", "Current Time:", 18, 240, 110},
    {&TfrmProgress::lblLength, "lblLength", "Length:", 218, 240, 110},
    {&TfrmProgress::lblSize, "lblSize", "File Size:", 18, 264, 110},
    {&TfrmProgress::lblProgress, "lblProgress", "Progress:", 218, 264, 110},
    {&TfrmProgress::lblOutput, "lblOutput", "File:", 18, 288, 283},
    {&TfrmProgress::lblStreams, "lblStreams", "Streams:", 18, 312, 310},
};

} // namespace

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::createControls() {
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setGeometry(18, 14, PreviewWidth, PreviewHeight);

    for (const TLabelPlace& place : labelPlaces) {
        auto* caption = new QLabel(QString::fromLatin1(place.Caption), this);
        caption->setGeometry(place.Left, place.Top, 80, 20);
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(place.Name));
        // The value label sits to the right of its caption: 40 further for File, 60 for Streams
        // and 85 otherwise. For example, lblTime at left 18 starts at 103.
        label->setGeometry(place.Left + (place.Member == &TfrmProgress::lblOutput    ? 40
                                         : place.Member == &TfrmProgress::lblStreams ? 60
                                                                                     : 85),
                           place.Top, place.Width, 20);
        this->*place.Member = label;
    }

    progbarFile = new QProgressBar(this);
    progbarFile->setObjectName(QStringLiteral("progbarFile"));
    progbarFile->setGeometry(18, 340, PreviewWidth, 20);
    progbarFile->setRange(0, 100);

    ckShutDown = new QCheckBox(QStringLiteral("Shut down computer after conversion"), this);
    ckShutDown->setObjectName(QStringLiteral("ckShutDown"));
    ckShutDown->setGeometry(18, 366, 330, 20);
    ckOpen = new QCheckBox(QStringLiteral("Open the output folder after conversion"), this);
    ckOpen->setObjectName(QStringLiteral("ckOpen"));
    ckOpen->setGeometry(18, 388, 330, 20);

    imgbtnSnap = new QToolButton(this);
    imgbtnSnap->setObjectName(QStringLiteral("imgbtnSnap"));
    imgbtnSnap->setToolTip(QStringLiteral("Save snapshot picture"));
    imgbtnSnap->setText(QStringLiteral("Snapshot"));
    imgbtnSnap->setGeometry(18, 416, 80, 28);

    const auto makeButton = [this](const char* name, const char* caption, int left) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 416, 88, 28);
        // These buttons are not auto-default, so Return does not press them.
        button->setAutoDefault(false);
        return button;
    };
    btnPause = makeButton("btnPause", "Pause", 118);
    btnResume = makeButton("btnResume", "Resume", 210);
    btnCancel = makeButton("btnCancel", "Cancel", 302);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(timerInterval);

    connect(btnPause, &QPushButton::clicked, this, [this] { btnPauseClick(); });
    connect(btnResume, &QPushButton::clicked, this, [this] { btnResumeClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(imgbtnSnap, &QToolButton::clicked, this, [this] { imgbtnSnapClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Buttons of the main window that setPaused keeps in step; either may be null.
void TfrmProgress::SetBatchButtons(QAbstractButton* pause, QAbstractButton* resume) {
    mainPause_ = pause;
    mainResume_ = resume;
}

void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs after the base handler, and only for show events made by the program, so each showing
    // starts a fresh run.
    if (!event->spontaneous()) FormShow();
}

void TfrmProgress::FormShow() {
    for (QLabel* label : {lblTime, lblSize, lblLength, lblProgress, lblOutput, lblStreams})
        label->clear();
    ckOpen->setChecked(true);
    setPaused(false);
    clearPreview();
    Timer1->start();
    progbarFile->setRange(0, 100);
    progbarFile->setValue(0);
    running_ = true;
    // The task starts only when a component is attached; without one the dialog still shows.
    if (component_) component_->StartTask(simultaneousTasks_);
}

void TfrmProgress::clearPreview() {
    QPixmap picture(PreviewWidth, PreviewHeight);
    picture.fill(PreviewBack);
    imgPreview->setPixmap(picture);
}

void TfrmProgress::setPaused(bool paused) {
    // Pause is enabled only when not paused and Resume only when paused, on this dialog and on the
    // main window. Null buttons are skipped.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(btnPause), mainPause_.data()})
        if (button) button->setEnabled(!paused);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(btnResume), mainResume_.data()})
        if (button) button->setEnabled(paused);
}

void TfrmProgress::btnPauseClick() {
    if (component_) component_->Pause();
    setPaused(true);
}

void TfrmProgress::btnResumeClick() {
    if (component_) component_->Resume();
    setPaused(false);
}

void TfrmProgress::btnCancelClick() {
    if (confirmStop()) stopBatch();
}

// Asks before a running batch is stopped; the batch may end while the question is up.
bool TfrmProgress::confirmStop() {
    if (!running_) return true;
    const std::string question = StopQuestion ? StopQuestion() : std::string("Stop converting?");
    // If the batch ended during the question, the answer counts as No and stopBatch is skipped.
    return AskYesNo("Warning", question) && running_;
}

void TfrmProgress::stopBatch() {
    if (component_) component_->Stop(true);
    // The window stays open; EndBatch clears running_ and closes it.
    Timer1->stop();
}

void TfrmProgress::EndBatch() {
    // running_ is cleared first, so that closeEvent lets the close through.
    running_ = false;
    Timer1->stop();
    close();
}

// While the batch runs, closing the window is Cancel: the window closes on the batch's end.
void TfrmProgress::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        btnCancelClick();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmProgress::reject() {
    // This is the Escape path. While running it acts as Cancel; otherwise remaining work is
    // stopped before the dialog is rejected.
    if (running_) {
        btnCancelClick();
        return;
    }
    stopBatch();
    QDialog::reject();
}

// Fits the bitmap inside the image, keeping its aspect ratio and centring it with equal margins on
// the free axis. Example: 640x360 into 320x240 gives rx 2 and ry 1.5, so free is (240 - 180) / 2 =
// 30 and the rect is (0, 30, 320, 180). 480x640 into 320x240 gives ry 2.67, so free is (320 - 180)
// / 2 = 70 and the rect is (70, 0, 180, 240).
QRect TfrmProgress::FitRect(QSize bitmapSize, QSize imageSize) {
    const double rx = static_cast<double>(bitmapSize.width()) / imageSize.width();
    const double ry = static_cast<double>(bitmapSize.height()) / imageSize.height();
    if (rx >= ry) {
        const int free =
            static_cast<int>(std::nearbyint((imageSize.height() - bitmapSize.height() / rx) / 2));
        return QRect(0, free, imageSize.width(), imageSize.height() - 2 * free);
    }
    const int free = static_cast<int>(std::nearbyint((imageSize.width() - bitmapSize.width() / ry) / 2));
    return QRect(free, 0, imageSize.width() - 2 * free, imageSize.height());
}

void TfrmProgress::Timer1Timer() {
    // With no bitmap, or an empty one, the last picture stays.
    if (!previewBitmap_ || previewBitmap_->Empty()) return;
    QPixmap picture(PreviewWidth, PreviewHeight);
    picture.fill(PreviewBack);
    {
        // The lock is held while drawing because the QImage wraps the bitmap's bits without
        // copying them.
        const std::lock_guard lock(previewBitmap_->CanvasLock());
        const QImage frame(previewBitmap_->Bits(), previewBitmap_->Width(), previewBitmap_->Height(),
                           previewBitmap_->Stride(), QImage::Format_BGR888);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Smooth scaling into the fitted rect leaves PreviewBack bars on the free sides.
        painter.drawImage(FitRect(frame.size(), picture.size()), frame);
    }
    imgPreview->setPixmap(picture);
}

void TfrmProgress::imgbtnSnapClick() {
    if (!previewBitmap_) return;
    QImage full;
    {
        const std::lock_guard lock(previewBitmap_->CanvasLock());
        // copy() takes the pixels out before the lock is released.
        full = QImage(previewBitmap_->Bits(), previewBitmap_->Width(), previewBitmap_->Height(),
                      previewBitmap_->Stride(), QImage::Format_BGR888)
                   .copy();
    }
    // The small snapshot is the preview exactly as shown, letterbox bars included.
    const QImage small = imgPreview->pixmap().toImage();

    TIniFile settings(settingsFile_);
    SaveSnapshots(full, small, settings);
}
