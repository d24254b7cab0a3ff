/*
 * Runs a piece of work in a forked child and brings the bytes it returns back over a pipe, so a
 * crash or hang in the work ends only the child. RunInChild forks; the child runs the work and
 * writes its bytes, while the parent reads the pipe until end-of-file or a deadline. The parent
 * then reaps the child and sorts the outcome into answered or died from its wait status.
 * TChildMessage is the byte format both sides share: the child appends ints, texts and raw records
 * with Put calls, and the parent reads them back in the same order with Get calls, which advance a
 * read position.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Loops because a pipe write may take fewer bytes than asked. An interrupted write is retried; any
// other error, or a write of zero bytes, reports failure.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Retries waitpid while a signal interrupts it and hands back the raw status for the W* macros.
int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

TChildEnd RunInChild(const std::function<std::string()>& work, int timeoutSeconds, std::string& result,
                     std::string& error) {
    result.clear();
    int channel[2];
    // O_CLOEXEC keeps the pipe ends out of any program started by exec.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        error = std::string("cannot start a process to read the disc: ") + std::strerror(errno);
        return ceNotStarted;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start a process to read the disc: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return ceNotStarted;
    }
    if (child == 0) {
        // A crash ends the child at once: no crash handler of the program (a test framework's, a
        // sanitizer's) runs in it.
        for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
            std::signal(crash, SIG_DFL);
        ::close(channel[0]);
        std::string bytes;
        try {
            bytes = work();
        } catch (...) {
            _exit(2);
        }
        // The exit code is 2 when the work threw and 3 when its bytes could not be written. _exit
        // skips the copied process's atexit handlers and static destructors.
        _exit(writeAll(channel[1], bytes) ? 0 : 3);
    }
    ::close(channel[1]);

    // One deadline covers the whole read, and each poll waits only for what is left of it. For
    // example, with 60 s given and 59.5 s gone, poll waits 500 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd waiting{channel[0], POLLIN, 0};
        const int ready = poll(&waiting, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue; // the deadline is checked above
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Reading zero bytes means the child closed its end of the pipe, which ends the loop.
        if (n <= 0) break;
        result.append(buffer, size_t(n));
    }
    ::close(channel[0]);
    // A child past the deadline is killed first; otherwise waitFor would block on it.
    if (timedOut) kill(child, SIGKILL);
    const int status = waitFor(child);
    if (timedOut) {
        error = "reading them did not finish within " + std::to_string(timeoutSeconds) + " s";
        return ceDied;
    }
    if (WIFSIGNALED(status)) {
        error = std::string("reading them crashed libdvdread: ") + strsignal(WTERMSIG(status));
        return ceDied;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "reading them ended the checking process with status " + std::to_string(WEXITSTATUS(status));
        return ceDied;
    }
    return ceAnswered;
}

void TChildMessage::PutText(const std::string& text) {
    PutInt(int32_t(text.size()));
    PutRaw(text.data(), text.size());
}

void TChildMessage::PutRaw(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
}

// The length prefix is checked against the unread bytes, so a garbled length fails instead of
// reading past the end.
bool TChildMessage::GetText(std::string& text) {
    int32_t size = 0;
    if (!GetInt(size) || size < 0 || size_t(size) > bytes_.size() - read_) return false;
    text.assign(bytes_, read_, size_t(size));
    read_ += size_t(size);
    return true;
}

bool TChildMessage::GetRaw(void* data, size_t size) {
    if (size > bytes_.size() - read_) return false;
    std::memcpy(data, bytes_.data() + read_, size);
    read_ += size;
    return true;
}
