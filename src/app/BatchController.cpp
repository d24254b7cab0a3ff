/*
 * Runs the main window's batch conversion. Start loads the codec and DVD libraries, turns each
 * checked row into a component task plus a TBatchJob, and opens the modal progress window.
 * taskRows_, taskRecords_, taskPercents_ and jobs_ are all indexed by that same task index.
 * Progress and preview events update the percents, the row texts and the window's labels.
 * Terminate events are posted to the interface thread to record each job's outcome, and a negative
 * index ends the batch, which re-enables the buttons, runs the finish actions and shows a summary.
 * CloseDuties detaches the events and stops the component before the bitmap and vectors go.
 */
#include "BatchController.h"

#include "BatchJobs.h"
#include "Bitmap.h"
#include "DVDPlugIn.h"
#include "DvdStreamNames.h"
#include "FFmpegLoader.h"
#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "MainThread.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "Settings.h"
#include "ShutdownWindow.h"

#include <QPlainTextEdit>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

constexpr int64_t microsecondsPerSecond = 1000000;
constexpr int64_t bytesPerKilobyte = 1000;
constexpr int wholeCaptionLength = 51;
constexpr int shortCaptionLength = 44;

// Whole seconds, truncated: 1999999 microseconds read "1 second", and 0 reads "0 seconds".
QString secondsText(int64_t microseconds) {
    const int64_t seconds = microseconds / microsecondsPerSecond;
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string titlesText(size_t count) {
    return std::to_string(count) + (count == 1 ? " title" : " titles");
}

} // namespace

// The component is asked for preview bitmaps; progress, preview and hook events reach the
// controller on whatever thread raises them, and only terminate is posted.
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
            // The QPointer makes the posted call do nothing when the controller was destroyed
            // before it ran.
            if (self) self->ConvertTerminate(info);
        });
    };
    // By default a modal countdown window decides, through its Execute result.
    ConfirmShutDown = [this] {
        TfrmShutdown countdown(&main_);
        return countdown.Execute();
    };
}

TBatchController::~TBatchController() {
    CloseDuties();
}

TfrmProgress& TBatchController::ProgressWindow() {
    // Created lazily with the main window as parent; progress_ is a QPointer, so if Qt deletes the
    // window it reads null and the next call builds a new one.
    if (!progress_) {
        progress_ = new TfrmProgress(&main_);
        progress_->SetComponent(component_.get());
        progress_->SetBatchButtons(main_.btnPause, main_.btnResume);
        progress_->StopQuestion = [this] { return StopQuestion(); };
    }
    return *progress_;
}

// A negative elapsed time counts as 0 and the result is capped at 100: 45 s of 60 s gives 75, and
// 70 s of 60 s gives 100. A zero or negative total gives none.
std::optional<int> TBatchController::Percent(int64_t currentDuration, int64_t totalDuration) {
    if (totalDuration <= 0) return std::nullopt;
    const int64_t percent = std::max<int64_t>(currentDuration, 0) * 100 / totalDuration;
    return static_cast<int>(std::min<int64_t>(percent, 100));
}

QString TBatchController::OutputCaption(const QString& caption) {
    // Example: a 60-character caption ending ".mkv" becomes its first 44 characters, "..", ".mkv";
    // a caption without a suffix simply ends at "..".
    if (caption.size() < wholeCaptionLength) return caption;
    const QString suffix = QFileInfo(caption).suffix();
    return caption.left(shortCaptionLength) + QStringLiteral("..") +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

bool TBatchController::loadLibraries() {
    // Each library is loaded only once. A failure shows the loader's own error text and stops
    // before any batch state changes.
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
    // False means there is nothing to run, so the window never opens.
    if (!SetUpBatch()) return;
    TfrmProgress& progress = ProgressWindow();
    progress.SetPreviewBitmap(previewBitmap_.get());
    progress.SetSettingsFile(GlobalObject ? GlobalObject->SettingsFile() : std::string());
    progress.SetSimultaneousTasks(SimultaneousTasks());
    setBatchButtons(true);
    // exec blocks in a nested event loop until the progress window closes; the terminate calls
    // posted meanwhile are handled inside that loop.
    progress.exec();
}

bool TBatchController::SetUpBatch() {
    if (!loadLibraries()) return false;
    main_.StopPreview();
    // The checked count is tested before any state is cleared, so a Start refused here leaves the
    // previous batch's jobs and row texts as they were.
    const int checked = main_.Rows.CheckedCount();
    if (checked == 0) {
        ShowMessage("Warning", "Please select a file by clicking the check box!");
        return false;
    }
    // These vectors are rebuilt together because every event indexes them with the same task
    // index.
    taskRows_.clear();
    taskRows_.reserve(checked);
    taskRecords_.clear();
    jobs_.clear();
    lastJobFinished_ = false;
    for (int row = 0; row < main_.Rows.Count(); ++row)
        main_.Rows.SetText(row, TSourceRows::lcProgress, "");
    main_.StopPreview();
    component_->ClearTasks();
    marks_.Clear();
    // The priority setting defaults to 1 when absent.
    component_->SetThreadPriority(
        WorkPriority(UserSettings().ReadInteger(SettingsKey::Section, SettingsKey::Priority, 1)));
    // A batch whose checked rows were all skipped has no tasks and counts as not ready;
    // taskPercents_ is still sized to match taskRows_.
    const bool ready = setUpJobs() && !taskRows_.empty();
    taskPercents_.assign(taskRows_.size(), 0);
    newestTask_ = -1;
    return ready;
}

int TBatchController::SimultaneousTasks() const {
    // A stored value outside 1..MaxSimultaneousTasks, including the default 0, means automatic.
    const int chosen = UserSettings().ReadInteger(SettingsKey::Section, SettingsKey::SimultaneousJobs, 0);
    if (chosen >= 1 && chosen <= TCustomFFmpegComponent::MaxSimultaneousTasks) return chosen;
    return component_->AutomaticTaskCount();
}

// Integer average of the per-job percents: 100, 50 and 0 give 50; 100 and 33 give 66.
int TBatchController::BatchPercent() const {
    if (taskPercents_.empty()) return 0;
    int sum = 0;
    for (const int percent : taskPercents_)
        sum += percent;
    return sum / static_cast<int>(taskPercents_.size());
}

// Unchecked rows and rows without a record are skipped, as are rows that SetUpBatchJob neither
// adds nor refuses. One refusal returns false at once, and the jobs added before it stay in the
// vectors.
bool TBatchController::setUpJobs() {
    const TSourceRows& rows = main_.Rows;
    TBatchSettings batch;
    if (GlobalObject) {
        batch.SettingsFile = GlobalObject->SettingsFile();
        batch.ProfileFile = GlobalObject->ProfileFile();
    }
    for (int row = 0; row < rows.Count(); ++row) {
        TlvFilesRecord* record = rows.Record(row);
        if (!rows.Checked(row) || !record) continue;
        const std::string& caption = rows.Text(row, TSourceRows::lcSource);
        const TJobSetup setup = SetUpBatchJob(*component_, *record, caption, main_.DriveRoot(), batch);
        if (setup.Result == jsRefused) return false;
        if (setup.Result != jsAdded) continue;
        for (const std::string& note : setup.Notes)
            main_.mmoLog->appendPlainText(QString::fromStdString(caption + ": " + note));
        // The three vectors grow together, so they stay the same length and share each job's
        // index.
        taskRows_.push_back(row);
        taskRecords_.push_back(record);
        TBatchJob& job = jobs_.emplace_back();
        job.Row = row;
        job.Caption = caption;
        job.OutputFile = setup.OutputFile;
    }
    return true;
}

void TBatchController::setBatchButtons(bool running) {
    // While running, only Stop and Pause are enabled. Resume is disabled in both states; the
    // progress window was handed the pause and resume buttons at creation.
    for (QToolButton* button : {main_.btnAddDVD, main_.btnRemove, main_.btnClear, main_.btnStart})
        button->setEnabled(!running);
    main_.btnStop->setEnabled(running);
    main_.btnPause->setEnabled(running);
    main_.btnResume->setEnabled(false);
}

void TBatchController::ConvertProgress(const TProgressInfo& info) {
    // Events whose index lies outside the current batch are ignored.
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(taskRows_.size())) return;
    const int row = taskRows_[info.TaskIndex];
    const std::optional<int> percent = Percent(info.CurrentDuration, info.TotalDuration);
    if (info.TaskIndex < static_cast<int>(jobs_.size())) {
        TBatchJob& job = jobs_[info.TaskIndex];
        // The first progress event is what marks a job as running; StopQuestion and jobEnded use
        // this to tell started jobs from waiting ones.
        if (job.Outcome == joWaiting) job.Outcome = joRunning;
        job.Percent = percent;
    }
    TfrmProgress& progress = ProgressWindow();
    // Without a known percent the job keeps its earlier share in BatchPercent.
    if (percent) taskPercents_[info.TaskIndex] = *percent;
    progress.progbarFile->setValue(BatchPercent());
    main_.Rows.SetText(row, TSourceRows::lcProgress, percent ? std::to_string(*percent) + "%" : "");
    // Jobs running side by side: the labels follow the most recently started one.
    newestTask_ = std::max(newestTask_, info.TaskIndex);
    if (info.TaskIndex != newestTask_) return;
    progress.lblTime->setText(secondsText(info.CurrentDuration));
    progress.lblLength->setText(info.TotalDuration > 0 ? secondsText(info.TotalDuration) : QString());
    // Thousands of bytes, truncated: 1234567 bytes read "1234 kb".
    progress.lblSize->setText(QString::number(info.CurrentSize / bytesPerKilobyte) + QStringLiteral(" kb"));
    progress.lblProgress->setText(
        QStringLiteral("[%1/%2]").arg(info.TaskIndex + 1).arg(component_->TasksCount()));
    progress.lblOutput->setText(
        OutputCaption(QString::fromStdString(main_.Rows.Text(row, TSourceRows::lcSource))));
    if (const TlvFilesRecord* record = main_.Rows.Record(row))
        progress.lblStreams->setText(QString::fromStdString(
            DvdChosenStreamsText(record->Title, record->AudioStreamId, record->SubtitleStreamId)));
}

void TBatchController::ConvertCustomHook(const THookInfo& info) {
    // The frame is drawn from the record pointer taken at set-up; an index outside the batch
    // leaves the frame untouched.
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(taskRecords_.size())) return;
    DrawJobFrame(marks_, *taskRecords_[info.TaskIndex], info);
}

void TBatchController::ConvertPreviewBitmap(const TPreviewInfo& info) {
    // Missing or empty pictures are ignored, and so is everything after CloseDuties has freed
    // previewBitmap_.
    if (!info.Bitmap || info.Bitmap->Width() <= 0 || info.Bitmap->Height() <= 0 || !previewBitmap_) return;
    // The picture of the most recently started job.
    newestTask_ = std::max(newestTask_, info.TaskIndex);
    if (info.TaskIndex != newestTask_) return;
    // The copy is made under the bitmap's canvas lock, since this event may come on a thread other
    // than the one that shows the picture.
    const std::lock_guard lock(previewBitmap_->CanvasLock());
    previewBitmap_->Assign(*info.Bitmap);
}

void TBatchController::ConvertTerminate(const TTerminateInfo& info) {
    // A negative task index is taken as the end of the whole batch, not of one job.
    if (info.TaskIndex < 0) {
        batchEnded();
        return;
    }
    if (info.TaskIndex >= static_cast<int>(jobs_.size())) return;
    if (info.TaskIndex < static_cast<int>(taskPercents_.size())) {
        taskPercents_[info.TaskIndex] = 100; // ended, one way or another
        if (progress_) progress_->progbarFile->setValue(BatchPercent());
    }
    jobEnded(jobs_[info.TaskIndex], info);
}

void TBatchController::jobEnded(TBatchJob& job, const TTerminateInfo& info) {
    QString rowText;
    // Checks run in order: finished wins, then shortfall, then exception, so a job with both a
    // shortfall and an exception is reported incomplete, not failed.
    if (info.Finished) {
        job.Outcome = joFinished;
        rowText = QStringLiteral("100%");
    } else if (!info.Shortfall.empty()) {
        // Its output falls short of the title: the row says what is missing.
        job.Outcome = joIncomplete;
        job.Reason = info.ExceptionMsg;
        job.KeptAs = info.KeptAs;
        rowText = QString::fromStdString(info.ExceptionMsg);
    } else if (info.ExceptionRaised) {
        job.Outcome = joFailed;
        job.Reason = info.ExceptionMsg;
        job.KeptAs = info.KeptAs;
        rowText = QStringLiteral("Failed");
    } else {
        // Stopped: what a running job wrote is kept under a name that says it is unfinished.
        job.KeptAs = info.KeptAs;
        // A job counts as started when a progress event marked it running or when a partial file
        // was kept. A waiting job with nothing kept becomes joNotRun, and its row text is cleared.
        const bool started = job.Outcome == joRunning || !job.KeptAs.empty();
        job.Outcome = started ? joCancelled : joNotRun;
        if (started) rowText = QStringLiteral("Cancelled");
    }
    main_.Rows.SetText(job.Row, TSourceRows::lcProgress, rowText.toStdString());
    // The finish actions follow the last job of the batch (rows left out at set-up have no job); they
    // run at the batch's end, when jobs side by side have all ended.
    if (info.Finished && &job == &jobs_.back()) lastJobFinished_ = true;
}

void TBatchController::batchEnded() {
    setBatchButtons(false);
    component_->ClearTasks();
    // Without a progress window both finish actions are off.
    const bool open = progress_ && progress_->ckOpen->isChecked();
    const bool shutDown = progress_ && progress_->ckShutDown->isChecked();
    if (progress_) progress_->EndBatch();
    // Opening the folder and shutting down both depend on the batch's last job having finished,
    // not on every job.
    if (lastJobFinished_ && open) main_.btnOpenClick();
    if (lastJobFinished_ && shutDown && ConfirmShutDown) {
        if (ConfirmShutDown()) {
            // A successful power-off returns at once, so no summary is shown.
            if (PowerOff()) return;
            ShowMessage("Warning", "The computer could not be shut down.");
        } else if (progress_) {
            // Cancelled: the next batch does not count down again unless asked anew.
            progress_->ckShutDown->setChecked(false);
        }
    }
    // A batch without jobs ends without a summary.
    if (!jobs_.empty()) showSummary();
}

void TBatchController::showSummary() {
    // Choice 0 is the first button, Open Output Folder; any other answer just closes.
    if (AskChoice(SummaryCaption(jobs_), SummaryText(jobs_), {"Open Output Folder", "Close"}) == 0)
        main_.btnOpenClick();
}

std::string TBatchController::StopQuestion() const {
    // Example: job A at 40 % and job B without a percent give "Stop converting? A is 40 % done, B
    // is running.". When none is running, the first waiting job is named as starting.
    std::string running;
    for (const TBatchJob& job : jobs_) {
        if (job.Outcome != joRunning) continue;
        running += (running.empty() ? "" : ", ") + job.Caption +
                   (job.Percent ? " is " + std::to_string(*job.Percent) + " % done" : " is running");
    }
    if (running.empty())
        for (const TBatchJob& job : jobs_)
            if (job.Outcome == joWaiting) {
                running = job.Caption + " is starting";
                break;
            }
    return running.empty() ? "Stop converting?" : "Stop converting? " + running + ".";
}

std::string TBatchController::SummaryCaption(const std::vector<TBatchJob>& jobs) {
    // The caption says cancelled when any job was cancelled or never ran; failures and incomplete
    // jobs alone still read as finished.
    const bool cancelled = std::any_of(jobs.begin(), jobs.end(), [](const TBatchJob& job) {
        return job.Outcome == joCancelled || job.Outcome == joNotRun;
    });
    return cancelled ? "Conversion cancelled" : "Conversion finished";
}

std::string TBatchController::SummaryText(const std::vector<TBatchJob>& jobs) {
    const size_t converted = std::count_if(jobs.begin(), jobs.end(),
                                           [](const TBatchJob& job) { return job.Outcome == joFinished; });
    std::string text;
    // Example: 2 finished of 3 gives "2 of 3 titles were converted.". An empty list reads "All 0
    // titles were converted.", but batchEnded never asks for a summary then.
    if (converted == jobs.size())
        text = jobs.size() == 1 ? "The title was converted."
                                : "All " + titlesText(jobs.size()) + " were converted.";
    else
        text = std::to_string(converted) + " of " + titlesText(jobs.size()) +
               (converted == 1 ? " was" : " were") + " converted.";
    for (const TBatchJob& job : jobs) {
        switch (job.Outcome) {
        case joFailed:
            text += "\n" + job.Caption + " failed" + (job.Reason.empty() ? "." : ": " + job.Reason);
            break;
        case joCancelled:
            text +=
                "\n" + job.Caption + " was cancelled" +
                (job.KeptAs.empty() ? "." : "; the unfinished file is kept as " + fileName(job.KeptAs) + ".");
            break;
        case joIncomplete:
            text += "\n" + job.Caption + " is incomplete: " + job.Reason +
                    (job.KeptAs.empty() ? "." : "; the file is kept as " + fileName(job.KeptAs) + ".");
            break;
        // Jobs still waiting or running at the end, and those that never started, all read as not
        // converted.
        case joWaiting:
        case joRunning:
        case joNotRun:
            text += "\n" + job.Caption + " was not converted.";
            break;
        case joFinished:
            break;
        }
    }
    return text;
}

void TBatchController::CloseDuties() {
    if (!component_) return;
    // Three events are detached before Stop(true), so no progress, hook or terminate call reaches
    // the controller during teardown. OnPreviewBitmap stays set, and its handler returns at the
    // null check once previewBitmap_ is reset.
    component_->OnCustomHook = nullptr;
    component_->OnProgress = nullptr;
    component_->OnTerminate = nullptr;
    component_->Stop(true);
    // The window drops its pointer before the bitmap it may be showing is freed.
    if (progress_) progress_->SetPreviewBitmap(nullptr);
    previewBitmap_.reset();
    taskRows_.clear();
    taskRecords_.clear();
    taskPercents_.clear();
}
