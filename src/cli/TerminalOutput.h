// What the command line shows on standard error while jobs run: a progress bar redrawn in place on a
// terminal (a line now and then elsewhere), messages, and each error text once.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct TProgressInfo;

class TTerminalOutput {
  public:
    TTerminalOutput();

    // A progress report of the job labelled "[N/COUNT] CAPTION"; the reports of jobs running side by side
    // share the bar. The final report of a job (after its trailer) ends with how it ends: "done",
    // "ended early" (well before its expected length) or "stopped".
    void Progress(const std::string& label, const TProgressInfo& info, bool final, bool stopping);
    // A message line.
    void Line(const std::string& text);
    // An error line; a text shown once already is not shown again.
    void Error(const std::string& text);
    // Ends a progress bar still on its line.
    void EndProgress();

    bool Terminal() const { return terminal_; }

  private:
    void endBarLocked();

    std::mutex lock_;
    const bool terminal_;
    bool barShown_ = false;
    // Per job label (jobs may run side by side): when its first report came, and its last line.
    struct TJobTimes {
        std::chrono::steady_clock::time_point Start;
        std::chrono::steady_clock::time_point LastLine;
    };
    std::map<std::string, TJobTimes> jobs_;
    std::set<std::string> errorsShown_;
};
