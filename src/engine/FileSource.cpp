#include "FileSource.h"

#include "FFmpegApi.h"
#include "OutputReservation.h"
#include "UnicodeProtocol.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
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

// Removes path when it is still the empty regular file with that identity.
void removeIfEmpty(const std::string& path, const TFileIdentity& identity) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
        identityOf(info) == identity)
        ::unlink(path.c_str());
}

// The files reserved by this process and not taken over yet: open, locked, empty.
class TReservations {
  public:
    ~TReservations() {
        for (const auto& [identity, held] : held_) {
            removeIfEmpty(held.Path, identity);
            ::close(held.Fd);
        }
    }
    void Add(const TFileIdentity& identity, const std::string& path, int fd) {
        std::lock_guard guard(lock_);
        held_[identity] = {path, fd};
    }
    // The descriptor of a reserved file, which is no longer reserved afterwards; -1 for another file.
    int Take(const TFileIdentity& identity) {
        std::lock_guard guard(lock_);
        const auto found = held_.find(identity);
        if (found == held_.end()) return -1;
        const int fd = found->second.Fd;
        held_.erase(found);
        return fd;
    }

  private:
    struct THeld {
        std::string Path;
        int Fd = -1;
    };
    struct TOrder {
        bool operator()(const TFileIdentity& a, const TFileIdentity& b) const {
            return a.Device != b.Device ? a.Device < b.Device : a.Inode < b.Inode;
        }
    };
    std::mutex lock_;
    std::map<TFileIdentity, THeld, TOrder> held_;
};

TReservations& reservations() {
    static TReservations r;
    return r;
}

} // namespace

int ReserveOutputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    flock(fd, LOCK_EX | LOCK_NB); // new: nobody else holds it yet
    reservations().Add(identityOf(info), path, fd);
    return 0;
}

void ReleaseOutputFile(const std::string& path) {
    const TFileIdentity identity = IdentityOf(path);
    if (!identity.Valid()) return;
    const int fd = reservations().Take(identity);
    if (fd < 0) return;
    removeIfEmpty(path, identity);
    ::close(fd);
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
