// The main window's batch: Start turns every checked row into one job of the conversion component and
// shows the progress window, which runs them; the component's progress, preview and terminate events
// update the window and the rows, and the batch's end runs the chosen finish actions and tells how it
// went.
#pragma once

#include "FFmpegComponent.h"
#include "ProgressWindow.h"
#include "WaterMarkRender.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBitmap;
class TfrmMain;

// joIncomplete: converted to its end, but its output is short of what was asked for (a damaged disc).
enum TJobOutcome { joWaiting, joRunning, joFinished, joFailed, joCancelled, joNotRun, joIncomplete };

// One job of the batch as the window follows it.
struct TBatchJob {
    int Row = -1;
    std::string Caption;
    std::string OutputFile;
    TJobOutcome Outcome = joWaiting;
    std::optional<int> Percent; // last known
    std::string Reason;         // why it failed, or what its output lacks
    std::string KeptAs;         // the unfinished output of a cancelled or incomplete job
};

class TBatchController : public QObject {
    Q_OBJECT
  public:
    explicit TBatchController(TfrmMain& main);
    ~TBatchController() override;

    TFFmpegComponent& Component() { return *component_; }
    // Job index to source-list row of the current batch (read by the conversion hook while jobs run).
    const std::vector<int32_t>& TaskRows() const { return taskRows_; }
    // The jobs of the current (or last) batch, in job order.
    const std::vector<TBatchJob>& Jobs() const { return jobs_; }
    // The progress window, created on first use.
    TfrmProgress& ProgressWindow();
    bool HasProgressWindow() const { return progress_ != nullptr; }
    // The picture the progress window shows; null once the closing duties ran.
    const TBitmap* PreviewBitmap() const { return previewBitmap_.get(); }

    // Start: sets the batch up, then runs it in the modal progress window.
    void btnStartClick();
    // Loads what the batch needs and turns the checked rows into jobs; false when there is nothing to run
    // (a message said why, or the component refused a job).
    bool SetUpBatch();
    // Detaches the events, stops the component and waits for it, frees the preview bitmap, empties TaskRows.
    void CloseDuties();

    // The component's events (the terminate event is handed to the interface thread).
    void ConvertProgress(const TProgressInfo& info);
    // On a job's worker thread: the job's row's picture adjustments and marks onto the frame.
    void ConvertCustomHook(const THookInfo& info);
    void ConvertPreviewBitmap(const TPreviewInfo& info);
    void ConvertTerminate(const TTerminateInfo& info);

    // Asks before the computer is shut down after the batch; true to shut it down. Replaceable by tests.
    std::function<bool()> ConfirmShutDown;
    // The question before Cancel stops the batch, naming the running jobs and how far they are.
    std::string StopQuestion() const;
    // How the batch went: the caption and text of the summary shown at its end.
    static std::string SummaryCaption(const std::vector<TBatchJob>& jobs);
    static std::string SummaryText(const std::vector<TBatchJob>& jobs);
    // How many jobs run at once: the preference (1 to 4), else as many as fill the machine.
    int SimultaneousTasks() const;
    // Percent of the whole batch: each job counts its last known percent, an ended job 100.
    int BatchPercent() const;

    // Percent of the running job, truncated and at most 100; none while the total length is unknown.
    static std::optional<int> Percent(int64_t currentDuration, int64_t totalDuration);
    // A caption as the progress window's "File:" shows it: whole below 51 characters, else its first
    // 44 characters, "..", and its extension.
    static QString OutputCaption(const QString& caption);

  private:
    bool loadLibraries();
    bool setUpJobs();
    void setBatchButtons(bool running);
    void jobEnded(TBatchJob& job, const TTerminateInfo& info);
    void batchEnded();
    void showSummary();

    TfrmMain& main_;
    std::unique_ptr<TFFmpegComponent> component_;
    std::unique_ptr<TBitmap> previewBitmap_;
    std::vector<int32_t> taskRows_;
    // The rows' records in job order, for the conversion hook (the source list is not read off the
    // interface thread; the modal progress window keeps the rows unchanged while jobs run).
    std::vector<const TlvFilesRecord*> taskRecords_;
    // Per job, its last known percent (interface thread).
    std::vector<int> taskPercents_;
    // The most recently started job seen in the events: the window's labels and picture show it.
    int32_t newestTask_ = -1;
    TWaterMarkRenders marks_;
    std::vector<TBatchJob> jobs_;
    bool lastJobFinished_ = false;
    QPointer<TfrmProgress> progress_;
};
