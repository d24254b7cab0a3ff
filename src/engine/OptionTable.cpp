// The option dispatcher of a job and its handlers.
#include "CustomFFmpeg.h"

#include "CropDetect.h"
#include "FFmpegUtils.h"
#include "Presets.h"
#include "Targets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

// The format attribute lets the compiler check each call's arguments against its format.
std::string textOf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Works in two passes. The first pass, on a copy of the list, only measures; the second writes
// into a string already that long, whose storage has room for the terminator. A negative measure
// gives an empty text.
std::string textOf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    return text;
}

// 1 MiB; a longer preset file is refused.
constexpr uintmax_t MaxPresetFileSize = 1 << 20;
constexpr double MaxTsScale = 1000.0;

[[noreturn]] void raise(const std::string& message) {
    throw FFmpegException(message);
}

[[noreturn]] void raiseNotNumber(const std::string& name, const std::string& value, const char* what) {
    raise(textOf("Option \"%s\": \"%s\" is not a valid %s", name.c_str(), value.c_str(), what));
}

[[noreturn]] void raiseOutOfRange(const std::string& name, const std::string& value) {
    raise(textOf("Option \"%s\": \"%s\" is out of range", name.c_str(), value.c_str()));
}

// Only the exact text "0" is false: "", "no" and " 0" are all true.
bool parseBool(const std::string& value) {
    return value != "0";
}

// A whole decimal integer (blanks around it allowed).
template <typename T> T parseInteger(const std::string& name, const std::string& value) {
    const std::string text = Trim(value);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    T result{};
    const auto [end, ec] = std::from_chars(first, last, result, 10);
    if (ec == std::errc::result_out_of_range) raiseOutOfRange(name, value);
    if (ec != std::errc() || end != last || first == last) raiseNotNumber(name, value, "integer");
    return result;
}

int parseInt(const std::string& name, const std::string& value) {
    return parseInteger<int32_t>(name, value);
}
int64_t parseInt64(const std::string& name, const std::string& value) {
    return parseInteger<int64_t>(name, value);
}

// A finite decimal number; "," is taken as the decimal separator too.
double parseFloat(const std::string& name, const std::string& value) {
    std::string text = Trim(value);
    if (text.find('.') == std::string::npos) std::replace(text.begin(), text.end(), ',', '.');
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    double result = 0;
    const auto [end, ec] = std::from_chars(first, last, result, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) raiseOutOfRange(name, value);
    if (ec != std::errc() || end != last || first == last) raiseNotNumber(name, value, "number");
    if (!std::isfinite(result)) raiseOutOfRange(name, value);
    return result;
}

// An integer with automatic base ("0x" hexadecimal, leading "0" octal) at p; p moves past it.
int parseAutoBase(const char*& p, const std::string& name, const std::string& value) {
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(p, &end, 0);
    if (end == p) raiseNotNumber(name, value, "integer");
    if (errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        raiseOutOfRange(name, value);
    p = end;
    return static_cast<int>(number);
}

// Characters pass through unsigned char, since tolower of a negative char other than EOF is
// undefined.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// rfind from position 0 compares only at the start.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The folder of the running program, taken from /proc/self/exe, else "./"; either way the result
// ends with '/'.
std::string programFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : exe.parent_path().string() + "/";
}

// The whole text of a preset file; raises when there is no such file.
std::string readPresetFile(const std::string& fileName) {
    std::error_code ec;
    const bool regular = !fileName.empty() && std::filesystem::is_regular_file(fileName, ec) && !ec;
    std::ifstream file;
    if (regular) file.open(fileName, std::ios::binary);
    if (!file.is_open()) raise(textOf("Preset \"%s\" not found", fileName.c_str()));
    const uintmax_t size = std::filesystem::file_size(fileName, ec);
    if (ec || size > MaxPresetFileSize) raise(textOf("Preset \"%s\" is too large", fileName.c_str()));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// getline drops each '\n'. A last line without one is kept, and a final newline adds no empty
// line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

} // namespace

// Maps a prefix letter to its kind's options; any other letter gives nullptr.
TStreamKindOptions* TCustomFFmpeg::KindOf(char prefix) {
    switch (prefix) {
    case 'v':
        return &Options.Video;
    case 'a':
        return &Options.Audio;
    case 's':
        return &Options.Subtitle;
    default:
        return nullptr;
    }
}

// The encoders' private options are tried only when no default holder took the value. known is
// true when either side knew the name.
bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value, bool* known) {
    bool defaultKnown = false;
    bool privateKnown = false;
    const bool set =
        SetDefaultOption(Sets(), name, value, &defaultKnown) ||
        SetPrivateOption(name, value,
                         {Options.Video.CodecName, Options.Audio.CodecName, Options.Subtitle.CodecName}, true,
                         &privateKnown);
    if (known) *known = defaultKnown || privateKnown;
    return set;
}

// The option names in the order the dispatcher tests them.
const std::vector<TCustomFFmpeg::TOptionEntry>& TCustomFFmpeg::OptionTable() {
    using J = TCustomFFmpeg;
    using S = const std::string&;
    // These handlers are shared by several names. Each gets the name as typed, so one handler can
    // tell "vcodec" from "acodec" by the first letter.
    static const THandler doNothing = [](J& j, S n, S) {
        FFLogger()->Log(&j, llInfo, "Do nothing: option - " + n);
    };
    // n[0] is v, a or s for the names using this handler, so KindOf never returns null here.
    static const THandler codecName = [](J& j, S n, S v) { j.OptCodecName(*j.KindOf(n[0]), v); };
    static const THandler crop = [](J& j, S n, S v) { j.OptCrop(n, v); };
    // Every pad option is refused with a pointer to the pad filter.
    static const THandler pad = [](J&, S, S) { raise("Please use vfilters=pad"); };
    static const THandler bitrate = [](J& j, S n, S v) { j.OptBitrate(n, v); };
    static const THandler tag = [](J& j, S n, S v) { j.OptCodecTag(n, v); };
    static const THandler bsf = [](J& j, S n, S v) { j.OptBitstreamFilter(n, v); };
    static const THandler preset = [](J& j, S n, S v) { j.OptPreset(n, v); };
    static const THandler matrix = [](J& j, S n, S v) { j.OptMatrix(n, v); };
    // An empty value keeps the filters set before.
    static const THandler filters = [](J& j, S, S v) {
        if (!v.empty()) j.Options.VideoFilters = v;
    };

    // Built once, on first use. FindOption takes the first entry whose name matches exactly.
    static const std::vector<TOptionEntry> table = {
        {"L", doNothing},
        {"h", doNothing},
        {"version", doNothing},
        {"formats", doNothing},
        {"codecs", doNothing},
        {"bsfs", doNothing},
        {"protocols", doNothing},
        {"filters", doNothing},
        {"loglevel",
         [](J&, S n, S v) {
             // Any failure to read the level is reported as an invalid value of this option.
             try {
                 FFLogger()->SetLogLevelText(v);
             } catch (const std::exception&) {
                 raiseNotNumber(n, v, "log level");
             }
         }},
        {"f", [](J& j, S, S v) { j.OptFormat(v); }},
        {"i", doNothing},
        {"y", doNothing},
        {"map", [](J& j, S n, S v) { j.OptMap(n, v); }},
        {"map_meta_data", [](J& j, S n, S v) { j.OptMapMetaData(n, v); }},
        {"t",
         [](J& j, S n, S v) {
             // The value is a duration in microseconds. Zero or a negative value is refused, and
             // the limit also becomes the run's total duration.
             const int64_t time = j.ParseTime(n, v, true);
             if (time <= 0) raise(textOf("The recording time %s s is not above 0", SecondsText(time).c_str()));
             j.Options.RecordingTime = time;
             j.TotalDuration = j.Options.RecordingTime;
         }},
        {"fs", [](J& j, S n, S v) { j.Options.LimitFileSize = parseInt64(n, v); }},
        {"ss", [](J& j, S n, S v) { j.Options.StartTime = j.ParseTime(n, v, true); }},
        {"itsoffset", [](J& j, S n, S v) { j.Options.InputTsOffset = j.ParseTime(n, v, true); }},
        {"itsscale", [](J& j, S n, S v) { j.OptInputTsScale(n, v); }},
        {"burn_subtitle", [](J& j, S n, S v) { j.Options.BurnSubtitle = std::max(parseInt(n, v), -1); }},
        {"timestamp",
         [](J& j, S n, S v) {
             // Microseconds are rounded to whole seconds, with halves going away from zero:
             // 2,500,000 gives 3, -2,500,000 gives -3 and 1,499,999 gives 1. The integer division
             // truncates toward zero before the correction.
             const int64_t us = j.ParseTime(n, v, false);
             int64_t seconds = us / 1000000;
             const int64_t rest = us % 1000000;
             if (rest >= 500000) ++seconds;
             if (rest <= -500000) --seconds;
             j.Options.RecordingTimestamp = seconds;
         }},
        {"metadata", [](J& j, S, S v) { j.OptMetadata(v); }},
        {"dframes", [](J& j, S n, S v) { j.Options.MaxDataFrames = parseInt(n, v); }},
        {"benchmark", doNothing},
        {"timelimit",
         [](J& j, S, S) { FFLogger()->Log(&j, llWarning, "Warning: -timelimit not implemented on Windows"); }},
        {"dump", [](J& j, S, S v) { j.Options.DoPktDump = parseBool(v); }},
        {"hex", [](J& j, S, S v) { j.Options.DoHexDump = parseBool(v); }},
        {"re", [](J& j, S, S v) { j.Options.RateEmu = parseBool(v); }},
        {"loop_input", [](J& j, S, S v) { j.Options.LoopInput = parseBool(v); }},
        {"loop_output", [](J& j, S n, S v) { j.Options.LoopOutput = parseInt(n, v); }},
        {"v", [](J& j, S n, S v) { j.Options.Verbose = parseInt(n, v); }},
        {"target", [](J& j, S, S v) { j.OptTarget(v); }},
        {"threads", [](J&, S n, S) { raise("TODO: option - " + n); }},
        {"vsync", [](J& j, S n, S v) { j.Options.VideoSyncMethod = parseInt(n, v); }},
        {"async", [](J& j, S n, S v) { j.Options.AudioSyncMethod = parseInt(n, v); }},
        {"adrift_threshold", [](J& j, S n, S v) { j.Options.AudioDriftThreshold = parseFloat(n, v); }},
        {"vglobal", [](J& j, S n, S v) { j.Options.VideoGlobalHeader = parseInt(n, v); }},
        {"copyts", [](J& j, S, S) { j.Options.CopyTs = true; }},
        {"shortest", [](J& j, S, S v) { j.Options.OptShortest = parseBool(v); }},
        {"dts_delta_threshold", [](J& j, S n, S v) { j.Options.DtsDeltaThreshold = parseFloat(n, v); }},
        {"programid", [](J& j, S n, S v) { j.Options.OptProgramId = parseInt(n, v); }},
        {"xerror", [](J& j, S, S) { j.Options.ExitOnError = true; }},
        {"copyinkf", [](J& j, S, S v) { j.Options.CopyInitialNonkeyframes = parseBool(v); }},
        {"b", bitrate},
        {"vb", bitrate},
        {"vframes", [](J& j, S n, S v) { j.Options.MaxVideoFrames = parseInt(n, v); }},
        {"r", [](J& j, S, S v) { j.OptFrameRate(v); }},
        {"s", [](J& j, S, S v) { j.OptFrameSize(v); }},
        {"aspect", [](J& j, S n, S v) { j.OptFrameAspectRatio(n, v); }},
        {"pix_fmt", [](J& j, S, S v) { j.OptPixelFormat(v); }},
        {"croptop", crop},
        {"cropbottom", crop},
        {"cropleft", crop},
        {"cropright", crop},
        {"cropdetect", [](J& j, S, S v) { j.OptCropDetect(v); }},
        {"padtop", pad},
        {"padbottom", pad},
        {"padleft", pad},
        {"padright", pad},
        {"padcolor", pad},
        {"intra", [](J& j, S, S v) { j.Options.IntraOnly = parseBool(v); }},
        {"vn", [](J& j, S, S v) { j.Options.Video.Disable = parseBool(v); }},
        {"vdt", [](J& j, S n, S v) { j.Options.VideoDiscard = parseInt(n, v); }},
        {"qscale", [](J& j, S n, S v) { j.OptQScale(n, v); }},
        {"rc_override", [](J& j, S, S v) { j.Options.VideoRcOverride = v; }},
        {"vcodec", codecName},
        {"me_threshold", [](J& j, S n, S v) { j.Options.MeThreshold = parseInt(n, v); }},
        {"sameq", [](J& j, S, S v) { j.Options.SameQuality = parseBool(v); }},
        {"pass", [](J& j, S n, S v) { j.OptPass(n, v); }},
        {"passlogfile", [](J& j, S, S v) { j.Options.PassLogFileName = v; }},
        {"deinterlace", [](J& j, S, S v) { j.Options.DoDeinterlace = parseBool(v); }},
        {"motion", [](J& j, S, S v) { j.OptMotion(v); }},
        {"psnr", [](J& j, S, S v) { j.Options.DoPsnr = parseBool(v); }},
        {"vstats", [](J& j, S, S) { j.OptVStats(); }},
        {"vstats_file", [](J& j, S, S v) { j.Options.VStatsFileName = v; }},
        {"vhook", [](J& j, S, S v) { j.OptVHook(v); }},
        {"vfilters", filters},
        {"vf", filters},
        {"intra_matrix", matrix},
        {"inter_matrix", matrix},
        {"top", [](J& j, S n, S v) { j.Options.TopFieldFirst = parseInt(n, v); }},
        {"dc", [](J& j, S n, S v) { j.Options.IntraDcPrecision = parseInt(n, v); }},
        {"vtag", tag},
        {"newvideo", [](J& j, S, S) { j.OptNewStream(AVMEDIA_TYPE_VIDEO); }},
        {"vlang", [](J& j, S, S v) { j.Options.Video.Language = v; }},
        {"qphist", [](J& j, S, S v) { j.Options.QpHist = parseBool(v); }},
        {"force_fps", [](J& j, S, S v) { j.Options.ForceFps = parseBool(v); }},
        {"streamid", [](J& j, S n, S v) { j.OptStreamId(n, v); }},
        {"ab", bitrate},
        {"aframes", [](J& j, S n, S v) { j.Options.MaxAudioFrames = parseInt(n, v); }},
        {"aq", [](J& j, S n, S v) { j.Options.AudioQScale = parseFloat(n, v); }},
        {"ar",
         [](J& j, S n, S v) {
             // A zero or negative rate keeps the rate set before, without an error.
             const int rate = parseInt(n, v);
             if (rate > 0) j.Options.AudioSampleRate = rate;
         }},
        {"ac",
         [](J& j, S n, S v) {
             // Likewise, a zero or negative count keeps the channels set before.
             const int channels = parseInt(n, v);
             if (channels > 0) j.Options.AudioChannels = channels;
         }},
        {"an", [](J& j, S, S v) { j.Options.Audio.Disable = parseBool(v); }},
        {"acodec", codecName},
        {"atag", tag},
        {"vol", [](J& j, S n, S v) { j.Options.AudioVolume = parseInt(n, v); }},
        {"newaudio", [](J& j, S, S) { j.OptNewStream(AVMEDIA_TYPE_AUDIO); }},
        {"alang", [](J& j, S, S v) { j.Options.Audio.Language = v; }},
        {"sample_fmt", [](J& j, S, S v) { j.OptSampleFmt(v); }},
        {"sn", [](J& j, S, S v) { j.Options.Subtitle.Disable = parseBool(v); }},
        {"scodec", codecName},
        {"newsubtitle", [](J& j, S, S) { j.OptNewStream(AVMEDIA_TYPE_SUBTITLE); }},
        {"slang", [](J& j, S, S v) { j.Options.Subtitle.Language = v; }},
        {"stag", tag},
        {"vc", [](J& j, S n, S v) { j.Options.VideoChannel = parseInt(n, v); }},
        {"tvstd", [](J& j, S, S v) { j.Options.VideoStandard = v; }},
        {"isync", [](J& j, S, S v) { j.Options.InputSync = parseBool(v); }},
        {"muxdelay", [](J& j, S n, S v) { j.Options.MuxMaxDelay = parseFloat(n, v); }},
        {"muxpreload", [](J& j, S n, S v) { j.Options.MuxPreload = parseFloat(n, v); }},
        {"absf", bsf},
        {"vbsf", bsf},
        {"sbsf", bsf},
        {"apre", preset},
        {"vpre", preset},
        {"spre", preset},
        {"fpre", preset},
    };
    return table;
}

// A case-sensitive linear search in table order; returns null for a name the table lacks.
const TCustomFFmpeg::TOptionEntry* TCustomFFmpeg::FindOption(const std::string& name) {
    for (const TOptionEntry& entry : OptionTable())
        if (name == entry.Name) return &entry;
    return nullptr;
}

// The names, in table order.
std::vector<std::string> TCustomFFmpeg::OptionNames() {
    std::vector<std::string> names;
    for (const TOptionEntry& entry : OptionTable())
        names.emplace_back(entry.Name);
    return names;
}

// Table options go to their handler. Other names go to the library holders and the encoders, and
// an unknown name or a refused value is raised only when RefuseUnknownOptions is set. An
// FFmpegOptionException passes through as it is; any other FFmpegException leaves as an
// FFmpegOptionException with the same text.
void TCustomFFmpeg::ParseOption(const std::string& Name, const std::string& Value) {
    Sets(); // the handlers call into the libraries
    try {
        if (const TOptionEntry* entry = FindOption(Name)) {
            entry->Handler(*this, Name, Value);
            return;
        }
        // Anything else is an option of the codec, format or scaler libraries, or of the chosen encoders.
        bool known = false;
        // known tells a refused value apart from a name nothing knows.
        if (!SetGenericOption(Name, Value, &known) && RefuseUnknownOptions)
            raise(known ? textOf("Invalid value \"%s\" for option \"%s\"", Value.c_str(), Name.c_str())
                        : textOf("Unrecognized option \"%s\"", Name.c_str()));
    } catch (const FFmpegOptionException&) {
        throw;
    } catch (const FFmpegException& e) {
        throw FFmpegOptionException(e.what());
    }
}

// An empty value is ignored, and pgmyuv asks for image2 with the compatibility flag. The last
// format given wins.
void TCustomFFmpeg::OptFormat(const std::string& value) {
    if (value.empty()) return;
    if (value == "pgmyuv") {
        Options.PgmyuvCompatibility = true;
        Options.LastAskedFormat = "image2";
        FFLogger()->Log(this, llInfo, "pgmyuv format is deprecated, use image2");
        return;
    }
    Options.LastAskedFormat = value;
}

// Reads the file index, one separator character of any kind and the stream index, then optionally
// a separator, the sync file, a separator and the sync stream. "0:1" maps 0.1 synced to itself,
// and "0:1:1:0" syncs to 1.0. "0" alone fails on the empty stream number, and any text left after
// the sync stream is refused.
void TCustomFFmpeg::OptMap(const std::string& name, const std::string& value) {
    if (Options.StreamMaps.size() >= MaxStreamMaps)
        raise(textOf("Option \"%s\": at most %d entries", name.c_str(), MaxStreamMaps));
    TStreamMap map;
    const char* p = value.c_str();
    map.FileIndex = parseAutoBase(p, name, value);
    if (*p) ++p;
    map.StreamIndex = parseAutoBase(p, name, value);
    if (*p) {
        ++p;
        map.SyncFileIndex = parseAutoBase(p, name, value);
        if (*p) ++p;
        map.SyncStreamIndex = parseAutoBase(p, name, value);
        if (*p) raiseNotNumber(name, value, "stream map");
    } else {
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    Options.StreamMaps.push_back(map);
}

// Expects "out:in" with one separator character of any kind; nothing may follow the input file
// index.
void TCustomFFmpeg::OptMapMetaData(const std::string& name, const std::string& value) {
    if (Options.MetaDataMaps.size() >= MaxMetaDataMaps)
        raise(textOf("Option \"%s\": at most %d entries", name.c_str(), MaxMetaDataMaps));
    TMetaDataMap map;
    const char* p = value.c_str();
    map.OutFile = parseAutoBase(p, name, value);
    if (*p) ++p;
    map.InFile = parseAutoBase(p, name, value);
    if (*p) raiseNotNumber(name, value, "metadata map");
    Options.MetaDataMaps.push_back(map);
}

// av_parse_time reads a duration (seconds, or [-][HH:]MM:SS[.m]) when duration is set, and a date
// otherwise. The result is in microseconds.
int64_t TCustomFFmpeg::ParseTime(const std::string& name, const std::string& value, bool duration) {
    int64_t us = 0;
    if (ff::av_parse_time(&us, value.c_str(), duration ? 1 : 0) < 0)
        raise(textOf("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(),
                     value.c_str()));
    return us;
}

// Expects "stream:scale". The scale is stored for the input file to be opened next, at index
// NbInputFiles, so "1:0.5" gives stream 1 of that file the scale 0.5. The stream must be 0 up to
// MaxStreams - 1, and the scale's magnitude at most MaxTsScale.
void TCustomFFmpeg::OptInputTsScale(const std::string& name, const std::string& value) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        raise(textOf("Invalid value \"%s\" for option \"%s\", required syntax is \"stream:scale\"",
                     value.c_str(), name.c_str()));
    const int stream = parseInt(name, value.substr(0, colon));
    const double scale = parseFloat(name, value.substr(colon + 1));
    if (stream >= MaxStreams) raise(textOf("stream index over MAX_STREAMS(%d)", MaxStreams));
    // Times multiplied by more than this no longer fit the 64-bit time stamps.
    if (stream < 0 || std::fabs(scale) > MaxTsScale) raiseOutOfRange(name, value);
    if (NbInputFiles >= MaxFiles)
        raise(textOf("Option \"%s\": at most %d input files", name.c_str(), MaxFiles));
    Options.InputFilesTsScale[NbInputFiles][stream] = scale;
}

// Splits at the first '=', so "title=a=b" stores key "title" with value "a=b". Entries are
// appended, so a key given twice appears twice.
void TCustomFFmpeg::OptMetadata(const std::string& value) {
    const size_t eq = value.find('=');
    if (eq == std::string::npos) raise("Missing =");
    Options.Metadata.emplace_back(value.substr(0, eq), value.substr(eq + 1));
}

// At most one known norm prefix is taken off the type. "pal-dvd" gives type dvd with PAL; a plain
// "dvd" leaves the norm to ApplyTarget, with NTSC as the fallback.
void TCustomFFmpeg::OptTarget(const std::string& value) {
    std::string type = Trim(value);
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        if (startsWith(type, prefix)) {
            norm = std::string(prefix, std::strlen(prefix) - 1);
            type.erase(0, std::strlen(prefix));
            break;
        }
    }
    ApplyTarget(type, norm, "ntsc");
}

// The norm is taken as named; otherwise it is guessed from the asked frame rate, then from the
// inputs' video rates, and finally DefaultNorm is used. Rates are compared in thousandths:
// 30000/1001 rounds to 29970 and 24000/1001 to 23976, both NTSC, and 25 gives PAL. 24 or 30 decide
// nothing, and film is never guessed.
void TCustomFFmpeg::ApplyTarget(const std::string& Type, const std::string& Norm,
                                const std::string& DefaultNorm) {
    Sets();
    TTargetNorm norm = tnPal;
    if (Norm == "pal") {
        norm = tnPal;
    } else if (Norm == "ntsc") {
        norm = tnNtsc;
    } else if (Norm == "film") {
        norm = tnFilm;
    } else {
        const auto normOfRate = [](AVRational rate, TTargetNorm& found) {
            if (rate.den == 0) return false;
            const double perMille = std::nearbyint(av_q2d(rate) * 1000.0);
            if (perMille == 25000) {
                found = tnPal;
                return true;
            }
            if (perMille == 29970 || perMille == 23976) {
                found = tnNtsc;
                return true;
            }
            return false;
        };
        // Only the guessing path needs the asked rate; a zero denominator is refused before av_q2d
        // would divide by it.
        if (Options.FrameRate.den == 0) raise("frame_rate is invalid.");
        bool decided = normOfRate(Options.FrameRate, norm);
        if (!decided) {
            for (const AVRational rate : InputVideoFrameRates())
                if ((decided = normOfRate(rate, norm))) break;
        }
        // Any DefaultNorm text other than film or ntsc means PAL.
        if (!decided) norm = DefaultNorm == "film" ? tnFilm : DefaultNorm == "ntsc" ? tnNtsc : tnPal;
        if (Options.Verbose > 0)
            FFLogger()->LogFmt(this, llVerbose, "Assuming %s for target.", norm == tnPal ? "PAL" : "NTSC");
    }

    // The norm is settled before the type is looked up, so an unknown type fails only here, after
    // the frame-rate check above.
    const TDiscTarget* target = FindDiscTarget(Type);
    if (!target) raise("Unknown target type");

    // The target's settings go through the same handlers as options, in this order: codecs,
    // format, size and rate by norm, GOP, the assumed aspect, then the remaining actions in order.
    // Each step overrides what came before it.
    if (target->VideoCodec) OptCodecName(Options.Video, target->VideoCodec);
    if (target->AudioCodec) OptCodecName(Options.Audio, target->AudioCodec);
    OptFormat(target->Format);
    OptFrameSize(norm == tnPal ? target->PalSize : target->NtscSize);
    OptFrameRate(TargetFrameRate(norm));
    if (target->SetsGop) SetGenericOption("g", TargetGopSize(norm));
    // An aspect that is already set, by the user or by a crop, is kept.
    if (target->AssumedAspect && Options.FrameAspectRatio == 0.0) {
        FFLogger()->LogFmt(this, llInfo, "Assuming %s for aspect ratio", target->AssumedAspect);
        OptFrameAspectRatio("aspect", target->AssumedAspect);
    }
    for (const TTargetAction& action : target->Rest) {
        switch (action.Step) {
        case tsOption:
            // The result is not checked, so a name that nothing knows is passed over.
            SetGenericOption(action.Name, action.Value);
            break;
        case tsSampleRate:
            Options.AudioSampleRate = std::atoi(action.Value);
            break;
        case tsChannels:
            Options.AudioChannels = std::atoi(action.Value);
            break;
        case tsMonoToStereo:
            // Only an exact mono setting is raised to stereo.
            if (Options.AudioChannels == 1) Options.AudioChannels = 2;
            break;
        case tsMuxPreload:
            Options.MuxPreload = std::atof(action.Value);
            break;
        case tsDvPixelFormat:
            // Uses the action's own format when it names one, else the norm's DV pixel format.
            OptPixelFormat(action.Value ? action.Value : TargetDvPixelFormat(norm));
            break;
        }
    }
}

// The value first goes through the default holders; prefixed names reach their type's "b" through
// the prefix step when nothing else knows them. "b" is then read back from the audio holder for
// names starting with a, else from the video holder, with a warning below 1000. So "-b 800" warns,
// while "-b 800k" gives 800000 and does not.
void TCustomFFmpeg::OptBitrate(const std::string& name, const std::string& value) {
    if (!SetDefaultOption(Sets(), name, value)) {
        if (RefuseUnknownOptions)
            raise(textOf("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
        return;
    }
    AVCodecContext* holder =
        OptionSets.CodecContexts[name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO];
    int64_t bitrate = 0;
    if (holder && ff::av_opt_get_int(holder, "b", 0, &bitrate) >= 0 && bitrate < 1000)
        FFLogger()->Log(
            this, llWarning,
            "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// av_parse_video_rate takes "25", "30000/1001" or an abbreviation such as "ntsc". FrameRateGiven
// marks the rate as asked for, and an empty value is ignored.
void TCustomFFmpeg::OptFrameRate(const std::string& value) {
    if (value.empty()) return;
    AVRational rate{0, 0};
    if (ff::av_parse_video_rate(&rate, value.c_str()) < 0) raise("Incorrect frame rate");
    Options.FrameRate = rate;
    Options.FrameRateGiven = true;
}

// Only the exact, case-sensitive names are accepted: flags gives 0, auto 1 and double 2.
void TCustomFFmpeg::OptMotion(const std::string& value) {
    static const std::pair<const char*, int> modes[] = {{"flags", 0}, {"auto", 1}, {"double", 2}};
    for (const auto& [name, mode] : modes)
        if (value == name) {
            Options.Motion = mode;
            return;
        }
    raise("Unknown motion mode: \"" + value + "\" (flags, auto or double)");
}

// av_parse_video_size takes "720x576" or an abbreviation such as "hd720".
void TCustomFFmpeg::OptFrameSize(const std::string& value) {
    if (value.empty()) return;
    int width = 0;
    int height = 0;
    // The libraries' own limit on pictures: sizes whose products no buffer computation can hold are refused.
    if (ff::av_parse_video_size(&width, &height, value.c_str()) < 0 ||
        ff::av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0)
        raise("Incorrect frame size");
    Options.FrameWidth = width;
    Options.FrameHeight = height;
}

// "x:y" is divided as integers, and anything else is read as a decimal: "16:9" gives 1.777 and
// "1.333" gives 1.333. A y of zero or less leaves the ratio at 0. FrameAspectRatioGiven keeps
// later crops from reshaping the ratio.
void TCustomFFmpeg::OptFrameAspectRatio(const std::string& name, const std::string& value) {
    if (value.empty()) return;
    double ratio = 0.0;
    const size_t colon = value.find(':');
    if (colon != std::string::npos) {
        const int x = parseInt(name, value.substr(0, colon));
        const int y = parseInt(name, value.substr(colon + 1));
        if (y > 0) ratio = static_cast<double>(x) / y;
    } else {
        ratio = parseFloat(name, value);
    }
    // Zero is refused as the text says; a negative ratio is no aspect either.
    if (!(ratio > 0.0)) raise("Incorrect aspect ratio specification.");
    Options.FrameAspectRatio = ratio;
    Options.FrameAspectRatioGiven = true;
}

void TCustomFFmpeg::OptPixelFormat(const std::string& value) {
    if (value == "list") {
        FFLogger()->Log(this, llInfo, "Pixel formats:");
        // Walks the descriptors from format 0 until av_pix_fmt_desc_get returns null.
        for (int i = 0; const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(i));
             ++i)
            FFLogger()->LogFmt(this, llInfo, "%-16s %d", d->name, d->nb_components);
        return;
    }
    const AVPixelFormat format = ff::av_get_pix_fmt(value.c_str());
    if (format == AV_PIX_FMT_NONE) raise(textOf("Unknown pixel format requested: %s", value.c_str()));
    Options.FramePixFmt = format;
}

// Zero or negative bands are ignored, and only a band that is actually set logs the warning.
void TCustomFFmpeg::OptCrop(const std::string& name, const std::string& value) {
    const int band = parseInt(name, value);
    if (band <= 0) return;
    SetCropBand(name, band);
    FFLogger()->Log(this, llWarning, "CropXXX is deprecated in favor of the crop avfilter");
}

// A band must be smaller than what is left of the width or height, and the extent then shrinks by
// it. Opposite bands together therefore leave at least one row or column: with height 576, croptop
// 100 leaves 476, and a following cropbottom 476 is refused.
void TCustomFFmpeg::SetCropBand(const std::string& name, int band) {
    const bool vertical = name == "croptop" || name == "cropbottom";
    int& extent = vertical ? Options.FrameHeight : Options.FrameWidth;
    if (band >= extent)
        raise(vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                         "Remember to crop first and scale second."
                       : "Horizontal crop dimensions are outside the range of the original image.\n"
                         "Remember to crop first and scale second.");
    int& target = name == "croptop"      ? Options.FrameTopBand
                  : name == "cropbottom" ? Options.FrameBottomBand
                  : name == "cropleft"   ? Options.FrameLeftBand
                                         : Options.FrameRightBand;
    target = band;
    // A display aspect taken from the input keeps its pixels' shape: what the crop leaves is shown as it was.
    if (!Options.FrameAspectRatioGiven && Options.FrameAspectRatio > 0) {
        // Cropping rows keeps the width, so the picture becomes wider: 16:9 at 576 rows cropped by
        // 72 keeps 504/576 = 0.875 and becomes 1.778 / 0.875, about 2.03. Cropping columns
        // multiplies instead.
        const double kept = static_cast<double>(extent - band) / extent;
        Options.FrameAspectRatio =
            vertical ? Options.FrameAspectRatio / kept : Options.FrameAspectRatio * kept;
    }
    // The extent shrinks only after kept has used the old extent.
    extent -= band;
}

// The black bars of the first opened input with a picture become the crop bands.
void TCustomFFmpeg::OptCropDetect(const std::string& value) {
    if (!parseBool(value)) return;
    const TInputFile* input = nullptr;
    for (const auto& file : State.InputFiles) {
        // Uses the first input, in opening order, that has an open context with a video stream.
        for (unsigned i = 0; !input && file->Ctx && i < file->Ctx->nb_streams; ++i)
            if (file->Ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) input = file.get();
        if (input) break;
    }
    if (!input) raise("cropdetect: no input with a picture is open; give the option after the input (-i)");
    // Detection reads the file again by its name, with default settings.
    const TCropDetection detection = DetectCrop(input->FileName, {});
    if (!detection.Ok) raise(detection.ErrorText);
    const TCropMargins& m = detection.Margins;
    FFLogger()->LogFmt(this, llInfo, "%s: black bars of %d, %d, %d, %d pixels (top, left, bottom, right)",
                       input->FileName.c_str(), m.Top, m.Left, m.Bottom, m.Right);
    const std::pair<const char*, int> bands[] = {
        {"croptop", m.Top}, {"cropbottom", m.Bottom}, {"cropleft", m.Left}, {"cropright", m.Right}};
    // Bands go through SetCropBand in the order top, bottom, left, right, so each is checked
    // against what the earlier ones left; zero bands are skipped.
    for (const auto& [name, band] : bands)
        if (band > 0) SetCropBand(name, band);
}

// Accepted from just above 0 up to 255 inclusive.
void TCustomFFmpeg::OptQScale(const std::string& name, const std::string& value) {
    const double scale = parseFloat(name, value);
    if (!(scale > 0.0 && scale <= 255.0)) raise("qscale must be > 0.0 and <= 255");
    Options.VideoQScale = scale;
}

// "copy" asks for stream copy and leaves the codec name as it was; an empty value changes nothing.
void TCustomFFmpeg::OptCodecName(TStreamKindOptions& kind, const std::string& value) {
    if (value.empty()) return;
    if (value == "copy")
        kind.StreamCopy = true;
    else
        kind.CodecName = value;
}

void TCustomFFmpeg::OptPass(const std::string& name, const std::string& value) {
    const int pass = parseInt(name, value);
    if (pass != 1 && pass != 2) raise("pass number can be only 1 or 2");
    Options.DoPass = pass;
}

// Names the file after the local time, in the program's folder: at 14:05:09 the file is
// vstats_140509.log there. A later vstats_file replaces this name, and this replaces an earlier
// one.
void TCustomFFmpeg::OptVStats() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    Options.VStatsFileName = textOf("%svstats_%s.log", programFolder().c_str(), clock);
}

// UsingVhook is set only when AddFrameHook succeeded.
void TCustomFFmpeg::OptVHook(const std::string& value) {
    if (!AddFrameHook(value)) raise("Failed to add video hook function: " + value);
    Options.UsingVhook = true;
}

// Expects exactly 64 coefficients separated by commas, stored in the order given. A missing comma
// raises an error naming the index of the last coefficient read.
void TCustomFFmpeg::OptMatrix(const std::string& name, const std::string& value) {
    TQuantMatrix matrix{};
    const char* p = value.c_str();
    for (int i = 0; i < 64; ++i) {
        // A coefficient divides in the encoder: 1 to 255.
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        const std::string coefficient(start, p);
        const int number = parseInt(name, coefficient);
        if (number < 1 || number > 255) raiseOutOfRange(name, coefficient);
        matrix[i] = static_cast<uint16_t>(number);
        if (i < 63) {
            if (*p != ',') raise(textOf("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
            ++p;
        }
    }
    (name == "intra_matrix" ? Options.IntraMatrix : Options.InterMatrix) = matrix;
}

// Expects exactly four characters, packed with the first in the lowest byte: "abcd" gives 'a' |
// 'b' << 8 | 'c' << 16 | 'd' << 24. An empty value leaves the tag unchanged.
void TCustomFFmpeg::OptCodecTag(const std::string& name, const std::string& value) {
    if (value.empty()) return;
    if (value.size() != 4) {
        const char* kind = name[0] == 'v' ? "video" : name[0] == 'a' ? "audio" : "subtitle";
        raise(textOf("%s tag parameter must be 4 chars (FFmpeg)", kind));
    }
    const auto byte = [&value](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(value[i])); };
    KindOf(name[0])->CodecTag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// A stream can be added only once an output file exists.
void TCustomFFmpeg::OptNewStream(AVMediaType kind) {
    if (NbOutputFiles <= 0) raise("At least one output file must be specified");
    NewStream(kind);
}

// Expects "index:id", with the index from 0 up to MaxStreams - 1 and the id 0 or more. A later id
// for the same index replaces the earlier one.
void TCustomFFmpeg::OptStreamId(const std::string& name, const std::string& value) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        raise(textOf("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                     value.c_str(), name.c_str()));
    const int index = parseInt(name, value.substr(0, colon));
    const int id = parseInt(name, value.substr(colon + 1));
    if (index < 0 || index >= MaxStreams || id < 0) raiseOutOfRange(name, value);
    Options.StreamIdMap[index] = id;
}

// "list" logs each sample format with its bits per sample; any other text is looked up by name
// with av_get_sample_fmt.
void TCustomFFmpeg::OptSampleFmt(const std::string& value) {
    if (value == "list") {
        for (int i = 0; i < AV_SAMPLE_FMT_NB; ++i) {
            const auto format = static_cast<AVSampleFormat>(i);
            FFLogger()->LogFmt(this, llInfo, "%-8s %2d", ff::av_get_sample_fmt_name(format),
                               ff::av_get_bytes_per_sample(format) * 8);
        }
        return;
    }
    Options.AudioSampleFmt = ff::av_get_sample_fmt(value.c_str());
}

// Takes "name" or "name=arguments" after trimming. A text starting with '=' is ignored, and an
// unknown filter name is refused before anything is stored. The filter joins the list of the kind
// named by the option's first letter.
void TCustomFFmpeg::OptBitstreamFilter(const std::string& name, const std::string& value) {
    const std::string text = Trim(value);
    if (startsWith(text, "=")) return;
    const size_t eq = text.find('=');
    TBitstreamFilterRequest filter{text.substr(0, eq),
                                   eq == std::string::npos ? std::string() : text.substr(eq + 1)};
    if (!ff::av_bsf_get_by_name(filter.Name.c_str()))
        raise(textOf("Unknown bitstream filter %s", text.c_str()));
    KindOf(name[0])->BitstreamFilters.push_back(std::move(filter));
}

// vpre, apre and spre first look for a built-in preset by the value, then as codec-value: "fast"
// with codec enc tries "enc-fast". On a miss, and always for fpre, the value is read as a file
// name. Each non-empty line is key=value: codec keys, in any case, set that kind's codec, and
// other keys go to the default holders and then to the encoders' private options.
void TCustomFFmpeg::OptPreset(const std::string& name, const std::string& value) {
    if (value.empty()) return;
    TStreamKindOptions* kind = name == "fpre" ? nullptr : KindOf(name[0]);

    const TBuiltInPreset* builtIn = nullptr;
    if (kind) {
        builtIn = FindBuiltInPreset(value);
        if (!builtIn && !kind->CodecName.empty()) builtIn = FindBuiltInPreset(kind->CodecName + "-" + value);
    }
    const std::string presetName = builtIn ? builtIn->Name : value;
    const std::string text = builtIn ? builtIn->Text : readPresetFile(value);

    // Blank lines are skipped, and each line is trimmed before it is split at its first '='.
    for (const std::string& rawLine : splitLines(Trim(text))) {
        const std::string line = Trim(rawLine);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string setting = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        // A line without '=', or with an empty side, is a syntax error.
        if (key.empty() || setting.empty())
            raise(textOf("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));

        const std::string lowerKey = lowerCase(key);
        if (lowerKey == "acodec" || lowerKey == "vcodec" || lowerKey == "scodec") {
            OptCodecName(*KindOf(lowerKey[0]), setting);
            continue;
        }
        // The encoder's own options: the kind's encoder, else the one the built-in preset is made for.
        std::vector<std::string> encoders;
        // Uses the kind's encoder, else the part of the built-in name before its first '-', else
        // an empty name. fpre offers all three kinds' encoders and passes true as the fourth
        // argument.
        if (kind)
            encoders.push_back(!kind->CodecName.empty() ? kind->CodecName
                               : builtIn                ? builtIn->Name.substr(0, builtIn->Name.find('-'))
                                                        : std::string());
        else
            encoders = {Options.Video.CodecName, Options.Audio.CodecName, Options.Subtitle.CodecName};
        // If both tries fail, the error shows the line and how it was split.
        if (!SetDefaultOption(Sets(), key, setting) && !SetPrivateOption(key, setting, encoders, !kind))
            raise(textOf("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                         presetName.c_str(), line.c_str(), key.c_str(), setting.c_str()));
    }
}
