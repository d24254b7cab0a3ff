#include "UnicodeProtocol.h"

#include "FFmpegApi.h"
#include "FFmpegUtils.h"
#include "FileSource.h"
#include "SourceRegistry.h"

#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>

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

// rest: "utf8:" + file name.
std::unique_ptr<TSource> openFile(const std::string& rest, bool write, std::string& error) {
    const std::string name = afterColon(rest);
    if (!write) return OpenFileForReading(name, error);
    std::unique_ptr<TFileSource> source;
    TFileIdentity created;
    const int ret = OpenFileInPlace(name, source, created);
    if (ret < 0) error = ErrorText(name, ret);
    return source;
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
