/*
 * Starts child programs with standard input from /dev/null and their standard output and error
 * captured through nonblocking pipes. readSome waits on the pipes with poll and appends whatever
 * each one has. WaitForErrLine, WaitUntilCatching and Wait all call readSome repeatedly, so a
 * chatty child never stalls on a full pipe. Wait reads until both pipes close and then reaps the
 * child, and the destructor kills and reaps a child that was never waited for. RunProgram is the
 * one-shot form through /bin/sh.
 */
#include "Programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

void statusInto(int status, TProgramResult& result) {
    // A child ended by a signal gets exit code −1 and the signal number.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Appends what the descriptor has; false at its end.
bool drain(int& fd, std::string& text) {
    std::array<char, 65536> buffer;
    // At most one 64 KiB read per call. End of file, or an error other than EAGAIN and EINTR,
    // closes the descriptor and marks it −1, so later calls skip it.
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        text.append(buffer.data(), static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    close(fd);
    fd = -1;
    return false;
}

} // namespace

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Each embedded single quote closes the quoting, adds an escaped quote and reopens it.
    // Example: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

TProgramResult RunProgram(const std::string& commandLine) {
    // The line is interpreted by the shell, so file names inside it must be passed through Quoted.
    TChildProcess child({"/bin/sh", "-c", commandLine});
    return child.Wait();
}

TChildProcess::TChildProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the child from holding its own copies of the pipe ends. dup2 onto 1 and
    // 2 clears the flag only on those copies.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e);
    for (const std::string& entry : environment) {
        // The name keeps its '=', so "LANG=C" removes only variables named exactly LANG before
        // appending the new value.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(variables, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
        variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (const std::string& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent drops its write ends, the read ends see end of file when the child and
    // anything that inherited its output are gone.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    // Nonblocking reads let drain return at once when poll woke for the other pipe.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
    if (failed != 0) {
        pid_ = -1;
        // posix_spawn returns the error number instead of setting errno.
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
    }
}

TChildProcess::~TChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
        if (fd >= 0) close(fd);
}

bool TChildProcess::readSome(std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    for (int fd : {out_, err_})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty()) return false;
    // The poll result is not checked: both open descriptors are drained anyway, and a nonblocking
    // read with no data leaves them open.
    poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (out_ >= 0) drain(out_, outText_);
    if (err_ >= 0) drain(err_, errText_);
    return out_ >= 0 || err_ >= 0;
}

bool TChildProcess::WaitForErrLine(const std::function<bool(const std::string&)>& match,
                                   std::chrono::seconds timeout) {
    const auto deadline = TClock::now() + timeout;
    for (;;) {
        // errScanned_ keeps the position after the last complete line, so lines already tested are
        // not tested again on later calls. A trailing line without a newline waits for more
        // output.
        for (size_t end; (end = errText_.find('\n', errScanned_)) != std::string::npos;) {
            const std::string line = errText_.substr(errScanned_, end - errScanned_);
            errScanned_ = end + 1;
            if (match(line)) return true;
        }
        // Fails at the deadline, or once both pipes have closed and no further line can come.
        if (TClock::now() > deadline || !readSome(std::chrono::milliseconds(1))) return false;
    }
}

bool TChildProcess::WaitUntilCatching(int signal, std::chrono::seconds timeout) {
    const auto deadline = TClock::now() + timeout;
    // SigCgt is a hexadecimal mask of caught signals with signal n at bit n − 1. Example: signal
    // 10 is bit 0x200.
    const unsigned long long bit = 1ULL << (signal - 1);
    while (TClock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit))
                return true;
        // Keeps draining while polling, so a child writing a lot before installing its handler
        // does not block on a full pipe.
        readSome(std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void TChildProcess::Send(int signal) const {
    kill(pid_, signal);
}

TProgramResult TChildProcess::Wait(std::chrono::seconds timeout) {
    const auto deadline = TClock::now() + timeout;
    // Past the deadline SIGKILL is sent on every pass until both pipes close.
    while (readSome(std::chrono::milliseconds(50)))
        if (TClock::now() > deadline) kill(pid_, SIGKILL);
    TProgramResult result;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marked −1 once reaped, so the destructor neither kills nor waits again.
    pid_ = -1;
    statusInto(status, result);
    result.Out = outText_;
    result.Err = errText_;
    return result;
}
