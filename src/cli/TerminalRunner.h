// Runs the jobs of a conversion command on a terminal, for transcode and convert alike.
//
// From its creation, SIGINT, SIGTERM and SIGHUP ask for a stop: a stop before the jobs start runs none;
// during a job, the job stops where it is and finishes its output (a playable file), and no later job
// starts. Outputs are written under partial names and named when finished, so a job that never ran, or
// did not finish, leaves no file under its output's name. A second signal while stopping ends the
// program at once and removes the running jobs' partial files.
#pragma once

#include "ExitCode.h"
#include "FFmpegComponent.h"
#include "TerminalOutput.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

struct TTerminalJob {
    std::string Caption;    // shown in the progress bar
    std::string OutputFile; // its (first) output
};

class TTerminalRunner {
  public:
    TTerminalRunner();  // installs the handlers of the stop signals; one runner at a time
    ~TTerminalRunner(); // puts the previous handlers back
    TTerminalRunner(const TTerminalRunner&) = delete;
    TTerminalRunner& operator=(const TTerminalRunner&) = delete;

    // A stop signal has come.
    bool StopRequested() const;
    // Says that nothing was converted; ecStopped.
    TExitCode StoppedBeforeStart();
    TTerminalOutput& Output() { return output_; }

    // Runs the component's jobs (one per entry of jobs, in order) in the background, simultaneous of them
    // at once (1 to 4), and waits for their end, showing their progress. Each job that ends is announced
    // by onJobEnd (from the thread that delivers its end), in job order. ecStopped when a stop was asked for
    // before the last job had ended, else ecDone when every job finished, else ecFailed. The component's jobs
    // are cleared afterwards.
    TExitCode Run(TCustomFFmpegComponent& component, const std::vector<TTerminalJob>& jobs,
                  const std::function<void(int index, const TTerminateInfo& info)>& onJobEnd = {},
                  int simultaneous = 1);

    // The end of each job of the last run; none for a job whose end was not reported.
    const std::vector<std::optional<TTerminateInfo>>& Results() const { return results_; }
    // The job of the last run was started (a stop leaves the later ones unstarted).
    bool Started(int index) const { return index < launched_; }

  private:
    TTerminalOutput output_;
    std::vector<std::optional<TTerminateInfo>> results_;
    int launched_ = 0;
};
