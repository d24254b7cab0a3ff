#include "FileSource.h"

#include "FFmpegApi.h"
#include "InterruptibleOpen.h"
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

// Removes path when it is still the regular file with that identity (and, with emptyOnly, empty). Safe
// in a signal handler.
void removeIfSame(const char* path, const TFileIdentity& identity, bool emptyOnly) {
    struct stat info;
    if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && (!emptyOnly || info.st_size == 0) &&
        identityOf(info) == identity)
        ::unlink(path);
}

// The partial files of this process: reserved (open, locked, empty, held here) or written by an output
// (held by its source). A table of fixed size, so that a signal handler can remove them all.
class TPartials {
  public:
    ~TPartials() { releaseReserved(); }
    // False when the table is full or a name too long.
    bool Add(const std::string& path, const std::string& partial, const TFileIdentity& identity, int fd) {
        if (path.size() >= sizeof(TSlot::Path) || partial.size() >= sizeof(TSlot::Partial)) return false;
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_) {
            if (slot.State.load() != sFree) continue;
            std::memcpy(slot.Path, path.c_str(), path.size() + 1);
            std::memcpy(slot.Partial, partial.c_str(), partial.size() + 1);
            slot.Identity = identity;
            slot.Fd = fd;
            slot.State.store(fd >= 0 ? sReserved : sWritten);
            return true;
        }
        return false;
    }
    // The descriptor of the reserved partial file of path, which an output writes from now on; -1 when
    // path is not reserved.
    int Take(const std::string& path, std::string& partial, TFileIdentity& identity) {
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_) {
            int reserved = sReserved;
            if (slot.State.load() != sReserved || path != slot.Path ||
                !slot.State.compare_exchange_strong(reserved, sWritten))
                continue;
            partial = slot.Partial;
            identity = slot.Identity;
            const int fd = slot.Fd;
            slot.Fd = -1;
            return fd;
        }
        return -1;
    }
    // Gives up the reservation of path when no output took it over: its partial file is removed.
    void Release(const std::string& path) {
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_) {
            int reserved = sReserved;
            if (slot.State.load() != sReserved || path != slot.Path ||
                !slot.State.compare_exchange_strong(reserved, sFree))
                continue;
            removeIfSame(slot.Partial, slot.Identity, true);
            ::close(slot.Fd);
            slot.Fd = -1;
        }
    }
    void Forget(const std::string& partial) {
        std::lock_guard guard(lock_);
        for (TSlot& slot : slots_) {
            int written = sWritten;
            if (slot.State.load() == sWritten && partial == slot.Partial)
                slot.State.compare_exchange_strong(written, sFree);
        }
    }
    bool Holds(const TFileIdentity& identity) {
        std::lock_guard guard(lock_);
        for (const TSlot& slot : slots_)
            if (slot.State.load() != sFree && slot.Identity == identity) return true;
        return false;
    }
    // Removes every partial file, reserved or written. Safe in a signal handler.
    void RemoveAll() noexcept {
        for (TSlot& slot : slots_) {
            const int state = slot.State.exchange(sFree);
            if (state == sFree) continue;
            removeIfSame(slot.Partial, slot.Identity, false);
            if (state == sReserved) ::close(slot.Fd);
        }
    }

  private:
    enum : int { sFree, sReserved, sWritten };
    struct TSlot {
        std::atomic<int> State{sFree};
        char Path[PATH_MAX] = {};
        char Partial[PATH_MAX] = {};
        TFileIdentity Identity;
        int Fd = -1;
    };
    static_assert(std::atomic<int>::is_always_lock_free);

    void releaseReserved() noexcept {
        for (TSlot& slot : slots_) {
            int reserved = sReserved;
            if (!slot.State.compare_exchange_strong(reserved, sFree)) continue;
            removeIfSame(slot.Partial, slot.Identity, true);
            ::close(slot.Fd);
        }
    }

    std::mutex lock_;
    TSlot slots_[256];
};

// Made before anything runs, so that a signal handler never has to make it.
constinit TPartials partialTable;

TPartials& partials() {
    return partialTable;
}

constexpr int maxPartialNames = 100;

// True when a conversion (this process's or another's) holds the regular file's lock.
bool lockedByAConversion(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return false;
    // A probe only: the lock is given up again at once.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Creates the file name exclusively, locked from its first moment: a file of a name of its own is made
// and locked, then linked to name (which fails when name exists). 0 or the system's error number.
int createLocked(const std::string& name, int& fd) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string own =
            name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        flock(fd, LOCK_EX | LOCK_NB); // new: nobody else holds it yet
        const int linked = ::link(own.c_str(), name.c_str()) == 0 ? 0 : errno;
        ::unlink(own.c_str());
        if (linked == 0) return 0;
        ::close(fd);
        fd = -1;
        if (linked != EPERM && linked != EOPNOTSUPP && linked != ENOSYS) return linked;
        // A file system without links: created by name, and locked a moment later.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        flock(fd, LOCK_EX | LOCK_NB);
        return 0;
    }
    return EEXIST;
}

// Makes the partial file of path: the first of its partial names that is free. A partial file that a
// conversion holds means that the name is taken (EEXIST); one that nobody holds was left by a
// conversion that ended without finishing, and is passed over. 0 or the system's error number.
int claimPartial(const std::string& path, int& fd, std::string& partial, TFileIdentity& identity) {
    int lookedAgain = 0;
    for (int n = 0; n < maxPartialNames; ++n) {
        const std::string name = PartialOutputName(path, n);
        struct stat there {};
        if (::lstat(name.c_str(), &there) == 0) {
            if (S_ISREG(there.st_mode) && lockedByAConversion(name)) return EEXIST;
            continue;
        }
        if (errno != ENOENT) return errno;
        const int made = createLocked(name, fd);
        if (made == EEXIST && ++lookedAgain < maxPartialNames) { // made by another conversion just now
            --n;
            continue;
        }
        if (made != 0) return made;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(name.c_str());
            return error;
        }
        partial = name;
        identity = identityOf(info);
        return 0;
    }
    return EEXIST;
}

// The name of the file a link leads to; the name itself for anything else.
std::string resolvedName(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

} // namespace

std::string PartialOutputName(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + (n > 0 ? "." + std::to_string(n) : std::string()) + ".partial";
}

int ReserveOutputFile(const std::string& path) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) return EEXIST;
    int fd = -1;
    std::string partial;
    TFileIdentity identity;
    if (const int claimed = claimPartial(path, fd, partial, identity); claimed != 0) return claimed;
    if (partials().Add(path, partial, identity, fd)) return 0;
    ::close(fd);
    ::unlink(partial.c_str());
    return EMFILE;
}

void ReleaseOutputFile(const std::string& path) {
    partials().Release(path);
}

void RemovePartialOutputsNow() noexcept {
    partials().RemoveAll();
}

void ForgetPartialOutput(const std::string& partial) {
    partials().Forget(partial);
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
    const int fd = OpenInterruptibly(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(-fd);
        return nullptr;
    }
    return std::make_unique<TFileSource>(fd);
}

int OpenFileInPlace(const std::string& path, std::unique_ptr<TFileSource>& source, TFileIdentity& created) {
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
        // Someone else's file: written into, never taken over. A device or FIFO is not truncated.
        // A FIFO waits here for its reader, until the program is asked to stop.
        fd = OpenInterruptibly(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd == -ENOENT) continue; // removed in between: try to create it again
        if (fd < 0) return AVERROR(-fd);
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

int OpenOutputFile(const std::string& path, std::unique_ptr<TFileSource>& source, TOutputTarget& target) {
    target = {};
    target.Path = path;
    // A name this process reserved.
    if (const int fd = partials().Take(path, target.Partial, target.Created); fd >= 0) {
        source = std::make_unique<TFileSource>(fd);
        return 0;
    }
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    if (exists && !S_ISREG(named.st_mode)) return OpenFileInPlace(path, source, target.Created);
    if (exists) {
        target.Path = resolvedName(path);
        target.Replaces = true;
        if (lockedByAConversion(target.Path)) return AVERROR(EBUSY);
    }
    int fd = -1;
    const int claimed = claimPartial(target.Path, fd, target.Partial, target.Created);
    if (claimed == EEXIST) return AVERROR(EBUSY);
    if (claimed != 0) {
        target = {};
        target.Path = path;
        return OpenFileInPlace(path, source, target.Created);
    }
    if (exists) ::fchmod(fd, named.st_mode & 07777); // the replaced file's permissions
    // Known to the table, so that a signal handler can remove it; a full table only loses that.
    partials().Add(target.Path, target.Partial, target.Created, -1);
    source = std::make_unique<TFileSource>(fd);
    return 0;
}

bool HeldByAnotherConversion(const std::string& path) {
    if (path.empty()) return false;
    const std::string name = resolvedName(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return false;
        if (lockedByAConversion(name)) return true; // written in place
    }
    for (int n = 0; n < maxPartialNames; ++n) {
        const std::string partial = PartialOutputName(name, n);
        if (::lstat(partial.c_str(), &info) != 0) break;
        // This process's own reservation does not count.
        if (S_ISREG(info.st_mode) && lockedByAConversion(partial) && !partials().Holds(identityOf(info)))
            return true;
    }
    return false;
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
