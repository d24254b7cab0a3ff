#include "InterruptibleOpen.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int checkMilliseconds = 100;

int failWith(int fd, int error) {
    ::close(fd);
    return -error;
}

// Gives the descriptor back its blocking reads and writes, unless the caller asked for O_NONBLOCK.
int asAsked(int fd, int flags) {
    if (flags & O_NONBLOCK) return fd;
    const int current = ::fcntl(fd, F_GETFL);
    if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) < 0) return failWith(fd, errno);
    return fd;
}

void waitAWhile() {
    const timespec wait{0, checkMilliseconds * 1000000L};
    ::nanosleep(&wait, nullptr);
}

} // namespace

int OpenInterruptibly(const std::string& path, int flags) {
    for (;;) {
        if (interrupted) return -EINTR;
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // A FIFO opened for writing without a reader: the reader may still come.
            struct stat named {};
            if (error == ENXIO && (flags & O_ACCMODE) == O_WRONLY && !(flags & O_NONBLOCK) &&
                ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
                waitAWhile();
                continue;
            }
            if (error == EINTR) continue;
            return -error;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) return failWith(fd, errno);
        if (!S_ISFIFO(info.st_mode) || (flags & O_ACCMODE) != O_RDONLY || (flags & O_NONBLOCK))
            return asAsked(fd, flags);
        // Read side of a FIFO: wait for a writer's first bytes, or for its end.
        for (;;) {
            if (interrupted) return failWith(fd, EINTR);
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, checkMilliseconds);
            if (ready < 0 && errno != EINTR) return failWith(fd, errno);
            if (ready > 0) return asAsked(fd, flags);
        }
    }
}

void InterruptWaitingOpens() noexcept {
    interrupted = true;
}

void AllowWaitingOpens() noexcept {
    interrupted = false;
}
