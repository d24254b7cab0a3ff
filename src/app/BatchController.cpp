#include "BatchController.h"

#include "BatchJobs.h"
#include "Bitmap.h"
#include "DVDPlugIn.h"
#include "FFmpegLoader.h"
#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "MainThread.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "Settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>
#include <mutex>

namespace {

constexpr int64_t microsecondsPerSecond = 1000000;
constexpr int64_t bytesPerKilobyte = 1000;
constexpr int wholeCaptionLength = 51;
constexpr int shortCaptionLength = 44;

QString secondsText(int64_t microseconds) {
    return QString::number(microseconds / microsecondsPerSecond) + QStringLiteral(" Second");
}

} // namespace

TBatchController::TBatchController(TfrmMain& main)
    : QObject(&main), main_(main), component_(std::make_unique<TFFmpegComponent>()),
      previewBitmap_(std::make_unique<TBitmap>()) {
    component_->SetPreviewBitmap(true);
    component_->OnProgress = [this](TCustomFFmpegComponent*, PProgressInfo info) { ConvertProgress(*info); };
    component_->OnPreviewBitmap = [this](TCustomFFmpegComponent*, const TPreviewInfo& info) {
        ConvertPreviewBitmap(info);
    };
    component_->OnCustomHook = [this](TCustomFFmpegComponent*, PHookInfo info) { ConvertCustomHook(*info); };
    component_->OnTerminate = [this](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        // In background mode this runs on a delivery thread of its own: the windows change on the
        // interface thread, and the delivery does not wait for them.
        PostMainThreadCall(nullptr, [self = QPointer(this), info] {
            if (self) self->ConvertTerminate(info);
        });
    };
}

TBatchController::~TBatchController() {
    CloseDuties();
}

TfrmProgress& TBatchController::ProgressWindow() {
    if (!progress_) {
        progress_ = new TfrmProgress(&main_);
        progress_->SetComponent(component_.get());
        progress_->SetBatchButtons(main_.btnPause, main_.btnResume);
    }
    return *progress_;
}

std::optional<int> TBatchController::Percent(int64_t currentDuration, int64_t totalDuration) {
    if (totalDuration <= 0) return std::nullopt;
    const int64_t percent = std::max<int64_t>(currentDuration, 0) * 100 / totalDuration;
    return static_cast<int>(std::min<int64_t>(percent, 100));
}

QString TBatchController::OutputCaption(const QString& caption) {
    if (caption.size() < wholeCaptionLength) return caption;
    const QString suffix = QFileInfo(caption).suffix();
    return caption.left(shortCaptionLength) + QStringLiteral("..") +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

bool TBatchController::loadLibraries() {
    if (!component_->CodecLibsLoaded() && !component_->LoadCodecLibs(DefaultLibraryPath())) {
        ShowMessage("Warning", component_->LastErrorText());
        return false;
    }
    if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        ShowMessage("Warning", DvdLastError());
        return false;
    }
    return true;
}

void TBatchController::btnStartClick() {
    if (!SetUpBatch()) return;
    TfrmProgress& progress = ProgressWindow();
    progress.SetPreviewBitmap(previewBitmap_.get());
    progress.SetSettingsFile(GlobalObject ? GlobalObject->SettingsFile() : std::string());
    setBatchButtons(true);
    progress.exec();
}

bool TBatchController::SetUpBatch() {
    if (!loadLibraries()) return false;
    main_.StopPreview();
    const int checked = main_.lvFiles->CheckedCount();
    if (checked == 0) {
        ShowMessage("Warning", "Please select a file by clicking the check box!");
        return false;
    }
    taskRows_.clear();
    taskRows_.reserve(checked);
    taskRecords_.clear();
    main_.StopPreview();
    component_->ClearTasks();
    marks_.Clear();
    component_->SetThreadPriority(
        WorkPriority(UserSettings().ReadInteger(SettingsKey::Section, SettingsKey::Priority, 1)));
    return setUpJobs() && !taskRows_.empty();
}

bool TBatchController::setUpJobs() {
    TSourceList& list = *main_.lvFiles;
    TBatchSettings batch;
    if (GlobalObject) {
        batch.SettingsFile = GlobalObject->SettingsFile();
        batch.ProfileFile = GlobalObject->ProfileFile();
    }
    for (int row = 0; row < list.RowCount(); ++row) {
        TlvFilesRecord* record = list.Record(row);
        if (!list.Checked(row) || !record) continue;
        const TJobSetup setup =
            SetUpBatchJob(*component_, *record, list.Caption(row).toStdString(), main_.DriveRoot(), batch);
        if (setup.Result == jsRefused) return false;
        if (setup.Result != jsAdded) continue;
        list.SetSubItem(row, TSourceList::lcProgress, QString());
        taskRows_.push_back(row);
        taskRecords_.push_back(record);
    }
    return true;
}

void TBatchController::setBatchButtons(bool running) {
    for (QToolButton* button : {main_.btnAddDVD, main_.btnRemove, main_.btnClear, main_.btnStart})
        button->setEnabled(!running);
    main_.btnStop->setEnabled(running);
    main_.btnPause->setEnabled(running);
    main_.btnResume->setEnabled(false);
}

void TBatchController::ConvertProgress(const TProgressInfo& info) {
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(taskRows_.size())) return;
    const int row = taskRows_[info.TaskIndex];
    const std::optional<int> percent = Percent(info.CurrentDuration, info.TotalDuration);
    TfrmProgress& progress = ProgressWindow();
    if (percent) progress.progbarFile->setValue(*percent);
    progress.lblTime->setText(secondsText(info.CurrentDuration));
    progress.lblLength->setText(info.TotalDuration > 0 ? secondsText(info.TotalDuration) : QString());
    progress.lblSize->setText(QString::number(info.CurrentSize / bytesPerKilobyte) + QStringLiteral(" kb"));
    progress.lblProgress->setText(
        QStringLiteral("[%1/%2]").arg(info.TaskIndex + 1).arg(component_->TasksCount()));
    progress.lblOutput->setText(OutputCaption(main_.lvFiles->Caption(row)));
    main_.lvFiles->SetSubItem(row, TSourceList::lcProgress,
                              percent ? QString::number(*percent) + QStringLiteral("%") : QString());
}

void TBatchController::ConvertCustomHook(const THookInfo& info) {
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(taskRecords_.size())) return;
    DrawJobFrame(marks_, *taskRecords_[info.TaskIndex], info);
}

void TBatchController::ConvertPreviewBitmap(const TPreviewInfo& info) {
    if (!info.Bitmap || info.Bitmap->Width() <= 0 || info.Bitmap->Height() <= 0 || !previewBitmap_) return;
    const std::lock_guard lock(previewBitmap_->CanvasLock());
    previewBitmap_->Assign(*info.Bitmap);
}

void TBatchController::ConvertTerminate(const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        setBatchButtons(false);
        component_->ClearTasks();
        if (progress_) progress_->close();
        return;
    }
    if (!info.Finished || info.TaskIndex >= static_cast<int>(taskRows_.size())) return;
    main_.lvFiles->SetSubItem(taskRows_[info.TaskIndex], TSourceList::lcProgress, QStringLiteral("100%"));
    if (progress_) progress_->progbarFile->setValue(100);
    // The last job of the batch (rows left out at set-up have no job).
    if (info.TaskIndex + 1 == static_cast<int>(taskRows_.size())) finishActions();
}

void TBatchController::finishActions() {
    if (!progress_) return;
    if (progress_->ckOpen->isChecked()) main_.btnOpenClick();
    if (progress_->ckShutDown->isChecked() && !PowerOff())
        ShowMessage("Warning", "The computer could not be shut down.");
}

void TBatchController::CloseDuties() {
    if (!component_) return;
    component_->OnCustomHook = nullptr;
    component_->OnProgress = nullptr;
    component_->OnTerminate = nullptr;
    component_->Stop(true);
    if (progress_) progress_->SetPreviewBitmap(nullptr);
    previewBitmap_.reset();
    taskRows_.clear();
    taskRecords_.clear();
}
