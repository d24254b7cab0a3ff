#include "FileSource.h"

#include "FFmpegApi.h"
#include "OutputReservation.h"
#include "UnicodeProtocol.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <climits>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileIdentity identityOf(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

int closeWith(int fd, int code) {
    ::close(fd);
    return code;
}

// Removes path when it is still the empty regular file with that identity. Safe in a signal handler.
void removeIfEmpty(const char* path, const TFileIdentity& identity) {
    struct stat info;
    if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
        identityOf(info) == identity)
        ::unlink(path);
}

// The files reserved by this process and not taken over yet: open, locked, empty. A table of fixed size,
// so that a signal handler can give them all up.
class TReservations {
  public:
    ~TReservations() { ReleaseAll(); }
    // False when the table is full or the name too long.
    bool Add(const TFileIdentity& identity, const std::string& path, int fd) {
        if (path.size() >= sizeof(TSlot::Path)) return false;
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_) {
            if (slot.Held.load()) continue;
            std::memcpy(slot.Path, path.c_str(), path.size() + 1);
            slot.Identity = identity;
            slot.Fd = fd;
            slot.Held.store(true);
            return true;
        }
        return false;
    }
    // The descriptor of a reserved file, which is no longer reserved afterwards; -1 for another file.
    int Take(const TFileIdentity& identity) {
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_)
            if (slot.Held.load() && slot.Identity == identity && slot.Held.exchange(false)) return slot.Fd;
        return -1;
    }
    bool Holds(const TFileIdentity& identity) {
        std::lock_guard guard(lock_);
        for (const TSlot& slot : slots_)
            if (slot.Held.load() && slot.Identity == identity) return true;
        return false;
    }
    // Gives up every reservation. Safe in a signal handler.
    void ReleaseAll() noexcept {
        for (TSlot& slot : slots_) {
            if (!slot.Held.exchange(false)) continue;
            removeIfEmpty(slot.Path, slot.Identity);
            ::close(slot.Fd);
        }
    }

  private:
    struct TSlot {
        std::atomic<bool> Held{false};
        char Path[PATH_MAX] = {};
        TFileIdentity Identity;
        int Fd = -1;
    };
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::mutex lock_;
    TSlot slots_[256];
};

// Made before anything runs, so that a signal handler never has to make it.
constinit TReservations reservationTable;

TReservations& reservations() {
    return reservationTable;
}

} // namespace

int ReserveOutputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int error = known ? EMFILE : errno;
    if (known) flock(fd, LOCK_EX | LOCK_NB); // new: nobody else holds it yet
    if (known && reservations().Add(identityOf(info), path, fd)) return 0;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
}

void ReleaseOutputFile(const std::string& path) {
    const TFileIdentity identity = IdentityOf(path);
    if (!identity.Valid()) return;
    const int fd = reservations().Take(identity);
    if (fd < 0) return;
    removeIfEmpty(path.c_str(), identity);
    ::close(fd);
}

void ReleaseOutputFilesNow() noexcept {
    reservations().ReleaseAll();
}

TFileIdentity IdentityOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

bool SameFile(const std::string& a, const std::string& b) {
    const TFileIdentity first = IdentityOf(a);
    const TFileIdentity second = IdentityOf(b);
    if (first.Valid() || second.Valid()) return first == second;
    std::error_code ec;
    const auto placeA = std::filesystem::weakly_canonical(a, ec);
    if (ec) return false;
    const auto placeB = std::filesystem::weakly_canonical(b, ec);
    return !ec && placeA == placeB;
}

TFileSource::~TFileSource() {
    ::close(fd_); // also lets go of the output's lock
}

int TFileSource::Read(uint8_t* buffer, int size) {
    ssize_t n;
    do
        n = ::read(fd_, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n < 0 ? AVERROR(errno) : static_cast<int>(n);
}

int TFileSource::Write(const uint8_t* buffer, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t TFileSource::Seek(int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return AVERROR(errno);
        return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : AVERROR(ENOSYS);
    }
    const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

bool TFileSource::Seekable() const {
    return ::lseek(fd_, 0, SEEK_CUR) >= 0;
}

std::unique_ptr<TFileSource> OpenFileForReading(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<TFileSource>(fd);
}

int OpenFileForWriting(const std::string& path, std::unique_ptr<TFileSource>& source,
                       TFileIdentity& created) {
    created = {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) != 0) return closeWith(fd, AVERROR(errno));
            flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else can hold it yet
            created = identityOf(info);
            source = std::make_unique<TFileSource>(fd);
            return 0;
        }
        if (errno != EEXIST) return AVERROR(errno);
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0)
            if (const int reserved = reservations().Take(identityOf(named)); reserved >= 0) {
                created = identityOf(named);
                source = std::make_unique<TFileSource>(reserved);
                return 0;
            }
        // Someone else's file: written into, never taken over. A device or FIFO is not truncated.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) continue; // removed in between: try to create it again
        if (fd < 0) return AVERROR(errno);
        struct stat info {};
        if (::fstat(fd, &info) != 0) return closeWith(fd, AVERROR(errno));
        if (S_ISREG(info.st_mode)) {
            if (flock(fd, LOCK_EX | LOCK_NB) != 0)
                return closeWith(fd, errno == EWOULDBLOCK ? AVERROR(EBUSY) : AVERROR(errno));
            if (::ftruncate(fd, 0) != 0) return closeWith(fd, AVERROR(errno));
        }
        source = std::make_unique<TFileSource>(fd);
        return 0;
    }
    return AVERROR(EEXIST);
}

bool HeldByAnotherConversion(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // A probe only: the lock is given up again at once. Its own reservation does not count.
    const bool held =
        flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && !reservations().Holds(identityOf(info));
    ::close(fd);
    return held;
}

bool RemoveCreatedFile(const std::string& path, const TFileIdentity& created) {
    if (!created.Valid() || path.empty()) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(identityOf(info) == created))
        return false;
    return ::unlink(path.c_str()) == 0;
}

std::string LocalFilePath(const std::string& name) {
    if (name.rfind("unicode:utf8:", 0) == 0) return FromLibraryFileName(name);
    if (name.rfind("file:", 0) == 0) return name.substr(5);
    // "scheme:" before any "/" names an address or a source, as the libraries read names.
    const size_t scheme =
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (scheme != std::string::npos && scheme > 0 && name[scheme] == ':') return std::string();
    return name == "-" ? std::string() : name;
}
