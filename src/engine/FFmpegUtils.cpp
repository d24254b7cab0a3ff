/*
 * Shared helpers: printf-style formatting in the C or the user's numeric locale, path splitting,
 * trimming, readable texts for error codes, codecs, sizes and durations, and dates as a day count
 * from 30 December 1899 with the fraction as time of day. ReadFileToBuffer loads a whole file into
 * library-allocated memory. Helpers calling library code go through ff pointers; ErrorReason
 * checks its pointer and falls back when it is unbound.
 */
#include "FFmpegUtils.h"

#include "FFmpegApi.h"

#include <algorithm>
#include <cstring>
#include <cstdarg>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <initializer_list>
#include <sys/stat.h>
#include <vector>

namespace {

// Old library codes first, then the current codes of the same conditions.
const struct {
    // The first entry whose list holds the code gives the text; other codes fall through to system
    // and library texts.
    std::initializer_list<int> Codes;
    const char* Text;
} errorTexts[] = {
    {{-1163346256, AVERROR_PATCHWELCOME}, "Not yet implemented in FFmpeg"},
    {{-10043, AVERROR_PROTOCOL_NOT_FOUND, AVERROR(EPROTONOSUPPORT)}, "Unsupported network protocol"},
    {{-42, AVERROR(EILSEQ), AVERROR_DEMUXER_NOT_FOUND}, "Unknown format"},
    {{-33, AVERROR(EDOM)}, "Number syntax expected in filename"},
    {{-32, AVERROR_EOF}, "End of file"},
    {{-22, AVERROR_INVALIDDATA}, "Invalid data found when processing input"},
    {{-12, AVERROR(ENOMEM)}, "Not enough memory"},
    {{-5, AVERROR(EIO)}, "I/O error"},
    {{-2, AVERROR(ENOENT)}, "No such file or directory"},
};

// Sizes the output with a copy of the list, since one pass consumes a va_list.
std::string formatList(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::vector<char> buf(size > 0 ? size + 1 : 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    return buf.data();
}

const char* const mediaTypeNames[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};

// Tries the coder's name with its trimmed long name, then mpeg2ts, the descriptor name, then the
// tag read low byte first: bytes a, b, c, d give abcd / 0x64636261, while a tag with an
// unprintable byte shows hex only.
std::string codecNameText(AVCodecID id, uint32_t tag, bool encoder) {
    const AVCodec* codec = encoder ? ff::avcodec_find_encoder(id) : ff::avcodec_find_decoder(id);
    if (codec) {
        const std::string longName = Trim(codec->long_name ? codec->long_name : "");
        return longName.empty() ? std::string(codec->name)
                                : FormatText("%s(%s)", codec->name, longName.c_str());
    }
    if (id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
    // The codec is known by id but this build has no coder for it.
    if (id != AV_CODEC_ID_NONE) {
        if (const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(id)) {
            const std::string name = Trim(descriptor->name ? descriptor->name : "");
            if (!name.empty()) return name;
        }
    }
    const uint8_t bytes[4] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
    if (std::all_of(std::begin(bytes), std::end(bytes), IsPrintable))
        return FormatText("%c%c%c%c / 0x%04X", bytes[0], bytes[1], bytes[2], bytes[3], tag);
    return FormatText("0x%04x", tag);
}

} // namespace

std::string FormatText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = formatList(fmt, args);
    va_end(args);
    return text;
}

// Switches only this thread to the user's numeric locale, so decimals use the user's separator,
// then restores the previous one; C is the fallback.
std::string UserFormatText(const char* fmt, ...) {
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (!user) user = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = user ? uselocale(user) : static_cast<locale_t>(0); // this thread only
    va_list args;
    va_start(args, fmt);
    std::string text = formatList(fmt, args);
    va_end(args);
    if (user) {
        uselocale(previous);
        freelocale(user);
    }
    return text;
}

// Keeps the trailing slash: /a/b.so gives /a/, and b.so gives an empty folder.
std::string ExtractFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty path becomes /.
std::string AddTrailingSlash(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}

// Every byte up to space, control characters included, counts as blank; bytes above 127 are kept.
std::string Trim(const std::string& text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Rounds to whole milliseconds, halves away from zero, then drops trailing zeros and a bare point:
// 1500000 gives 1.5, 2000000 gives 2, 0 gives 0.
std::string SecondsText(int64_t microseconds) {
    const int64_t ms = microseconds / 1000 + (microseconds % 1000 >= 500) - (microseconds % 1000 <= -500);
    const int64_t magnitude = ms < 0 ? -ms : ms;
    std::string text =
        FormatText("%s%" PRId64 ".%03" PRId64, ms < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// Hours are not wrapped; 3723004000 gives 01:02:03.004, the precision setting the minimum digits.
std::string DurationText(int64_t t) {
    if (t == AV_NOPTS_VALUE) return "N/A";
    return FormatText("%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, t / 1000000 / 60 / 60,
                      (t / 1000000 / 60) % 60, (t / 1000000) % 60, (t % 1000000) * 1000 / 1000000);
}

// Order: the table, then the system text for -1 to -4095, then the library text if av_strerror is
// bound, else a generic message.
std::string ErrorReason(int code) {
    for (const auto& entry : errorTexts)
        if (std::find(entry.Codes.begin(), entry.Codes.end(), code) != entry.Codes.end()) return entry.Text;
    char text[256] = {};
    if (code < 0 && code > -4096) return strerror_r(-code, text, sizeof text); // a system error number
    if (code < 0 && ff::av_strerror && ff::av_strerror(code, text, sizeof text) == 0) return text;
    return FormatText("Error number %d occurred", code);
}

std::string ErrorText(const std::string& fileName, int code) {
    return fileName + ": " + ErrorReason(code);
}

std::string WriteErrorText(const std::string& fileName, int code) {
    return "Cannot write " + fileName + ": " + ErrorReason(code);
}

std::string MediaTypeName(unsigned type) {
    return type < std::size(mediaTypeNames) ? mediaTypeNames[type] : "Unknown";
}

std::string CodecNameText(const AVCodecContext* context, bool encoder) {
    return context ? codecNameText(context->codec_id, context->codec_tag, encoder) : std::string();
}

std::string CodecNameText(const AVCodecParameters* parameters, bool encoder) {
    return parameters ? codecNameText(parameters->codec_id, parameters->codec_tag, encoder) : std::string();
}

std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue) {
    const AVDictionaryEntry* entry = metadata ? ff::av_dict_get(metadata, key.c_str(), nullptr, 0) : nullptr;
    return entry && entry->value ? entry->value : defaultValue;
}

// Bounds are inclusive: 1024 gives 1024 Byte, 1536 gives 1.50 KB.
std::string SizeText(int64_t n) {
    if (n <= 1024) return FormatText("%" PRId64 " Byte", n);
    if (n <= 1048576) return UserFormatText("%.2f KB", n / 1024.0);
    if (n <= 1073741824) return UserFormatText("%.2f MB", n / 1048576.0);
    return UserFormatText("%.2f GB", n / 1073741824.0);
}

// 25569 days move the Unix epoch to the 1899 count DateTimeText reads; the shift uses the
// standard-time offset, so daylight saving is not applied. 86400 seconds at offset zero give
// 25570.0.
TDateTime UnixTimeToDateTime(int64_t seconds) {
    tzset();
    const double biasMinutes = static_cast<double>(timezone) / 60.0; // standard time, minutes west of UTC
    return {static_cast<double>(seconds) / 86400.0 + 25569.0 - biasMinutes / 1440.0};
}

// Milliseconds that round up to a full day carry into the next date. Tokens are tried in list
// order, so yyyy wins over yy; mm is the month, nn the minute, and other characters are copied:
// 25569.5 with yyyy-mm-dd hh:nn gives 1970-01-01 12:00.
std::string DateTimeText(const std::string& fmt, TDateTime dateTime) {
    using namespace std::chrono;
    double whole = std::floor(dateTime.Days);
    int64_t ms = std::llround((dateTime.Days - whole) * 86400000.0);
    if (ms >= 86400000) {
        whole += 1;
        ms -= 86400000;
    }
    const year_month_day date{sys_days{1899y / December / 30} + days{static_cast<int64_t>(whole)}};
    const int64_t fields[] = {int(date.year()), unsigned(date.month()), unsigned(date.day()),
                              ms / 3600000,     ms / 60000 % 60,        ms / 1000 % 60,
                              ms % 1000};
    const struct {
        const char* Token;
        int Field;
        int Width;
        int Modulo;
    } tokens[] = {{"yyyy", 0, 4, 0}, {"yy", 0, 2, 100}, {"mm", 1, 2, 0}, {"dd", 2, 2, 0},
                  {"hh", 3, 2, 0},   {"nn", 4, 2, 0},   {"ss", 5, 2, 0}, {"zzz", 6, 3, 0}};
    std::string text;
    for (size_t i = 0; i < fmt.size();) {
        bool matched = false;
        for (const auto& t : tokens) {
            if (fmt.compare(i, std::char_traits<char>::length(t.Token), t.Token) == 0) {
                const int64_t v = t.Modulo ? fields[t.Field] % t.Modulo : fields[t.Field];
                text += FormatText("%0*" PRId64, t.Width, v);
                i += std::char_traits<char>::length(t.Token);
                matched = true;
                break;
            }
        }
        if (!matched) text += fmt[i++];
    }
    return text;
}

bool IsPrintable(uint8_t byte) {
    return byte >= 32 && byte <= 126;
}

// Returns 0, -1 when the file cannot be opened or sized, or -12 when allocation fails, leaving
// buffer null and size zero on failure. A zero byte follows the data and is counted, so a 10-byte
// file gives size 11; the caller owns the av_malloc buffer.
int ReadFileToBuffer(const std::string& fileName, uint8_t** buffer, int64_t* size) {
    *buffer = nullptr;
    *size = 0;
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return -1;
    int64_t length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = ftello(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return -1;
    }
    auto* data = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(length) + 1));
    if (!data) {
        std::fclose(file);
        return -12;
    }
    const size_t read = std::fread(data, 1, static_cast<size_t>(length), file);
    data[read] = 0;
    std::fclose(file);
    *buffer = data;
    *size = static_cast<int64_t>(read) + 1;
    return 0;
}

// Gives -1 for an empty name, a path stat cannot read, or a directory.
int64_t FileSizeOf(const std::string& fileName) {
    struct stat info {};
    if (fileName.empty() || stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return info.st_size;
}

// An unset variable gives the same empty text as one set to empty.
std::string GetEnvironmentText(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}
