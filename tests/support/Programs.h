// Running programs from tests: a command line to its end, or a child process watched as it runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The text quoted for the shell.
std::string Quoted(const std::string& text);

struct TProgramResult {
    int ExitCode = -1; // -1 when the program did not exit by itself
    int Signal = 0;    // the signal that ended it, else 0
    std::string Out;
    std::string Err;
};

// Runs a shell command line to its end; standard input is empty (a pipeline's later commands still read
// the earlier ones' output).
TProgramResult RunProgram(const std::string& commandLine);

// A program started with its standard output and error read through pipes and an empty standard input, for
// tests that act while it runs (signals, for example). A child still running when the object goes is killed.
class TChildProcess {
  public:
    // arguments[0] is the program; environment holds "NAME=value" entries added to the test's own.
    TChildProcess(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads the child's output until a line of standard error matches; false at its end or the time-out.
    bool WaitForErrLine(const std::function<bool(const std::string& line)>& match,
                        std::chrono::seconds timeout = std::chrono::seconds(120));
    // Waits until the child has a handler for the signal (it has got that far); false at the time-out.
    bool WaitUntilCatching(int signal, std::chrono::seconds timeout = std::chrono::seconds(60));
    void Send(int signal) const;
    // Reads the rest of the output and waits for the end; the child is killed at the time-out.
    TProgramResult Wait(std::chrono::seconds timeout = std::chrono::seconds(300));

  private:
    // Reads what is there (waiting at most the given time); false when both pipes are at their end.
    bool readSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    size_t errScanned_ = 0; // standard error before this offset was matched already
};
