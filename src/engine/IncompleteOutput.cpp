/*
 * Moves a partly written output aside under a name that marks it incomplete, without replacing any
 * existing file. KeepIncompleteOutput tries the names from IncompleteOutputName in turn, each
 * through RenameWithoutReplacing, and stops at the first free name or at the first real failure.
 */
#include "IncompleteOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried run from _(incomplete) through _(incomplete_999) before giving up.
constexpr int maxTries = 1000;

} // namespace

// The kernel's no-replace rename, else a hard link and unlink, else a check and a plain rename on file
// systems that offer neither.
TRenameResult RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return rrDone;
    if (errno == EEXIST) return rrTaken;
    // Only EINVAL and ENOSYS, where the no-replace flag is refused, fall through to the hard-link
    // attempt.
    if (errno != EINVAL && errno != ENOSYS) return rrFailed;
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? rrDone : rrFailed;
    if (errno == EEXIST) return rrTaken;
    if (errno != EPERM && errno != EOPNOTSUPP) return rrFailed;
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) return rrTaken;
    return std::rename(from.c_str(), to.c_str()) == 0 ? rrDone : rrFailed;
}

std::string IncompleteOutputName(const std::string& outputFile, int n) {
    const std::filesystem::path path(outputFile);
    // For example "out/movie.mkv" with n 2 gives "out/movie_(incomplete_2).mkv".
    const std::string mark = n == 0 ? "_(incomplete)" : "_(incomplete_" + std::to_string(n) + ")";
    std::filesystem::path name =
        path.parent_path() / (path.stem().string() + mark + path.extension().string());
    return name.string();
}

std::string KeepIncompleteOutput(const std::string& file, const std::string& outputFile, std::string& error) {
    error.clear();
    struct stat info {};
    // A missing, non-regular or empty file is not kept: an empty name comes back and error stays
    // clear.
    if (file.empty() || lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return {};
    for (int n = 0; n < maxTries; ++n) {
        const std::string name = IncompleteOutputName(outputFile, n);
        switch (RenameWithoutReplacing(file, name)) {
        case rrDone:
            return name;
        case rrTaken:
            continue;
        case rrFailed:
            error = "Cannot rename " + file + " to " + name + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "Cannot rename " + file + ": every incomplete name is taken";
    return {};
}
