/*
 * Opens a media container through the loaded FFmpeg functions, or borrows one already open, and
 * turns it into counts, stream indexes and readable reports. TCustomAVProbe owns the context only
 * when it opened it itself; LoadFile, AttachContext and CloseFile each end by rebuilding the
 * collected counts and first-stream indexes, which the queries then read. The Get methods need a
 * loaded or attached context; without one they log a warning and return false or empty text.
 * TAVProbe adds a decoder context and a buffer that it owns, a picture converter, and the main
 * stream with its start time in microseconds.
 */
#include "AVProbe.h"

#include "FFmpegApi.h"
#include "FFmpegException.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "PictureConverter.h"
#include "SourceRegistry.h"
#include "UnicodeProtocol.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The text reported when a query is made while no context is open.
const char* const fileNotLoaded = "file not loaded.";

// Checked in this order by CheckLibraries; the first library that isn't loaded throws with its own
// text.
const struct {
    TLibraryKind Kind;
    const char* Text;
} requiredLibraries[] = {{lkAVCodec, "LibAVCodec not loaded."},
                         {lkAVFormat, "LibAVFormat not loaded."},
                         {lkAVUtil, "LibAVUtil not loaded."},
                         {lkSwScale, "LibSwScale not loaded."}};

// ID3 frame identifiers, both four- and three-letter forms, mapped to plain names for the metadata
// lines; a key that isn't listed is printed unchanged.
const struct {
    const char* Tag;
    const char* Name;
} id3TagNames[] = {
    {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
    {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
    {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
    {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
    {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
    {"TSOT", "titlesort"}, {"TYER", "year"}};

// Linear search with the first match winning: "TIT2" gives "title", while "encoder" is returned as
// it came.
const char* metadataKeyName(const char* key) {
    for (const auto& t : id3TagNames)
        if (std::strcmp(key, t.Tag) == 0) return t.Name;
    return key;
}

// Metadata lines, after a "Metadata:" line; nothing for an absent set or one holding only "language".
void appendMetadata(std::string& text, const std::string& indent, const AVDictionary* metadata) {
    if (!metadata) return;
    const int count = ff::av_dict_count(metadata);
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this and the loop below walk
    // the whole dictionary from its first entry.
    const AVDictionaryEntry* first = ff::av_dict_get(metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (count == 0 || (count == 1 && first && std::strcmp(first->key, "language") == 0)) return;
    text += indent + "Metadata:\n";
    for (const AVDictionaryEntry* e = first; e; e = ff::av_dict_get(metadata, "", e, AV_DICT_IGNORE_SUFFIX)) {
        // Language is left out of these lines, which is also why a set holding only a language
        // prints no header above.
        if (std::strcmp(e->key, "language") == 0) continue;
        // The name is padded to 16 columns so the values line up.
        text += FormatText("%s  %-16s: %s\n", indent.c_str(), metadataKeyName(e->key), e->value);
    }
}

// ", 29.97 fps", ", 25 fps", ", 90k tbn".
std::string rateText(double value, const char* unit) {
    // Rounds to hundredths to choose the form: 29.97 gives 2997, not a whole number, so ", 29.97
    // fps"; 25 gives 2500, whole but not a multiple of 1000, so ", 25 fps"; 90000 gives 9000000, a
    // multiple of 100000, so ", 90k tbn".
    const int64_t hundredths = std::llround(value * 100);
    if (hundredths % 100) return UserFormatText(", %3.2f %s", value, unit);
    if (hundredths % (100 * 1000)) return UserFormatText(", %1.0f %s", value, unit);
    return UserFormatText(", %1.0fk %s", value / 1000, unit);
}

std::string secondsText(const char* label, int64_t microseconds) {
    // Seconds with a six-digit fraction of microseconds: 1500000 gives "1.500000".
    return FormatText("%s%" PRId64 ".%.6" PRId64, label, microseconds / AV_TIME_BASE,
                      static_cast<int64_t>(std::llabs(microseconds % AV_TIME_BASE)));
}

// Clamps to the int32 range instead of wrapping: a bit rate of 3000000000 becomes 2147483647.
int32_t toInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The leading number of a metadata value ("2009-05-01" -> 2009, "3/12" -> 3); 0 when absent.
int32_t metadataNumber(const AVDictionary* metadata, std::initializer_list<const char*> keys) {
    // Keys are tried in order and the first non-empty value decides; strtoll reads only its
    // leading digits, and a value without them yields 0 and ends the search.
    for (const char* key : keys) {
        const std::string value = MetadataValue(metadata, key, "");
        if (!value.empty()) return toInt32(std::strtoll(value.c_str(), nullptr, 10));
    }
    return 0;
}

struct TCodecContextFree {
    // avcodec_free_context takes the pointer's address, so the deleter passes its own copy.
    void operator()(AVCodecContext* p) const { ff::avcodec_free_context(&p); }
};

// The decoding-direction description that the libraries give of stream parameters.
std::string codecDescription(const AVCodecParameters* parameters) {
    // The context is made with no codec and filled from the parameters only so avcodec_string can
    // describe them; on failure the media type name stands in.
    std::unique_ptr<AVCodecContext, TCodecContextFree> ctx(ff::avcodec_alloc_context3(nullptr));
    if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), parameters) < 0)
        return MediaTypeName(parameters->codec_type);
    // Zero-filled, and avcodec_string writes at most its size, so long descriptions are cut to 255
    // characters.
    char buffer[256] = {};
    ff::avcodec_string(buffer, sizeof buffer, ctx.get(), 0);
    return buffer;
}

int64_t containerFileSize(const AVFormatContext* ctx) {
    // Asked of the I/O directly: the position of a reader on another thread stays untouched.
    const AVIOContext* pb = ctx->pb;
    if (!pb || !pb->seek) return 0;
    const int64_t size = pb->seek(pb->opaque, 0, AVSEEK_SIZE);
    // Zero or a negative error both become 0, which CollectInfo treats as unknown and answers from
    // the file system.
    return size > 0 ? size : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

TCustomAVProbe::~TCustomAVProbe() {
    // Only a context this probe opened is closed, and only while the close function is loaded.
    if (owned_ && context_ && ff::avformat_close_input) CloseInputFile(&context_);
}

void TCustomAVProbe::CheckLibraries() {
    for (const auto& library : requiredLibraries)
        if (!FFLoader().LibLoaded(library.Kind)) throw FFmpegException(library.Text);
}

void TCustomAVProbe::ReportError(int libraryLevel, const std::string& text) {
    FFLogger()->Log(this, LibraryToLogLevel(libraryLevel), text);
    lastErrorText_ = text;
}

bool TCustomAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
    // A missing library throws before anything changes; then the previous file is closed, so a
    // failed load leaves no file open.
    CheckLibraries();
    CloseFile();

    const AVInputFormat* format = nullptr;
    if (!formatName.empty()) {
        // An empty name lets the library detect the format from the file.
        format = ff::av_find_input_format(formatName.c_str());
        if (!format) {
            lastErrorText_ = "Unknown input format: " + formatName;
            return false;
        }
    }

    AVFormatContext* ctx = ff::avformat_alloc_context();
    if (!ctx) {
        ReportError(AV_LOG_ERROR, ErrorText(fileName, AVERROR(ENOMEM)));
        return false;
    }
    ctx->flags |= AVFMT_FLAG_NONBLOCK;
    const int result = OpenInputFile(&ctx, ToLibraryFileName(fileName), format, nullptr);
    if (result < 0) { // the context is freed by the failed open
        ReportError(AV_LOG_ERROR, ErrorText(fileName, result));
        // CloseFile here resets the collected counts and indexes to -1.
        CloseFile();
        return false;
    }
    // Only a successful open makes the context owned, so only it is closed later.
    context_ = ctx;
    owned_ = true;

    int found;
    {
        std::lock_guard lock(CodecLock()); // the libraries open decoders to read the parameters
        found = ff::avformat_find_stream_info(context_, nullptr);
    }
    if (found < 0) {
        lastErrorText_ = fileName + ": could not find codec parameters";
        CloseFile();
        return false;
    }
    // The information is collected before the format name is kept; the name is set only on
    // success, since the CloseFile at the start cleared it.
    CollectInfo();
    formatName_ = formatName;
    return true;
}

// The caller keeps ownership: the context is never closed here, and its streams are counted at
// once, so they must already be known.
void TCustomAVProbe::AttachContext(AVFormatContext* context) {
    CheckLibraries();
    CloseFile();
    context_ = context;
    owned_ = false;
    CollectInfo();
}

// With context_ null, CollectInfo sets every count and index to -1, the probe's "nothing open"
// state.
void TCustomAVProbe::CloseFile() {
    formatName_.clear();
    if (owned_ && context_) CloseInputFile(&context_);
    context_ = nullptr;
    owned_ = false;
    CollectInfo();
}

void TCustomAVProbe::CollectInfo() {
    // -1 marks "no file"; once a file is open the counts start from 0 and an index stays -1 only
    // when that kind is absent.
    fileSize_ = -1;
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    audioStreamIndex_ = videoStreamIndex_ = subtitleStreamIndex_ = -1;
    if (!context_) return;

    fileSize_ = containerFileSize(context_);
    if (fileSize_ <= 0) {
        // An existing file (not a directory) of that name; a source name keeps the container's value.
        const int64_t size = FileSizeOf(FromLibraryFileName(context_->url ? context_->url : ""));
        if (size >= 0) fileSize_ = size;
    }

    streamCount_ = static_cast<int>(context_->nb_streams);
    programCount_ = static_cast<int>(context_->nb_programs);
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    // Each kind is counted and its first stream remembered: streams video, audio, audio give video
    // index 0, audio index 1, audio count 2.
    for (int i = 0; i < streamCount_; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (videoStreamCount_++ == 0) videoStreamIndex_ = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (audioStreamCount_++ == 0) audioStreamIndex_ = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (subtitleStreamCount_++ == 0) subtitleStreamIndex_ = i;
            break;
        default:
            break;
        }
    }
}

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
    // The info is reset first, so a failed call returns defaults.
    info = TFileStreamInfo();
    if (!context_) {
        ReportError(AV_LOG_WARNING, fileNotLoaded);
        return false;
    }
    const AVDictionary* metadata = context_->metadata;
    info.StartTime = context_->start_time == AV_NOPTS_VALUE ? -1 : context_->start_time;
    info.Duration = context_->duration == AV_NOPTS_VALUE ? -1 : context_->duration;
    info.BitRate = toInt32(context_->bit_rate);
    info.TimeStamp = 0;
    int64_t created = 0;
    const std::string creation = MetadataValue(metadata, "creation_time", "");
    // The creation time is parsed as a date into microseconds since the epoch and kept as whole
    // seconds.
    if (!creation.empty() && ff::av_parse_time(&created, creation.c_str(), 0) == 0)
        info.TimeStamp = created / AV_TIME_BASE;
    // year is preferred, date is the fallback.
    info.Year = metadataNumber(metadata, {"year", "date"});
    info.Track = metadataNumber(metadata, {"track"});
    info.Title = MetadataValue(metadata, "title", "");
    info.Author = MetadataValue(metadata, "author", "");
    info.Copyright = MetadataValue(metadata, "copyright", "");
    info.Comment = MetadataValue(metadata, "comment", "");
    info.Album = MetadataValue(metadata, "album", "");
    info.Genre = MetadataValue(metadata, "genre", "");
    return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info) {
    info = TVideoStreamInfo();
    if (!context_) {
        ReportError(AV_LOG_WARNING, fileNotLoaded);
        return false;
    }
    // Too large an index fails at once; a negative index means the first video stream.
    if (streamIndex >= streamCount_) {
        ReportError(AV_LOG_ERROR, FormatText("stream index #%d is invalid.", streamIndex));
        return false;
    }
    if (streamIndex < 0) {
        if (videoStreamIndex_ < 0) {
            ReportError(AV_LOG_ERROR, "no video stream.");
            return false;
        }
        streamIndex = videoStreamIndex_;
    }
    AVStream* stream = context_->streams[streamIndex];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) {
        ReportError(AV_LOG_ERROR, FormatText("stream #%d is not video stream.", streamIndex));
        return false;
    }
    info.Language = MetadataValue(stream->metadata, "language", "");
    info.CodecInfo = CodecNameText(par, false);
    // Writes into the stream itself: a zero denominator becomes the numerator, or 1 when that is
    // zero too, so the rescaling below never divides by zero.
    if (stream->time_base.den == 0) stream->time_base.den = stream->time_base.num;
    if (stream->time_base.den == 0) stream->time_base.den = 1;
    // Raw values in the stream's time base; the microsecond values are set only when known and
    // otherwise keep their defaults.
    info.StartTime = stream->start_time;
    info.Duration = stream->duration;
    if (stream->start_time != AV_NOPTS_VALUE)
        info.StartTimeUS = ff::av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
    if (stream->duration != AV_NOPTS_VALUE)
        info.DurationUS = ff::av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    info.BitRate = toInt32(par->bit_rate);
    info.Height = par->height;
    info.Width = par->width;
    // The codec parameters' ratio wins, the stream's is the fallback; display aspect is ratio
    // times width over height, so 4:3 at 720x480 gives 2.0, and any unknown gives 0.
    AVRational sar = par->sample_aspect_ratio.num ? par->sample_aspect_ratio : stream->sample_aspect_ratio;
    info.DisplayAspect = (sar.num == 0 || sar.den == 0 || par->height == 0)
                             ? 0.0f
                             : static_cast<float>(av_q2d(sar) * par->width / par->height);
    info.PixFmt = par->format;
    info.FrameRateNum = stream->r_frame_rate.num;
    info.FrameRateDen = stream->r_frame_rate.den;
    return true;
}

bool TCustomAVProbe::IsVideoStream(int streamIndex) {
    if (!context_) {
        ReportError(AV_LOG_WARNING, fileNotLoaded);
        return false;
    }
    if (streamIndex < 0 || streamIndex >= streamCount_) {
        ReportError(AV_LOG_ERROR, FormatText("stream index #%d is invalid.", streamIndex));
        return false;
    }
    return context_->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

// Builds one stream's report line; context_ must be open and index valid, as both callers ensure.
std::string TCustomAVProbe::streamLine(int index) const {
    const AVStream* stream = context_->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    std::string line = FormatText("Stream #%d", index);
    if (context_->iformat && (context_->iformat->flags & AVFMT_SHOW_IDS))
        line += FormatText("[0x%x]", stream->id);
    const std::string language = MetadataValue(stream->metadata, "language", "");
    if (!language.empty()) line += "(" + language + ")";
    // The time base is reduced: 2/180000 gives 1/90000; a gcd of 0, when both are 0, becomes 1 so
    // the division stays defined.
    int gcd = static_cast<int>(ff::av_gcd(stream->time_base.num, stream->time_base.den));
    if (gcd == 0) gcd = 1;
    line += FormatText(", %d/%d", stream->time_base.num / gcd, stream->time_base.den / gcd);
    line += ": " + codecDescription(par);

    const AVRational sar = stream->sample_aspect_ratio;
    // PAR and DAR appear only when the stream's ratio is set and differs from the parameters',
    // compared crosswise in 64 bits; 720x576 at 16:15 gives 11520:8640, reduced to 4:3.
    if (sar.num != 0 &&
        int64_t(sar.num) * par->sample_aspect_ratio.den != int64_t(par->sample_aspect_ratio.num) * sar.den) {
        int darNum = 0, darDen = 0;
        ff::av_reduce(&darNum, &darDen, int64_t(par->width) * sar.num, int64_t(par->height) * sar.den,
                      1024 * 1024);
        line = FormatText("%s, PAR %d:%d DAR %d:%d", line.c_str(), sar.num, sar.den, darNum, darDen);
    }

    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The codec time base ("tbc") is no longer part of the stream parameters.
        const struct {
            AVRational Rate;
            const char* Unit;
        } rates[] = {{stream->avg_frame_rate, "fps"},
                     {stream->r_frame_rate, "tbr"},
                     {{stream->time_base.den, stream->time_base.num}, "tbn"}};
        for (const auto& r : rates)
            if (r.Rate.num != 0 && r.Rate.den != 0) line += rateText(av_q2d(r.Rate), r.Unit);
    }
    if (stream->start_time != AV_NOPTS_VALUE && stream->time_base.den != 0)
        line += secondsText(", StartTime: ",
                            ff::av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
    if (stream->duration == AV_NOPTS_VALUE || stream->time_base.den == 0)
        line += ", Duration: N/A";
    else
        line += ", Duration: " +
                DurationText(ff::av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    line += "\n";
    // Stream metadata follows under the line, indented two spaces.
    appendMetadata(line, "  ", stream->metadata);
    return line;
}

// Header lines for the file, then each program with its streams, then every stream no program
// listed.
std::string TCustomAVProbe::GetFileInfoText() {
    if (!context_) {
        ReportError(AV_LOG_WARNING, fileNotLoaded);
        return {};
    }
    std::string text;
    auto add = [&text](const std::string& line) { text += line + "\n"; };
    const AVInputFormat* format = context_->iformat;
    add("File Name: " + FromLibraryFileName(context_->url ? context_->url : ""));
    add(std::string("Format Name: ") + (format && format->name ? format->name : ""));
    add(std::string("Format Long Name: ") + (format && format->long_name ? format->long_name : ""));
    add("File Size: " + SizeText(fileSize_));

    TFileStreamInfo info;
    // Cannot fail here, since context_ was checked above.
    GetFileStreamInfo(info);
    add("Duration: " + (info.Duration < 0 ? std::string("N/A") : DurationText(info.Duration)));
    if (info.StartTime >= 0) add(secondsText("StartTime: ", info.StartTime));
    // A rate under 1 shows as N/A; others in whole kb/s, so 128000 gives 128.
    add(info.BitRate < 1 ? std::string("Bit Rate: N/A")
                         : FormatText("Bit Rate: %d kb/s", info.BitRate / 1000));
    if (info.TimeStamp > 0)
        add("Time Stamp: " + DateTimeText("yyyy-mm-dd hh:nn:ss", UnixTimeToDateTime(info.TimeStamp)));
    appendMetadata(text, "", context_->metadata);

    std::vector<bool> printed(context_->nb_streams, false);
    for (unsigned p = 0; p < context_->nb_programs; ++p) {
        const AVProgram* program = context_->programs[p];
        // Current demuxers name the keys after the service; older ones after the provider.
        const std::string provider = MetadataValue(
            program->metadata, "provider_name", MetadataValue(program->metadata, "service_provider", "N/A"));
        const std::string name =
            MetadataValue(program->metadata, "name", MetadataValue(program->metadata, "service_name", "N/A"));
        add(FormatText("Program %d %s@%s", program->id, provider.c_str(), name.c_str()));
        appendMetadata(text, "  ", program->metadata);
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            const unsigned index = program->stream_index[k];
            // A program index beyond the stream count is skipped, not printed.
            if (index >= context_->nb_streams) continue;
            text += streamLine(static_cast<int>(index));
            printed[index] = true;
        }
    }
    for (unsigned i = 0; i < context_->nb_streams; ++i)
        if (!printed[i]) text += streamLine(static_cast<int>(i));
    return text;
}

// ---------------------------------------------------------------------------------------------------------

TAVProbe::TAVProbe() : converter_(std::make_unique<TPictureZizaziror>()) {}

// The buffer is freed only while av_free is loaded.
TAVProbe::~TAVProbe() {
    CloseFile();
    if (buffer_ && ff::av_free) ff::av_free(buffer_);
}

void TAVProbe::closeDecoder() {
    if (!decoderContext_) return;
    // Freed under the same lock that guards opening decoders in LoadFile.
    std::lock_guard lock(CodecLock());
    ff::avcodec_free_context(&decoderContext_);
}

// Takes ownership; passing the current context again is ignored, so it isn't freed while still
// held.
void TAVProbe::SetDecoderContext(AVCodecContext* context) {
    if (context == decoderContext_) return;
    closeDecoder();
    decoderContext_ = context;
}

// Takes ownership and frees the previous buffer with av_free, so a buffer passed in must come from
// the library's allocator.
void TAVProbe::SetBuffer(uint8_t* buffer) {
    if (buffer == buffer_) return;
    if (buffer_) ff::av_free(buffer_);
    buffer_ = buffer;
}

void TAVProbe::CloseFile() {
    // Each free is guarded by its function being loaded, so a probe closes even when the libraries
    // never loaded; the base CloseFile then clears the context and counts.
    mainStreamIndex_ = -1;
    startTime_ = 0;
    if (ff::avcodec_free_context) closeDecoder();
    if (ff::sws_freeContext && ff::av_free) ResetZizaziror(*converter_);
    TCustomAVProbe::CloseFile();
}

void TAVProbe::CollectInfo() {
    TCustomAVProbe::CollectInfo();
    // Video wins over audio; with neither the index is -1.
    mainStreamIndex_ = VideoStreamIndex() >= 0 ? VideoStreamIndex() : AudioStreamIndex();
    startTime_ = 0;
    const AVFormatContext* ctx = FormatContext();
    if (!ctx) return;
    // The main stream's start time is rescaled to microseconds; with no main stream the
    // container's start time, already in microseconds, is used, and otherwise 0 remains.
    if (mainStreamIndex_ >= 0) {
        const AVStream* stream = ctx->streams[mainStreamIndex_];
        if (stream->start_time != AV_NOPTS_VALUE && stream->time_base.den != 0)
            startTime_ = ff::av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
    } else if (ctx->start_time != AV_NOPTS_VALUE) {
        startTime_ = ctx->start_time;
    }
}
