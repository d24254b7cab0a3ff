/*
 * Turns the job's input and output option records into name and value pairs in the text form the
 * option parser reads, and reads extra options written as name=value lines. Small helpers format
 * durations, floats and dates, and StreamInfoUnixSeconds converts the metadata timestamp for the
 * date text. The Init functions reset a record to its defaults, and the Text functions map target
 * type and norm numbers to their option words.
 */
#include "JobOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Every control character counts as blank, not only spaces and tabs.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string trimmed(const std::string& text) {
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // All-blank text leaves first past last, hence the empty result.
    return first < last ? std::string(first, last) : std::string();
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string boolText(bool value) {
    return value ? "1" : "0";
}

// Microseconds as the duration text the time options read: seconds with six decimals.
std::string durationText(int64_t microseconds) {
    // Negating in unsigned arithmetic keeps the most negative value in range; -1500000 prints
    // "-1.500000" and 250 prints "0.000250".
    const uint64_t magnitude = microseconds < 0 ? 0 - static_cast<uint64_t>(microseconds) : microseconds;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%llu.%06llu", microseconds < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return buf;
}

std::string floatText(float value) {
    char buf[64];
    // Nine significant digits are enough to read back the same float.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

// The date the "timestamp" option reads: "now", or a UTC date-time.
std::string timestampText(double timestamp) {
    if (timestamp == 0) return "now";
    const double days = timestamp;
    if (std::isfinite(days) && std::fabs(days) < 3.0e6) { // years 0..9999 and a margin
        const time_t seconds = static_cast<time_t>(StreamInfoUnixSeconds(timestamp));
        std::tm utc{};
        // When gmtime_r fails or the year needs more than four digits, the plain number below is
        // used.
        if (gmtime_r(&seconds, &utc) && utc.tm_year + 1900 >= 0 && utc.tm_year + 1900 <= 9999) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                          utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
            return buf;
        }
    }
    // Not a representable date: the option's parser refuses it with its message.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", timestamp);
    return buf;
}

} // namespace

void InitInputOptions(TInputOptions& options) {
    options = TInputOptions{};
}
void InitOutputOptions(TOutputOptions& options) {
    options = TOutputOptions{};
}
void InitStreamInfo(TStreamInfo& info) {
    info = TStreamInfo{};
}

// Line ends may be CR, LF, CRLF or the literal text <CRLF>. Names are lowercased, values kept as
// written, and only the first = splits, so "Metadata=title=A" gives ("metadata", "title=A"); empty
// lines are skipped and a line without = gets an empty value.
std::vector<TOptionPair> ReadExtOptions(const std::string& text) {
    std::string normalised;
    // Only the whole text is trimmed, so blanks around names and values inside it are kept.
    const std::string source = trimmed(text);
    normalised.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            normalised += '\n';
            // A CR followed by LF makes one line end, not two.
            if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
        } else if (source.compare(i, 6, "<CRLF>") == 0) {
            normalised += '\n';
            i += 5;
        } else {
            normalised += source[i];
        }
    }

    std::vector<TOptionPair> result;
    size_t start = 0;
    // Runs once past the last line end, so the text after the final newline is the last line.
    while (start <= normalised.size()) {
        size_t end = normalised.find('\n', start);
        if (end == std::string::npos) end = normalised.size();
        const std::string line = normalised.substr(start, end - start);
        if (!line.empty()) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                result.emplace_back(lowerCase(line), std::string());
            else
                result.emplace_back(lowerCase(line.substr(0, eq)), line.substr(eq + 1));
        }
        start = end + 1;
    }
    return result;
}

std::vector<TOptionPair> InputOptionPairs(const TInputOptions& options) {
    std::vector<TOptionPair> pairs;
    if (!options.FileFormat.empty()) pairs.emplace_back("f", options.FileFormat);
    if (options.StartTime != NoTimestamp) pairs.emplace_back("ss", durationText(options.StartTime));
    if (options.ProgramId >= 0) pairs.emplace_back("programid", std::to_string(options.ProgramId));
    return pairs;
}

// Most values are emitted only when positive, true or non-empty, but the languages, tags, async,
// vsync and isync are always emitted, even when empty.
std::vector<TOptionPair> OutputOptionPairs(const TOutputOptions& o) {
    std::vector<TOptionPair> pairs;
    auto whenPositive = [&pairs](const char* name, int32_t value) {
        if (value > 0) pairs.emplace_back(name, std::to_string(value));
    };
    auto whenPositiveFloat = [&pairs](const char* name, float value) {
        if (value > 0) pairs.emplace_back(name, floatText(value));
    };
    auto whenTrue = [&pairs](const char* name, bool value) {
        if (value) pairs.emplace_back(name, "1");
    };
    auto whenText = [&pairs](const char* name, const std::string& value) {
        if (!value.empty()) pairs.emplace_back(name, value);
    };

    whenText("f", o.FileFormat);
    whenPositive("packetsize", o.PacketSize);
    whenPositive("muxrate", o.MuxRate);
    whenPositiveFloat("muxdelay", o.MuxDelay);
    whenPositiveFloat("muxpreload", o.MuxPreload);
    whenTrue("an", o.DisableAudio);
    // Volume zero is emitted, unlike the other numbers.
    if (o.AudioVolume >= 0) pairs.emplace_back("vol", std::to_string(o.AudioVolume));
    whenPositive("ac", o.AudioChannels);
    whenPositive("ar", o.AudioSampleRate);
    whenPositive("ab", o.AudioBitrate);
    whenPositive("abt", o.AudioBitrateTolerance);
    pairs.emplace_back("alang", o.AudioLanguage);
    pairs.emplace_back("async", std::to_string(o.AudioSync));
    pairs.emplace_back("atag", o.AudioTag);
    whenTrue("vn", o.DisableVideo);
    whenText("r", o.FrameRate);
    whenText("aspect", o.FrameAspectRatio);
    whenPositive("croptop", o.CropTop);
    whenPositive("cropbottom", o.CropBottom);
    whenPositive("cropleft", o.CropLeft);
    whenPositive("cropright", o.CropRight);
    whenPositive("g", o.GopSize);
    whenPositive("vb", o.VideoBitrate);
    whenPositive("maxrate", o.VideoMaxRate);
    whenPositive("minrate", o.VideoMinRate);
    whenPositive("bt", o.VideoBitrateTolerance);
    whenPositive("bufsize", o.VideoBufSize);
    pairs.emplace_back("vsync", std::to_string(o.VideoSync));
    // Motion 2 gives double; any other positive value gives auto.
    if (o.Motion > 0) pairs.emplace_back("motion", o.Motion == 2 ? "double" : "auto");
    pairs.emplace_back("vtag", o.VideoTag);
    pairs.emplace_back("vlang", o.VideoLanguage);
    whenTrue("sn", o.DisableSubtitle);
    pairs.emplace_back("slang", o.SubtitleLanguage);
    pairs.emplace_back("isync", boolText(o.InputSync));
    whenTrue("copyts", o.CopyTimestamps);
    if (o.StartTime != NoTimestamp) pairs.emplace_back("ss", durationText(o.StartTime));
    if (o.RecordingTime != NoTimestamp) pairs.emplace_back("t", durationText(o.RecordingTime));

    const TStreamInfo& m = o.Metadata;
    // Zero becomes "now"; a negative timestamp leaves the option out.
    if (m.Timestamp >= 0) pairs.emplace_back("timestamp", timestampText(m.Timestamp));
    if (m.Year > 0) pairs.emplace_back("metadata", "year=" + std::to_string(m.Year));
    if (m.Track > 0) pairs.emplace_back("metadata", "track=" + std::to_string(m.Track));
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &m.Title},     {"author", &m.Author}, {"copyright", &m.Copyright},
        {"comment", &m.Comment}, {"album", &m.Album},   {"genre", &m.Genre}};
    // Each filled text becomes its own metadata pair: a title "Intro" gives ("metadata",
    // "title=Intro").
    for (const auto& [key, value] : texts)
        if (!value->empty()) pairs.emplace_back("metadata", std::string(key) + "=" + *value);
    return pairs;
}

// Unknown values give an empty name.
std::string TargetTypeText(int32_t target) {
    switch (target) {
    case 1:
        return "vcd";
    case 2:
        return "svcd";
    case 3:
        return "dvd";
    default:
        return {};
    }
}

// Anything but 1 or 2, zero included, gives auto.
std::string TargetNormText(int32_t targetNorm) {
    switch (targetNorm) {
    case 1:
        return "pal";
    case 2:
        return "ntsc";
    default:
        return "auto";
    }
}

// Only 1 gives pal; every other value, zero included, gives ntsc.
std::string DefaultNormText(int32_t defaultNorm) {
    return defaultNorm == 1 ? "pal" : "ntsc";
}

// Reads the timestamp as local time and returns UTC seconds: tzset refreshes timezone, the seconds
// west of UTC, which are added back. With timezone 3600, a timestamp of 25569.0 gives 3600.
// Results are clamped to plus or minus 9e18, and NaN gives the lower limit.
int64_t StreamInfoUnixSeconds(double timestamp) {
    tzset();
    const double biasMinutes = static_cast<double>(timezone) / 60.0; // minutes west of UTC
    const double localOffsetDays = -biasMinutes / 1440.0;
    const double seconds = std::nearbyint((timestamp - 25569.0 - localOffsetDays) * 86400.0);
    constexpr double limit = 9.0e18;
    if (!(seconds > -limit)) return static_cast<int64_t>(-limit);
    if (!(seconds < limit)) return static_cast<int64_t>(limit);
    return static_cast<int64_t>(seconds);
}
