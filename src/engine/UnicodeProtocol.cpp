#include "UnicodeProtocol.h"

#include "FFmpegApi.h"
#include "SourceRegistry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char* const ProtocolAddressList = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

namespace {

const std::string protocolPrefix = "unicode:";
const std::string utf8Prefix = "unicode:utf8:";

// The name in the locale's character set; false when it has no such form.
bool toLocaleCharset(const std::string& name, std::string& out) {
    const char* codeset = nl_langinfo(CODESET);
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(name.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(name.data());
    size_t inLeft = name.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return false;
    out.resize(out.size() - outLeft);
    return true;
}

bool isUtf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Everything up to and including the first ":".
std::string afterColon(const std::string& text) {
    const auto colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

class TFileSource : public TSource {
  public:
    explicit TFileSource(int fd) : fd_(fd) {}
    ~TFileSource() override { ::close(fd_); }

    int Read(uint8_t* buffer, int size) override {
        ssize_t n;
        do
            n = ::read(fd_, buffer, static_cast<size_t>(size));
        while (n < 0 && errno == EINTR);
        return n < 0 ? AVERROR(errno) : static_cast<int>(n);
    }

    int Write(const uint8_t* buffer, int size) override {
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, buffer + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return AVERROR(errno);
            done += static_cast<int>(n);
        }
        return done;
    }

    int64_t Seek(int64_t offset, int whence) override {
        if (whence == AVSEEK_SIZE) {
            struct stat info {};
            return fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
        }
        const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
        return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
    }

  private:
    int fd_;
};

// rest: "utf8:" + file name.
std::unique_ptr<TSource> openFile(const std::string& rest, bool write, std::string& error) {
    const std::string name = afterColon(rest);
    const int flags = write ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<TFileSource>(fd);
}

} // namespace

bool NeedsUnicodeProtocol(const std::string& name) {
    const auto colon = name.find(':');
    if (colon != std::string::npos) {
        const std::string address = ":" + name.substr(0, colon) + ":";
        if (std::strstr(ProtocolAddressList, address.c_str())) return false;
    }
    if (IsSourceName(name)) return false; // "opendvd:" and the like reach their source unchanged
    if (isUtf8Locale()) return false;
    // Files are opened by their UTF-8 bytes: a name is safe as 8-bit text only when the locale's
    // form of it is byte for byte the same.
    std::string local;
    return !toLocaleCharset(name, local) || local != name;
}

std::string ToLibraryFileName(const std::string& name) {
    return NeedsUnicodeProtocol(name) ? utf8Prefix + name : name;
}

std::string FromLibraryFileName(const std::string& text) {
    if (text.size() >= 14 && text.compare(0, utf8Prefix.size(), utf8Prefix) == 0)
        return afterColon(afterColon(text));
    return text;
}

void RegisterUnicodeProtocol() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!SourceRegistered(protocolPrefix)) RegisterSource(protocolPrefix, openFile);
}
