// Running a program of the build (the command-line front end) the way a user does: in a folder of its
// choice, with its standard output and error kept, and ended when it takes too long.
#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process_test {

struct TProcessResult {
    bool Exited = false; // ended by itself, with Status
    int Status = -1;
    int Signal = 0; // the signal that ended it, when it did not exit
    bool TimedOut = false;
    std::string Output;
    std::string Errors;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TProcess {
  public:
    // Starts argv[0] with the arguments in folder (the current one when empty); its output goes to files
    // beside logBase.
    TProcess(const std::vector<std::string>& argv, const std::string& logBase, const std::string& folder = "")
        : outName_(logBase + ".out"), errName_(logBase + ".err") {
        pid_ = fork();
        if (pid_ != 0) return;
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        const int out = open(outName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;
    ~TProcess() {
        if (pid_ > 0 && !waited_) Wait(1);
    }

    pid_t Pid() const { return pid_; }

    // Waits for the end; after timeoutSeconds the process is killed and reported as timed out.
    TProcessResult Wait(int timeoutSeconds) {
        TProcessResult result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0) return result;
            if (std::chrono::steady_clock::now() > deadline) {
                result.TimedOut = true;
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        waited_ = true;
        result.Exited = WIFEXITED(status);
        result.Status = result.Exited ? WEXITSTATUS(status) : -1;
        result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.Output = ReadWholeFile(outName_);
        result.Errors = ReadWholeFile(errName_);
        return result;
    }

  private:
    std::string outName_;
    std::string errName_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& logBase,
                                 int timeoutSeconds, const std::string& folder = "") {
    return TProcess(argv, logBase, folder).Wait(timeoutSeconds);
}

} // namespace process_test
