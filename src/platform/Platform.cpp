/*
 * Answers the Linux side of the program's platform questions from the environment, the password
 * database, /proc and /sys/block. The folder functions share the slash helpers: SpecialFolder and
 * ProgramFolder return paths ending in "/", and HomeFolder returns one without. The optical drive
 * list names each sr device found under the block folder, in numeric order. It reads each disc's
 * label straight from the ISO 9660 primary volume descriptor on the device, so no mount is needed.
 */
#include "Platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string WithoutTrailingSlash(std::string path) {
    // A lone "/" stays as it is, so the root folder is not emptied; "/home/u//" gives "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Creates every missing folder of the path, readable by the user only, as configuration folders are.
void MakePrivateFolders(const std::string& path) {
    // The search starts at index 1 so the root is not made; each mkdir result is ignored, so a
    // folder that already exists keeps its own permissions.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// The password database entry of a user id, read with a buffer of the size the system asks for.
struct TPasswordEntry {
    bool Found = false;
    std::string Name;
    std::string Home;
};

TPasswordEntry PasswordEntry(uid_t uid) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no size, and 16384 bytes are used then.
    std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    int rc;
    // On ERANGE the buffer doubles, 16384 to 32768 and so on, and stops growing at 1 MiB; an
    // ERANGE at that size leaves the entry not found.
    while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    TPasswordEntry found;
    if (rc == 0 && result) {
        found.Found = true;
        found.Name = result->pw_name ? result->pw_name : "";
        found.Home = result->pw_dir ? result->pw_dir : "";
    }
    return found;
}

// ISO 9660: the primary volume descriptor is the first descriptor, in sector 16 of 2048 bytes.
constexpr off_t PrimaryDescriptorOffset = 16 * 2048;
constexpr size_t VolumeIdOffset = 40;
constexpr size_t VolumeIdLength = 32;

// The number after a device name prefix ("sr12" gives 12), or -1 when the name is not prefix + digits.
int DeviceNumber(const std::string& name, const std::string& prefix) {
    // Examples: "sr" alone gives -1 from the size test, "sda" from the prefix test, and "sr0a"
    // from the end check below.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    int number = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end != last || number < 0) return -1;
    return number;
}

} // namespace

std::string SpecialFolder() {
    std::string base = EnvironmentText("XDG_CONFIG_HOME");
    // Only an absolute path counts; anything else is ignored as the base directory rules say.
    if (base.empty() || base.front() != '/') {
        std::string home = HomeFolder();
        if (home.empty()) return std::string();
        base = WithTrailingSlash(home) + ".config";
    }
    std::string folder = WithTrailingSlash(base) + "quintor/";
    MakePrivateFolders(folder); // a failure shows later, when a file there cannot be written
    return folder;
}

std::string HomeFolder() {
    std::string home = EnvironmentText("HOME");
    // getuid is used here while LoginUserName looks up geteuid, so under a set-user-id program the
    // two can describe different users.
    if (home.empty()) home = PasswordEntry(getuid()).Home;
    return WithoutTrailingSlash(home);
}

std::string LoginUserName() {
    TPasswordEntry entry = PasswordEntry(geteuid());
    if (entry.Found && !entry.Name.empty()) return entry.Name;
    for (const char* name : {"USER", "LOGNAME"}) {
        std::string value = EnvironmentText(name);
        if (!value.empty()) return value;
    }
    return std::string();
}

bool CanWriteFolder(const std::string& folder) {
    return FolderWriteProblem(folder).empty();
}

std::string FolderWriteProblem(const std::string& folder) {
    // An empty folder name reports the text of ENOENT instead of probing the current folder.
    if (folder.empty()) return std::strerror(ENOENT);
    std::string pattern = WithTrailingSlash(folder) + "DAXXXXXX";
    // mkostemp replaces the six X characters with a unique suffix and creates the file
    // exclusively, so no existing file is touched; the file is unlinked at once.
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return unlink(pattern.c_str()) == 0 ? std::string() : std::strerror(errno);
}

std::string FileVersionText() {
    return QUINTOR_VERSION;
}

std::string FileVersionCaption(const std::string& version) {
    std::array<unsigned, 4> numbers{};
    size_t count = 0;
    const char* at = version.data();
    const char* end = version.data() + version.size();
    // Reads up to four dot-separated numbers, and those not given stay zero, so "1.2" gives "
    // 1.200 ". Each of these gives an empty text: "1..2" fails in from_chars, "1.2." ends after a
    // dot, and "1.2.3.4.5" leaves ".5" unread.
    while (count < numbers.size()) {
        auto [next, ec] = std::from_chars(at, end, numbers[count]);
        if (ec != std::errc()) return std::string();
        ++count;
        at = next;
        if (at == end) break;
        if (*at != '.' || ++at == end) return std::string();
    }
    if (at != end) return std::string();
    return " " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + std::to_string(numbers[2]) +
           std::to_string(numbers[3]) + " ";
}

std::string ProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    return WithTrailingSlash(exe.parent_path().string());
}

std::vector<TOpticalDrive> ListOpticalDrives() {
    return ListOpticalDrives("/sys/block", "/dev");
}

std::vector<TOpticalDrive> ListOpticalDrives(const std::string& sysBlockFolder,
                                             const std::string& deviceFolder) {
    std::vector<std::pair<int, std::string>> names;
    std::error_code ec;
    // An error while listing ends the loop and keeps the names found so far; a missing folder
    // gives no drives.
    for (fs::directory_iterator it(sysBlockFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        int number = DeviceNumber(name, "sr");
        if (number >= 0) names.emplace_back(number, name);
    }
    // Pairs sort by number first, so sr2 comes before sr10, which text order would reverse.
    std::sort(names.begin(), names.end());
    std::vector<TOpticalDrive> drives;
    for (const auto& [number, name] : names) {
        TOpticalDrive drive;
        drive.Device = WithTrailingSlash(deviceFolder) + name;
        drive.Label = VolumeLabel(drive.Device);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::string VolumeLabel(const std::string& deviceOrImage) {
    // Non-blocking, so that a drive with an open tray or no disc answers at once.
    int fd = open(deviceOrImage.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::string();
    std::array<unsigned char, 2048> sector{};
    struct stat info {};
    ssize_t got = -1;
    // Only a regular image file or a block device is read; any other kind of file leaves got at -1
    // and gives an empty label.
    if (fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        do
            got = pread(fd, sector.data(), sector.size(), PrimaryDescriptorOffset);
        while (got < 0 && errno == EINTR);
    }
    close(fd);
    // Type 1 (primary), standard identifier "CD001", version 1.
    static constexpr std::array<unsigned char, 7> header{1, 'C', 'D', '0', '0', '1', 1};
    // A short read, a disc without this file system, or another descriptor type at sector 16 all
    // give an empty label.
    if (got != static_cast<ssize_t>(sector.size()) ||
        !std::equal(header.begin(), header.end(), sector.begin()))
        return std::string();
    std::string label;
    for (size_t i = VolumeIdOffset; i < VolumeIdOffset + VolumeIdLength; ++i) {
        unsigned char c = sector[i];
        // The identifier is plain ASCII; anything else is shown as a question mark, a zero byte ends it.
        if (c == 0) break;
        label += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    // Blanks pad the identifier to 32 bytes: "DISC" followed by 28 blanks comes back as "DISC",
    // and an all-blank identifier comes back empty.
    size_t first = label.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = label.find_last_not_of(' ');
    return label.substr(first, last - first + 1);
}
