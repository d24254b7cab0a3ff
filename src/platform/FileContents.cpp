/*
 * Reads a whole file under a size limit, and replaces a file by writing a hidden file beside it,
 * flushing it and renaming it over the target. TTemporaryFile owns the new file's descriptor and
 * name, so every early return from ReplaceFileContents closes and removes it. Keep, called only
 * after a successful rename, stops that removal. The folder is synced last so that the rename
 * itself reaches the disk.
 */
#include "FileContents.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// For example "Cannot open a.ini: " followed by the system's text for the error number.
std::string SystemErrorText(const std::string& what, const std::string& fileName, int error) {
    return what + " " + fileName + ": " + std::strerror(error);
}

// Closes the descriptor and removes the file unless it was kept.
class TTemporaryFile {
  public:
    // Close sets fd_ to -1 and Keep empties name_, so after a successful replace this closes
    // nothing twice and leaves the renamed file in place.
    ~TTemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
    }
    // Creates a new file beside target, named ".<target name>.<random>", with the usual permissions.
    bool Create(const std::string& target) {
        // "/etc/app/x.ini" gives folder "/etc/app/" and base "x.ini", so names like
        // "/etc/app/.x.ini.123456789"; a bare "x.ini" gives ".x.ini.<random>" in the working
        // folder.
        size_t slash = target.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = folder + "." + base + "." + std::to_string(random() % 1000000000);
            // O_EXCL fails on an existing name, so a clash retries with a new number instead of
            // reusing another file; O_NOFOLLOW refuses a link placed at that name.
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                fd_ = fd;
                name_ = name;
                return true;
            }
            // Any error other than a clash ends the attempts, leaving errno for the caller's
            // message.
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }
    int Descriptor() const { return fd_; }
    const std::string& Name() const { return name_; }
    // fd_ is cleared before closing so the destructor never closes it again, even when close
    // fails.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    void Keep() { name_.clear(); }

  private:
    int fd_ = -1;
    std::string name_;
};

bool WriteAll(int fd, const std::string& contents) {
    const char* at = contents.data();
    size_t left = contents.size();
    // write may take fewer bytes than asked, so the loop advances by what it took; EINTR retries.
    while (left > 0) {
        ssize_t written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The file a symbolic link names, so that replacing it keeps the link; the name itself otherwise.
std::string ReplacementTarget(const std::string& fileName) {
    struct stat info {};
    // lstat looks at the name itself. When realpath cannot resolve the link, the name is returned
    // and the link itself is replaced.
    if (lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(fileName.c_str(), resolved)) return resolved;
    }
    return fileName;
}

void SyncFolderOf(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    // "a.ini" gives ".", "/a.ini" gives "/", "/etc/a.ini" gives "/etc".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // the rename is done; a folder that cannot be synced changes nothing for the caller
        close(fd);
    }
}

} // namespace

TReadResult ReadFileContents(const std::string& fileName, std::string& contents, std::string& errorText,
                             size_t maxSize) {
    contents.clear();
    // O_NONBLOCK keeps opening a pipe from waiting for a writer; the fstat below then refuses it.
    int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return rrMissing;
        errorText = SystemErrorText("Cannot open", fileName, errno);
        return rrFailed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errorText = "Cannot read " + fileName + ": not a regular file";
        return rrFailed;
    }
    const auto tooLarge = [&] {
        close(fd);
        contents.clear();
        errorText = "Cannot read " + fileName + ": it is larger than " + std::to_string(maxSize / 1024) +
                    " KB, too large for this kind of file";
        return rrFailed;
    };
    if (static_cast<uint64_t>(info.st_size) > maxSize) return tooLarge();
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            errorText = SystemErrorText("Cannot read", fileName, errno);
            close(fd);
            contents.clear();
            return rrFailed;
        }
        if (got == 0) break;
        // Comparing with the room left rather than adding to the size cannot overflow with the
        // default SIZE_MAX; contents never exceed maxSize, so the subtraction never wraps.
        if (static_cast<size_t>(got) > maxSize - contents.size()) return tooLarge(); // grew while read
        contents.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return rrRead;
}

bool ReplaceFileContents(const std::string& fileName, const std::string& contents, std::string& errorText) {
    if (fileName.empty() || fileName.back() == '/') {
        errorText = "No file name to write to: \"" + fileName + "\"";
        return false;
    }
    std::string target = ReplacementTarget(fileName);
    TTemporaryFile temporary;
    if (!temporary.Create(target)) {
        errorText = SystemErrorText("Cannot create a file beside", target, errno);
        return false;
    }
    struct stat old {};
    // The new file copies the old one's owner and permission bits, including setuid, setgid and
    // sticky.
    if (stat(target.c_str(), &old) == 0) {
        // Best effort: only root may give the new file another owner.
        [[maybe_unused]] int owned = fchown(temporary.Descriptor(), old.st_uid, old.st_gid);
        [[maybe_unused]] int moded = fchmod(temporary.Descriptor(), old.st_mode & 07777);
    }
    // The data is flushed before the rename, so the name never points to an unwritten file.
    if (!WriteAll(temporary.Descriptor(), contents) || fsync(temporary.Descriptor()) != 0) {
        errorText = SystemErrorText("Cannot write", temporary.Name(), errno);
        return false;
    }
    if (!temporary.Close()) {
        errorText = SystemErrorText("Cannot write", temporary.Name(), errno);
        return false;
    }
    // The temporary file is in the target's folder, so the rename stays on one file system and
    // swaps the file in one step.
    if (rename(temporary.Name().c_str(), target.c_str()) != 0) {
        errorText = SystemErrorText("Cannot replace", target, errno);
        return false;
    }
    temporary.Keep();
    SyncFolderOf(target);
    return true;
}
